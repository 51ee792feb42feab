/*
 * Keeps decoded definitions by id in a map whose entries also form a ring in order of use, and
 * loads an id when a lookup misses. Lookup tries the map, then has LoadFetched fetch and decode
 * the file, and stores the result through Put, which evicts from the old end when room runs out.
 * Cache calls that read or change the map hold the recursive mutex, because the map does no
 * locking itself.
 */
#include "definitions/stores/LruDefinitionCache.h"

#include <cstring>

#include "definitions/stores/DefinitionProvider.h"

namespace hlx {

// The sentinel links to itself, so Unlink and LinkNewest need no null checks on an empty ring.
// Entries point back at it, so the map object has to stay at one address.
DefinitionLruMap::DefinitionLruMap(uint32_t capacity) : capacity_(capacity), freeRoom_(static_cast<int32_t>(capacity)) {
  sentinel_.prev = sentinel_.next = &sentinel_;
}

void DefinitionLruMap::Unlink(Entry* entry) {
  entry->prev->next = entry->next;
  entry->next->prev = entry->prev;
  entry->prev = entry->next = nullptr;
}

void DefinitionLruMap::LinkNewest(Entry* entry) {
  entry->prev = sentinel_.prev;
  entry->next = &sentinel_;
  sentinel_.prev->next = entry;
  sentinel_.prev = entry;
}

// Stamping the current tick while moving the entry to the newest end keeps the ring sorted by
// lastUse, which ReleaseOld relies on to stop early.
DefinitionLruMap::Entry* DefinitionLruMap::Find(uint64_t key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  Entry* entry = &it->second;
  Unlink(entry);
  entry->lastUse = useTick_;
  LinkNewest(entry);
  return entry;
}

void DefinitionLruMap::Erase(uint64_t key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  if (capacity_ != 0) freeRoom_ += it->second.weight;
  // The entry has to leave the ring before erase destroys it, or its neighbours would point at
  // freed memory.
  Unlink(&it->second);
  entries_.erase(it);  // releases the entry's reference
}

void DefinitionLruMap::Evict(Entry* entry) { Erase(entry->id); }

DefinitionLruMap::Entry* DefinitionLruMap::Put(const DefinitionRef<Definition>& ref, uint64_t key) {
  // Erasing the key first hands its room back, so replacing an entry in a full map pushes out no
  // other. For a new key at capacity 2 with 2 entries, freeRoom_ drops from 0 to -1, one eviction
  // restores 0, and the new entry takes that room.
  Erase(key);
  if (capacity_ != 0) {
    freeRoom_ -= 1;
    while (freeRoom_ < 0 && sentinel_.next != &sentinel_) Evict(sentinel_.next);
  }
  Entry& entry = entries_[key];
  entry.ref = ref;
  entry.id = key;
  entry.weight = 1;
  entry.lastUse = useTick_;
  LinkNewest(&entry);
  return &entry;
}

void DefinitionLruMap::ReleaseOld(uint32_t age) {
  // With age 2, an entry last used at tick 5 survives the sweep that makes the tick 6 (6 - 5 = 1)
  // and can go at tick 7. An old entry still held elsewhere is passed over and does not end the
  // sweep.
  const uint64_t now = ++useTick_;
  Entry* entry = sentinel_.next;
  while (entry != &sentinel_ && now - entry->lastUse >= age) {
    // Saved first because Evict destroys the entry.
    Entry* next = entry->next;
    if (entry->ref.block() != nullptr && entry->ref.UseCount() == 1) Evict(entry);
    entry = next;
  }
}

void DefinitionLruMap::SetCapacity(uint32_t capacity) {
  if (capacity == capacity_) return;
  // Shrinking from 4 to 2 with 3 entries takes freeRoom_ from 1 to -1, so one entry goes.
  // capacity_ changes after the loop, as Erase gives room back only while it is nonzero.
  freeRoom_ += static_cast<int32_t>(capacity) - static_cast<int32_t>(capacity_);
  while (freeRoom_ < 0 && sentinel_.next != &sentinel_) Evict(sentinel_.next);
  capacity_ = capacity;
  if (capacity_ == 0) freeRoom_ = 0;
}

void DefinitionLruMap::Clear() {
  entries_.clear();
  sentinel_.prev = sentinel_.next = &sentinel_;
  freeRoom_ = static_cast<int32_t>(capacity_);
}

LruDefinitionCache::LruDefinitionCache(DefinitionProvider& provider, uint32_t capacity)
    : DefinitionCache(provider), map_(capacity) {}

void LruDefinitionCache::Clear() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  map_.Clear();
}

void LruDefinitionCache::ReleaseUnused(uint32_t age) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  map_.ReleaseOld(age);
}

void LruDefinitionCache::SetCapacity(uint32_t entries) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  map_.SetCapacity(entries);
}

uint64_t LruDefinitionCache::Size() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return map_.Size();
}

uint32_t LruDefinitionCache::Capacity() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return map_.Capacity();
}

DefinitionRef<Definition> LruDefinitionCache::Lookup(int32_t id, const AssetStatus** status) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  const uint64_t key = DefinitionLruMap::KeyOf(id);
  if (DefinitionLruMap::Entry* entry = map_.Find(key); entry != nullptr && entry->ref) {
    Answer(status, kAssetDone);
    return entry->ref;
  }
  if (!BeginLoad(id)) {
    Answer(status, kAssetPending);
    return DefinitionRef<Definition>();
  }
  const AssetStatus* answer = &kAssetPending;
  DefinitionRef<Definition> loaded = LoadFetched(id, answer);
  // LoadFetched returns here on success and failure alike, so this one call closes an accepted
  // BeginLoad.
  EndLoad(id);
  Answer(status, *answer);
  if (!loaded) return loaded;
  return map_.Put(loaded, key)->ref;
}

DefinitionRef<Definition> LruDefinitionCache::LoadFetched(int32_t id, const AssetStatus*& status) {
  // Without an archive the read counts as failed, not pending, so the call goes on to a default
  // definition.
  const ArchiveInfo* archive = provider_.Archive();
  SharedByteArray file;
  const AssetStatus& read = archive != nullptr
                                ? provider_.SplitId(file, *archive, id, provider_.RequestLevel(), true)
                                : kAssetFailed;
  if (IsPending(read)) {
    status = &kAssetPending;
    return DefinitionRef<Definition>();
  }
  DefinitionRef<Definition> definition = provider_.MakeDefinition(id);
  if (!definition) {
    status = &kAssetFailed;
    return definition;
  }
  if (IsDone(read)) {
    if (!file) {
      status = &kAssetFailed;
      return DefinitionRef<Definition>();
    }
    // The fetched buffer may be shared with the cache manager and other
    // readers: decode from a copy of its bytes.
    ByteBuffer bytes;
    bytes.Resize(file->Capacity());
    if (file->Capacity() != 0) std::memcpy(bytes.Data(), file->Data(), file->Capacity());
    bytes.SetPosition(0);
    const AssetStatus& decoded = definition->Decode(bytes);
    if (!IsDone(decoded)) {
      if (IsFailed(decoded)) ReportMalformed(id);
      status = &decoded;
      return DefinitionRef<Definition>();
    }
  }
  // A file the table does not list (Failed) keeps the constructor's values.
  definition->PostDecode();
  const AssetStatus& verdict = provider_.AcceptLoaded(definition);
  status = &verdict;
  if (!IsDone(verdict)) return DefinitionRef<Definition>();
  return definition;
}

}  // namespace hlx
