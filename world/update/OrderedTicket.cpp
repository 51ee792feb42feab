/*
 * Holds back a batch's changes until earlier batches and the batch's own tickets let them through.
 * Acquire files a node in the batch's group, MarkDone flags that node, and IsReady walks the
 * groups from the smallest key up to the ticket's own. Release takes the node out and drops an
 * emptied group, so later batches no longer wait on it.
 */
#include "world/update/OrderedTicket.h"

namespace hlx {
namespace {
TicketRegistry* gRegistry = nullptr;  // main thread only
}  // namespace

TicketRegistry* TicketRegistry::Instance() { return gRegistry; }
void TicketRegistry::SetInstance(TicketRegistry* registry) { gRegistry = registry; }

TicketGroup* TicketRegistry::FindGroup(int32_t key) {
  for (TicketGroup& group : groups) {
    if (group.key == key) return &group;
  }
  return nullptr;
}

TicketGroup& TicketRegistry::FindOrAddGroup(int32_t key) {
  if (TicketGroup* found = FindGroup(key)) return *found;
  TicketGroup group;
  group.key = key;
  if (key == currentKey || groups.empty() || static_cast<uint32_t>(key) > static_cast<uint32_t>(groups.back().key)) {
    groups.push_back(group);
    return groups.back();
  }
  // Toward the head past every group with a larger key.
  auto at = groups.end();
  // With groups 5 and 9, key 7 steps past 9, stops at 5 and goes in between. Keys compare as
  // unsigned, so one with the top bit set sorts last.
  while (at != groups.begin()) {
    auto before = std::prev(at);
    if (static_cast<uint32_t>(before->key) <= static_cast<uint32_t>(key)) break;
    at = before;
  }
  return *groups.insert(at, group);
}

void TicketRegistry::RemoveGroup(int32_t key) {
  for (auto it = groups.begin(); it != groups.end(); ++it) {
    if (it->key == key) {
      groups.erase(it);
      return;
    }
  }
}

// Set rank first, because the node keeps its own copy, and release a held ticket before taking
// another, because number and key are overwritten. A batch more than 4 behind currentKey gets no
// ticket: with currentKey 15, batch 10 is refused and batch 11 accepted.
int32_t OrderedTicket::Acquire(int32_t batchKey) {
  ready = false;
  done = false;
  TicketRegistry* registry = TicketRegistry::Instance();
  if (registry == nullptr || batchKey == 0 ||
      static_cast<uint32_t>(registry->currentKey) > static_cast<uint32_t>(batchKey) + 4u) {
    return rank;
  }
  TicketGroup& group = registry->FindOrAddGroup(batchKey);
  number = group.nextNumber++;
  key = batchKey;
  auto [it, added] = group.tickets.insert_or_assign(number, TicketNode{rank, false});
  if (added) ++group.count;
  return rank;
}

void OrderedTicket::MarkDone() {
  if (done) return;
  done = true;
  TicketRegistry* registry = TicketRegistry::Instance();
  if (registry == nullptr || number == -1 || key == 0) return;
  if (TicketGroup* group = registry->FindGroup(key)) {
    auto it = group->tickets.find(number);
    // Other tickets judge this one by its node, not by the ticket's own flag, so both must be set.
    if (it != group->tickets.end()) it->second.done = true;
  }
}

bool OrderedTicket::IsReady(int32_t tick) {
  if (ready) return true;
  if (number == -1 || key == 0) return true;
  TicketRegistry* registry = TicketRegistry::Instance();
  if (registry == nullptr) return true;
  if (key == registry->currentKey) return false;
  if (registry->groups.empty()) return ready = true;
  for (TicketGroup& group : registry->groups) {
    // Keys ascend, so a larger key here means the ticket's own group is gone and no earlier group
    // held it back.
    if (static_cast<uint32_t>(group.key) > static_cast<uint32_t>(key)) return ready = true;
    const int32_t d = rank;
    // The first ticket of a lower rank opens the group for that rank once all nodes of equal or
    // higher rank are done. With several tickets the opening tick itself still answers false: two
    // done tickets of rank 0 asked at tick 100 both wait and both pass at 101, so they appear
    // together. A lone ticket has nobody to wait for, and tick - 1 lets it pass at once.
    if (d < group.minRank) {
      for (const auto& [n, node] : group.tickets) {
        if (node.rank >= d && !node.done) return false;
      }
      group.minRank = d;
      if (group.count != 1) {
        group.lastReleaseTick = tick;
        return false;
      }
      group.lastReleaseTick = tick - 1;
    } else if (group.lastReleaseTick >= tick) {
      return false;
    }
    if (group.key == key) {
      if (registry->firstReleaseKey == 0) registry->firstReleaseKey = registry->currentKey;
      return ready = true;
    }
  }
  // The ticket's group went away with every group before it passed.
  return ready = true;
}

void OrderedTicket::Release() {
  if (number == -1 || key == 0) return;
  if (TicketRegistry* registry = TicketRegistry::Instance()) {
    if (TicketGroup* group = registry->FindGroup(key)) {
      if (group->tickets.erase(number) != 0) --group->count;
      // An empty group must go, and the group pointer is dead after this call.
      if (group->count <= 0) registry->RemoveGroup(key);
    }
  }
  number = -1;
  key = 0;
}

}  // namespace hlx
