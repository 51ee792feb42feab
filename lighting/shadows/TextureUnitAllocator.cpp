#include "lighting/shadows/TextureUnitAllocator.h"

#include <algorithm>

namespace hlx {

TextureUnitAllocator::TextureUnitAllocator(std::vector<uint32_t> freeUnits) : free_(std::move(freeUnits)) {}

int32_t TextureUnitAllocator::Acquire(uint32_t key) {
  auto at = std::lower_bound(assigned_.begin(), assigned_.end(), key,
                             [](const std::pair<uint32_t, uint32_t>& entry, uint32_t k) { return entry.first < k; });
  if (at != assigned_.end() && at->first == key) return static_cast<int32_t>(at->second);
  if (free_.empty()) return -1;
  const uint32_t unit = free_.back();
  free_.pop_back();
  if (unit == 0xFFFFFFFFu) return -1;
  assigned_.insert(at, {key, unit});
  return static_cast<int32_t>(unit);
}

}  // namespace hlx
