#include "renderer/objects/MapSquareGeometry.h"

#include <algorithm>
#include <cstring>

#include "lighting/blocks/FeatureIds.h"
#include "scene/mapsquare/RenderObjectNode.h"
#include "scene/node/SceneOwner.h"
#include "world/update/MapCellGrid.h"
#include "world/update/World.h"

namespace hlx {

namespace {

// World units one ground texture spans at texture scale 1: one tile.
constexpr float kGroundTextureGridUnits = 512.0f;

// View flags of a main view: levels above the player hidden group by group.
constexpr uint32_t kMainViewFlags = 0x2;

// The defines ground geometry asks for in the lit passes before a view
// grants them; the passes' own rules add or drop the rest.
EffectMask LitGroundRequest() {
  EffectMask mask;
  for (int32_t id : {kGammaCorrectInputs, kFogDistance, kHdrScale, kViewTransforms}) mask.Set(id);
  return mask;
}

}  // namespace

SceneGeometryObject* GeometryObjectOf(MapSquareLevelMesh& mesh) {
  if (mesh.renderObject) return static_cast<SceneGeometryObject*>(mesh.renderObject.get());
  if (mesh.vertexRecords.empty()) return nullptr;
  auto object = std::make_shared<SceneGeometryObject>();
  object->level = mesh.level;
  object->atlas = mesh.atlas;
  object->atlasGridSize = kGroundTextureGridUnits;
  object->modelMatrix = mesh.worldMatrix;
  object->fade = mesh.fade;
  if (!mesh.bounds.IsEmpty()) {
    const float mn[3] = {mesh.bounds.min.x, mesh.bounds.min.y, mesh.bounds.min.z};
    const float mx[3] = {mesh.bounds.max.x, mesh.bounds.max.y, mesh.bounds.max.z};
    // Bounds are square-local; the records' positions are 16383 lower in x
    // and z, which every record's matrix puts back.
    std::copy(mn, mn + 3, object->boundsMin);
    std::copy(mx, mx + 3, object->boundsMax);
  }
  for (const MapSquareGroup& group : mesh.groups) {
    object->groups[group.id] = GeometryGroupRange{group.firstVertex, group.count};
  }
  const EffectMask lit = LitGroundRequest();
  for (uint32_t pass : {1u, 3u, 4u}) object->material.slots[pass].requested = lit;
  for (uint32_t pass : {0u, 2u, 8u}) object->material.slots[pass].requested.Set(kViewTransforms);
  object->passMask = mesh.passFlags != 0 ? mesh.passFlags : SceneGeometryObject::kDefaultPassMask;
  const size_t vertices = mesh.vertexRecords.size() / SceneGeometry::kStreamARecord;
  // Counts beyond int32 cannot be drawn: the object keeps none.
  object->triangleCount = vertices / 3 <= static_cast<size_t>(INT32_MAX) ? static_cast<int32_t>(vertices / 3) : 0;
  object->runs = OrderSingleMaterialTrianglesFirst(mesh.vertexRecords, mesh.positionRecords, object->groups,
                                                   object->triangleCount);
  object->UploadStreams(std::move(mesh.vertexRecords), std::move(mesh.positionRecords));
  mesh.vertexRecords = {};
  mesh.positionRecords = {};
  mesh.renderObject = object;  // kept even when the upload failed: the records moved into it
  return object->HasGeometry() ? object.get() : nullptr;
}

void MapSquareGeometrySubmission::DrawLevelMesh(MapSquareLevelMesh& mesh) {
  SceneGeometryObject* object = GeometryObjectOf(mesh);
  if (object == nullptr || !object->HasGeometry()) return;
  object->groupLists[0] = mesh.mainList;
  object->groupLists[1] = mesh.alternativeList;
  object->listSelector = mesh.useAlternative;
  object->modelMatrix = mesh.worldMatrix;
  object->fade = mesh.fade;
  std::memcpy(object->ambient, mesh.ambient.vectors, sizeof(object->ambient));
  object->Submit(lists_, renderer_, view_, defines_);
  ++objectsSubmitted;
}

namespace {

constexpr float kGeometrySquareSide = 32768.0f;  // world units of a map square

// The building-group grid of a level of the world's square (x, y); null
// when that square has no built scene.
const SquareByteGrid* WorldTileGroups(void* context, int32_t squareX, int32_t squareY, int32_t level) {
  const MapCell& cell = static_cast<World*>(context)->Cells().GetCell(squareX, squareY);
  if (!cell.node || !cell.node->sceneNode || level < 0) return nullptr;
  const auto& grids = cell.node->sceneNode->tileGroupGrids;
  return static_cast<size_t>(level) < grids.size() ? grids[static_cast<size_t>(level)].get() : nullptr;
}

}  // namespace

MapSquareFrameView MapSquareWorldFrame(World* world) {
  MapSquareFrameView frame;
  if (world == nullptr) return frame;
  // The square the world's loading centres on, the level the world view
  // stored for the local player (-1 without one), and the frame's roof
  // hiding while the roof-removal setting marks regions.
  frame.currentSquareX = world->focusSquareX;
  frame.currentSquareY = world->focusSquareY;
  frame.playerLevel = world->view.playerLevel;
  frame.roofHiding = world->view.roofMode2 != 0 && world->roofMask.enabled != 0;
  frame.roofMask = &world->roofMask;
  frame.tileGroupsOf = &WorldTileGroups;
  frame.tileGroupsContext = world;
  return frame;
}

int32_t SubmitVisibleMapSquares(const std::vector<VisibleEntry>& visible, uint64_t nowMs, DrawQueueTable& lists,
                                SceneRenderer& renderer, const RenderView& view, EffectDefineSet& defines,
                                World* world) {
  MapSquareGeometrySubmission sink(lists, renderer, view, defines);
  MapSquareFrameView frame = MapSquareWorldFrame(world);
  // The frame's clock in whole seconds: the render objects' time.
  const auto seconds = static_cast<int32_t>(nowMs / 1000);
  for (const VisibleEntry& entry : visible) {
    if (entry.component == nullptr) continue;
    if (entry.component->kind == RenderObjectNode::kNodeKind) {
      auto* carrier = dynamic_cast<RenderObjectNode*>(entry.component);
      if (carrier == nullptr) continue;
      if (entry.worldTransform != nullptr) carrier->UpdateFrame(seconds, entry.worldTransform->m);
      carrier->Draw(sink);
      continue;
    }
    if (entry.component->kind != MapSquareSceneNode::kNodeKind) continue;
    auto* node = dynamic_cast<MapSquareSceneNode*>(entry.component);
    if (node == nullptr) continue;
    // The square's ground is lit with the square's own ambient lighting.
    const float centreX = (static_cast<float>(node->squareX) + 0.5f) * kGeometrySquareSide;
    const float centreZ = (static_cast<float>(node->squareY) + 0.5f) * kGeometrySquareSide;
    frame.ambient = node->owner ? node->owner->GetAmbientAt(centreX, centreZ) : nullptr;
    // The tile flags are the world's, through the scene the square stands in.
    frame.tiles = node->owner.get();
    if (entry.worldTransform != nullptr) node->UpdateFrame(nowMs, entry.worldTransform->m, frame);
    node->Draw(kMainViewFlags, 0, frame, sink);
  }
  return sink.objectsSubmitted;
}

}  // namespace hlx
