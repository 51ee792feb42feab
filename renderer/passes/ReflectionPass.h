// ReflectionPass and CausticsPass: the passes of the water's secondary
// views.
//
// The reflection pass draws the scene of a reflection view into that view's
// target: it clears the target as the view asks, lays down the flagged
// water-plane records (pass 5, sub-list 3, key flag bit 1) with back faces
// culled and a depth test that always passes, then draws its own sub-lists
// (opaque 0 and 1, then the blended 3 and 2), culled by its occlusion
// read-back. It starts switched on, so it owns a read-back ring where the
// device supports one.
//
// The caustics pass draws sub-list 3 of its own block, in list order, into
// the view's target with depth test and writes off; it has no occlusion
// name and is never switched on.
//
// Both are owned by the scene renderer; main thread only.
#pragma once

#include <string>

#include "render/gl/GlStateCache.h"
#include "renderer/passes/RenderPass.h"

namespace hlx {

class ReflectionPass final : public RenderPass {
 public:
  static constexpr int32_t kMinimumBatches = 100;
  // Key flag (highest byte) of the water-plane records this pass lays down.
  static constexpr uint32_t kWaterPlaneKeyFlag = 2;

  explicit ReflectionPass(GlobalRTManager* manager);

  void Begin(PipelineState& state, RenderContext* context, EffectDefineSet* defines, RenderView& view,
             DrawQueueTable& lists) override;
  void Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
               DrawQueueTable& lists) override;
  void AfterDraw(DrawQueueTable& lists) override { RefreshDebugImage(true); }
  std::string GetOcclusionName() const override { return "ReflectionOcclusion"; }

  // Depth test on with an always-passing comparison, writes on.
  DepthStencilState depthState;
};

class CausticsPass final : public RenderPass {
 public:
  explicit CausticsPass(GlobalRTManager* manager) : RenderPass(kCausticsPassId, manager) {}

  void Begin(PipelineState& state, RenderContext* context, EffectDefineSet* defines, RenderView& view,
             DrawQueueTable& lists) override;
  void Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
               DrawQueueTable& lists) override;
  std::string GetOcclusionName() const override { return ""; }
};

}  // namespace hlx
