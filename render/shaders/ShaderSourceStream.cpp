/*
 * Writes the opening GLSL text of a shader stage as a side effect of constructing a stream, so the
 * caller can only append after it. The constructors that take no options read them from the render
 * device and delegate to those that do. The base stream then writes the prelude, and the effect
 * stream adds its defines and embedded files, in that order because preprocessor lines affect only
 * the text after them. Version and capability values choose between macro variants, and later
 * prelude parts use names that earlier parts define.
 */
#include "render/shaders/ShaderSourceStream.h"

#include "render/gl/RenderDevice.h"
#include "render/shaders/EffectIds.h"
#include "render/shaders/ShaderFileIds.h"
#include "render/shaders/ShaderFileStore.h"

namespace hlx {
namespace {

// The macro names the embedded files test with #if defined(...), by bit.
static_assert(kEffectIdCount == EffectMask::kNamedBits, "every effect bit has a define");

// The X-macro turns its first argument into a string, so an entry's position is its bit number.
// Reordering the list changes which macro a mask bit defines.
constexpr const char* kEffectNames[EffectMask::kNamedBits] = {
#define HLX_EFFECT_NAME(define, name) #define,
    HLX_EFFECT_DEFINES(HLX_EFFECT_NAME)
#undef HLX_EFFECT_NAME
};

// Embedded files written into every effect stream, in this order.
constexpr int32_t kMandatoryFiles[] = {
    kShaderFileMathUtilsInc,   kShaderFileConversionUtilsInc,          kShaderFilePackUtilsInc,
    kShaderFileUnpackUtilsInc, kShaderFileSharedMultisampleTextureInc, kShaderFileSharedViewportLookupScaleUniformsInc};

// Matches the pair exactly, with the minor as two digits: (3, 30) gives "330" and (4, 0) gives
// "400". A pair outside the table, such as (1, 25), gives null, and the prelude then has no
// #version line. The texts are literals, so the pointer stays valid after return.
const char* VersionNumber(int32_t major, int32_t minor) {
  struct Known {
    int32_t major;
    int32_t minor;
    const char* text;
  };
  static constexpr Known kKnown[] = {{1, 10, "110"}, {1, 20, "120"}, {1, 30, "130"}, {1, 40, "140"},
                                     {1, 50, "150"}, {3, 30, "330"}, {4, 0, "400"},  {4, 10, "410"},
                                     {4, 20, "420"}, {4, 30, "430"}, {4, 40, "440"}, {4, 50, "450"},
                                     {4, 60, "460"}};
  for (const Known& known : kKnown) {
    if (known.major == major && known.minor == minor) return known.text;
  }
  return nullptr;
}

void Banner(std::ostream& out, const char* title) {
  out << "\n//****************************************************************\n// " << title
      << "\n//****************************************************************\n";
}

void ClosingLine(std::ostream& out) { out << "//****************************************************************\n"; }

// A GLSL compiler predefines an extension's name as a macro when it supports the extension, so the
// #ifdef skips the enable line elsewhere.
void GuardedExtension(std::ostream& out, const char* name) {
  out << "#ifdef " << name << "\n#extension " << name << " : enable\n#endif\n";
}

// #ifndef sees macros only, not keywords. A qualifier that the language already knows is therefore
// still defined as empty and disappears from the text that follows.
void DefineEmptyUnlessDefined(std::ostream& out, const char* name) {
  out << "#ifndef " << name << "\n#define " << name << "\n#endif\n";
}

// An effect stream gets these lines twice, from the prelude and from the mandatory block. GLSL
// accepts a repeated #define only when both are identical, so both places must keep using this
// function.
void GraphicsQualityLines(std::ostream& out) {
  out << "#define GRAPHICS_QUALITY_LOW 0\n#define GRAPHICS_QUALITY_MEDIUM 1\n"
         "#define GRAPHICS_QUALITY_HIGH 2\n#define GRAPHICS_QUALITY_ULTRA 3\n";
}

}  // namespace

GlslPreludeOptions GlslPreludeOptions::FromDevice() {
  GlslPreludeOptions options;
  const RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return options;
  const GpuCapabilities& caps = device->capabilities;
  // The version is taken as a pair or not at all: with a major of 0 the default 1.10 stays, while
  // the capability flags below are still copied.
  if (caps.glslMajorVersion > 0) {
    options.major = caps.glslMajorVersion;
    options.minor = caps.glslMinorVersion;
  }
  options.textureGather = caps.hasTextureGather;
  options.shaderTextureLod = caps.hasShaderTextureLod;
  options.multisampleTextures = caps.hasMultisampleTextures;
  options.maxProgramTexelOffset = caps.maxProgramTexelOffset;
  options.uniformBuffers = caps.hasUniformBuffers;
  return options;
}

const char* EffectDefineName(int32_t bit) {
  if (bit < 0 || bit >= EffectMask::kNamedBits) return nullptr;
  return kEffectNames[bit];
}

// Returns the text and appends nothing itself. The count becomes part of the macro names: 4 yields
// GetConstantIndex4(index), which expands to the index unchanged.
std::string AppendConstantIndexMacros(int32_t count) {
  const std::string n = std::to_string(count);
  return "\n#define GetConstantIndex" + n + "(index) (index)\n#define GetVec4ArrayElementByNonConst" + n +
         "(index, vectorArray) (vectorArray[index])\n#define GetVec4ArrayElementByNonConstHighP" + n +
         "(index, vectorArray) (vectorArray[index])\n";
}

void WriteGlslPrelude(std::ostream& stream, uint32_t stage, const GlslPreludeOptions& o) {
  std::ostringstream out;
  const bool modern = o.Modern();
  // Shadow samplers take `texture` only from GLSL 1.30 on; 1.20 still needs
  // shadow2D, so the define starts there (the function below serves older).
  const bool shadowIsTexture = o.AtLeast(1, 30);
  const bool matrixConstructor = o.AtLeast(1, 20);
  // 1. The version line, when the pair is a known version.
  if (const char* number = VersionNumber(o.major, o.minor)) out << "#version " << number << "\n";
  // 2-4. Banner and extensions.
  Banner(out, "GLSL Header");
  // GLSL requires #extension lines before any non-preprocessor token, so these must stay ahead of
  // the first function text, which can be shadow2DCompat just below.
  GuardedExtension(out, "GL_EXT_gpu_shader4");
  GuardedExtension(out, "GL_ARB_gpu_shader5");
  GuardedExtension(out, "GL_ARB_derivative_control");
  if (o.textureGather) GuardedExtension(out, "GL_ARB_texture_gather");
  // 5-6.
  out << "#define OGL_BACKEND\n";
  if (modern) {
    out << "#undef attribute\n#define attribute in\n#undef gl_FragColor\n#define gl_FragColor FragColor\n";
  }
  // 7. Shadow lookups.
  if (shadowIsTexture) {
    out << "#define shadow2DCompat texture\n";
  } else {
    // The old shadow2D returns a vec4 while texture on a shadow sampler returns a float; taking .x
    // gives callers a float in both variants.
    out << "float shadow2DCompat(sampler2DShadow shadowMap, vec3 texCoord)\n{\n"
           "    return shadow2D(shadowMap, texCoord).x;\n}\n";
  }
  // 8. Texture-function remaps.
  if (o.AtLeast(1, 30)) {
    out << "#undef textureCube\n#define textureCube texture\n"
           "#undef texture2D\n#define texture2D texture\n"
           "#undef texture3D\n#define texture3D texture\n"
           "#undef texture2DLod\n#define texture2DLod textureLod\n"
           "#undef textureCubeLod\n#define textureCubeLod textureLod\n"
           "#undef texture2DGrad\n#define texture2DGrad textureGrad\n";
  }
  // 9. GLSL 1.10 and 1.20: in/out are varyings, no interpolation qualifiers.
  if (o.major == 1 && o.minor <= 20) {
    // The macros also rewrite in and out on function parameters, so the prelude's own functions
    // leave those qualifiers off.
    out << "#define in varying\n#define out varying\n";
    DefineEmptyUnlessDefined(out, "flat");
    DefineEmptyUnlessDefined(out, "smooth");
    DefineEmptyUnlessDefined(out, "noperspective");
  }
  // 10-13.
  if (o.multisampleTextures) out << "#define MSAA_AVAILABLE\n";
  if (o.maxProgramTexelOffset > 1) out << "#define TEXTURE_OFFSET_AVAILABLE\n";
  DefineEmptyUnlessDefined(out, "lowp");
  DefineEmptyUnlessDefined(out, "mediump");
  DefineEmptyUnlessDefined(out, "highp");
  GraphicsQualityLines(out);
  // 14. Fragment stage.
  if (stage == kFragmentStage) {
    out << "#define SHADER_TYPE_PIXEL\n";
    if (o.shaderTextureLod && shadowIsTexture) {
      // Macros are expanded again at the point of use, so this name goes through texture2DLod to
      // the textureLod remap written earlier.
      out << "#define shadow2DLodCompat texture2DLod\n";
    } else {
      // Without explicit level lookups the lod argument is dropped and the ordinary shadow lookup
      // is used.
      out << "#define shadow2DLodCompat(shadowMap, texCoord, lod) shadow2DCompat(shadowMap, texCoord)\n";
    }
    // These names must be defined before the textureGatherCompat fallback, whose body calls
    // texture2DLodCompat.
    if (o.shaderTextureLod) {
      out << "#define texture2DLodCompat texture2DLod\n#define textureCubeLodCompat textureCubeLod\n";
    } else {
      out << "#define texture2DLodCompat(sampler, texCoord, lod) texture2D(sampler, texCoord, lod)\n"
             "#define textureCubeLodCompat(sampler, texCoord, lod) textureCube(sampler, texCoord, lod)\n";
    }
    if (o.textureGather) {
      // textureGather returns the texels at offsets (0,1), (1,1), (1,0), (0,0) in x, y, z, w. The
      // swizzle wzxy reorders them to (0,0), (1,0), (0,1), (1,1), the order in which the fallback
      // samples. Only the fallback uses viewportScale, as its step to the neighbouring texel.
      out << "#define textureGatherCompat(sampler, texCoord, viewportScale) textureGather(sampler, texCoord).wzxy\n";
    } else {
      out << "vec4 textureGatherCompat(sampler2D sampler, vec2 texCoord, vec2 viewportScale)\n{\n"
             "    return vec4(texture2DLodCompat(sampler, texCoord, 0.0).x,\n"
             "                texture2DLodCompat(sampler, texCoord + vec2(viewportScale.x, 0.0), 0.0).x,\n"
             "                texture2DLodCompat(sampler, texCoord + vec2(0.0, viewportScale.y), 0.0).x,\n"
             "                texture2DLodCompat(sampler, texCoord + viewportScale, 0.0).x);\n}\n";
    }
    // The earlier macro turns this into a declaration of FragColor, so texts that assign
    // gl_FragColor write to a user-declared output.
    if (modern) out << "out vec4 gl_FragColor;\n";
  }
  // 15. Uniform blocks, or plain uniforms.
  if (o.uniformBuffers && o.AtLeast(1, 40)) {
    out << "#define UNIFORM_BUFFER_BEGIN(name) layout (std140) uniform name { \n#define UNIFORM_BUFFER_END }; \n";
  } else {
    // With an empty begin and end, the members between them become global declarations, so each
    // needs its own uniform qualifier; GLSL also allows that qualifier inside a block.
    out << "#define UNIFORM_BUFFER_BEGIN(name) \n#define UNIFORM_BUFFER_END\n";
  }
  // 16.
  out << "mat3 Mat4ToMat3(const mat4 inputMatrix)\n{\n";
  if (matrixConstructor) {
    out << "    return mat3(inputMatrix);\n}\n";
  } else {
    // GLSL 1.10 cannot construct a matrix from a matrix, so the upper-left 3x3 is copied element
    // by element, column by column.
    out << "    return mat3(inputMatrix[0][0], inputMatrix[0][1], inputMatrix[0][2],\n"
           "                inputMatrix[1][0], inputMatrix[1][1], inputMatrix[1][2],\n"
           "                inputMatrix[2][0], inputMatrix[2][1], inputMatrix[2][2]);\n}\n";
  }
  // 17.
  if (modern) {
    out << "#define isNaN isnan\n";
  } else {
    // Every comparison with NaN is false, so NaN fails all three tests and yields true; any other
    // value passes one of them. The built-in isnan exists only from GLSL 1.30.
    out << "bool isNaN(float val)\n{\n"
           "    return (val < 0.0 || 0.0 < val || val == 0.0) ? false : true;\n}\n";
  }
  // 18-20.
  out << "#ifndef GL_ARB_derivative_control\n#define dFdxFine dFdx\n#define dFdyFine dFdy\n"
         "#define fwidthFine fwidth\n#endif\n";
  out << AppendConstantIndexMacros(4) << AppendConstantIndexMacros(32);
  out << "float GetVec4ElementByNonConst(int index, const vec4 vector)\n{\n    return vector[index];\n}\n"
         "highp float GetVec4ElementByNonConstHighP(int index, const highp vec4 vector)\n{\n"
         "    return vector[index];\n}\n";
  // 21.
  ClosingLine(out);
  stream << out.str();
}

void AppendEffectDefines(const EffectMask& mask, std::ostream& stream) {
  Banner(stream, "Effect Defines");
  // The defines carry no value, so shader texts can test them only for being defined. Mask bits
  // from 100 up are ignored.
  for (int32_t bit = 0; bit < EffectMask::kNamedBits; ++bit) {
    if (mask.Has(bit)) stream << "#define " << kEffectNames[bit] << "\n";
  }
  ClosingLine(stream);
}

// The emitted functions need the fragment prelude: textureCubeLodCompat is defined only there, and
// the three-argument textureCube, whose last argument is a level bias, is a fragment-stage form.
std::string TextureCubeSrgbHelpers(bool hardwareSrgb) {
  std::string text = ShaderFileStore::GetSource(kShaderFileConversionUtilsInc);
  // The shared tail closes each of the three functions, so each opening must declare texel first.
  // When the hardware has already converted to linear, converting again would darken the colour;
  // alpha is never converted.
  const char* body = hardwareSrgb ? "    return texel;\n}\n" : "    return vec4(SRGBToLinear(texel.rgb), texel.a);\n}\n";
  text += "\nvec4 textureCubeSRGB(samplerCube sampler, vec3 reflDir)\n{\n"
          "    vec4 texel = textureCube(sampler, reflDir);\n";
  text += body;
  text += "vec4 textureCubeSRGB(samplerCube sampler, vec3 reflDir, float lod)\n{\n"
          "    vec4 texel = textureCube(sampler, reflDir, lod);\n";
  text += body;
  text += "vec4 textureCubeLodSRGB(samplerCube sampler, vec3 reflDir, float lod)\n{\n"
          "    vec4 texel = textureCubeLodCompat(sampler, reflDir, lod);\n";
  text += body;
  return text;
}

ShaderSourceStream::ShaderSourceStream(uint32_t stage) : ShaderSourceStream(stage, GlslPreludeOptions::FromDevice()) {}

ShaderSourceStream::ShaderSourceStream(uint32_t stage, const GlslPreludeOptions& options)
    : std::stringstream(std::ios::in | std::ios::out), stage_(stage), options_(options) {
  WriteGlslPrelude(*this, stage_, options_);
}

EffectShaderSourceStream::EffectShaderSourceStream(uint32_t stage, const EffectMask& primary,
                                                   const EffectMask& secondary, const EffectMask& requested)
    : EffectShaderSourceStream(stage, primary, secondary, requested, GlslPreludeOptions::FromDevice()) {}

EffectShaderSourceStream::EffectShaderSourceStream(uint32_t stage, const EffectMask& primary,
                                                   const EffectMask& secondary, const EffectMask& requested,
                                                   const GlslPreludeOptions& options)
    : ShaderSourceStream(stage, options) {
  // With primary {3}, secondary {7} and requested {3, 9}, only bit 3 is defined: 7 was not
  // requested and 9 is not supported. The defines must precede the embedded files, which test
  // them.
  AppendEffectDefines((primary | secondary) & requested, *this);
  // A virtual call from a constructor reaches this class's own version,
  // which is the one every effect stream writes.
  EffectShaderSourceStream::AppendMandatoryFragments();
}

// The constants come before the files so that the file texts can use them. Construction already
// runs this once, and a further call would write the whole block again.
void EffectShaderSourceStream::AppendMandatoryFragments() {
  Banner(*this, "Mandatory Shader Fragments");
  GraphicsQualityLines(*this);
  *this << "#define MATERIAL_SETTINGS_SLOT_PIXEL_RESOLUTION_X 3.0\n"
           "#define MATERIAL_SETTINGS_SLOT_PIXEL_RESOLUTION_Y 4.0\n"
           "#define MATERIAL_SETTINGS_SLOTS_DIMENSION_COUNT_X 42.0\n"
           "#define MATERIAL_SETTINGS_SLOTS_DIMENSION_COUNT_Y 32.0\n"
           "#define MATERIAL_SETTINGS_TEXTURE_RESOLUTION 128.0\n";
  for (int32_t file : kMandatoryFiles) *this << ShaderFileStore::GetSource(file) << "\n";
  ClosingLine(*this);
}

}  // namespace hlx
