// The keyed maps built on HashTable: StringHashMap, U32HashMap and LruCache.
//
// StringHashMap  String -> String (settings store, console), block-pool nodes.
// U32HashMap     unsigned 32-bit -> two 64-bit fields, zero on insertion.
// LruCache       64-bit id -> reference, with a recency list and an optional
//                budget that evicts the oldest entries; nodes from its NodePool.
// IdPairHashMap  signed 32-bit -> two fields, zero on insertion; nodes from
//                its NodePool; only find-or-insert is used.
// Each map owns its nodes, keys and values; none is locked.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/HashTable.h"
#include "core/text/String.h"

namespace hlx {

using StringHashMap = HashTable<String, String, TextKeyHash, BlockHashAlloc>;

struct U32MapValue {
  uint64_t first = 0;
  uint64_t second = 0;
};
using U32HashMap = HashTable<uint32_t, U32MapValue, IntegerKeyHash, BlockHashAlloc>;

// Least-recently-used cache of references (a copy of the reference takes a
// use count; releasing it gives the count back). The owner sets the stamp,
// copied into every entry on insertion and on Touch, and may enforce a
// budget: every entry costs what it was inserted with (1 unless given) and
// the oldest entries go while the budget is negative. Bucket arrays up to
// kInlineBucketCount buckets stay inside the object; the owner may start the
// table on a bucket count and load factor of its own (Configure).
template <class Ref, uint64_t kNodeCount = 129, uint64_t kInlineBucketCount = 129>
class LruCache {
 public:
  static constexpr uint64_t kInlineBuckets = kInlineBucketCount;

  struct Entry {
    Ref ref;
    uint64_t id = 0;
    int32_t cost = 0;
    uint64_t stamp = 0;
    Entry* newer = nullptr;  // recency list links (circular, newest first)
    Entry* older = nullptr;
  };
  using Map = HashTable<uint64_t, Entry, IntegerKeyHash, PoolHashAlloc<HashNode<uint64_t, Entry>, kNodeCount>,
                        kInlineBuckets>;

  LruCache() = default;
  LruCache(const LruCache&) = delete;
  LruCache& operator=(const LruCache&) = delete;

  void SetBudget(bool enforced, int32_t budget) {
    budgetEnforced_ = enforced ? 1 : 0;
    budget_ = budget;
  }
  int32_t Budget() const { return budget_; }
  void SetStamp(uint64_t stamp) { stamp_ = stamp; }
  uint64_t Stamp() const { return stamp_; }
  uint64_t Size() const { return map_.Size(); }
  Map& GetMap() { return map_; }
  const Map& GetMap() const { return map_; }

  // An empty cache starts on `buckets` buckets and grows above
  // `maxLoadFactor` entries per bucket (10000: practically never).
  void Configure(uint64_t buckets, float maxLoadFactor) {
    map_.InitBuckets(buckets);
    RehashPolicy policy;
    policy.maxLoadFactor = maxLoadFactor;
    policy.nextResize = static_cast<uint32_t>(static_cast<float>(buckets) * maxLoadFactor + 0.999f);
    map_.SetRehashPolicy(policy);
  }

  // Makes the entry the newest, with the current stamp.
  void Touch(Entry& entry) {
    entry.stamp = stamp_;
    if (newest_ == &entry) return;
    Unlink(&entry);
    LinkNewest(&entry);
  }

  // Stores the reference under the id as the newest entry, replacing an
  // existing one and evicting the oldest entries while over budget. The ids
  // of the evicted entries are added to `evicted` when the owner keeps
  // books on what its cache holds.
  Entry& Insert(uint64_t id, const Ref& ref, int32_t cost = 1, std::vector<uint64_t>* evicted = nullptr) {
    auto existing = map_.Find(id);
    if (existing != map_.end()) Remove(existing);
    if (budgetEnforced_ != 0) {
      budget_ -= cost;
      while (budget_ < 0 && newest_ != nullptr) {
        const uint64_t oldest = newest_->newer->id;
        Remove(map_.Find(oldest));
        if (evicted != nullptr) evicted->push_back(oldest);
      }
    }
    auto result = map_.FindOrInsert(id);
    Entry& entry = result.node->value;
    entry.ref = ref;
    entry.id = id;
    entry.cost = cost;
    entry.stamp = stamp_;
    LinkNewest(&entry);
    return entry;
  }

  Entry* Find(uint64_t id) {
    auto it = map_.Find(id);
    return it == map_.end() ? nullptr : &it->value;
  }

  bool Erase(uint64_t id) {
    auto it = map_.Find(id);
    if (it == map_.end()) return false;
    Remove(it);
    return true;
  }

  // Oldest first, for sweeps.
  Entry* Oldest() const { return newest_ != nullptr ? newest_->newer : nullptr; }
  Entry* Newest() const { return newest_; }

 private:
  void LinkNewest(Entry* entry) {
    if (newest_ == nullptr) {
      entry->newer = entry->older = entry;
    } else {
      Entry* oldest = newest_->newer;  // circular: the newest's newer is the oldest
      entry->older = newest_;
      entry->newer = oldest;
      newest_->newer = entry;
      oldest->older = entry;
    }
    newest_ = entry;
  }
  void Unlink(Entry* entry) {
    if (entry->newer == entry) {
      newest_ = nullptr;
    } else {
      entry->older->newer = entry->newer;
      entry->newer->older = entry->older;
      if (newest_ == entry) newest_ = entry->older;
    }
  }
  void Remove(typename Map::Iterator it) {
    Entry& entry = it->value;
    if (budgetEnforced_ != 0) budget_ += entry.cost;
    Unlink(&entry);
    map_.Erase(it);  // releases the reference
  }

  Map map_;
  int32_t budgetEnforced_ = 0;
  int32_t budget_ = 0;
  Entry* newest_ = nullptr;  // head of the recency list
  uint64_t stamp_ = 0;
};

struct IdPairValue {
  int32_t first = 0;
  int32_t second = 0;
};
using IdPairHashMap =
    HashTable<int32_t, IdPairValue, IntegerKeyHash, PoolHashAlloc<HashNode<int32_t, IdPairValue>, 16>, 129>;

}  // namespace hlx
