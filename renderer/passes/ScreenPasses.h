// FullscreenPass: what the renderer's screen-space passes (depth copy, SSAO,
// deferred sunlight shadows, the volumetric steps of the forward pass) draw
// with, over the ScreenQuadMesh, and ScenePresets, the fixed-function states
// the scene passes share.
//
// A FullscreenPass owns no render target; it owns its program reference
// (taken from the renderer's program cache per draw) and a quad. It is a
// device resource of category 1: kind 0 releases the GL objects, kind 1
// makes them again.
//
// Main thread only; every draw is recorded through the render context.
#pragma once

#include <cstdint>
#include <memory>

#include "core/math/Matrix.h"
#include "lighting/blocks/UniformBlock.h"
#include "render/gl/GlStateCache.h"
#include "render/passes/RenderPassBase.h"
#include "render/passes/ScreenQuadMesh.h"
#include "render/resources/DeviceResource.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"
#include "render/shaders/ShaderSourceStream.h"

namespace hlx {

class EffectDefineSet;
class GlTexture;
class PipelineState;
class RenderContext;
class RenderTarget;
class SceneRenderer;
class ShaderProgram;
struct ProgramVariant;
struct RenderView;
struct SamplerState;

// The fixed-function states of the scene passes. A fresh pipeline state
// starts with Opaque, DefaultDepth and DefaultRaster.
struct ScenePresets {
  static const BlendState& Opaque();         // blending off, all channels
  static const BlendState& Alpha();          // src x alpha + dst x (1 - alpha); alpha src + dst x (1 - alpha)
  static const DepthStencilState& DefaultDepth();  // GL_LESS, writes on
  static const DepthStencilState& NoDepth();       // test and writes off
  static const DepthStencilState& AlwaysDepth();   // GL_ALWAYS, writes on
  static const RasterState& DefaultRaster();       // filled, GL_FRONT culled, multisampling on
};

// Sets or clears one bit of an effect mask.
inline void SetEffect(EffectMask& mask, int32_t bit, bool on) {
  if (bit < 0 || bit >= 128) return;
  const uint64_t flag = uint64_t{1} << (bit % 64);
  mask.words[bit / 64] = on ? (mask.words[bit / 64] | flag) : (mask.words[bit / 64] & ~flag);
}

// Opaque blending, no depth test or writes, the default raster.
void SetFullScreenStates(PipelineState& state);

class FullscreenPass : public RenderPassBase, public DeviceResource {
 public:
  explicit FullscreenPass(int32_t id);
  ~FullscreenPass() override;

  void ReleaseGpuObjects() override { ReleaseDeviceObjects(); }
  void OnDeviceReset(int32_t kind) override;
  // Restore: the pass's GPU objects (default: the quad only).
  virtual bool CreateDeviceObjects();
  // Release: the pass's program reference (and what a pass adds).
  virtual void ReleaseDeviceObjects();

  // The program of `kind` for `effects` from the renderer's cache, kept as
  // the pass's program; null when the renderer or the program is missing
  // or did not link.
  ProgramVariant* AcquireProgram(SceneRenderer* renderer, const EffectDefineSet& defines, uint32_t kind,
                                 const EffectMask& effects);

  ScreenQuadMesh quad;
  Matrix identity;
  std::shared_ptr<ProgramVariant> program;
};

// Uniform and texture helpers of the screen-space draws (by name; a name the
// program lacks is skipped).
void SetPassMatrix(ShaderProgram& program, const char* name, const Matrix& matrix);
void SetPassVec4(ShaderProgram& program, const char* name, float x, float y, float z, float w);
void SetPassVec3(ShaderProgram& program, const char* name, float x, float y, float z);
void SetPassVec2(ShaderProgram& program, const char* name, float x, float y);
void SetPassFloat(ShaderProgram& program, const char* name, float x);
void SetPassInt(ShaderProgram& program, const char* name, int32_t x);
void BindPassTexture(PipelineState& state, ShaderProgram& program, const char* name, GlTexture* texture, int32_t unit,
                     const SamplerState* sampler = nullptr);

// Near and far plane view depths of a projection: with the inverse's
// columns c0..c3, n = (c3 - c2).z / (c3 - c2).w, f = (c3 + c2).z / (c3 + c2).w.
void ProjectionNearFar(const Matrix& projection, float& nearDepth, float& farDepth);

// The size the VIEWPORTLOOKUPSCALE block holds; Set returns the previous one.
struct ViewportLookupSize {
  float width = 0.0f;
  float height = 0.0f;
};
ViewportLookupSize GetViewportLookupSize(const EffectDefineSet& defines);
ViewportLookupSize SetViewportLookupSize(EffectDefineSet& defines, float width, float height);

}  // namespace hlx
