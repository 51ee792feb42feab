// FollowGroundItemPile: what a tile's pile node (the display, a
// MultiModelNode) takes of the packets' pile each tick. A node new to the
// pile, one that followed another pile of the tile before (the zone was
// cleared and filled again), or one whose pile dropped its list of changes
// takes the records whole; otherwise it takes the changes made since, one
// step each, so that a large pile costs no more per change than a small
// one. Without changes, a node whose entries have no definition yet sorts
// again (the definitions may have come since). The pile's changes are taken:
// its list is empty afterwards. Main thread only.
#pragma once

#include <cstdint>

#include "protocol/EntityWorld.h"
#include "scene/ground/MultiModelNode.h"

namespace hlx {

// followedSerial: the serial of the pile the node follows, kept by the
// caller with the node (updated here); newNode: the node was just made.
void FollowGroundItemPile(GroundItemPile& pile, MultiModelNode& node, bool newNode, uint64_t& followedSerial);

}  // namespace hlx
