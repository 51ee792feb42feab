#include "lighting/state/EnvironmentCubeFade.h"

#include <GL/glew.h>

#include <functional>

#include "lighting/state/SkyState.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/SceneShaderSources.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

constexpr uint32_t kFirstFace = 0x8515;  // GL_TEXTURE_CUBE_MAP_POSITIVE_X
// Clip position (x, y, z) and face coordinates (u, v) of a strip covering a face.
constexpr float kFaceQuad[20] = {-1, -1, 0, 0, 1, 1, -1, 0, 1, 1, -1, 1, 0, 0, 0, 1, 1, 0, 1, 0};

void RunGl(const std::function<void(RenderContext&)>& body) {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* context = device != nullptr ? device->MainContext() : nullptr;
  if (context == nullptr) return;
  if (context->IsDeferred() && !context->OnOwningThread()) {
    context->Submit([body](RenderContext& c) { body(c); });
    return;
  }
  body(*context);
}

}  // namespace

EnvironmentCubeFade::~EnvironmentCubeFade() {
  if (quadBuffer_ != 0) {
    const uint32_t buffer = quadBuffer_;
    RunGl([buffer](RenderContext&) { Gl().DeleteBuffers(1, &buffer); });
  }
}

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
    if (quadBuffer_ == 0) {
      gl.GenBuffers(1, &quadBuffer_);
      gl.BindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
      gl.BufferData(GL_ARRAY_BUFFER, sizeof kFaceQuad, kFaceQuad, GL_STATIC_DRAW);
      gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    }
    cache.UseProgram(&program_);
    cache.UpdateBlend(BlendState{});
    DepthStencilState depth;
    depth.depthTest = false;
    depth.depthWrite = false;
    cache.UpdateDepthStencil(depth);
    RasterState raster;
    raster.cullFace = 0;
    cache.ApplyRasterIfChanged(raster);
    const GlTexture* cubes[2] = {a.get(), b.get()};
    for (uint32_t unit = 0; unit < 2; ++unit) {
      gl.ActiveTexture(GL_TEXTURE0 + unit);
      gl.BindTexture(GL_TEXTURE_CUBE_MAP, cubes[unit]->name);
      cache.textureUnitBindings[unit] = cubes[unit]->name;
      cache.textureUnitTargets[unit] = GL_TEXTURE_CUBE_MAP;
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.Uniform1i(RenderContext::FindUniform(program_, "sTextureCubeA"), 0);
    gl.Uniform1i(RenderContext::FindUniform(program_, "sTextureCubeB"), 1);
    gl.Uniform1f(RenderContext::FindUniform(program_, "uLerpValue"), lerp);
    const int32_t faceLocation = RenderContext::FindUniform(program_, "uCubemapFace");
    cache.BindDefaultVertexArray();
    gl.BindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
    for (uint32_t face = 0; face < 6; ++face) {
      RenderTarget::AttachCubeFace(*target, 0, kFirstFace + face, context);
      cache.BindFramebuffer(target.get());
      const Viewport viewport{0, 0, size, size, 0.0f, 1.0f};
      cache.ApplyViewports(&viewport, 1);
      gl.Disable(GL_SCISSOR_TEST);
      gl.Uniform1i(faceLocation, static_cast<GLint>(face));
      gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    gl.DisableVertexAttribArray(1);
    gl.DisableVertexAttribArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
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
