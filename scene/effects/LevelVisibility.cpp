/*
 * Chooses between two visibility rules: the owner's roof mask if it has one, else a comparison of
 * levels. A node without an owner is shown.
 */
#include "scene/effects/LevelVisibility.h"

#include "scene/node/RoofMask.h"
#include "scene/node/SceneNode.h"

namespace hlx {

bool NodeLevelVisible(SceneNode& node, int32_t level) {
  if (!node.owner) return true;
  if (const RoofMask* mask = node.owner->GetRoofMask()) {
    if (level == -1) return true;
    const Vector3 p = SceneNode::ReadWorldPosition(node.transform);
    // Dropping the fraction gives the tile: x 1300 lies in tile 2.
    return !mask->IsTileMarked(*node.owner, level, static_cast<int32_t>(p.x / 512.0f),
                               static_cast<int32_t>(p.z / 512.0f));
  }
  if (node.roofLevel == -1) return true;
  const int32_t shown = node.owner->VisibleLevel();
  return shown >= node.level || shown > node.roofLevel;
}

}  // namespace hlx
