/*
 * Finds, adds and removes flag entries by binary search over the sorted vector. The setters go
 * through Ensure and the clears end in EraseWhenEmpty, which together keep keys unique and entries
 * non-empty.
 */
#include "scene/locations/KeyedFlagList.h"

#include <algorithm>

namespace hlx {

std::vector<KeyedFlagEntry>::iterator KeyedFlagList::Lower(int32_t key) {
  return std::lower_bound(entries_.begin(), entries_.end(), key,
                          [](const KeyedFlagEntry& entry, int32_t k) { return entry.key < k; });
}

// Inserting at the lower bound keeps the order without a sort. The reference holds only until the
// next insert or erase.
KeyedFlagEntry& KeyedFlagList::Ensure(int32_t key) {
  auto at = Lower(key);
  if (at != entries_.end() && at->key == key) return *at;
  KeyedFlagEntry entry;
  entry.key = key;
  return *entries_.insert(at, entry);
}

void KeyedFlagList::EraseWhenEmpty(std::vector<KeyedFlagEntry>::iterator entry) {
  if (entry->flagsA == 0 && entry->flagsB == 0) entries_.erase(entry);
}

void KeyedFlagList::SetFlagsA(int32_t key, uint8_t mask) {
  // Ensure on a zero mask would leave an empty entry behind.
  if (mask != 0) Ensure(key).flagsA |= mask;
}

void KeyedFlagList::SetFlagsB(int32_t key, uint8_t mask) {
  if (mask != 0) Ensure(key).flagsB |= mask;
}

int32_t KeyedFlagList::ClearFlagsA(int32_t key, uint8_t mask) {
  auto at = Lower(key);
  if (at == entries_.end() || at->key != key) return 0;
  // Flags 5 with mask 3 give 1, not 3, so nothing changes; ClearFlagsB would leave 4 and answer 1.
  if ((at->flagsA & mask) != mask) return 0;
  at->flagsA = static_cast<uint8_t>(at->flagsA & ~mask);
  EraseWhenEmpty(at);
  return 1;
}

int32_t KeyedFlagList::ClearFlagsB(int32_t key, uint8_t mask) {
  auto at = Lower(key);
  if (at == entries_.end() || at->key != key) return 0;
  if ((at->flagsB & mask) == 0) return 0;
  at->flagsB = static_cast<uint8_t>(at->flagsB & ~mask);
  EraseWhenEmpty(at);
  return 1;
}

const KeyedFlagEntry* KeyedFlagList::Find(int32_t key) const {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const KeyedFlagEntry& entry, int32_t k) { return entry.key < k; });
  return at != entries_.end() && at->key == key ? &*at : nullptr;
}

}  // namespace hlx
