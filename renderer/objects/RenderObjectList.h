// RenderObjectList: the submission half of drawing a view - the render
// objects that submit every time the view is drawn (the sky box first, then
// two lists of persistent objects, in order), the live particle batch sets
// and the map-square geometry of the nodes the view's visibility walk kept.
// SubmitView empties the draw lists (their records go back to their pools),
// then asks every object to submit its records for the view's passes; the
// passes then only prepare and run. A view that draws no sky (a sun-shadow
// cascade) submits the rest alone (SubmitObjects).
//
// The list does not own its persistent objects: their owners add them and
// remove them before they go. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lighting/scene/VisibleNodes.h"
#include "model/draw/DrawProgram.h"

namespace hlx {

class DrawQueueTable;
class EffectDefineSet;
class SceneRenderObject;
class SceneRenderer;
class SkyBoxRenderObject;
class World;

class RenderObjectList {
 public:
  // Appends `object` to the second list unless it is already there.
  void AddPersistent(SceneRenderObject* object);
  // Takes `object` out of both lists.
  void RemovePersistent(SceneRenderObject* object);

  // Empties `lists`, then lets the persistent objects and the visible
  // map-square nodes submit into it for `view`.
  void SubmitView(DrawQueueTable& lists, SceneRenderer& renderer, const RenderView& view, EffectDefineSet& defines,
                  const std::vector<VisibleEntry>* visible, uint64_t nowMs);
  // What every view submits after its sky: the persistent objects, the
  // live particle batch sets and the visible map squares, added to `lists`
  // as they are. Answers the map-square geometry objects that submitted.
  int32_t SubmitObjects(DrawQueueTable& lists, SceneRenderer& renderer, const RenderView& view,
                        EffectDefineSet& defines, const std::vector<VisibleEntry>* visible, uint64_t nowMs) const;

  std::vector<SceneRenderObject*> persistentA;
  std::vector<SceneRenderObject*> persistentB;
  // The world's sky box (the sky pass's object; null: no sky). Not owned:
  // the pass sets it before each frame and clears it before it goes.
  SkyBoxRenderObject* skyBox = nullptr;
  // The world whose squares the views draw: their hidden upper levels follow
  // its player and roof hiding (null: none hidden by roofs). Not owned: the
  // scene view sets it at the start of each frame it draws.
  World* world = nullptr;
  // What the last SubmitView did (diagnostics and tests).
  int32_t lastGeometryObjects = 0;
  size_t lastSkyRecords = 0;
  size_t lastRecords = 0;
  uint64_t submissions = 0;
};

// The main view's submission: the view's pass list stands for the passes
// its main draw runs - the geometry and forward passes in deferred frames,
// the forward pass otherwise - while the objects submit, and is restored
// afterwards.
void SubmitMainView(RenderObjectList& objects, DrawQueueTable& lists, SceneRenderer& renderer, RenderView& view,
                    EffectDefineSet& defines, const std::vector<VisibleEntry>* visible, bool deferred);

}  // namespace hlx
