/*
 * Fills the G-buffer from sub-lists 0 and 1 and uses the occlusion read-back to drop hidden
 * objects, both from its own queues and from the forward pass's. Begin has to clear the target
 * before Execute draws into it. Execute filters, sorts and draws the two lists, lets the occlusion
 * capture read the finished depth, then thins the forward pass's blended lists. The forward pass
 * must therefore run later, on the queues as edited here. Without a G-buffer, Begin and Execute
 * draw nothing.
 */
#include "renderer/passes/GeometryPass.h"

#include "postfx/FullScreenPass.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/PipelineState.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/SceneDrawContext.h"
#include "renderer/passes/ScreenPasses.h"

namespace hlx {

namespace {

constexpr int32_t kPackedDepthStencilFormat = 14;

// Removes the entries of `entries` for which `hidden` holds, keeping the
// order of the others and releasing each removed record once.
template <class Hidden>
size_t RemoveHidden(std::vector<DrawQueueEntry>& entries, Hidden&& hidden) {
  // Compacts in place: `kept` is the next free slot and never passes `i`, so a survivor overwrites
  // an entry already dealt with. With A, B, C, D and B hidden, C moves to slot 1 and D to slot 2;
  // the resize to 3 cuts off the stale copy of D without releasing its record.
  size_t kept = 0;
  size_t removed = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (hidden(entries[i])) {
      if (entries[i].record != nullptr) entries[i].record->Release();
      entries[i].record = nullptr;
      removed += 1;
      continue;
    }
    if (kept != i) entries[kept] = entries[i];
    kept += 1;
  }
  entries.resize(kept);
  return removed;
}

}  // namespace

GeometryPass::GeometryPass(GlobalRTManager* rtManager) : RenderPass(kGeometryPassId, rtManager) {
  minimumBatchCount = kMinimumBatches;
}

GeometryPass::~GeometryPass() { gbuffer.reset(); }

void GeometryPass::Prepare(SceneRenderer* renderer, EffectDefineSet* defines, RenderView& view, DrawQueueTable& lists) {
  RenderPass::Prepare(renderer, defines, view, lists);
  if (view.preparePasses != 0) UpdatePassStamps(kGeometryPassId, lists);
}

void GeometryPass::Begin(PipelineState& state, RenderContext* context, EffectDefineSet*, RenderView& view,
                         DrawQueueTable&) {
  // 1.
  if (!gbuffer || context == nullptr) return;
  // 2.
  OutputState& output = state.GetOutput();
  if (!view.viewports.empty()) output.SetViewports(view.viewports.data(), 1);
  output.framebuffer = gbuffer.get();
  // 3.
  context->SetProgram(nullptr);
  // 4. A zero normal marks pixels nothing was drawn to.
  context->Clear(gbuffer.get(), 0.0f, 0.0f, -1.0f, 0.0f);
  // 5.
  if (!view.viewports.empty()) {
    const Viewport& v = view.viewports[0];
    context->SetScissor(false, v.x, v.y, v.width, v.height);
  }
  // 6.
  context->SetDepthStencilState(ScenePresets::DefaultDepth());
  const GlTexture* depth = gbuffer->depthTexture;
  const uint32_t flags = depth != nullptr && depth->formatIndex == kPackedDepthStencilFormat ? 6u : 2u;
  // Depth clears in GL obey the depth write mask, so the depth state has to be bound before this
  // call.
  context->ClearDepthStencil(gbuffer.get(), flags, 1.0f, 0);
}

bool GeometryPass::IsVisible(const DrawQueueEntry& entry, const RenderView& view) {
  // Doubt counts as visible: the flag, a future stamp or missing bounds each skip the read-back.
  // At frame 100 a stamp of 101 passes untested, while 100 goes on to the box test. Entries from
  // the forward queue are judged by the geometry pass's stamp too.
  if (entry.dataFlags != nullptr && (*entry.dataFlags & kNeverOcclusionTested) != 0) return true;
  const uint32_t frame = gSceneFrameNumber.load();
  if (entry.passStamps != nullptr && entry.passStamps[kGeometryPassId] > frame) return true;
  Obb box;
  if (entry.record == nullptr || !entry.record->OcclusionBounds(box)) return true;
  OcclusionBox bounds;
  for (int a = 0; a < 3; ++a) {
    // Indexing from `x` relies on x, y and z lying next to each other in memory.
    bounds.centre[a] = (&box.centre.x)[a];
    bounds.halfExtents[a] = (&box.halfExtents.x)[a];
    for (int c = 0; c < 3; ++c) bounds.axes[a][c] = box.axes.At(a, c);
  }
  return readback.IsBoxVisible(bounds, view, 1.0f);
}

