// LruIdHashMap: objects built from definitions (models, sprite textures and
// the like) by 64-bit id, with a use-order list, a weight budget and an age
// clock. Every entry weighs 1.
//
// - Get marks the entry as just used and answers it, or the static empty
//   entry (both words of its reference null) when the id is absent.
// - Insert replaces the id's entry and evicts least recently used entries
//   while the budget is overdrawn; Erase gives the entry's weight back.
// - Sweep(maximum age) advances the clock by one and walks from the least
//   recently used entry, stopping at the first one younger than the age,
//   dropping each entry that nobody else holds. Clear drops everything.
//
// Capacity 0 means no budget. Nodes come from a buffer of kNodes inside the
// object: a budgeted map never holds more than its capacity, so a capacity
// up to kNodes never touches the heap (an unbudgeted map goes on to the heap
// past the buffer). The map holds one reference per entry; an evicted object
// lives on in its other holders. An entry answered by Get or Insert stays
// valid until the id is erased, evicted or swept: copy its reference to keep
// it longer.
//
// Threads: none; each map is used by one thread (its owner's, the main
// thread for the provider caches).
#pragma once

#include <cstdint>

#include "core/containers/KeyedMaps.h"
#include "core/containers/SharedRef.h"

namespace hlx {

template <typename T, uint64_t kNodes = 128>
class LruIdHashMap {
 public:
  using Ref = SharedRef<T>;
  using Cache = LruCache<Ref, kNodes, kNodes + 3>;
  using Entry = typename Cache::Entry;
  static constexpr uint64_t kNodeCount = kNodes;

  explicit LruIdHashMap(int32_t capacity) : capacity_(capacity > 0 ? capacity : 0) {
    cache_.SetBudget(capacity_ > 0, capacity_);
    // A budgeted map keeps one bucket array inside the object for its life.
    if (capacity_ > 0) cache_.Configure(RehashPolicy::GetPrevBucketCount(kNodes + 3), 10000.0f);
  }
  LruIdHashMap(const LruIdHashMap&) = delete;
  LruIdHashMap& operator=(const LruIdHashMap&) = delete;
  ~LruIdHashMap() { Clear(); }

  static const Entry& Empty() {
    static const Entry empty;
    return empty;
  }

  const Entry& Get(uint64_t key) {
    Entry* entry = cache_.Find(key);
    if (entry == nullptr) return Empty();
    cache_.SetStamp(tick_);
    cache_.Touch(*entry);
    return *entry;
  }
  // The entry without marking it used (diagnostics and tests).
  const Entry* Peek(uint64_t key) { return cache_.Find(key); }

  const Entry& Insert(const Ref& ref, uint64_t key) {
    cache_.SetStamp(tick_);
    return cache_.Insert(key, ref);
  }
  void Erase(uint64_t key) { cache_.Erase(key); }

  void Sweep(uint64_t maximumAge) {
    ++tick_;
    Entry* entry = cache_.Oldest();
    while (entry != nullptr) {
      if (tick_ - entry->stamp < maximumAge) break;
      Entry* next = entry == cache_.Newest() ? nullptr : entry->newer;
      if (entry->ref.UseCount() == 1) cache_.Erase(entry->id);
      entry = next;
    }
  }
  void Clear() {
    while (Entry* oldest = cache_.Oldest()) cache_.Erase(oldest->id);
  }

  uint64_t Size() const { return cache_.Size(); }
  int32_t Capacity() const { return capacity_; }
  // The budget still free (the capacity when empty; 0 for an unbudgeted map).
  int32_t Remaining() const { return cache_.Budget(); }
  uint64_t Tick() const { return tick_; }
  // Least recently used first.
  const Entry* Oldest() const { return cache_.Oldest(); }
  const Entry* Newest() const { return cache_.Newest(); }
  // Whether the nodes all came from the object's own buffer.
  bool NodesInline() {
    for (const Entry* e = cache_.Oldest(); e != nullptr; e = e == cache_.Newest() ? nullptr : e->newer) {
      if (!cache_.GetMap().GetAllocator().Pool().Owns(e)) return false;
    }
    return true;
  }

 private:
  Cache cache_;
  int32_t capacity_;
  uint64_t tick_ = 0;
};

}  // namespace hlx
