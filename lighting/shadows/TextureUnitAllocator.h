// TextureUnitAllocator: fixed texture units for texture keys. A key keeps the
// unit it was first given; units come from a stack of free units and are
// never given back.
//
// A plain object of the renderer, main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace hlx {

class TextureUnitAllocator {
 public:
  // `freeUnits` is the stack: the last entry is handed out first.
  explicit TextureUnitAllocator(std::vector<uint32_t> freeUnits = {});

  // The key's unit; a new key takes the top of the free stack. -1 when the
  // stack is empty or its top is the value -1.
  int32_t Acquire(uint32_t key);

  const std::vector<std::pair<uint32_t, uint32_t>>& Assigned() const { return assigned_; }

 private:
  std::vector<std::pair<uint32_t, uint32_t>> assigned_;  // sorted by key
  std::vector<uint32_t> free_;
};

}  // namespace hlx
