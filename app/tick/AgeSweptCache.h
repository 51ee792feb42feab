// AgeSweptCache: a main-thread cache that forgets entries nobody used for a
// number of ticks.
//
// Entries sit in a list ordered by last use, oldest first; each keeps the
// tick of its last use, a shared reference to its object, a size and its key.
// Sweep advances the cache's use counter by one and removes, from the oldest
// entry on, those unused for the age limit or longer -- but only when the
// cache holds the last reference to the object; an entry still held
// elsewhere stays where it is and the sweep moves past it. The sweep stops at
// the first entry younger than the limit, so each tick costs only the
// entries that have come of age.
//
// The cache owns its entries and shares their objects with its callers.
// Main thread only (the reference counts it reads are not a lock).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>

namespace hlx {

template <typename Key, typename Object>
class AgeSweptCache {
 public:
  struct Entry {
    uint64_t lastUse = 0;
    std::shared_ptr<Object> object;
    uint64_t size = 0;
    Key key;
  };

  // keepFreedTotal: add the size of every removed entry to FreedSize().
  explicit AgeSweptCache(bool keepFreedTotal = false) : keepFreedTotal_(keepFreedTotal) {}

  // Stores (or replaces) the object under key as the newest entry.
  void Insert(const Key& key, std::shared_ptr<Object> object, uint64_t size = 0) {
    Erase(key);
    entries_.push_back(Entry{counter_, std::move(object), size, key});
    index_[key] = std::prev(entries_.end());
  }

  // The object under key, marked as used now; null when absent.
  std::shared_ptr<Object> Find(const Key& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    found->second->lastUse = counter_;
    entries_.splice(entries_.end(), entries_, found->second);
    return found->second->object;
  }

  void Erase(const Key& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return;
    entries_.erase(found->second);
    index_.erase(found);
  }

  // One tick of ageing: see the class comment.
  void Sweep(uint64_t ageLimit) {
    counter_ += 1;
    for (auto it = entries_.begin(); it != entries_.end() && counter_ - it->lastUse >= ageLimit;) {
      if (it->object.use_count() > 1) {
        ++it;
        continue;
      }
      if (keepFreedTotal_) freedSize_ += it->size;
      index_.erase(it->key);
      it = entries_.erase(it);
    }
  }

  // Empties the map first, then the entries (the shutdown's order).
  void Clear() {
    index_.clear();
    entries_.clear();
  }

  bool Contains(const Key& key) const { return index_.count(key) != 0; }
  size_t Size() const { return entries_.size(); }
  uint64_t Counter() const { return counter_; }
  uint64_t FreedSize() const { return freedSize_; }
  const std::list<Entry>& Entries() const { return entries_; }

 private:
  bool keepFreedTotal_;
  uint64_t counter_ = 0;
  uint64_t freedSize_ = 0;
  std::list<Entry> entries_;  // oldest first
  std::map<Key, typename std::list<Entry>::iterator> index_;
};

}  // namespace hlx
