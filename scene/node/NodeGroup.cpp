/*
 * Folds member boxes and extra points into one box that starts empty, and stores it on the
 * transform node only when something was merged; the caller gets it either way.
 */
#include "scene/node/NodeGroup.h"

namespace hlx {

Aabb NodeGroup::UpdateBounds(NodeGroup& group) {
  Aabb bounds;
  for (const Aabb* member : group.members) {
    if (member != nullptr) bounds.Merge(*member);
  }
  if (group.hasExtra) {
    bounds.ExtendPoint(group.extra[0]);
    bounds.ExtendPoint(group.extra[1]);
  }
  if (group.transform == nullptr) return bounds;
  if (!bounds.IsEmpty()) {
    TransformNode::SetLocalBounds(group.transform, bounds);
  } else {
    group.transform->SetFlags(static_cast<uint8_t>(group.transform->Flags() & ~TransformNode::kHasBounds));
  }
  return bounds;
}

}  // namespace hlx
