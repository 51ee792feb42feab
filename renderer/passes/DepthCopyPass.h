// DepthCopyPass: draws a depth texture into the current slot of a culling
// pass's read-back ring (RenderPass::DrawOcclusionImage), as the small image
// the CPU reads back for the occlusion test: each output texel holds two of
// the image's values, 1 - depth packed into two bytes each.
//
// The renderer owns one; it is never part of a view's pass list. It keeps a
// borrowed pointer to the last source texture until the next image or its
// release. Main thread only.
#pragma once

#include "renderer/passes/ScreenPasses.h"

namespace hlx {

class DepthCopyPass final : public FullscreenPass {
 public:
  DepthCopyPass();
  ~DepthCopyPass() override;

  // Draws the source texture into the state's target; nothing without one.
  void Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
               DrawQueueTable& lists) override;
  void ReleaseDeviceObjects() override;

  GlTexture* sourceTexture = nullptr;  // not owned
  EffectMask defineMask;
  uint32_t draws = 0;  // full-screen draws issued, for tests and statistics
};

}  // namespace hlx
