// PooledTables: the hash tables and slot lists that the start-up objects
// carry inside themselves (their pointer sets filled under a mutex are
// PointerHashSet). A pooled table takes its first
// nodes from a node region inside its owner and, for small bucket counts, its
// bucket array from an inline array; only what exceeds them goes to the heap.
//
// Each table owns its nodes and buckets; the owner owns the table. These
// tables take no lock: each is built and used on its owner's thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "core/containers/HashTable.h"
#include "core/containers/RehashPolicy.h"

namespace hlx {

// Bucket hints the callers ask for: the largest table prime not above n
// (101 gives 97, 1,025 gives 953, 65 gives 61, 33 gives 31, 11 gives 11).
inline uint64_t PooledTableHint(uint64_t n) { return RehashPolicy::GetPrevBucketCount(n); }

// kNodes nodes in the owner's region; bucket arrays of up to kInlineBuckets
// buckets inline. A never-growing table keeps the bucket count it was built
// with (maximum load factor 10,000).
template <class Key, class Value, uint64_t kNodes, uint64_t kInlineBuckets, class Hash = IntegerKeyHash>
class PooledTable : public HashTable<Key, Value, Hash, PoolHashAlloc<HashNode<Key, Value>, kNodes>, kInlineBuckets> {
  using Base = HashTable<Key, Value, Hash, PoolHashAlloc<HashNode<Key, Value>, kNodes>, kInlineBuckets>;

 public:
  static constexpr float kNeverGrowingLoadFactor = 10000.0f;

  explicit PooledTable(uint64_t hint, bool neverGrowing = false) {
    RehashPolicy policy;  // {1.0, 2.0, 0}
    if (hint >= 2) this->InitBuckets(policy.GetBucketCount(hint));
    if (neverGrowing) {
      policy.maxLoadFactor = kNeverGrowingLoadFactor;
      policy.nextResize = static_cast<uint32_t>(std::ceil(static_cast<double>(this->BucketCount()) * policy.maxLoadFactor));
    }
    // A table on the shared empty bucket keeps the default policy: storing
    // one would size it for its (zero) elements and leave the shared bucket.
    if (this->BucketCount() > 1) this->SetRehashPolicy(policy);
  }
};

// The members of the family, by their owners.
template <class K, class V>
using EntityIdTable = PooledTable<K, V, 1024, 1025>;
template <class K, class V>
using OverlayTable = PooledTable<K, V, 100, 101>;
template <class K, class V>
using SmallPooledTable = PooledTable<K, V, 10, 11>;
template <class K, class V>
using ScriptCacheMap = PooledTable<K, V, 1024, 1025>;  // built never-growing from hint 1,025
template <class K, class V>
using IdMap64 = PooledTable<K, V, 64, 65>;  // never-growing from hint 65
template <class K, class V>
using IdMap32 = PooledTable<K, V, 32, 33>;  // never-growing from hint 33

// A list of slot pointers on an inline buffer of kInline entries; when full it
// moves to a heap buffer of twice its entries (one when empty).
template <class T, uint32_t kInline>
class SlotList {
 public:
  void Append(T* slot) {
    if (count == capacity) {
      const uint32_t grown = count == 0 ? 1 : count * 2;
      std::unique_ptr<T*[]> fresh(new T*[grown]);
      for (uint32_t i = 0; i < count; ++i) fresh[i] = data[i];
      heap = std::move(fresh);
      data = heap.get();
      capacity = grown;
    }
    data[count++] = slot;
  }
  T* operator[](uint32_t i) const { return data[i]; }
  uint32_t Count() const { return count; }
  uint32_t Capacity() const { return capacity; }
  bool Inline() const { return data == inlineSlots; }

 private:
  T* inlineSlots[kInline] = {};
  std::unique_ptr<T*[]> heap;
  T** data = inlineSlots;
  uint32_t count = 0;
  uint32_t capacity = kInline;
};

// The variable-bit write of the packet decoders: bits low..high of the word
// replaced by value when 0 <= value <= mask, else the word unchanged. The
// mask is built in 64 bits, so a range of all 32 bits works; a range whose
// low bit lies above its high bit (or outside 0..31) takes no value.
uint32_t ReplaceVariableBits(uint32_t word, int32_t low, int32_t high, int32_t value, bool& accepted);

}  // namespace hlx
