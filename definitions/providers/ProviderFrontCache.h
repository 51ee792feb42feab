// The front caches of the providers: a provider's LruIdHashMap of objects
// built from its kind's definitions, cleared and swept after its store.
// The builders of the objects fill it. Threads: main thread only, like the
// builders that fill it.
//
// FrontCachedDefinitionProvider is the provider of a kind with one such
// cache (sprite references, overhead marks and bars);
// DeviceFrontCachedDefinitionProvider adds the render-device notifications
// (map elements).
#pragma once

#include <cstdint>

#include "core/containers/LruIdHashMap.h"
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

// A typed provider with one front cache of `Object`s of the given capacity
// (0: no budget, nodes past kUnbudgetedNodes from the heap): Clear and
// ReleaseUnused treat the store, then the cache. The kinds whose cache holds
// a known type (effect models, sprite textures) name it; the others keep
// BuiltObjects.
inline constexpr uint64_t kUnbudgetedNodes = 128;
template <typename T, int32_t kCapacity, typename Object = BuiltObject>
class FrontCachedDefinitionProvider : public TypedDefinitionProvider<T> {
 public:
  using Cache = LruIdHashMap<Object, (kCapacity > 0 ? static_cast<uint64_t>(kCapacity) : kUnbudgetedNodes)>;
  using TypedDefinitionProvider<T>::TypedDefinitionProvider;
  void Clear() override {
    TypedDefinitionProvider<T>::Clear();
    frontCache.Clear();
  }
  void ReleaseUnused(uint32_t age) override {
    TypedDefinitionProvider<T>::ReleaseUnused(age);
    frontCache.Sweep(age);
  }

  Cache frontCache{kCapacity};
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
