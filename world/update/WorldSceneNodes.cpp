#include "scene/mapsquare/WorldObjectPools.h"
#include "world/update/World.h"

namespace hlx {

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
    t->position[0] = static_cast<float>(node.squareX) * kSquareUnits;
    t->position[2] = static_cast<float>(node.squareY) * kSquareUnits;
    if (TransformNode* root = services_.sceneOwner ? services_.sceneOwner->RootTransform() : nullptr) {
      TransformNode::AddChild(root, t);
    }
    node.sceneNode = scene;
  }
  // The scene follows the square's wanted detail level.
  node.sceneNode->stageTarget = node.levelWanted;
  node.sceneNode->UpdateLoad(*services_.sceneRequests, e.distance, true, true, nowMs);
}

void World::ReleaseSceneNode(MapSquareNode& node) {
  if (!node.sceneNode) return;
  node.sceneNode->ReleaseRenderResources();
  node.sceneNode.Reset();
}

}  // namespace hlx
