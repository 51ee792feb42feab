// RenderPassBase: the root of every scene pass - its pass id and the frame
// operations the views drive (Prepare before anything is drawn, Begin to
// bind and clear, Execute to draw, End to close, AfterDraw once the pass's
// drawing of a view is done). The id selects the pass's block of the
// frame's DrawQueueTable and its bit (id & 31) in a view's pass mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hlx {

class DrawQueueTable;
class EffectDefineSet;
class PipelineState;
class RenderContext;
class SceneRenderer;
struct RenderView;

class RenderPassBase {
 public:
  explicit RenderPassBase(int32_t id) : passId(id) {}
  virtual ~RenderPassBase() = default;
  RenderPassBase(const RenderPassBase&) = delete;
  RenderPassBase& operator=(const RenderPassBase&) = delete;

  virtual void Prepare(SceneRenderer* renderer, EffectDefineSet* defines, RenderView& view, DrawQueueTable& lists) {}
  virtual void Begin(PipelineState& state, RenderContext* context, EffectDefineSet* defines, RenderView& view,
                     DrawQueueTable& lists) {}
  virtual void End(PipelineState& state, RenderContext* context, EffectDefineSet* defines, DrawQueueTable& lists) {}
  virtual void Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
                       DrawQueueTable& lists) = 0;
  virtual void AfterDraw(DrawQueueTable& lists) {}

  const int32_t passId;
};

// The pass ids of the scene renderer's passes.
enum ScenePassId : int32_t {
  kReflectionPassId = 1,
  kGeometryPassId = 2,
  kForwardPassId = 3,
  kMinimapPassId = 4,
  kCausticsPassId = 6,
  kObjectHighlightPassId = 7,
  kOcclusionDepthPassId = 8,
  kDepthCopyPassId = 10,
  kSsaoBlurPassId = 11,
  kCascadeShadowPassId = 13,
  kSunlightPassId = 14,
};

// The occlusion name of the shadow cascade pass of a cascade: "Cascade",
// the index in decimal, "Occlusion" (Cascade2Occlusion for cascade 2).
std::string CascadeOcclusionName(int32_t cascadeIndex);
// The name of read-back target `index` of a pass: its occlusion name
// followed by the index in decimal (the bare number for an empty name).
std::string OcclusionTargetName(const std::string& occlusionName, size_t index);

}  // namespace hlx
