// SkyQuad and SkyBoxDrawCommand: the sky of one view. The command draws the
// previous and the next sky model of the view's sky state (through the
// renderer, which owns mesh drawing), then a screen-filling quad whose
// fragment stage samples one or two sky cube maps and blends them by the
// fade factor t.
//
// The quad's four vertices (eight floats each: pixel position, cube-map
// direction, world-space view ray for the scattering shaders) are rebuilt
// for the viewport and view of every draw and uploaded into one dynamic
// vertex buffer. A missing cube is replaced by the other so that both
// samplers always hold a texture; the use flags tell the shader which are
// real. Main thread; GL work through the render context.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Matrix.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/state/SkyState.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"

namespace hlx {

class GlTexture;
class PipelineState;
class RenderContext;
class EffectDefineSet;
struct DepthStencilState;
struct ProgramVariant;

// What the sky command reads of a view: its sky state (the previous and
// next model and their mesh orders), the two sky cube textures, the
// per-view program variants, the feature masks and the exposure.
struct SkyDrawState {
  SkyState* sky = nullptr;  // the view draw list's sky state; null: no models
  GlTexture* cubes[2] = {nullptr, nullptr};
  ProgramVariant* variants[4] = {nullptr, nullptr, nullptr, nullptr};  // by view index
  FeatureKey masks;
  float exposure = 0.0f;
  const DepthStencilState* depthState = nullptr;  // the renderer's sky depth state
};

// The view as the sky quad needs it.
struct SkyView {
  int32_t width = 0;
  int32_t height = 0;
  float cameraPosition[3] = {0, 0, 0};
  Matrix view;
  Matrix projection;
};

// Drawing of sky models, done by the scene renderer.
class SkyModelHost {
 public:
  virtual ~SkyModelHost() = default;
  // Draws the meshes of `order` of the model with its world matrix
  // following the camera.
  virtual void DrawSkyModel(PipelineState& state, const SkyView& view, int32_t viewIndex, EffectDefineSet& blocks,
                            RenderModel& model, const MeshOrder& order) = 0;
};

struct SkyQuadVertex {
  float pixel[2];
  float direction[3];
  float viewRay[3];
};
static_assert(sizeof(SkyQuadVertex) == 32);

class SkyQuad {
 public:
  SkyQuad();
  ~SkyQuad();
  SkyQuad(const SkyQuad&) = delete;
  SkyQuad& operator=(const SkyQuad&) = delete;

  // Rebuilds the projection and the four vertices for a viewport and view
  // (with the renderer's fixed sky projection) and uploads them.
  void Update(int32_t width, int32_t height, const SkyView& view, const Matrix& skyProjection);
  // Pixel-to-clip matrix: x scale 2/w, y scale 2/h, translation (−1, −1, 0).
  static Matrix PixelProjection(int32_t width, int32_t height);

  Matrix projection;
  SkyQuadVertex vertices[4];
  VertexBuffer buffer;
  VertexLayout layout;
};

class SkyBoxDrawCommand {
 public:
  // Draws the sky of one view; `t` fades from the previous to the next sky.
  static void Execute(SkyModelHost& host, RenderContext& context, const PipelineState& drawStateTemplate,
                      SkyDrawState& sky, SkyQuad& quad, const SkyView& view, int32_t viewIndex, EffectDefineSet& blocks,
                      float t, const Matrix& skyProjection);
};

}  // namespace hlx
