#include "lighting/state/EnvironmentCubeFade.h"

#include <GL/glew.h>

#include <functional>

#include "lighting/state/SkyState.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/passes/ScreenQuadMesh.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/SceneShaderSources.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

constexpr uint32_t kFirstFace = 0x8515;  // GL_TEXTURE_CUBE_MAP_POSITIVE_X

// The body runs at once where GL calls are allowed, else as a command that
// holds it; neither takes a heap block for it.
template <class Body>
void RunGl(const Body& body) {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* context = device != nullptr ? device->MainContext() : nullptr;
  if (context == nullptr) return;
  if (context->IsDeferred() && !context->OnOwningThread()) {
    context->Submit(body);
    return;
  }
  body(*context);
}

}  // namespace

std::array<Quaternion, 6> CubeFaceOrientations(const Quaternion& orientation) {
  constexpr float h = 0.70710677f;
  // Onto the face's axis, then the half turn that rolls the face.
  static constexpr Quaternion kOnto[6] = {{0, h, 0, h}, {0, -h, 0, h}, {-h, 0, 0, h},
                                          {h, 0, 0, h}, {0, 0, 0, 1},  {0, 1, 0, 0}};
  static constexpr Quaternion kRoll[6] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0},
                                          {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
  std::array<Quaternion, 6> faces;
  for (size_t i = 0; i < faces.size(); ++i) {
    faces[i] = orientation;
    faces[i].Multiply(kOnto[i]);
    faces[i].Multiply(kRoll[i]);
  }
  return faces;
}

EnvironmentCubeFade::~EnvironmentCubeFade() = default;

GlTexture* EnvironmentCubeFade::TargetTexture() const {
  if (!target) return nullptr;
  const std::vector<GlTexture*>& colours = GetThreadSide(*target);
  return colours.empty() ? nullptr : colours.front();
}

int32_t EnvironmentCubeFade::FaceSize() const {
  const GlTexture* texture = TargetTexture();
  return texture != nullptr && texture->desc.width > 0 ? texture->desc.width : 1;
}

void EnvironmentCubeFade::Reset() {
  target.reset();
  previous.reset();
  next.reset();
  current.reset();
  currentId = -1;
  face = -1;
  start = end = 0;
  facesCleared = facesRendered = false;
  exposed_ = nullptr;
}

void EnvironmentCubeFade::ClearFaces() {
  if (!target) return;
  std::shared_ptr<RenderTarget> target = this->target;
  const float r = clearColour[0], g = clearColour[1], b = clearColour[2], a = clearColour[3];
  const int32_t size = FaceSize();
  RunGl([target, r, g, b, a, size](RenderContext& context) {
    const GlFunctions& gl = Gl();
    for (uint32_t face = 0; face < 6; ++face) {
      RenderTarget::AttachCubeFace(*target, 0, kFirstFace + face, context);
      context.cache.BindFramebuffer(target.get());
      const Viewport viewport{0, 0, size, size, 0.0f, 1.0f};
      context.cache.ApplyViewports(&viewport, 1);
      gl.Disable(GL_SCISSOR_TEST);
      gl.ClearColor(r, g, b, a);
      gl.Clear(GL_COLOR_BUFFER_BIT);
    }
  });
  facesCleared = true;
}

