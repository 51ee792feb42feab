// ModelPartList: the models that make up a composed model, with (in the full
// form) a scale and two vectors per part, and the composition id by which
// caches of built models know the list changed.
//
// Every change from outside (server update, script) ends in Renew, which
// takes the next value of one of two process-wide counters (one per form).
// Part indices come from packets and scripts: SetPart refuses an index past
// kMaxParts instead of growing without bound. Threads: main thread only (the
// counters are atomic so tests on other threads stay sound).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlx {

class ModelPartList {
 public:
  static constexpr int32_t kMaxParts = 256;

  explicit ModelPartList(bool fullForm);

  // Grows the lists to index + 1 when needed (ids -1, scales 1, vectors 0)
  // and sets the part; false when the index is negative or too large.
  bool SetPart(int32_t index, int32_t modelId, float scale, const std::array<float, 3>& first,
               const std::array<float, 3>& second);
  // A new composition id: (counter << 32) | 0xffffffff.
  void Renew();
  int32_t PartCount() const { return static_cast<int32_t>(modelIds.size()); }

  bool full = false;
  uint64_t compositionId = 0;
  std::vector<int32_t> modelIds;
  std::vector<float> scales;
  std::vector<std::array<float, 3>> secondVectors;
  std::vector<std::array<float, 3>> firstVectors;
};

}  // namespace hlx
