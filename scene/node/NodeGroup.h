// NodeGroup bounds: the local bounds of a group's transform node as the
// union of its members' bounds, extended by the group's optional pair of
// extra points; an empty union clears the node's has-bounds bit.
// Main thread.
#pragma once

#include <vector>

#include "core/math/Aabb.h"
#include "model/node/TransformNode.h"

namespace hlx {

struct NodeGroup {
  TransformNode* transform = nullptr;
  std::vector<const Aabb*> members;  // null entries are absent members
  bool hasExtra = false;
  Vector3 extra[2];

  // Answers the union (empty when no member has bounds); a group without a
  // transform node only answers it.
  static Aabb UpdateBounds(NodeGroup& group);
};

}  // namespace hlx