void EnvironmentCubeFade::DrawFaces(float lerp) {
  if (!target || !previous || !next) return;
  if (!programTried_) {
    programTried_ = true;
    const EffectMask none;
    const std::string vertex = MakeSceneSource(SceneSourceClass::CubeMapBlendVertex, none, none)->BuildSource(none, nullptr);
    const std::string fragment =
        MakeSceneSource(SceneSourceClass::CubeMapBlendFragment, none, none)->BuildSource(none, nullptr);
    const char* const attributes[] = {"aPos", "aTexCoord"};
    program_.InitFromSource(vertex, fragment, attributes, 2, 0);
  }
  if (program_.State() != ShaderProgram::kLinked) return;
  std::shared_ptr<RenderTarget> target = this->target;
  std::shared_ptr<GlTexture> a = previous;
  std::shared_ptr<GlTexture> b = next;
  const int32_t size = FaceSize();
  RunGl([this, target, a, b, size, lerp](RenderContext& context) {
    const GlFunctions& gl = Gl();
    GlStateCache& cache = context.cache;
    if (!quad_) quad_ = std::make_unique<ScreenQuadMesh>();
    if (!quad_->Ready()) return;
    static const BlendState kOpaque;
    static const DepthStencilState kNoDepth = [] {
      DepthStencilState depth;
      depth.depthTest = false;
      depth.depthWrite = false;
      return depth;
    }();
    static const RasterState kNoCulling = [] {
      RasterState raster;
      raster.cullFace = 0;
      return raster;
    }();
    PipelineState state;
    RenderStateBlock& render = state.GetRenderState();
    render.program = &program_;
    render.blend = &kOpaque;
    render.depthStencil = &kNoDepth;
    render.raster = &kNoCulling;
    render.AddTextureBinding(0, a.get(), RenderContext::FindUniform(program_, "sTextureCubeA"), nullptr, 0);
    render.AddTextureBinding(1, b.get(), RenderContext::FindUniform(program_, "sTextureCubeB"), nullptr, 0);
    quad_->Bind(state);
    const Viewport viewport{0, 0, size, size, 0.0f, 1.0f};
    OutputState& output = state.GetOutput();
    output.SetViewports(&viewport, 1);
    output.framebuffer = target.get();
    cache.UseProgram(&program_);
    gl.Uniform1f(RenderContext::FindUniform(program_, "uLerpValue"), lerp);
    const int32_t faceLocation = RenderContext::FindUniform(program_, "uCubemapFace");
    for (uint32_t face = 0; face < 6; ++face) {
      RenderTarget::AttachCubeFace(*target, 0, kFirstFace + face, context);
      gl.Uniform1i(faceLocation, static_cast<GLint>(face));
      DrawFullScreenQuad(context, state);
    }
    state.Release();
    // The mip chain follows the new faces.
    const std::vector<GlTexture*>& colours = target->colourTextures;
    if (!colours.empty() && colours.front() != nullptr) {
      gl.ActiveTexture(GL_TEXTURE0);
      gl.BindTexture(GL_TEXTURE_CUBE_MAP, colours.front()->name);
      cache.textureUnitBindings[0] = colours.front()->name;
      gl.GenerateMipmap(GL_TEXTURE_CUBE_MAP);
    }
  });
  facesRendered = true;
}

void EnvironmentCubeFade::Update(int32_t skyCubeId, CubeTextureSource& source, const float skyColour[4], SkyState* sky,
                                 uint64_t now) {
  if (!current || skyCubeId != currentId) {
    current.reset();
    currentId = skyCubeId;
    if (skyCubeId != -1) current = source.LoadCubeTexture(skyCubeId);
    if (next) previous = next;
    next = current;
    facesRendered = false;
    start = now;
    end = now + kFadeMilliseconds;
    if (!previous && !next) ClearFaces();
  }
  for (int i = 0; i < 4; ++i) {
    clearColour[i] = skyColour[i];
    if (sky != nullptr) sky->skyColour[i] = skyColour[i];
  }
  if (!facesCleared) ClearFaces();
  if (end != 0 && now >= end) {
    start = end = 0;
    // A cube that never resolved leaves the one shown before in place.
    if (next) previous = next;
    next.reset();
  } else if (start < end && previous && next) {
    DrawFaces(static_cast<float>(static_cast<double>(now - start) / static_cast<double>(end - start)));
  }
  Expose();
}

void EnvironmentCubeFade::Expose() {
  GlTexture* cube = TargetTexture();
  if (overrideTexture) {
    exposed_ = overrideTexture.get();
  } else if (start < end && facesRendered && cube != nullptr) {
    exposed_ = cube;
  } else if (previous) {
    exposed_ = previous.get();
  } else {
    exposed_ = cube;
  }
  parameters_[0] = exposed_ != nullptr ? static_cast<float>(exposed_->levelCount) : 0.0f;
  parameters_[1] = 8192.0f;
  parameters_[2] = 0.0f;
  parameters_[3] = 0.0f;
}

}  // namespace hlx
