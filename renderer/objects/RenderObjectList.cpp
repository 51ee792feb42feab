/*
 * Fills a view's draw lists by asking each source of geometry in turn to file its records.
 * SubmitView empties the lists, files the sky, hands the rest to SubmitObjects and then keeps the
 * counts. SubmitMainView wraps that call, lending the view its main passes for the duration. The
 * persistent lists hold plain pointers that are dereferenced on every submission, so an object
 * must be removed before it is destroyed.
 */
#include "renderer/objects/RenderObjectList.h"

#include <algorithm>

#include "model/draw/DrawQueueTable.h"
#include "model/draw/SkyBoxRenderObject.h"
#include "render/passes/RenderPassBase.h"
#include "renderer/batches/ModelBatchSubmission.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "renderer/objects/SceneRenderObject.h"

namespace hlx {

void RenderObjectList::AddPersistent(SceneRenderObject* object) {
  if (object == nullptr) return;
  if (std::find(persistentB.begin(), persistentB.end(), object) != persistentB.end()) return;
  persistentB.push_back(object);
}

void RenderObjectList::RemovePersistent(SceneRenderObject* object) {
  // Erasing keeps the order of the remaining objects, which is their submission order; an object
  // in neither list changes nothing.
  persistentA.erase(std::remove(persistentA.begin(), persistentA.end(), object), persistentA.end());
  persistentB.erase(std::remove(persistentB.begin(), persistentB.end(), object), persistentB.end());
}

void RenderObjectList::SubmitView(DrawQueueTable& lists, SceneRenderer& renderer, const RenderView& view,
                                  EffectDefineSet& defines, const std::vector<VisibleEntry>* visible,
                                  uint64_t nowMs) {
  lists.ReleaseAll();
  // The sky box files its records through the model batch renderer, which
  // draws its sky models around the camera.
  lastSkyRecords = 0;
  if (skyBox != nullptr && renderer.modelBatches) {
    skyBox->Submit(lists, *renderer.modelBatches, view, ViewFeatures(defines));
    // The lists were emptied above, so this count is the sky's alone, while lastRecords includes
    // it: 12 sky records and 30 others give 12 and 42.
    lastSkyRecords = lists.EntryCount();
  }
  lastGeometryObjects = SubmitObjects(lists, renderer, view, defines, visible, nowMs);
  lastRecords = lists.EntryCount();
  ++submissions;
}

int32_t RenderObjectList::SubmitObjects(DrawQueueTable& lists, SceneRenderer& renderer, const RenderView& view,
                                        EffectDefineSet& defines, const std::vector<VisibleEntry>* visible,
                                        uint64_t nowMs) const {
  for (SceneRenderObject* object : persistentA) object->Submit(lists, renderer, view, defines);
  for (SceneRenderObject* object : persistentB) object->Submit(lists, renderer, view, defines);
  // The particle batch sets of the drawn objects, under the current draw
  // settings' HDR switch; each set files for the passes of the view it
  // takes part in (a cascade's caster pass only with translucent shadows).
  renderer.particleContext.hdrScaleEnabled =
      renderer.postSettings.Size() != 0 && renderer.postSettings.Top().leading != 0;
  SubmitParticleSets(renderer.particleContext, lists, view, &defines);
  // A null visible list skips only the map squares; the persistent objects and particle sets are
  // already filed by now.
  return visible != nullptr ? SubmitVisibleMapSquares(*visible, nowMs, lists, renderer, view, defines, world) : 0;
}

void SubmitMainView(RenderObjectList& objects, DrawQueueTable& lists, SceneRenderer& renderer, RenderView& view,
                    EffectDefineSet& defines, const std::vector<VisibleEntry>* visible, bool deferred) {
  // The count is enough to undo the appends, but the mask is saved whole because a bit set below
  // may have been set before.
  const size_t passesBefore = view.passes.size();
  const uint32_t maskBefore = view.passMask;
  auto add = [&view](int32_t id) {
    ViewPass pass;
    pass.kind = static_cast<uint32_t>(id);
    view.passes.push_back(pass);
    // Ground objects test this mask before they walk the pass list, so both must name the pass. Id
    // 3 sets bit value 8.
    view.passMask |= 1u << (static_cast<uint32_t>(id) & 31u);
  };
  if (deferred) add(kGeometryPassId);
  add(kForwardPassId);
  objects.SubmitView(lists, renderer, view, defines, visible, renderer.FrameTime());
  view.passes.resize(passesBefore);
  view.passMask = maskBefore;
}

}  // namespace hlx