size_t GeometryPass::DrawSubList(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines,
                                 RenderView& view, DrawQueueTable& lists, uint32_t subList, bool filter) {
  if (subList >= DrawQueueTable::kSlots) return 0;
  // 1.
  PrepareSubList(lists, subList);
  // 2.
  if (filter) {
    auto hidden = [this, &view](const DrawQueueEntry& entry) { return !IsVisible(entry, view); };
    lastRun.recordsCulled += RemoveHidden(lists.Queue(kGeometryPassId, subList).entries, hidden);
    // The forward pass tests its opaque draws against this pass's depth without writing any, so an
    // object left out here must leave the forward queue as well.
    lastRun.recordsCulled += RemoveHidden(lists.Queue(kForwardPassId, subList).entries, hidden);
  }
  // 3.
  lists.SortQueue(kGeometryPassId, subList);
  // 4.
  SceneDrawContext scene{renderer, defines, &view, kGeometryPassId};
  const QueueDrawArguments arguments = MakePassArguments(state, scene);
  std::vector<DrawQueueEntry>& entries = lists.Queue(kGeometryPassId, subList).entries;
  size_t drawn = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].record == nullptr) continue;
    if (entries[i].dataFlags != nullptr) *entries[i].dataFlags |= kDrawExecutedFlag;
    entries[i].record->Draw(arguments);
    drawn += 1;
  }
  return drawn;
}

void GeometryPass::CullForwardSubList(DrawQueueTable& lists, uint32_t subList, const RenderView& view) {
  if (subList >= DrawQueueTable::kSlots) return;
  auto hidden = [this, &view](const DrawQueueEntry& entry) { return !IsVisible(entry, view); };
  lastRun.recordsCulled += RemoveHidden(lists.Queue(kForwardPassId, subList).entries, hidden);
}

void GeometryPass::Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
                           DrawQueueTable& lists) {
  // Keeps the running execution count but zeroes the culled total, which the sub-list steps below
  // add to.
  lastRun = LastRun{lastRun.executions + 1};
  // 1.
  if (!gbuffer) return;
  // 2.
  PipelineState copy;
  // The presets go into a copy, so the caller's state keeps its own blend, raster and depth
  // settings.
  copy.CopyFrom(state);
  RenderStateBlock& render = copy.GetRenderState();
  render.blend = &ScenePresets::Opaque();
  render.raster = &ScenePresets::DefaultRaster();
  render.depthStencil = &ScenePresets::DefaultDepth();
  // 3.
  const bool recent = IsActive() && view.preparePasses != 0 && readback.ChangedRecently();
  // 4.
  size_t drawn = DrawSubList(renderer, copy, defines, view, lists, 0, recent);
  drawn += DrawSubList(renderer, copy, defines, view, lists, 1, recent);
  lastRun.recordsDrawn = drawn;
  // 5.
  if (IsActiveForView(view)) {
    RenderTarget* source = gbuffer ? gbuffer.get() : (renderer != nullptr ? renderer->forwardTarget.get() : nullptr);
    CaptureOcclusionImage(renderer, defines, view, lists, DepthTexture(source));
  }
  // 6.
  if (IsActive() && view.preparePasses != 0 && readback.ChangedRecently()) {
    // Blended lists are not drawn by this pass, so they are culled on their own. The read-back is
    // asked again after the capture instead of reusing `recent`.
    CullForwardSubList(lists, 3, view);
    CullForwardSubList(lists, 2, view);
  }
}

}  // namespace hlx
