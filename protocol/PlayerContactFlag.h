// The contact flag of a player entity: set for the local player and for every
// player named (by name or previous name) in an active entry of the friends
// list. An entry takes part while its world value is not 0 (the friend is
// logged in somewhere).
//
// The entity update calls it when a player's name is set; the packets and
// script operations that change the friends list call it for every player
// entity. Pure function of its arguments; main thread like the lists.
#pragma once

#include <cstdint>

#include "core/text/String.h"
#include "protocol/SocialLists.h"

namespace hlx {

// isLocalPlayer: the entity is the local player's own. Names compare with the
// client's name mode (as written when either begins with '#').
bool ComputeContactFlag(const StringBase& playerName, bool isLocalPlayer, const SocialLists& lists,
                        int32_t nameMode);

}  // namespace hlx
