// The client init's holders of scene objects that only the scene passes
// draw, each emptied on every client-state change: the pooled object list
// (animated world objects), the slot table (two blocks of eight objects
// beside eight slot records) and the world model state (one block of eight
// world models and a counter). A held object's release takes back what it
// put into the scene (its requests, its scene node); the holder then
// deletes it. Slot records and the counter survive the changes.
//
// ObjectCacheEntryTable: the object-cache entries by id with 13 slots, a
// device resource (category 1) whose two device-reset operations look the
// current entry up again and apply it, then clear the pending flag.
//
// Owned by the client init's members; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/tick/ClientState.h"
#include "render/resources/DeviceResource.h"

namespace hlx {

class CacheManager;
class DefinitionManager;
class SceneRenderer;

class HeldSceneObject {
 public:
  virtual ~HeldSceneObject() = default;
  // Takes back what the object put into the scene; called once, before it is deleted.
  virtual void Release() = 0;
};

// Releases and deletes every held object of a block.
template <size_t N>
void ReleaseHeld(std::array<std::unique_ptr<HeldSceneObject>, N>& block) {
  for (std::unique_ptr<HeldSceneObject>& object : block) {
    if (!object) continue;
    object->Release();
    object.reset();
  }
}

// Step 28: the pooled world objects.
class PooledObjectList final : public ClientStateObserver {
 public:
  static constexpr size_t kInlineEntries = 100;
  PooledObjectList() { objects.reserve(kInlineEntries); }
  void OnStateChange(int32_t, int32_t) override;
  std::vector<std::unique_ptr<HeldSceneObject>> objects;
};

// Step 32.
class SlotTable final : public ClientStateObserver {
 public:
  static constexpr size_t kSlots = 8;
  struct SlotRecord {
    int32_t values[7] = {-1, 0, 0, 0, 0, 0, -1};
  };
  void OnStateChange(int32_t, int32_t) override;
  std::array<std::unique_ptr<HeldSceneObject>, kSlots> blocks[2];
  SlotRecord records[kSlots];
};

// Step 34.
class WorldModelState final : public ClientStateObserver {
 public:
  static constexpr size_t kSlots = 8;
  void OnStateChange(int32_t, int32_t) override { ReleaseHeld(block); }
  std::array<std::unique_ptr<HeldSceneObject>, kSlots> block;
  int32_t counter = 0;
};

// Step 25.
class ObjectCacheEntryTable final : public DeviceResource {
 public:
  static constexpr size_t kSlots = 13;
  struct Entry {
    int32_t value = 0;  // what applying the entry hands its user
  };
  struct Slot {
    int32_t index = -1;
    const void* object = nullptr;
    const void* owner = nullptr;
  };

  ObjectCacheEntryTable(SceneRenderer* renderer, DefinitionManager* definitions, CacheManager* cache,
                        const void* applicationMember);
  void ReleaseGpuObjects() override { Refresh(); }
  void OnDeviceReset(int32_t) override { Refresh(); }
  // Looks the current id's entry up again and applies it, then clears the
  // pending flag.
  void Refresh();

  SceneRenderer* renderer;
  DefinitionManager* definitions;
  CacheManager* cache;
  const void* applicationMember;
  std::unordered_map<int32_t, Entry> entries;
  std::vector<Slot> slots;
  int32_t currentId = -1;
  const Entry* applied = nullptr;  // the entry applied last (null: none)
  bool pending = false;
};

}  // namespace hlx
