// CascadeVolumePass: the pass that draws the volumes of the four sun-shadow
// cascades as boxes. Each box is the clip-space cube (shrunk to 63/64) of
// one cascade, carried into world space by that cascade's matrix when drawn;
// the cascade index stored in every vertex picks the matrix and the colour.
// This class owns the boxes' GPU geometry (one vertex buffer of 32 vertices,
// one index buffer of 144 16-bit indices) and binds its target's viewport;
// the drawing itself is supplied by the renderer's class derived from it.
//
// A device resource of category 1: the geometry is released before a device
// reset and built again after it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "render/gl/GlStateCache.h"
#include "render/passes/RenderPassBase.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/DeviceResource.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"

namespace hlx {

class RenderTarget;

// The 36 indices of one box's twelve triangles, base added; nothing when
// out is null.
void WriteBoxIndices(uint16_t* out, int32_t base);

class CascadeVolumePass : public RenderPassBase, public DeviceResource {
 public:
  static constexpr int32_t kPassId = 13;
  static constexpr int32_t kVertexBytes = 512;  // 32 vertices of 16 bytes
  static constexpr int32_t kIndexCount = 144;
  static constexpr float kCorner = 0.984375f;  // 63/64

  CascadeVolumePass();
  ~CascadeVolumePass() override;

  // Binds the target's viewport (the size of its first colour texture).
  void Begin(PipelineState& state, RenderContext* context, EffectDefineSet* defines, RenderView& view,
             DrawQueueTable& lists) override {
    BindTarget(state);
  }
  void BindTarget(PipelineState& state);

  // Builds the geometry; on any failure the pass holds no GPU objects.
  bool CreateGpuObjects();
  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

  // The 32 vertices: corner k of box c at 16 c + ... (x, y, z, cascade, 0).
  static void BuildVertices(uint8_t out[kVertexBytes]);

  DepthStencilState depthStencil;
  BlendState blend;
  VertexLayout layout;
  VertexBuffer vertexBuffer;
  IndexBuffer indexBuffer;
  VertexInputState input;
  std::shared_ptr<RenderTarget> target;
};

}  // namespace hlx
