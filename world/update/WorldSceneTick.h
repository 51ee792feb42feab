// TickSceneTree: the game tick's walk over a transform tree: every node that
// places a scene node gets its world transform brought up to date and its
// per-tick step; children are walked only below nodes whose flag byte asks
// for it (TransformNode::kTraverseChildren). The walk owns nothing and keeps
// no state. Main thread only.
#pragma once

#include <cstdint>

#include "model/node/TransformNode.h"

namespace hlx {

void TickSceneTree(TransformNode* node, uint32_t tick);

}  // namespace hlx
