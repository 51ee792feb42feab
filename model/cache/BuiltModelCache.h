// BuiltModelCache: finished render models kept under their whole 64-bit key,
// so that every later request for the same key shares one model object.
//
// A chained hash index from key to entry over node storage of capacity + 1
// entries owned by the cache (no allocation after construction), a recency
// list (least recently used first) for eviction, and an age stamp that the
// owner raises to drop models nobody else holds any more. Two keys that agree
// in their low bits are different entries: the index compares whole keys.
// Every entry costs 1; a cache never holds more than `capacity` entries, and
// is always created with a non-zero capacity. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/SharedRef.h"
#include <vector>

namespace hlx {

class RenderModel;

class BuiltModelCache {
 public:
  explicit BuiltModelCache(uint32_t capacity);
  BuiltModelCache(const BuiltModelCache&) = delete;
  BuiltModelCache& operator=(const BuiltModelCache&) = delete;

  // Stores the model under the key, replacing an entry of the same key;
  // evicts the least recently used entries first when the cache is full.
  void Insert(uint64_t key, SharedRef<RenderModel> model);
  // The model of the key (moved to the most recently used end, stamped with
  // the current age) or an empty reference.
  SharedRef<RenderModel> Lookup(uint64_t key);
  // Raises the age by 1, then drops from the least recently used end every
  // entry at least `maxAge` old whose model only the cache holds; entries
  // still held elsewhere stay. Stops at the first younger entry.
  void Age(uint64_t maxAge);
  void Clear();

  uint32_t Capacity() const { return capacity_; }
  int32_t Room() const { return room_; }
  uint64_t Stamp() const { return stamp_; }
  size_t Size() const { return size_; }
  bool Contains(uint64_t key) const { return Find(key) != kNone; }
  // Keys from least to most recently used.
  std::vector<uint64_t> KeysInOrder() const;

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct Entry {
    uint64_t key = 0;
    SharedRef<RenderModel> model;
    int32_t cost = 0;
    uint64_t stamp = 0;
    uint32_t prev = kNone, next = kNone;  // recency list
    uint32_t chain = kNone;               // next node in the bucket / free list
  };

  uint32_t Find(uint64_t key) const;
  uint32_t TakeNode(uint64_t key);
  void Erase(uint32_t node);
  void Unlink(uint32_t node);
  void LinkBack(uint32_t node);

  uint32_t capacity_;
  int32_t room_;
  uint64_t stamp_ = 0;
  size_t size_ = 0;
  std::vector<Entry> nodes_;       // capacity + 1
  std::vector<uint32_t> buckets_;  // heads of the chains
  uint32_t free_ = kNone;
  uint32_t untouched_ = 0;         // first node never used
  uint32_t front_ = kNone, back_ = kNone;
};

}  // namespace hlx
