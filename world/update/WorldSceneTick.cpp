#include "scene/mapsquare/SceneWalks.h"
#include "world/update/World.h"

namespace hlx {

void World::TickScene(uint32_t tick, uint64_t ownerFlags, TransformNode* sceneRoot) {
  RefreshPointLights(static_cast<int32_t>(tick));
  LightAnimationFrozen() = static_cast<uint8_t>((ownerFlags >> 36) & 1u);
  ReleaseUnusedLights();
  // Every built square's own lights; a light shared by squares steps once
  // (a second step in the same tick changes nothing).
  for (const NearSquare& near : nearSquares_) {
    MapSquareNode* node = cells_.GetCell(near.x, near.y).node.get();
    if (node == nullptr || !node->lightsReady) continue;
    for (const SharedRef<PointLightNode>& light : node->lights.all) {
      if (light) StepPointLight(*light, tick, lightDefinitions);
    }
  }
  TickSceneTree(sceneRoot, tick);
}

}  // namespace hlx
