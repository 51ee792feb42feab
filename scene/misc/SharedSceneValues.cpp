/*
 * Fills the head-icon override arrays from two lists and mixes floats into a hash seed.
 */
#include "scene/misc/SharedSceneValues.h"

#include <cstring>

namespace hlx {

void HeadIconOverride::Init(const std::vector<int32_t>& firstList, const std::vector<int32_t>& secondList) {
  // Filling first leaves -1 in the slots that a shorter list does not reach.
  first.fill(-1);
  second.fill(-1);
  changed = false;
  for (size_t i = 0; i < firstList.size() && i < kEntries; ++i) first[i] = firstList[i];
  for (size_t i = 0; i < secondList.size() && i < kEntries; ++i) second[i] = secondList[i];
}

void HashCombineFloat(uint64_t& seed, float value) {
  uint64_t h = 0;
  // Both zeros compare equal but differ in their bytes, so they skip the byte hash to give equal
  // seeds.
  if (!(value == 0.0f) && value == value) {
    unsigned char bytes[sizeof(float)];
    std::memcpy(bytes, &value, sizeof bytes);
    // FNV-1a over the four bytes, started from the fixed seed.
    h = 0xc70f6907ull;
    for (unsigned char b : bytes) {
      h ^= b;
      h *= 0x100000001b3ull;
    }
  }
  seed ^= h + 0x9e3779b9ull + (seed << 6) + (seed >> 2);
}

}  // namespace hlx
