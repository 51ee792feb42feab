/*
 * Keeps one ready flag for each token of a cycle's group. Join adds it as false, MarkReady turns
 * it true, Leave erases it, and MayStart looks for a false one.
 */
#include "scene/effects/TickSync.h"

namespace hlx {

void TickSyncRegistry::Join(SyncToken& token, int32_t cycle) {
  // A token that already has a sequence keeps its group; joining again changes nothing.
  if (cycle == 0 || token.sequence != -1) return;
  Group& g = groups_[static_cast<uint32_t>(cycle)];
  token.cycleKey = static_cast<uint32_t>(cycle);
  // Numbers only rise while the group exists, so a departed token's number is not handed out
  // again.
  token.sequence = g.nextSequence++;
  g.readyBySequence[token.sequence] = false;
}

void TickSyncRegistry::Leave(SyncToken& token) {
  if (token.sequence == -1) return;
  auto it = groups_.find(token.cycleKey);
  if (it != groups_.end()) {
    it->second.readyBySequence.erase(token.sequence);
    if (it->second.readyBySequence.empty()) groups_.erase(it);
  }
  token.sequence = -1;
  token.cycleKey = 0;
}

void TickSyncRegistry::MarkReady(SyncToken& token) {
  // Set before the group check, so ungrouped tokens are marked too.
  token.ready = 1;
  if (token.sequence == -1) return;
  auto it = groups_.find(token.cycleKey);
  if (it == groups_.end()) return;
  auto entry = it->second.readyBySequence.find(token.sequence);
  if (entry != it->second.readyBySequence.end()) entry->second = true;
}

bool TickSyncRegistry::MayStart(const SyncToken& token) const {
  if (token.sequence == -1) return true;
  auto it = groups_.find(token.cycleKey);
  if (it == groups_.end()) return true;
  for (const auto& [sequence, ready] : it->second.readyBySequence)
    if (!ready) return false;
  return true;
}

}  // namespace hlx
