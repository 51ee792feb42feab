/*
 * Writes the GLSL for a fixed list of primitive programs and keeps one ShaderProgram per slot. The
 * slot number selects everything: Layout lists the vertex attributes, VertexText and FragmentText
 * write the two stages, and Build hands all three to the program. Since the declarations in the
 * text and the attribute list given to the program both come from Layout, they agree in name and
 * order. The stages meet through varying names alone, which the two text functions must keep in
 * step by hand. Device events release the set or run the same Build again.
 */
#include "render/shaders/ProgramSet.h"

#include <vector>

#include "render/gl/RenderDevice.h"
#include "render/resources/VertexLayout.h"
#include "render/shaders/ShaderSourceStream.h"

namespace hlx {
namespace {

ProgramSet* gProgramSet = nullptr;

// Indexed by Slot, so the order has to follow the enum. A surplus name fails to compile, but a
// forgotten one leaves a null pointer at the end, which SlotName would return and Build would
// store as a program's name.
constexpr const char* kSlotNames[ProgramSet::kSlotCount] = {
    "PRIM_SHADER_COLOUR",
    "PRIM_SHADER_UV",
    "PRIM_SHADER_UV_EXPLICITDEPTH",
    "PRIM_SHADER_UV_COLOUR",
    "PRIM_SHADER_UV_COLOUR_MULTISAMPLE",
    "PRIM_SHADER_UV_COLOUR_UINT",
    "PRIM_SHADER_UV4_COLOUR",
    "PRIM_SHADER_UV_DEPTH",
    "PRIM_SHADER_IMAGECUBE",
    "PRIM_SHADER_IMAGE2D_DEPTH",
    "PRIM_SHADER_IMAGE2D_DEPTH_MULTISAMPLE",
    "PRIM_SHADER_IMAGE2D_SEPARATE_RGBA",
    "PRIM_SHADER_IMAGECUBE_DEPTH",
    "PRIM_SHADER_IMAGE3D",
};

// Vertex formats of the layouts.
constexpr uint32_t kFloat2 = 1;
constexpr uint32_t kFloat3 = 2;
constexpr uint32_t kFloat4 = 3;
// Used with the normalized flag set, so the shader reads a vec4 in 0..1: a colour byte of 51
// arrives as 0.2.
constexpr uint32_t kUbyte4 = 12;

struct AttributeDesc {
  const char* name;
  uint32_t format;
  uint8_t normalized;
};

// The default case serves the slots that take position, one coordinate and colour, such as the
// cube views and the 3-D slice. A new slot that needs other attributes must get its own case, or
// it silently takes this layout.
std::vector<AttributeDesc> Layout(int32_t slot) {
  const AttributeDesc pos{"aPos", kFloat3, 0};
  const AttributeDesc colour{"aColour", kUbyte4, 1};
  const AttributeDesc uv{"aTexCoord", kFloat2, 0};
  switch (slot) {
    case ProgramSet::kColour: return {pos, colour};
    case ProgramSet::kUv:
    case ProgramSet::kUvExplicitDepth:
    case ProgramSet::kUvDepth: return {pos, uv};
    case ProgramSet::kUv4Colour:
      return {pos,
              {"aTexCoord0", kFloat2, 0},
              {"aTexCoord1", kFloat2, 0},
              {"aTexCoord2", kFloat2, 0},
              {"aTexCoord3", kFloat2, 0},
              {"aTexBlendWeights", kFloat4, 0},
              colour};
    default: return {pos, uv, colour};
  }
}

const char* kMatrices = "uniform mat4 uWorldMat;\nuniform mat4 uViewProjMat;\n";
const char* kClip = "    gl_Position = uViewProjMat * uWorldMat * vec4(aPos, 1.0);\n";

// Cube directions of a face coordinate; `depthFaces` selects the flips of
// the depth view.
std::string CubeDirectionFunction(bool depthFaces) {
  // Returns the text of a GLSL function. It flips the face coordinate first, then stretches 0..1
  // to -1..1 and places the result on the face's plane. For the +X face and st = (0.25, 0.25), the
  // colour view flips both axes to (0.75, 0.75) and returns (1, 0.5, 0.5); the depth view flips
  // only x and returns (1, -0.5, 0.5). A face number outside 0..5 yields the zero vector.
  std::string text =
      "#define CUBEMAP_FACE_POS_X 0\n#define CUBEMAP_FACE_NEG_X 1\n#define CUBEMAP_FACE_POS_Y 2\n"
      "#define CUBEMAP_FACE_NEG_Y 3\n#define CUBEMAP_FACE_POS_Z 4\n#define CUBEMAP_FACE_NEG_Z 5\n"
      "vec3 CubeFaceDirection(int face, vec2 st)\n{\n";
  if (depthFaces) {
    text += "    if (face == CUBEMAP_FACE_POS_X || face == CUBEMAP_FACE_NEG_Z) st.x = 1.0 - st.x;\n";
  } else {
    text +=
        "    if (face == CUBEMAP_FACE_POS_X || face == CUBEMAP_FACE_NEG_Z) st.x = 1.0 - st.x;\n"
        "    if (face != CUBEMAP_FACE_POS_Y) st.y = 1.0 - st.y;\n";
  }
  text +=
      "    float u = 2.0 * st.x - 1.0;\n    float v = 2.0 * st.y - 1.0;\n"
      "    if (face == CUBEMAP_FACE_POS_X) return vec3(1.0, v, u);\n"
      "    if (face == CUBEMAP_FACE_NEG_X) return vec3(-1.0, v, u);\n"
      "    if (face == CUBEMAP_FACE_POS_Y) return vec3(u, 1.0, v);\n"
      "    if (face == CUBEMAP_FACE_NEG_Y) return vec3(u, -1.0, v);\n"
      "    if (face == CUBEMAP_FACE_POS_Z) return vec3(u, v, 1.0);\n"
      "    if (face == CUBEMAP_FACE_NEG_Z) return vec3(u, v, -1.0);\n"
      "    return vec3(0.0, 0.0, 0.0);\n}\n";
  return text;
}

// Without a device the answer is true, so the text then samples a depth texture directly instead
// of unpacking a colour texture.
bool DeviceHasDepthTextures() {
  const RenderDevice* device = RenderDevice::Get();
  return device == nullptr || device->capabilities.hasDepthTextures;
}

}  // namespace

const char* ProgramSet::SlotName(int32_t slot) {
  return slot >= 0 && slot < kSlotCount ? kSlotNames[slot] : "";
}

bool ProgramSet::SlotSupported(int32_t slot, const GpuCapabilities& caps) {
  const bool glsl130 = GlVersionAtLeast(caps.glslMajorVersion, caps.glslMinorVersion, 1, 30);
  // Multisample samplers and texelFetch on them need GLSL 1.50.
  const bool glsl150 = GlVersionAtLeast(caps.glslMajorVersion, caps.glslMinorVersion, 1, 50);
  switch (slot) {
    case kUvColourMultisample:
    case kImage2DDepthMultisample: return caps.hasMultisampleTextures && glsl150;
    // Unsigned-integer samplers come with GLSL 1.30 and GL 3.
    case kUvColourUint: return glsl130 && caps.glMajorVersion >= 3;
    // Writing gl_FragDepth from a sampled depth needs depth textures.
    case kUvDepth: return caps.hasDepthTextures;
    case kImage3D: return caps.hasTexture3D;
    default: return true;
  }
}

// The attributes are declared first, from Layout; a format other than the two- and three-float
// ones becomes a vec4, which covers both kFloat4 and normalized bytes. The varyings written in
// each case must have the names and types that FragmentText declares for the same slot.
std::string ProgramSet::VertexText(int32_t slot) {
  ShaderSourceStream s(kVertexStage);
  for (const AttributeDesc& a : Layout(slot)) {
    const char* type = a.format == kFloat2 ? "vec2" : a.format == kFloat3 ? "vec3" : "vec4";
    s << "attribute " << type << " " << a.name << ";\n";
  }
  switch (slot) {
    case kColour:
      s << kMatrices << "out vec4 vVertexAlbedo;\nvoid main()\n{\n" << kClip << "    vVertexAlbedo = aColour;\n}\n";
      break;
    case kUv:
      s << kMatrices << "out vec2 vTexCoord;\nvoid main()\n{\n" << kClip << "    vTexCoord = aTexCoord;\n}\n";
      break;
    case kUvExplicitDepth:
      // Multiplying by w cancels the later perspective divide, so the depth is the uniform itself
      // whatever the vertex's distance: with 0.5 and w = 4, z becomes 2 and 2 / 4 is 0.5 again.
      s << kMatrices << "uniform float uExplicitDepth;\nout vec2 vTexCoord;\nvoid main()\n{\n" << kClip
        << "    gl_Position.z = uExplicitDepth * gl_Position.w;\n    vTexCoord = aTexCoord;\n}\n";
      break;
    // These two need a case of their own because their fragment texts call the colour varying
    // vColour, not vVertexAlbedo as the default case does.
    case kUvColourUint:
    case kImage2DSeparateRgba:
      s << kMatrices << "out vec2 vTexCoord;\nout vec4 vColour;\nvoid main()\n{\n" << kClip
        << "    vTexCoord = aTexCoord;\n    vColour = aColour;\n}\n";
      break;
    case kUv4Colour:
      s << kMatrices
        << "out vec2 vTexCoord0;\nout vec2 vTexCoord1;\nout vec2 vTexCoord2;\nout vec2 vTexCoord3;\n"
           "out vec4 vTexBlendWeights;\nout vec4 vColour;\nvoid main()\n{\n"
        << kClip
        << "    vTexCoord0 = aTexCoord0;\n    vTexCoord1 = aTexCoord1;\n    vTexCoord2 = aTexCoord2;\n"
           "    vTexCoord3 = aTexCoord3;\n    vTexBlendWeights = aTexBlendWeights;\n    vColour = aColour;\n}\n";
      break;
    case kUvDepth:
      // No matrices here: the positions are expected in clip space already.
      s << "out vec2 vTexCoord;\nvoid main()\n{\n    gl_Position = vec4(aPos, 1.0);\n    vTexCoord = aTexCoord;\n}\n";
      break;
    case kImage3D:
      s << kMatrices << "uniform float uSliceZ;\nout vec3 vTexCoord;\nout vec4 vVertexAlbedo;\nvoid main()\n{\n" << kClip
        << "    vTexCoord = vec3(aTexCoord, uSliceZ);\n    vVertexAlbedo = aColour;\n}\n";
      break;
    default:
      s << kMatrices << "out vec2 vTexCoord;\nout vec4 vVertexAlbedo;\nvoid main()\n{\n" << kClip
        << "    vTexCoord = aTexCoord;\n    vVertexAlbedo = aColour;\n}\n";
      break;
  }
  return s.str();
}

std::string ProgramSet::FragmentText(int32_t slot) {
  ShaderSourceStream s(kFragmentStage);
  switch (slot) {
    case kColour: s << "in vec4 vVertexAlbedo;\nvoid main()\n{\n    gl_FragColor = vVertexAlbedo;\n}\n"; break;
    case kUv:
    case kUvExplicitDepth:
      s << "uniform sampler2D sTexture;\nin vec2 vTexCoord;\n"
           "void main()\n{\n    gl_FragColor = texture2DLodCompat(sTexture, vTexCoord, 0.0);\n}\n";
      break;
    case kUvColour:
      s << "uniform sampler2D sTexture;\nin vec2 vTexCoord;\nin vec4 vVertexAlbedo;\n"
           "void main()\n{\n    gl_FragColor = texture2D(sTexture, vTexCoord) * vVertexAlbedo;\n}\n";
      break;
    case kUvColourMultisample:
      // texelFetch takes whole texels, so the 0..1 coordinate is scaled by the texture size: (0.5,
      // 0.5) of a 1280 x 720 texture is texel (640, 360). Only sample 0 is read; the samples are
      // not averaged.
      s << "uniform sampler2DMS sTexture;\nin vec2 vTexCoord;\nin vec4 vVertexAlbedo;\n"
           "void main()\n{\n    ivec2 texel = ivec2(vTexCoord * vec2(textureSize(sTexture)));\n"
           "    gl_FragColor = texelFetch(sTexture, texel, 0) * vVertexAlbedo;\n}\n";
      break;
    case kUvColourUint:
      s << "uniform highp usampler2D sTexture;\nin vec2 vTexCoord;\nin vec4 vColour;\n"
           "void main()\n{\n    uvec4 texel = texture2D(sTexture, vTexCoord);\n"
           "    gl_FragColor = vec4(float(texel.r) * 0.1, 0.0, 0.0, 1.0);\n}\n";
      break;
    case kUv4Colour:
      s << "uniform sampler2D sTexture0;\nuniform sampler2D sTexture1;\nuniform sampler2D sTexture2;\n"
           "uniform sampler2D sTexture3;\nin vec2 vTexCoord0;\nin vec2 vTexCoord1;\nin vec2 vTexCoord2;\n"
           "in vec2 vTexCoord3;\nin vec4 vTexBlendWeights;\nin vec4 vColour;\n"
           "void main()\n{\n"
           "    vec3 blend = texture2D(sTexture0, vTexCoord0).rgb * vTexBlendWeights.x\n"
           "               + texture2D(sTexture1, vTexCoord1).rgb * vTexBlendWeights.y\n"
           "               + texture2D(sTexture2, vTexCoord2).rgb * vTexBlendWeights.z\n"
           "               + texture2D(sTexture3, vTexCoord3).rgb * vTexBlendWeights.w;\n"
           "    gl_FragColor = vec4(vColour.rgb * blend, vColour.a);\n}\n";
      break;
    case kUvDepth:
      s << "uniform sampler2D sTexture;\nin vec2 vTexCoord;\n"
           "void main()\n{\n    gl_FragDepth = texture2DLodCompat(sTexture, vTexCoord, 0.0).r;\n}\n";
      break;
    case kImageCube:
    case kImageCubeDepth:
      s << "uniform samplerCube sTextureCube;\nuniform int uCubemapFace;\nin vec2 vTexCoord;\nin vec4 vVertexAlbedo;\n"
        << CubeDirectionFunction(slot == kImageCubeDepth)
        << "void main()\n{\n    vec4 texel = textureCube(sTextureCube, CubeFaceDirection(uCubemapFace, vTexCoord));\n"
           "    gl_FragColor = vec4(texel.rgb * vVertexAlbedo.rgb, vVertexAlbedo.a);\n}\n";
      break;
    case kImage2DDepth:
      s << "uniform sampler2D sTexture;\nin vec2 vTexCoord;\nin vec4 vVertexAlbedo;\nvoid main()\n{\n";
      // The choice is fixed when the text is generated, so it holds for the device present at that
      // moment. In the packed form alpha carries the coarsest part: (0, 0, 0.5, 0.25) gives 0.5 /
      // 256 + 0.25, about 0.252.
      if (DeviceHasDepthTextures()) {
        s << "    float depth = texture2D(sTexture, vTexCoord).r;\n";
      } else {
        // A depth packed into RGBA8.
        s << "    float depth = dot(texture2D(sTexture, vTexCoord), vec4(1.0 / 16777216.0, 1.0 / 65536.0, 1.0 / 256.0, "
             "1.0));\n";
      }
      s << "    gl_FragColor = vec4(depth, depth, depth, vVertexAlbedo.a);\n}\n";
      break;
    case kImage2DDepthMultisample:
      s << "uniform sampler2DMS sTexture;\nin vec2 vTexCoord;\nin vec4 vVertexAlbedo;\n"
           "void main()\n{\n    ivec2 texel = ivec2(vTexCoord * vec2(textureSize(sTexture)));\n"
           "    float depth = texelFetch(sTexture, texel, 0).r;\n"
           "    gl_FragColor = vec4(depth, depth, depth, vVertexAlbedo.a);\n}\n";
      break;
    case kImage2DSeparateRgba:
      // Doubling the coordinate repeats the image in each quarter of the quad where the texture
      // wraps, and the quarter picks the channel: at (0.75, 0.25) it is 2 * 0 + 1 = 1, green. The
      // value is inverted and scaled by the vertex red, so a channel equal to vColour.r shows
      // black and zero shows white; vColour.r must not be zero.
      s << "uniform sampler2D sTexture;\nin vec2 vTexCoord;\nin vec4 vColour;\n"
           "void main()\n{\n    vec4 texel = texture2D(sTexture, vTexCoord * 2.0);\n"
           "    int channel = int(2.0 * step(0.5, vTexCoord.t) + step(0.5, vTexCoord.s));\n"
           "    float value = 1.0 - GetVec4ElementByNonConst(channel, texel) * (1.0 / vColour.r);\n"
           "    gl_FragColor = vec4(value, value, value, vColour.a);\n}\n";
      break;
    case kImage3D:
      s << "uniform sampler3D sTexture3D;\nin vec3 vTexCoord;\nin vec4 vVertexAlbedo;\n"
           "void main()\n{\n    gl_FragColor = texture3D(sTexture3D, vTexCoord) * vVertexAlbedo;\n}\n";
      break;
    default: break;
  }
  return s.str();
}

ProgramSet* ProgramSet::Get() { return gProgramSet; }

// Calling this with a set already present builds that set again. Destroy clears the global
// pointer, so after a failure the return value is null.
ProgramSet* ProgramSet::CreateAndBuild() {
  if (gProgramSet == nullptr) gProgramSet = new ProgramSet();
  if (!gProgramSet->Build()) Destroy();
  return gProgramSet;
}

// The global is cleared before the delete, so Get already answers null while the destructor runs.
// The destructor's own check covers a set deleted by other means.
void ProgramSet::Destroy() {
  ProgramSet* set = gProgramSet;
  gProgramSet = nullptr;
  delete set;
}

// Every slot gets a program object up front, including those Build will skip, because Program
// dereferences the pointer without a test.
ProgramSet::ProgramSet() : DeviceResource(kCategory) {
  for (auto& program : programs_) program = std::make_unique<ShaderProgram>();
}

ProgramSet::~ProgramSet() {
  ReleaseAll();
  for (int32_t slot = kSlotCount - 1; slot >= 0; --slot) programs_[slot].reset();
  if (gProgramSet == this) gProgramSet = nullptr;
}

// A failure does not stop the loop: the remaining slots are still attempted and the result tells
// whether all attempts succeeded. Skipped slots do not count as failures. Without a device,
// default capabilities decide which slots are tried.
bool ProgramSet::Build() {
  const RenderDevice* device = RenderDevice::Get();
  const GpuCapabilities caps = device != nullptr ? device->capabilities : GpuCapabilities();
  bool ok = true;
  for (int32_t slot = 0; slot < kSlotCount; ++slot) {
    if (!SlotSupported(slot, caps)) continue;
    std::vector<VertexAttribute> attributes;
    for (const AttributeDesc& a : Layout(slot)) {
      VertexAttribute entry;
      VertexAttribute::Init(entry, 0, a.name, a.format, a.normalized, 0, 0);
      attributes.push_back(entry);
    }
    ShaderProgram& program = *programs_[slot];
    program.name = kSlotNames[slot];
    // The attribute vector ends with this iteration while the build may still be running, so the
    // program must not hold on to this pointer.
    const bool created = program.InitFromSourceAsync(VertexText(slot), FragmentText(slot), attributes.data(),
                                                     static_cast<uint32_t>(attributes.size()));
    ok = ok && created;
  }
  return ok;
}

void ProgramSet::ReleaseAll() {
  for (auto& program : programs_) {
    if (program) program->Release();
  }
}

// On the restore path Destroy may delete this very object, so nothing may touch a member after it.
// A set that is not the global one survives a failed rebuild.
void ProgramSet::OnDeviceEvent(int32_t event) {
  if (event == 0) {
    ReleaseAll();
  } else if (event == 1) {
    // A set whose rebuild fails goes away like one whose first build fails.
    if (!Build() && gProgramSet == this) Destroy();
  }
}

void ProgramSet::ReleaseGpuObjects() { ReleaseAll(); }

void ProgramSet::OnDeviceReset(int32_t phase) { OnDeviceEvent(phase); }

}  // namespace hlx
