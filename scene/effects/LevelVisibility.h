// NodeLevelVisible: whether a free-standing node (effect, projectile) shows
// on the levels the frame draws. With roof hiding on, only a node whose
// tile the roof mask marks on its level is hidden; otherwise the highest
// shown level must reach the node's level or pass its roof level.
// Reads the node's owner world; main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class SceneNode;

bool NodeLevelVisible(SceneNode& node, int32_t level);

}  // namespace hlx
