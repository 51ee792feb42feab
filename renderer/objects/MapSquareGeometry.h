// The renderer's side of the map squares' static scene: each level mesh of a
// map-square scene node becomes a SceneGeometryObject on its first drawing
// (its vertex records uploaded through SceneGeometry, its building groups
// turned into the object's group table), kept with the mesh for as long as
// the mesh lives; every drawing of a view then copies the node's chosen
// group list, fade, matrix and ambient lighting into the object and lets it
// submit its records.
//
// MapSquareGeometrySubmission is the node's draw sink for one view;
// SubmitVisibleMapSquares runs it over the map-square nodes a view's
// visibility walk kept. Main thread only (uploads are GL work).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lighting/scene/VisibleNodes.h"
#include "renderer/objects/SceneGeometryObject.h"
#include "scene/mapsquare/MapSquareSceneNode.h"

namespace hlx {

// The object of a level mesh: made (and uploaded) on the first call, null
// when the mesh has no vertex records or the upload failed.
SceneGeometryObject* GeometryObjectOf(MapSquareLevelMesh& mesh);

class MapSquareGeometrySubmission final : public MapSquareDrawSink {
 public:
  MapSquareGeometrySubmission(DrawQueueTable& lists, SceneRenderer& renderer, const RenderView& view,
                              EffectDefineSet& defines)
      : lists_(lists), renderer_(renderer), view_(view), defines_(defines) {}

  void DrawLevelMesh(MapSquareLevelMesh& mesh) override;
  // The square's water surface is drawn by the water set, not from here.
  void DrawSurface(void*) override {}

  int32_t objectsSubmitted = 0;

 private:
  DrawQueueTable& lists_;
  SceneRenderer& renderer_;
  const RenderView& view_;
  EffectDefineSet& defines_;
};

// Lets every map-square scene node among `visible` draw its levels into
// `lists` for `view`; answers the number of level objects submitted.
int32_t SubmitVisibleMapSquares(const std::vector<VisibleEntry>& visible, uint64_t nowMs, DrawQueueTable& lists,
                                SceneRenderer& renderer, const RenderView& view, EffectDefineSet& defines);

}  // namespace hlx
