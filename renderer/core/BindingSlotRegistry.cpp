/*
 * Free slots form a stack and assignments a vector sorted by id; until Init has run with a
 * positive count, Acquire finds no free slot.
 */
#include "renderer/core/BindingSlotRegistry.h"

#include <algorithm>

namespace hlx {

void BindingSlotRegistry::Init(int32_t count) {
  freeSlots_.clear();
  assignments_.clear();
  if (count <= 0) return;
  const uint32_t n = static_cast<uint32_t>(count);
  freeSlots_.reserve(n);
  assignments_.reserve(n);
  for (uint32_t slot = n; slot > 0; --slot) freeSlots_.push_back(slot - 1);
}

uint32_t BindingSlotRegistry::Acquire(uint32_t id) {
  auto it = std::lower_bound(assignments_.begin(), assignments_.end(), id,
                             [](const std::pair<uint32_t, uint32_t>& a, uint32_t key) { return a.first < key; });
  if (it != assignments_.end() && it->first == id) return it->second;
  if (freeSlots_.empty()) return kNoSlot;
  const uint32_t slot = freeSlots_.back();
  freeSlots_.pop_back();
  // The search position is still valid because only freeSlots_ has changed, and inserting there
  // keeps the order the binary search needs.
  assignments_.insert(it, {id, slot});
  return slot;
}

}  // namespace hlx
