#include "scene/mapsquare/WorldObjectPools.h"
#include "world/mapsquare/MapSquareSceneRequest.h"
#include "world/update/World.h"

namespace hlx {

SharedRef<AssetObject> World::SceneSourceOf(const MapSquareNode& node) {
  // A square the region shows through a layout is built from the layout's
  // chunks of its source squares, as its ground is: its scene (the levels
  // drawn, their roof groups and tile groups) must be the same ground.
  if (!node.layout) return SharedRef<AssetObject>();
  auto plan = MakeShared<TerrainRegionLayout>();
  node.layout->ToTerrainLayout(*plan);
  auto area = MakeShared<MapSquareArea>();
  area->squares = plan->squares;
  area->layout = plan;
  return SharedRef<AssetObject>(area);
}

void World::UpdateSceneNode(const NearSquare& e, MapSquareNode& node) {
  if (services_.sceneRequests == nullptr) return;
  if (!node.sceneNode) {
    if (!node.ground || !node.ground->Complete()) return;
    TransformNode* t = TransformNode::Create(TransformNode::kInlineChildren);
    if (t == nullptr) return;
    SharedRef<MapSquareSceneNode> scene = CreateMapSquareSceneNode(t, services_.sceneOwner, node.squareX, node.squareY, 0);
    if (!scene) {
      TransformNode::Destroy(t);
      return;
    }
    scene->ownsTransform = true;
    scene->sourceA = SceneSourceOf(node);
    t->position[0] = static_cast<float>(node.squareX) * kSquareUnits;
    t->position[2] = static_cast<float>(node.squareY) * kSquareUnits;
    if (TransformNode* root = services_.sceneOwner ? services_.sceneOwner->RootTransform() : nullptr) {
      TransformNode::AddChild(root, t);
    }
    node.sceneNode = scene;
  }
  // The scene follows the square's wanted detail level. Its load runs only
  // while the scene in place is not the one wanted: once it is, the node
  // keeps it, rather than building the same square again and again on the
  // asset workers and replacing its meshes on this thread every time.
  MapSquareSceneNode& scene = *node.sceneNode;
  scene.stageTarget = node.levelWanted;
  if (scene.stage == scene.stageTarget) {
    // The level in place is wanted again while a build of another one is
    // under way: that build is given up. Its result would never be read, and
    // the square would count as still loading for good (the minimap waits
    // for such a square's scene to be in place before drawing it).
    scene.CancelLoad();
    return;
  }
  // A square the region shows through a chunk grid that names none of its
  // chunks has nothing to build: a request for it ends without a result,
  // and the next frame's would ask again, for as long as the square is in
  // view (the outer squares of the largest draw distance, beyond the
  // region the server sent). Its scene is in place, empty, as that of a
  // square without terrain; a region that names its chunks later gives it
  // a new source and a build.
  const auto* area = dynamic_cast<const MapSquareArea*>(scene.sourceA.get());
  if (area != nullptr && area->squares.empty()) {
    scene.CancelLoad();
    scene.ShowNothing();
    scene.stage = scene.stageTarget;
    return;
  }
  if (scene.UpdateLoad(*services_.sceneRequests, e.distance, true, true, nowMs)) scene.stage = scene.stageTarget;
}

void World::ReleaseSceneNode(MapSquareNode& node) {
  if (!node.sceneNode) return;
  node.sceneNode->ReleaseRenderResources();
  node.sceneNode.Reset();
}

}  // namespace hlx
