/*
 * Keeps the parallel lists of a composed model's parts at one common length and hands out
 * composition ids. SetPart leaves the id alone, so whoever edits the parts calls Renew afterwards.
 */
#include "scene/misc/ModelPartList.h"

#include <atomic>

namespace hlx {

namespace {

std::atomic<uint32_t> gModelPartShortCounter{0};
std::atomic<uint32_t> gModelPartFullCounter{0};

}  // namespace

ModelPartList::ModelPartList(bool fullForm) : full(fullForm) { Renew(); }

bool ModelPartList::SetPart(int32_t index, int32_t modelId, float scale, const std::array<float, 3>& first,
                            const std::array<float, 3>& second) {
  if (index < 0 || index >= kMaxParts) return false;
  const size_t size = static_cast<size_t>(index) + 1;
  if (size > modelIds.size()) {
    // Setting part 3 of an empty list makes four entries, with 0 to 2 as fillers. The short form
    // leaves the other three lists empty.
    modelIds.resize(size, -1);
    if (full) {
      scales.resize(size, 1.0f);
      secondVectors.resize(size, {0.0f, 0.0f, 0.0f});
      firstVectors.resize(size, {0.0f, 0.0f, 0.0f});
    }
  }
  modelIds[static_cast<size_t>(index)] = modelId;
  if (full) {
    scales[static_cast<size_t>(index)] = scale;
    firstVectors[static_cast<size_t>(index)] = first;
    secondVectors[static_cast<size_t>(index)] = second;
  }
  return true;
}

void ModelPartList::Renew() {
  std::atomic<uint32_t>& counter = full ? gModelPartFullCounter : gModelPartShortCounter;
  // Widened to 64 bits before the shift; counter value 2 gives 0x00000002ffffffff.
  const uint64_t value = counter.fetch_add(1);
  compositionId = (value << 32) | 0xffffffffull;
}

}  // namespace hlx
