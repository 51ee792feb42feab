// LruDefinitionCache (policy 1) and DefinitionLruMap, the id-keyed map with a
// use order, a capacity counted in entries and an age clock that serves it.
//
// A lookup that misses asks the provider for the file, decodes it and keeps
// the definition; a file the archive's table does not list gives a default
// definition, kept and answered with Done; a file still on its way answers
// Pending and makes nothing; a malformed file answers Failed and keeps
// nothing. When the map is full the least recently used entry goes, whoever
// still holds its definition. ReleaseUnused advances the clock and drops, from
// the least recently used end, entries not looked up for `age` sweeps that
// nobody else holds, stopping at the first entry younger than that.
//
// The map owns its entries (one reference each); a capacity of 0 means no
// limit. Keys are ids sign-extended to 64 bits and ordered as unsigned, so
// negative ids sort after the others. The store's mutex guards the map.
#pragma once

#include <cstdint>
#include <map>

#include "definitions/stores/DefinitionCache.h"

namespace hlx {

class DefinitionLruMap {
 public:
  struct Entry {
    DefinitionRef<Definition> ref;
    uint64_t id = 0;
    int32_t weight = 0;
    uint64_t lastUse = 0;  // useTick at the last lookup or insertion
    Entry* prev = nullptr;  // towards the least recently used end
    Entry* next = nullptr;
  };

  explicit DefinitionLruMap(uint32_t capacity);
  ~DefinitionLruMap() { Clear(); }
  DefinitionLruMap(const DefinitionLruMap&) = delete;
  DefinitionLruMap& operator=(const DefinitionLruMap&) = delete;

  static uint64_t KeyOf(int64_t id) { return static_cast<uint64_t>(id); }

  // The entry of the id, made the most recently used; null when absent.
  Entry* Find(uint64_t key);
  void Erase(uint64_t key);
  void Evict(Entry* entry);
  // Files a copy of the reference under the key (replacing the key's entry),
  // making room first.
  Entry* Put(const DefinitionRef<Definition>& ref, uint64_t key);
  void ReleaseOld(uint32_t age);
  void SetCapacity(uint32_t capacity);
  void Clear();

  uint32_t Capacity() const { return capacity_; }
  int32_t FreeRoom() const { return freeRoom_; }
  uint64_t Size() const { return entries_.size(); }
  uint64_t UseTick() const { return useTick_; }
  // Least recently used first.
  const Entry* Oldest() const { return sentinel_.next != &sentinel_ ? sentinel_.next : nullptr; }

 private:
  void Unlink(Entry* entry);
  void LinkNewest(Entry* entry);

  uint32_t capacity_;
  int32_t freeRoom_;
  std::map<uint64_t, Entry> entries_;
  Entry sentinel_;  // next: least recently used; prev: most recently used
  uint64_t useTick_ = 0;
};

class LruDefinitionCache final : public DefinitionCache {
 public:
  LruDefinitionCache(DefinitionProvider& provider, uint32_t capacity);

  CachePolicy Policy() const override { return CachePolicy::kLru; }
  const AssetStatus& Prepare() override { return kAssetDone; }
  void Clear() override;
  void ReleaseUnused(uint32_t age) override;
  void SetCapacity(uint32_t entries) override;
  bool IsReady() override { return true; }
  uint32_t GetProgress() override { return 0; }
  uint32_t GetProgressTarget() override { return 0; }
  DefinitionRef<Definition> Lookup(int32_t id, const AssetStatus** status) override;
  DefinitionRef<Definition> LoadUncached(int32_t) override { return DefinitionRef<Definition>(); }

  uint64_t Size();
  uint32_t Capacity();

 private:
  DefinitionRef<Definition> LoadFetched(int32_t id, const AssetStatus*& status);

  DefinitionLruMap map_;
};

}  // namespace hlx
