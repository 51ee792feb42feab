/*
 * Keeps the program's record of what was last set, so that callers can skip GL calls that would
 * change nothing. UniformValueCache and SamplerUnitChanged both search sorted vectors, store the
 * new value and report whether it differed; the upload itself is left to the caller.
 */
#include "render/shaders/ShaderProgram.h"

#include <algorithm>
#include <cstring>

namespace hlx {

UniformLocationTable::UniformLocationTable() {
  // 31 is the largest table prime not above the 33 inline buckets.
  InitBuckets(RehashPolicy::GetPrevBucketCount(33));
  RehashPolicy policy;
  policy.maxLoadFactor = 1.0f;
  policy.growthFactor = 2.0f;
  // Read after InitBuckets, so the growth threshold equals the bucket count just chosen.
  policy.nextResize = static_cast<uint32_t>(BucketCount());
  SetRehashPolicy(policy);
}

// The reference holds only until the next insertion or erasure, since either can move the blocks.
UniformValueCache::Block& UniformValueCache::BlockFor(int32_t key) {
  auto it = std::lower_bound(blocks_.begin(), blocks_.end(), key,
                             [](const Block& block, int32_t k) { return block.key < k; });
  if (it != blocks_.end() && it->key == key) return *it;
  Block block;
  block.key = key;
  std::memset(block.words, 0xDD, sizeof block.words);
  return *blocks_.insert(it, block);
}

bool UniformValueCache::Update(int32_t location, uint32_t count, const void* values, bool packed) {
  if (count == 0) return false;
  const uint32_t* words = static_cast<const uint32_t*>(values);
  bool changed = false;
  if (!packed && count % 3 == 0 && count % 4 != 0) {
    // Element e lands in block location + e / 4 at word 4 * (e % 4), so with 6 words the second
    // vec3 fills words 4 to 6 and word 3 is left alone.
    for (uint32_t element = 0; element < count / 3; ++element) {
      Block& block = BlockFor(location + static_cast<int32_t>(element / 4));
      uint32_t* slot = block.words + 4 * (element % 4);
      const uint32_t* source = words + 3 * element;
      if (std::memcmp(slot, source, 12) != 0) {
        std::memcpy(slot, source, 12);
        changed = true;
      }
    }
    return changed;
  }
  // Sixteen words fill one block: 20 words at location 7 use all of block 7 and the first four
  // words of block 8. The loop goes on after a difference because the remaining groups must be
  // stored too. Comparison is by bits, so 0.0 and -0.0 differ.
  for (uint32_t w = 0; w < count; w += 4) {
    const uint32_t group = std::min<uint32_t>(4, count - w);
    Block& block = BlockFor(location + static_cast<int32_t>(w / 16));
    uint32_t* slot = block.words + (w % 16);
    if (std::memcmp(slot, words + w, group * 4) != 0) {
      std::memcpy(slot, words + w, group * 4);
      changed = true;
    }
  }
  return changed;
}

void UniformValueCache::Forget(int32_t location, uint32_t count) {
  // Whole blocks are dropped: 16 words at location 7 drop block 7, 17 words also block 8, and a
  // count of 0 is treated like one word.
  const int32_t last = location + static_cast<int32_t>(count == 0 ? 0 : (count - 1) / 16);
  auto first = std::lower_bound(blocks_.begin(), blocks_.end(), location,
                                [](const Block& block, int32_t k) { return block.key < k; });
  auto end = first;
  while (end != blocks_.end() && end->key <= last) ++end;
  blocks_.erase(first, end);
}

bool ShaderProgram::InitFromSourceAsync(const std::string& vertex, const std::string& fragment,
                                        const VertexAttribute* list, uint32_t count) {
  layout.SetAttributes(list, count);
  constexpr uint32_t kMaxNames = 16;
  const char* names[kMaxNames];
  const uint32_t used = count < kMaxNames ? count : kMaxNames;
  // The position in the list becomes the attribute location, so its order matters.
  for (uint32_t i = 0; i < used; ++i) names[i] = list[i].name;
  return InitFromSource(vertex, fragment, names, used, kBuildOnWorker);
}

bool ShaderProgram::SamplerUnitChanged(int32_t location, int32_t unit) {
  auto it = std::lower_bound(samplerUnits.begin(), samplerUnits.end(), location,
                             [](const std::pair<int32_t, int32_t>& entry, int32_t k) { return entry.first < k; });
  if (it != samplerUnits.end() && it->first == location) {
    if (it->second == unit) return false;
    it->second = unit;
    return true;
  }
  // A location seen for the first time reports a change whatever the unit, even 0.
  samplerUnits.insert(it, {location, unit});
  return true;
}

}  // namespace hlx
