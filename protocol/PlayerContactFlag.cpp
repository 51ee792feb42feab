/*
 * Answers from a linear scan of the friends list that stops at the first match; the local player
 * is answered before the list is read.
 */
#include "protocol/PlayerContactFlag.h"

namespace hlx {

bool ComputeContactFlag(const StringBase& playerName, bool isLocalPlayer, const SocialLists& lists,
                        int32_t nameMode) {
  if (isLocalPlayer) return true;
  for (const FriendEntry& entry : lists.friends) {
    if (entry.world == 0) continue;
    if (NamesEqual(entry.name, playerName, nameMode) || NamesEqual(entry.previousName, playerName, nameMode)) {
      return true;
    }
  }
  return false;
}

}  // namespace hlx
