#include "postfx/FullScreenPass.h"

#include <GL/glew.h>

#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/textures/RenderTarget.h"
#include "render/textures/TextureFormat.h"

namespace hlx {

namespace {

constexpr uint32_t kFormatFloat2 = 1;
constexpr uint32_t kFormatFloat3 = 2;
constexpr uint32_t kSemanticPositionId = 0;
constexpr uint32_t kSemanticTexCoordId = 5;

// Position (x, y, 0) and texture coordinate per vertex, strip order.
constexpr float kQuadVertices[] = {
    -1.0f, -1.0f, 0.0f, 0.0f, 0.0f,  //
    1.0f,  -1.0f, 0.0f, 1.0f, 0.0f,  //
    -1.0f, 1.0f,  0.0f, 0.0f, 1.0f,  //
    1.0f,  1.0f,  0.0f, 1.0f, 1.0f,
};

const char* kCopy2DFragment =
    "uniform sampler2D sTexture;\nin vec2 vTexCoord;\n"
    "void main()\n{\n    gl_FragColor = texture2D(sTexture, vTexCoord);\n}\n";
const char* kCopyDepthFragment =
    "uniform sampler2D sTexture;\nin vec2 vTexCoord;\n"
    "void main()\n{\n    gl_FragDepth = texture2D(sTexture, vTexCoord).r;\n    gl_FragColor = vec4(0.0);\n}\n";
const char* kCopyMultisampleFragment =
    "uniform sampler2DMS sTexture;\nin vec2 vTexCoord;\n"
    "void main()\n{\n    ivec2 size = textureSize(sTexture);\n"
    "    gl_FragColor = texelFetch(sTexture, ivec2(vTexCoord * vec2(size)), 0);\n}\n";
// Face -1: the quad's texture coordinate taken as the direction of a
// forward-looking face (+Z), which is what a whole-target copy of a cube
// map shows.
const char* kCopyCubeFragment =
    "uniform samplerCube sTextureCube;\nuniform int uCubemapFace;\nin vec2 vTexCoord;\n"
    "void main()\n{\n    vec2 p = vTexCoord * 2.0 - 1.0;\n"
    "    gl_FragColor = textureCube(sTextureCube, vec3(p.x, -p.y, 1.0));\n}\n";

std::shared_ptr<ShaderProgram> BuildCopy(const char* fragment, bool needsGlsl130) {
  SharedProgramCache* cache = SharedProgramCache::Get();
  RenderDevice* device = RenderDevice::Get();
  if (cache == nullptr || device == nullptr) return nullptr;
  if (needsGlsl130 && device->capabilities.shaderLevel < 3) return nullptr;
  ShaderSourceStream s(kFragmentStage);
  if (needsGlsl130) s << "#if __VERSION__ < 150\n#extension GL_ARB_texture_multisample : enable\n#endif\n";
  s << fragment;
  std::shared_ptr<ShaderProgram> program = cache->Acquire(GetSharedVertexSource(), s.str());
  if (program) program->WaitUntilReady();
  if (program && program->State() != ShaderProgram::kLinked) cache->Release(program);
  return program;
}

void ReleaseShared(std::shared_ptr<ShaderProgram>& program) {
  if (!program) return;
  if (SharedProgramCache* cache = SharedProgramCache::Get()) {
    cache->Release(program);
  } else {
    program.reset();
  }
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

FullScreenQuad::FullScreenQuad() {
  VertexAttribute attributes[2];
  VertexAttribute::Init(attributes[0], "aPos", kFormatFloat3, 0, kSemanticPositionId, 0);
  VertexAttribute::Init(attributes[1], "aTexCoord", kFormatFloat2, 0, kSemanticTexCoordId, 0);
  layout_.SetAttributes(attributes);
}

FullScreenQuad::~FullScreenQuad() { Release(); }

bool FullScreenQuad::Ensure() {
  if (buffer_.name != 0) return true;
  return GpuBuffer::Create(buffer_, GL_ARRAY_BUFFER, GL_STATIC_DRAW, GL_STATIC_DRAW, sizeof kQuadVertices, 0,
                           kQuadVertices);
}

void FullScreenQuad::Release() {
  if (buffer_.name != 0) GpuBuffer::Release(buffer_, GL_ARRAY_BUFFER);
}

void FullScreenQuad::Bind(PipelineState& state) { state.GetVertexInput().SetVertexBuffer(&layout_, &buffer_); }

const DepthStencilState& FullScreenDepthState() {
  return DefaultRenderStates::Get().depthStencil[6];  // no test, no writes
}
const RasterState& FullScreenRasterState() {
  return DefaultRenderStates::Get().raster[3];  // culling off
}
const BlendState& FullScreenBlendState() { return DefaultRenderStates::Get().blend[0]; }

GlTexture* ColourTexture(RenderTarget* target) {
  if (target == nullptr) return nullptr;
  const std::vector<GlTexture*>& list = GetThreadSide(*target);
  return list.empty() ? nullptr : list.front();
}

GlTexture* DepthTexture(RenderTarget* target) {
  return target != nullptr ? GetThreadDepthTexture(*target) : nullptr;
}

Viewport TargetViewport(RenderContext& context, RenderTarget* target) {
  if (GlTexture* colour = ColourTexture(target)) {
    return Viewport{0, 0, static_cast<int32_t>(colour->desc.width), static_cast<int32_t>(colour->desc.height), 0.0f,
                    1.0f};
  }
  if (target != nullptr) return Viewport{0, 0, target->width, target->height, 0.0f, 1.0f};
  return Viewport{0, 0, context.Width(), context.Height(), 0.0f, 1.0f};
}

bool DrawPass(RenderContext& context, FullScreenQuad& quad, RenderTarget* destination, const Viewport& viewport,
              ShaderProgram* program, const std::vector<PassTexture>& textures, PostUniformBlockBinder* binder,
              const DepthStencilState* depthState, const BlendState* blendState) {
  if (program == nullptr || program->State() != ShaderProgram::kLinked || !quad.Ensure()) return false;
  PipelineState state;
  RenderStateBlock& render = state.GetRenderState();
  render.program = program;
  render.depthStencil = depthState != nullptr ? depthState : &FullScreenDepthState();
  render.raster = &FullScreenRasterState();
  render.blend = blendState != nullptr ? blendState : &FullScreenBlendState();
  int32_t slot = 0;
  for (const PassTexture& t : textures) {
    if (t.texture != nullptr) {
      const int32_t location = RenderContext::FindUniform(*program, t.uniform);
      render.AddTextureBinding(slot, t.texture, location, t.sampler, 0);
    }
    ++slot;
  }
  if (binder != nullptr) binder->BindUniformBlocks(*program, state);
  OutputState& output = state.GetOutput();
  output.SetViewports(&viewport, 1);
  output.framebuffer = destination;
  quad.Bind(state);
  context.ApplyPipelineState(state);
  context.DrawArrays(GL_TRIANGLE_STRIP, 4);
  state.Release();
  return true;
}

bool DrawFullScreenPass(RenderContext& context, FullScreenQuad& quad, RenderTarget* destination, GlTexture* texture,
                        const char* samplerName, ShaderProgram* program, PostUniformBlockBinder* binder) {
  if (destination != nullptr) {
    GlTexture* colour = ColourTexture(destination);
    if (colour == nullptr || colour->target != GL_TEXTURE_2D) return false;
  }
  return DrawPass(context, quad, destination, TargetViewport(context, destination), program,
                  {PassTexture{samplerName, texture, nullptr}}, binder);
}

BlitTexture::~BlitTexture() { ReleasePrograms(); }

bool BlitTexture::CreatePrograms() {
  const RenderDevice* device = RenderDevice::Get();
  if (!copy2D) copy2D = BuildCopy(kCopy2DFragment, false);
  if (!copyDepth) copyDepth = BuildCopy(kCopyDepthFragment, false);
  if (!copyCube) copyCube = BuildCopy(kCopyCubeFragment, false);
  if (!copyMultisample && device != nullptr && device->capabilities.hasMultisampleTextures) {
    copyMultisample = BuildCopy(kCopyMultisampleFragment, true);
  }
  return copy2D != nullptr && copyCube != nullptr;
}

void BlitTexture::ReleasePrograms() {
  ReleaseShared(copy2D);
  ReleaseShared(copyMultisample);
  ReleaseShared(copyDepth);
  ReleaseShared(copyCube);
}

bool BlitTexture::Draw(RenderContext& context, FullScreenQuad& quad, RenderTarget* destination, GlTexture* texture,
                       const SamplerState& sampler, const Viewport* viewport) {
  if (texture == nullptr) return false;
  const Viewport area = viewport != nullptr ? *viewport : TargetViewport(context, destination);
  GlTexture* colour = ColourTexture(destination);
  const uint32_t kind = destination == nullptr ? GL_TEXTURE_2D : (colour != nullptr ? colour->target : GL_TEXTURE_2D);
  ShaderProgram* program = nullptr;
  const char* samplerName = "sTexture";
  const DepthStencilState* depthState = nullptr;
  static const DepthStencilState kDepthCopy = [] {
    DepthStencilState s = DefaultRenderStates::Get().depthStencil[3];  // always passes, writes depth
    return s;
  }();
  static const BlendState kNoColour = [] {
    BlendState b;
    b.writeMask = 0;
    return b;
  }();
  const BlendState* blendState = nullptr;
  if (kind == GL_TEXTURE_2D || kind == GL_TEXTURE_2D_MULTISAMPLE) {
    if (DepthBits(texture->desc.format) != 0 && DepthTexture(destination) != nullptr) {
      program = copyDepth.get();
      depthState = &kDepthCopy;
      blendState = &kNoColour;
    } else if (texture->target == GL_TEXTURE_2D_MULTISAMPLE && copyMultisample) {
      program = copyMultisample.get();
    } else {
      program = copy2D.get();
    }
  } else if (kind == GL_TEXTURE_CUBE_MAP) {
    program = copyCube.get();
    samplerName = "sTextureCube";
  } else {
    return false;
  }
  if (program == nullptr) return false;
  program->SetUniformMatrix4ArrayAt(RenderContext::FindUniform(*program, "uWorldMat"), 1, kIdentity);
  program->SetUniformMatrix4ArrayAt(RenderContext::FindUniform(*program, "uViewProjMat"), 1, kIdentity);
  if (kind == GL_TEXTURE_CUBE_MAP) {
    const int32_t face = RenderContext::FindUniform(*program, "uCubemapFace");
    if (face >= 0) program->SetUniformFloatAt(face, -1.0f);
  }
  const SamplerState* samplerState = texture->target == GL_TEXTURE_2D_MULTISAMPLE ? nullptr : &sampler;
  return DrawPass(context, quad, destination, area, program, {PassTexture{samplerName, texture, samplerState}},
                  nullptr, depthState, blendState);
}

void AttachColourTexture(RenderContext& context, RenderTarget& target, GlTexture* texture) {
  if (target.mainColourTextures.size() == 1 && target.mainColourTextures[0] == texture) return;
  target.mainColourTextures.assign(1, texture);
  std::vector<GlTexture*> list(1, texture);
  RenderTarget* raw = &target;
  context.Submit([raw, list](RenderContext& executing) {
    RenderTarget::AttachColourList(*raw, list, 0, 0, 0, executing);
  });
}

void AttachDepthTexture(RenderContext& context, RenderTarget& target, GlTexture* texture) {
  if (target.mainDepthTexture == texture) return;
  target.mainDepthTexture = texture;
  RenderTarget* raw = &target;
  context.Submit([raw, texture](RenderContext& executing) { RenderTarget::AttachDepth(*raw, texture, executing); });
}

void DetachTextures(RenderContext& context, RenderTarget& target) {
  target.mainColourTextures.clear();
  target.mainDepthTexture = nullptr;
  RenderTarget* raw = &target;
  context.Submit([raw](RenderContext& executing) { RenderTarget::DetachAll(*raw, executing); });
}

void SetUniformVec4Array(ShaderProgram& program, int32_t location, int32_t count, const float* values) {
  if (location < 0 || count <= 0 || values == nullptr) return;
  const uint32_t words = static_cast<uint32_t>(count) * 4u;
  {
    std::unique_lock<std::mutex> lock;
    if (program.IsShared()) lock = std::unique_lock<std::mutex>(program.uniformMutex);
    if (!program.values.Update(location, words, values, true)) return;
  }
  program.SetUniformFloat4ArrayAt(location, static_cast<uint32_t>(count), values);
}

void RenderTargetArray::Resize(uint64_t n) {
  if (n != length_) {
    slots_.reset();
    length_ = n;
    if (n != 0) slots_ = std::make_unique<std::shared_ptr<RenderTarget>[]>(n);
    return;
  }
  for (uint64_t i = 0; i < length_; ++i) slots_[i].reset();
}

std::string EmbeddedFile(const char* name) {
  const int32_t index = ShaderFileStore::FindFile(name, std::char_traits<char>::length(name));
  const char* text = index >= 0 ? ShaderFileStore::GetSource(index) : nullptr;
  return text != nullptr ? std::string(text) + "\n" : std::string();
}

std::string PostFragmentSource(const std::string& ahead, const char* file) {
  ShaderSourceStream s(kFragmentStage);
  s << ahead << EmbeddedFile(file);
  return s.str();
}

}  // namespace hlx
