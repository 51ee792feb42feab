/*
 * Keeps models in a fixed pool of nodes that refer to each other by index. A node in use sits in
 * one bucket chain and in the recency list, and the two are maintained separately: TakeNode pairs
 * with LinkBack, and Unlink must come before Erase. Insert and Lookup both stamp a node and move
 * it to the back, so the list is ordered by stamp as well as by use.
 */
#include "model/cache/BuiltModelCache.h"

#include <cassert>

#include "core/containers/RehashPolicy.h"
#include "model/RenderModel.h"

namespace hlx {

BuiltModelCache::BuiltModelCache(uint32_t capacity)
    : capacity_(capacity == 0 ? 1 : capacity),
      room_(static_cast<int32_t>(capacity_)),
      nodes_(static_cast<size_t>(capacity_) + 1),
      buckets_(static_cast<size_t>(NextTablePrime(static_cast<uint64_t>(capacity_) + 1)), kNone) {}

uint32_t BuiltModelCache::Find(uint64_t key) const {
  for (uint32_t n = buckets_[key % buckets_.size()]; n != kNone; n = nodes_[n].chain)
    if (nodes_[n].key == key) return n;
  return kNone;
}

// The free link is read before the entry is wiped, because chain serves both the free list and the
// buckets.
uint32_t BuiltModelCache::TakeNode(uint64_t key) {
  uint32_t node;
  if (free_ != kNone) {
    node = free_;
    free_ = nodes_[node].chain;
  } else {
    assert(untouched_ < nodes_.size());
    node = untouched_++;
  }
  Entry& e = nodes_[node];
  e = Entry{};
  e.key = key;
  const size_t bucket = key % buckets_.size();
  e.chain = buckets_[bucket];
  buckets_[bucket] = node;
  ++size_;
  return node;
}

void BuiltModelCache::Unlink(uint32_t node) {
  Entry& e = nodes_[node];
  if (e.prev != kNone) nodes_[e.prev].next = e.next; else front_ = e.next;
  if (e.next != kNone) nodes_[e.next].prev = e.prev; else back_ = e.prev;
  e.prev = e.next = kNone;
}

void BuiltModelCache::LinkBack(uint32_t node) {
  Entry& e = nodes_[node];
  e.prev = back_;
  e.next = kNone;
  if (back_ != kNone) nodes_[back_].next = node; else front_ = node;
  back_ = node;
}

// Removes the node from its bucket chain and returns it to the free list; the
// caller has unlinked it from the recency list.
void BuiltModelCache::Erase(uint32_t node) {
  const size_t bucket = nodes_[node].key % buckets_.size();
  // Walking the links rather than the nodes lets the head and later nodes be removed alike. The
  // key must still be intact to find the bucket.
  uint32_t* link = &buckets_[bucket];
  while (*link != node) link = &nodes_[*link].chain;
  *link = nodes_[node].chain;
  // Releases the cache's reference now rather than when the node is reused.
  nodes_[node].model.Reset();
  nodes_[node].chain = free_;
  free_ = node;
  --size_;
}

void BuiltModelCache::Insert(uint64_t key, SharedRef<RenderModel> model) {
  const uint32_t existing = Find(key);
  if (existing != kNone) {
    room_ += nodes_[existing].cost;
    Unlink(existing);
    Erase(existing);
  }
  // Room is claimed first and eviction pays it back: in a full cache of 2, room goes from 0 to -1,
  // and dropping the oldest entry restores 0. Models still held elsewhere are evicted too.
  room_ -= 1;
  while (room_ < 0 && front_ != kNone) {
    const uint32_t oldest = front_;
    room_ += nodes_[oldest].cost;
    Unlink(oldest);
    Erase(oldest);
  }
  const uint32_t node = TakeNode(key);
  Entry& e = nodes_[node];
  e.model = std::move(model);
  e.cost = 1;
  e.stamp = stamp_;
  LinkBack(node);
}

SharedRef<RenderModel> BuiltModelCache::Lookup(uint64_t key) {
  const uint32_t node = Find(key);
  if (node == kNone) return {};
  Unlink(node);
  nodes_[node].stamp = stamp_;
  LinkBack(node);
  return nodes_[node].model;
}

void BuiltModelCache::Age(uint64_t maxAge) {
  ++stamp_;
  uint32_t node = front_;
  while (node != kNone) {
    Entry& e = nodes_[node];
    // Later entries have equal or newer stamps, so the scan can stop. With maxAge 3, an entry
    // stamped 5 is first considered when the stamp reaches 8.
    if (stamp_ - e.stamp < maxAge) break;
    // Saved first, because Unlink clears the node's links.
    const uint32_t next = e.next;
    if (e.model.UseCount() <= 1) {
      room_ += e.cost;
      Unlink(node);
      Erase(node);
    }
    node = next;
  }
}

// The age stamp keeps its value, and the nodes return to the free list.
void BuiltModelCache::Clear() {
  while (front_ != kNone) {
    const uint32_t node = front_;
    Unlink(node);
    Erase(node);
  }
  room_ = static_cast<int32_t>(capacity_);
}

std::vector<uint64_t> BuiltModelCache::KeysInOrder() const {
  std::vector<uint64_t> keys;
  for (uint32_t n = front_; n != kNone; n = nodes_[n].next) keys.push_back(nodes_[n].key);
  return keys;
}

}  // namespace hlx
