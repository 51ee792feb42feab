#include "world/update/WorldSceneTick.h"

#include "scene/node/SceneNode.h"
#include "world/update/World.h"

namespace hlx {

void TickSceneTree(TransformNode* node, uint32_t tick) {
  if (node == nullptr) return;
  if (SceneNode* owner = SceneNode::FromTransform(node)) {
    TransformNode::UpdateWorldTransform(node);
    owner->Tick(tick);
    owner->AfterTick(0);
  }
  if ((node->Flags() & TransformNode::kTraverseChildren) == 0) return;
  // A node's step may not add or remove children of its parent; the count is
  // read again on every child all the same.
  for (int32_t i = 0; i < node->ChildCount(); ++i) TickSceneTree(node->Child(i), tick);
}

void World::TickScene(uint32_t tick, uint64_t ownerFlags, TransformNode* sceneRoot) {
  RefreshPointLights(static_cast<int32_t>(tick));
  LightAnimationFrozen() = static_cast<uint8_t>((ownerFlags >> 36) & 1u);
  // Every built square's own lights; a light shared by squares steps once
  // (a second step in the same tick changes nothing).
  for (const NearSquare& near : nearSquares_) {
    MapSquareNode* node = cells_.GetCell(near.x, near.y).node.get();
    if (node == nullptr || node->lightsReady == 0) continue;
    for (const SharedRef<PointLightNode>& light : node->lights.all) {
      if (light) StepPointLight(*light, tick, lightDefinitions);
    }
  }
  TickSceneTree(sceneRoot, tick);
}

}  // namespace hlx
