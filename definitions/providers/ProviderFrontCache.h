// ProviderFrontCache: a provider's cache of objects built from its kind's
// definitions (models, sprite textures and the like), by 64-bit id, with a
// use-order list, an optional entry budget and an age clock. Clear drops
// everything; Sweep(maximum age) advances the clock by one and walks from
// the least recently used entry, stopping at the first one younger than the
// age, dropping each entry that nobody else holds.
//
// Owns one reference per entry. Capacity 0 means no budget. The builders of
// the objects fill it; the provider clears and sweeps it with its store.
// Threads: main thread only, like the builders that fill it.
//
// FrontCachedDefinitionProvider is the provider of a kind with one such
// cache (sprite references, overhead marks and bars);
// DeviceFrontCachedDefinitionProvider adds the render-device notifications
// (map elements).
#pragma once

#include <cstdint>

#include "core/containers/KeyedMaps.h"
#include "core/containers/SharedRef.h"
#include "definitions/stores/DefinitionProvider.h"
#include "render/resources/DeviceResource.h"

namespace hlx {

// What a provider's front cache holds: objects built by the definitions'
// users, known here only as something to release.
class BuiltObject {
 public:
  virtual ~BuiltObject() = default;
};

template <typename T>
class ProviderFrontCache {
 public:
  using Ref = SharedRef<T>;
  explicit ProviderFrontCache(int32_t capacity) : capacity_(capacity) { cache_.SetBudget(capacity > 0, capacity); }

  void Insert(uint64_t id, const Ref& ref) {
    cache_.SetStamp(tick_);
    cache_.Insert(id, ref);
  }
  // The entry's object (its use stamp renewed), or empty.
  Ref Find(uint64_t id) {
    auto* entry = cache_.Find(id);
    if (entry == nullptr) return Ref();
    Ref ref = entry->ref;
    cache_.SetStamp(tick_);
    cache_.Insert(id, ref);  // newest again
    return ref;
  }
  void Clear() {
    while (auto* oldest = cache_.Oldest()) cache_.Erase(oldest->id);
  }
  void Sweep(uint32_t maximumAge) {
    ++tick_;
    auto* entry = cache_.Oldest();
    uint64_t left = cache_.Size();
    while (entry != nullptr && left-- > 0) {
      auto* next = entry->newer;
      if (tick_ - entry->stamp < maximumAge) break;
      const bool last = next == cache_.Oldest() || entry == cache_.Newest();
      if (entry->ref.UseCount() == 1) cache_.Erase(entry->id);
      if (last) break;
      entry = next;
    }
  }
  uint64_t Size() const { return cache_.Size(); }
  int32_t Capacity() const { return capacity_; }
  uint32_t Tick() const { return tick_; }

 private:
  LruCache<Ref> cache_;
  int32_t capacity_;
  uint32_t tick_ = 0;
};

// A typed provider with one front cache of the given capacity (0: no
// budget): Clear and ReleaseUnused treat the store, then the cache.
template <typename T, int32_t kCapacity>
class FrontCachedDefinitionProvider : public TypedDefinitionProvider<T> {
 public:
  using TypedDefinitionProvider<T>::TypedDefinitionProvider;
  void Clear() override {
    TypedDefinitionProvider<T>::Clear();
    frontCache.Clear();
  }
  void ReleaseUnused(uint32_t age) override {
    TypedDefinitionProvider<T>::ReleaseUnused(age);
    frontCache.Sweep(age);
  }

  ProviderFrontCache<BuiltObject> frontCache{kCapacity};
};

// The provider of a kind whose front cache holds device data (map elements):
// also a render-device resource (category 1) whose reset at level 0, or the
// release of the device's objects, empties the front cache.
template <typename T>
class DeviceFrontCachedDefinitionProvider final : public FrontCachedDefinitionProvider<T, 0>, public DeviceResource {
 public:
  static constexpr int32_t kDeviceCategory = 1;
  DeviceFrontCachedDefinitionProvider(CachePolicy policy, CacheManager* cacheManager, const ArchiveInfo* archive,
                                      const DefinitionKindKey* key, uint32_t capacity)
      : FrontCachedDefinitionProvider<T, 0>(policy, cacheManager, archive, key, capacity),
        DeviceResource(kDeviceCategory) {}
  void ClearFrontCache() { this->frontCache.Clear(); }
  void ReleaseGpuObjects() override { ClearFrontCache(); }
  void OnDeviceReset(int32_t level) override {
    if (level == 0) ClearFrontCache();
  }
};

}  // namespace hlx
