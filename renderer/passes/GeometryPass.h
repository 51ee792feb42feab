// GeometryPass: fills the G-buffer (normals and depth) on the deferred road.
// It clears the target, draws sub-lists 0 and 1 of its block and, when its
// occlusion read-back changed recently, leaves out the objects the read-back
// shows hidden - from its own lists and from the forward pass's matching
// lists, whose records are released with them.
//
// The renderer's geometryPass (id 2), switched on by the scene view for
// deferred frames. The G-buffer handle is set by the renderer's target
// configuration. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "renderer/passes/RenderPass.h"

namespace hlx {

class RenderTarget;

class GeometryPass final : public RenderPass {
 public:
  static constexpr int32_t kMinimumBatches = 200;

  explicit GeometryPass(GlobalRTManager* manager);
  ~GeometryPass() override;

  std::string GetOcclusionName() const override { return "GeometryOcclusion"; }
  void Prepare(SceneRenderer* renderer, EffectDefineSet* defines, RenderView& view, DrawQueueTable& lists) override;
  void Begin(PipelineState& state, RenderContext* context, EffectDefineSet* defines, RenderView& view,
             DrawQueueTable& lists) override;
  void Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
               DrawQueueTable& lists) override;
  void AfterDraw(DrawQueueTable&) override { RefreshDebugImage(false); }

  // Whether an entry counts as visible for this pass in `view`: owners that
  // are never tested, and owners whose stamp lies in the future, are.
  bool IsVisible(const DrawQueueEntry& entry, const RenderView& view);
  // Sorts and draws sub-list `subList`, first removing (with `filter`) the
  // hidden entries from it and from the forward pass's same sub-list.
  size_t DrawSubList(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
                     DrawQueueTable& lists, uint32_t subList, bool filter);
  // Removes the hidden entries of the forward pass's sub-list, keeping the
  // order of the others; each removed record is released once.
  void CullForwardSubList(DrawQueueTable& lists, uint32_t subList, const RenderView& view);

  std::shared_ptr<RenderTarget> gbuffer;

  struct LastRun {
    uint64_t executions = 0;
    size_t recordsDrawn = 0;
    size_t recordsCulled = 0;
  } lastRun;
};

}  // namespace hlx
