/*
 * Points a view's output at its target, then draws one block of the view's queue table with its
 * own depth and raster state. Begin fills in the pipeline state that Execute later copies and
 * draws with, so it has to run first. Execute notes its figures in lastRun before it looks at the
 * renderer, so they are current even when nothing is drawn.
 */
#include "renderer/passes/SpritePass.h"

#include <algorithm>

#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/PassTargets.h"
#include "renderer/passes/SceneDrawContext.h"

namespace hlx {

namespace {
constexpr uint32_t kRasterNoCull = 3;
}  // namespace

void SpritePass::Begin(PipelineState& state, RenderContext* context, EffectDefineSet*, RenderView& view,
                       DrawQueueTable&) {
  SetViewOutput(state, view);
  if (context != nullptr) ClearViewTarget(*context, view);
}

void SpritePass::Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
                         DrawQueueTable& lists) {
  // Only the run count carries over; the other fields return to their defaults.
  lastRun = LastRun{lastRun.executions + 1};
  lastRun.table = &lists;
  const uint32_t kind = static_cast<uint32_t>(kPassKind);
  size_t reserved = SIZE_MAX;
  for (uint32_t slot = 0; slot < DrawQueueTable::kSlots; ++slot) {
    const DrawQueue& queue = lists.Queue(kind, slot);
    lastRun.queued += queue.Size();
    reserved = std::min(reserved, queue.entries.capacity());
  }
  lastRun.reserved = reserved;
  if (renderer == nullptr) return;
  PipelineState copy;
  // The overrides below go into a copy, so the caller's state keeps its own depth and raster.
  copy.CopyFrom(state);
  const DefaultRenderStates& presets = DefaultRenderStates::Get();
  copy.GetRenderState().depthStencil = &presets.depthStencil[0];
  copy.GetRenderState().raster = &presets.raster[kRasterNoCull];
  const SceneDrawContext scene{renderer, defines, &view, kPassKind};
  const QueueDrawArguments arguments = MakePassArguments(copy, scene);
  if (arguments.renderer == nullptr) return;
  for (uint32_t slot = 0; slot < DrawQueueTable::kSlots; ++slot) {
    lists.SortQueue(kind, slot);
    lists.ExecuteQueue(arguments, slot);
  }
}

}  // namespace hlx
