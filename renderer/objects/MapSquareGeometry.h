// The renderer's side of the map squares' static scene: each level mesh of a
// map-square scene node becomes a SceneGeometryObject on its first drawing
// (its vertex records uploaded through SceneGeometry, its building groups
// turned into the object's group table), kept with the mesh for as long as
// the mesh lives; every drawing of a view then copies the node's chosen
// group list, fade, matrix and ambient lighting into the object and lets it
// submit its records.
//
// MapSquareGeometrySubmission is the node's draw sink for one view, and the
// sink of the render-object nodes (a square's water bodies) as well;
// SubmitVisibleMapSquares runs it over the map-square and render-object
// nodes a view's visibility walk kept. Main thread only (uploads are GL
// work).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lighting/scene/VisibleNodes.h"
#include "renderer/objects/SceneGeometryObject.h"
#include "scene/mapsquare/MapSquareSceneNode.h"

namespace hlx {

class World;

// The object of a level mesh: made (and uploaded) on the first call, null
// when the mesh has no vertex records or the upload failed.
SceneGeometryObject* GeometryObjectOf(MapSquareLevelMesh& mesh);

class MapSquareGeometrySubmission final : public MapSquareDrawSink, public SceneObjectSubmission {
 public:
  MapSquareGeometrySubmission(DrawQueueTable& lists, SceneRenderer& renderer, const RenderView& view,
                              EffectDefineSet& defines)
      : SceneObjectSubmission(lists, renderer, view, defines) {}

  void DrawLevelMesh(MapSquareLevelMesh& mesh) override;
  // The square's water is drawn by its bodies' render-object nodes, not from here.
  void DrawSurface(void*) override {}

  int32_t objectsSubmitted = 0;
};

// What the world tells the squares' drawing this frame: its current square,
// the local player's level, its roof hiding and roof mask, and the building
// groups of its squares. Without a world: no roof hiding, and the levels
// above level 0 hidden round square (0, 0).
MapSquareFrameView MapSquareWorldFrame(World* world);

// Lets every map-square scene node among `visible` draw its levels, and
// every render-object node its object, into `lists` for `view`, with the
// levels `world` hides (MapSquareWorldFrame; each square's tile flags come
// from the scene it stands in); answers the number of level objects
// submitted.
int32_t SubmitVisibleMapSquares(const std::vector<VisibleEntry>& visible, uint64_t nowMs, DrawQueueTable& lists,
                                SceneRenderer& renderer, const RenderView& view, EffectDefineSet& defines,
                                World* world);

}  // namespace hlx
