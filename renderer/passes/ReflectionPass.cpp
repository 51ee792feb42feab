/*
 * Records the draws of the water's secondary views: Begin points the output at the view's target
 * and clears it, then Execute draws from the queue table. Execute works on copies of the caller's
 * descriptor, so presets chosen for one group of records reach neither the next group nor the
 * caller. Reflection records are tested for occlusion only while the read-back image is recent;
 * caustics records go out without that test.
 */
#include "renderer/passes/ReflectionPass.h"

#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "render/pipeline/PipelineState.h"
#include "renderer/core/EffectDefineSet.h"
#include "renderer/passes/PassTargets.h"

namespace hlx {

namespace {

constexpr uint32_t kWaterPlanePassKind = 5;

// The view's viewports and target become the descriptor's output; then the
// target is cleared as the view asks.
void BeginViewTarget(PipelineState& state, RenderContext* context, RenderView& view) {
  SetViewOutput(state, view);
  if (context != nullptr) ClearViewTarget(*context, view);
}

}  // namespace

ReflectionPass::ReflectionPass(GlobalRTManager* manager) : RenderPass(kReflectionPassId, manager) {
  minimumBatchCount = kMinimumBatches;
  // OpenGL writes depth only while the depth test is enabled, so the test stays on with a
  // comparison that always passes instead of being switched off.
  depthState.depthTest = true;
  depthState.depthClip = true;
  depthState.depthWrite = true;
  depthState.depthBoundsTest = false;
  depthState.depthBoundsMin = 0.0f;
  depthState.depthBoundsMax = 1.0f;
  depthState.depthFunc = kGlAlways;
  depthState.stencilTest = false;
  depthState.stencilWriteMask = 0xFF;
}

void ReflectionPass::Begin(PipelineState& state, RenderContext* context, EffectDefineSet*, RenderView& view,
                           DrawQueueTable&) {
  BeginViewTarget(state, context, view);
}

void ReflectionPass::Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines,
                             RenderView& view, DrawQueueTable& lists) {
  {
    PipelineState planes;
    planes.CopyFrom(state);
    SetPassPresets(planes, 0, 2, -1);
    // The descriptor keeps a pointer, so the state is a member that outlives this block. It is set
    // after the presets, whose depth number -1 leaves this record alone.
    planes.GetRenderState().depthStencil = &depthState;
    const SceneDrawContext planeContext{renderer, defines, &view, static_cast<int32_t>(kWaterPlanePassKind)};
    DrawSubListInOrder(planeContext, planes, lists, 3, kWaterPlaneKeyFlag);
  }
  bool recent = false;
  if (IsActiveForView(view)) {
    ReflectionMapBlock* entry = defines != nullptr ? defines->BlockAs<ReflectionMapBlock>(kReflection) : nullptr;
    // Without defines, block or target the depth is null and the capture does nothing; the draws
    // below are then tested only if an earlier image is still recent.
    CaptureOcclusionImage(renderer, defines, view, lists, entry != nullptr ? TargetDepth(entry->target.get()) : nullptr);
    recent = IsActiveForView(view) && readback.ChangedRecently();
  }
  struct Step {
    uint32_t subList;
    int32_t blend;
  };
  // Opaque first (sub-list 0 writes no alpha), the blended ones last.
  static constexpr Step kSteps[] = {{0, 8}, {1, 0}, {3, 2}, {2, 2}};
  // A named local, because the arguments carry its address through each DrawList call below.
  const SceneDrawContext drawContext{renderer, defines, &view, passId};
  for (const Step& step : kSteps) {
    PipelineState copy;
    copy.CopyFrom(state);
    SetPassPresets(copy, step.blend, 0, 0);
    DrawList(MakePassArguments(copy, drawContext), view, lists, 1.0f, step.subList, recent);
  }
}

void CausticsPass::Begin(PipelineState& state, RenderContext* context, EffectDefineSet*, RenderView& view,
                         DrawQueueTable&) {
  BeginViewTarget(state, context, view);
}

void CausticsPass::Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
                           DrawQueueTable& lists) {
  PipelineState copy;
  copy.CopyFrom(state);
  SetPassPresets(copy, 0, 0, 6);
  // Key flag 0 takes the whole sub-list, unlike the water planes, which are picked by their flag.
  DrawSubListInOrder(SceneDrawContext{renderer, defines, &view, passId}, copy, lists, 3, 0);
}

}  // namespace hlx
