/*
 * Fills a minimap view's target with what was filed for it, in two calls. Begin points the
 * caller's state at the view's output and clears it through a state of its own. Execute then sorts
 * and draws the four sub-lists in the order 0, 1, 3, 2, so that blended records land on opaque
 * ones. Each sub-list except 1 is drawn with a changed copy of the caller's state, and the
 * counters tell how many records drew.
 */
#include "renderer/minimap/MinimapPass.h"

#include <vector>

#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/PipelineState.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/PassTargets.h"
#include "renderer/passes/SceneDrawContext.h"
#include "renderer/passes/ScreenPasses.h"

namespace hlx {

namespace {

// Replaces the blend, depth and raster states and leaves the output as it was. The block keeps the
// address of the blend state, so a preset must be passed here, not a temporary.
void SetMinimapStates(PipelineState& state, const BlendState& blend) {
  RenderStateBlock& render = state.GetRenderState();
  render.blend = &blend;
  render.depthStencil = &ScenePresets::DefaultDepth();
  render.raster = &ScenePresets::DefaultRaster();
}

// Sorts one sub-list of the minimap block by key and draws every record.
size_t DrawSorted(DrawQueueTable& lists, uint32_t subList, const QueueDrawArguments& arguments) {
  lists.SortQueue(kMinimapPassId, subList);
  std::vector<DrawQueueEntry>& entries = lists.Queue(kMinimapPassId, subList).entries;
  size_t drawn = 0;
  // Entries without a record are neither drawn nor counted; the executed flag is set only for
  // those drawn.
  for (DrawQueueEntry& entry : entries) {
    if (entry.record == nullptr) continue;
    if (entry.dataFlags != nullptr) *entry.dataFlags |= kDrawExecutedFlag;
    entry.record->Draw(arguments);
    drawn += 1;
  }
  return drawn;
}

}  // namespace

void MinimapPass::Begin(PipelineState& state, RenderContext* context, EffectDefineSet*, RenderView& view,
                        DrawQueueTable&) {
  SetViewOutput(state, view);
  if (context == nullptr) return;
  const uint32_t clears = view.clearFlags & (RenderView::kClearColour | RenderView::kClearDepth | RenderView::kClearStencil);
  if (clears == 0) return;
  PipelineState clear;
  SetMinimapStates(clear, ScenePresets::Opaque());
  OutputState& out = clear.GetOutput();
  out.SetViewports(view.viewports.data(), view.viewports.size());
  out.framebuffer = view.target;
  // Only the first viewport is cleared when it does not cover the target.
  if (view.target != nullptr && !view.viewports.empty()) {
    // A viewport of 0, 0, 512, 512 on a 512 by 512 target needs no scissor; any other place or
    // size gets one, which keeps the clear off the rest of the target.
    const Viewport& v = view.viewports[0];
    if (v.x != 0 || v.y != 0 || v.width != view.target->width || v.height != view.target->height) {
      out.scissors.push_back(ScissorRect{v.x, v.y, v.width, v.height});
    }
  }
  out.clearColours.push_back(
      ClearColour{view.clearColour[0], view.clearColour[1], view.clearColour[2], view.clearColour[3]});
  out.clearFlags = clears;
  out.clearDepth = view.clearDepth;
  out.clearStencil = static_cast<uint8_t>(view.clearStencil);
  context->ApplyPipelineState(clear);
  clear.Release();
}

void MinimapPass::Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
                          DrawQueueTable& lists) {
  // Reset before the early return, so a call without renderer or defines reports 0 and not the
  // count of the call before.
  lastDrawn = 0;
  if (renderer == nullptr || defines == nullptr) return;
  const SceneDrawContext scene{renderer, defines, &view, kMinimapPassId};
  // 1, 2. Opaque over the pass's own states.
  {
    PipelineState copy;
    copy.CopyFrom(state);
    SetMinimapStates(copy, ScenePresets::Opaque());
    lastDrawn += DrawSorted(lists, 0, MakePassArguments(copy, scene));
    copy.Release();
  }
  // 3. With the caller's states.
  lastDrawn += DrawSorted(lists, 1, MakePassArguments(state, scene));
  // 4. Blended: sub-list 3, then 2.
  for (uint32_t subList : {3u, 2u}) {
    PipelineState copy;
    copy.CopyFrom(state);
    SetMinimapStates(copy, ScenePresets::Alpha());
    lastDrawn += DrawSorted(lists, subList, MakePassArguments(copy, scene));
    copy.Release();
  }
  drawnInAll += lastDrawn;
}

}  // namespace hlx
