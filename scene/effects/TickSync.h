// TickSyncRegistry and SyncToken: start groups that let the effects and
// projectiles created in one game cycle start together.
//
// A token joins the group of a cycle (taking the group's next sequence
// number), marks itself ready once its assets are loaded and may start when
// every token still in its group is ready; a token that can never load
// leaves the group so the others do not wait. The registry owns the groups
// (emptied groups are dropped); tokens hold only their cycle and sequence.
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace hlx {

struct SyncToken {
  int32_t value = 0;
  int32_t sequence = -1;  // -1: not in a group
  uint32_t cycleKey = 0;
  uint8_t ready = 0;
  uint8_t started = 0;
};

class TickSyncRegistry {
 public:
  // The cycle new tokens join; 0 leaves them unregistered.
  int32_t currentCycle = 0;

  void Join(SyncToken& token, int32_t cycle);
  void Leave(SyncToken& token);
  void MarkReady(SyncToken& token);
  // True when the token is in no group, or every token of its group is ready.
  bool MayStart(const SyncToken& token) const;
  size_t GroupCount() const { return groups_.size(); }

 private:
  struct Group {
    int32_t nextSequence = 0;
    std::map<int32_t, bool> readyBySequence;
  };
  std::map<uint32_t, Group> groups_;
};

}  // namespace hlx
