/*
 * Looks up, creates, empties and removes item containers by binary search over a vector sorted by
 * key. LowerBound is the basis of all of these, so each insertion has to keep the keys ascending
 * and unique.
 */
#include "app/client/ItemContainerStore.h"

#include <algorithm>

namespace hlx {

size_t ItemContainerStore::LowerBound(int32_t key) const {
  auto it = std::lower_bound(containers.begin(), containers.end(), key,
                             [](const ItemContainer& record, int32_t k) { return record.key < k; });
  return static_cast<size_t>(it - containers.begin());
}

ItemContainer* ItemContainerStore::Find(int32_t id, int32_t flag) {
  const int32_t key = KeyOf(id, flag);
  const size_t at = LowerBound(key);
  // LowerBound answers the first key not below the wanted one, which may belong to another
  // container, hence the equality test.
  return at < containers.size() && containers[at].key == key ? &containers[at] : nullptr;
}

ItemContainer& ItemContainerStore::Reset(int32_t id, int32_t flag) {
  const int32_t key = KeyOf(id, flag);
  size_t at = LowerBound(key);
  // A larger key at this position means the wanted one is absent, and the position is where it
  // belongs.
  if (at == containers.size() || containers[at].key > key) {
    ItemContainer record;
    record.key = key;
    at = InsertAt(at, std::move(record));
  }
  ItemContainer& container = containers[at];
  container.owner = owner;
  container.id = id;
  container.slots.clear();
  container.slots.shrink_to_fit();
  container.slotVariables.clear();
  return containers[LowerBound(key)];
}

// The hint is used if the key fits just before it, else the position is searched. With keys 2, 6,
// 10 and new key 4, hint 1 is taken, while hint 2 fails and the search gives 1. An equal key is
// not detected, so the caller checks for absence first.
size_t ItemContainerStore::InsertAt(size_t hint, ItemContainer&& record) {
  const int32_t key = record.key;
  size_t at;
  if (hint >= containers.size()) {
    at = containers.empty() || containers.back().key < key ? containers.size() : LowerBound(key);
  } else if (key < containers[hint].key && (hint == 0 || containers[hint - 1].key < key)) {
    at = hint;
  } else {
    at = LowerBound(key);
  }
  containers.insert(containers.begin() + static_cast<ptrdiff_t>(at), std::move(record));
  return at;
}

bool ItemContainerStore::Remove(int32_t id, int32_t flag) {
  const int32_t key = KeyOf(id, flag);
  const size_t at = LowerBound(key);
  if (at == containers.size() || containers[at].key != key) return false;
  containers.erase(containers.begin() + static_cast<ptrdiff_t>(at));
  return true;
}

ItemSlot ItemContainerStore::ReadSlot(int32_t id, int32_t flag, int32_t slot) {
  const ItemContainer* container = Find(id, flag);
  if (container == nullptr || slot < 0 || static_cast<size_t>(slot) >= container->slots.size()) return ItemSlot();
  return container->slots[static_cast<size_t>(slot)];
}

}  // namespace hlx
