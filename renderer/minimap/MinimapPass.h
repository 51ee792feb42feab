// MinimapPass: the pass (id 4) that draws what the map squares' renderables
// filed for a minimap view -- into the view's target, cleared as the view
// asks -- opaque sub-lists first, then the blended ones (sub-list 3 before
// sub-list 2). Records draw themselves (water, geometry); the pass only
// sets the states around them. Main thread, inside the minimap's draw.
#pragma once

#include "render/passes/RenderPassBase.h"

namespace hlx {


class MinimapPass final : public RenderPassBase {
 public:
  MinimapPass() : RenderPassBase(kMinimapPassId) {}

  void Begin(PipelineState& state, RenderContext* context, EffectDefineSet* defines, RenderView& view,
             DrawQueueTable& lists) override;
  void Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
               DrawQueueTable& lists) override;

  size_t lastDrawn = 0;  // records drawn by the last Execute
  uint64_t drawnInAll = 0;  // records drawn by every Execute
};

}  // namespace hlx
