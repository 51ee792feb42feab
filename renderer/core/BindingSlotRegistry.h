// BindingSlotRegistry: hands out the texture units or uniform-buffer binding
// points of the device by well-known id. An id always maps to the same slot,
// so every user of an id shares it; assignments are never returned. The
// registry is filled once, when the renderer is built; an exhausted registry
// answers kNoSlot, which its caller stores as its unit.
//
// Plain values; main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace hlx {

class BindingSlotRegistry {
 public:
  static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

  // Room for `count` slots, pushed so that slot 0 is handed out first; a
  // negative count gives an empty registry.
  void Init(int32_t count);
  // The slot of `id`: the one it already has, else the next free one.
  uint32_t Acquire(uint32_t id);

  const std::vector<uint32_t>& FreeSlots() const { return freeSlots_; }
  const std::vector<std::pair<uint32_t, uint32_t>>& Assignments() const { return assignments_; }

 private:
  std::vector<uint32_t> freeSlots_;                           // top (back) is handed out first
  std::vector<std::pair<uint32_t, uint32_t>> assignments_;    // (id, slot), sorted by id
};

}  // namespace hlx
