// LocalPose: one rotation, translation and scale per bone, the output of a
// sampled curve clip and the input of skinning.
//
// Plain value type owned by its track or player; one thread at a time.
// Blend crossfades two poses entry by entry: rotations by a slerp that takes
// the shorter arc (never flips through the long way), translation and scale
// linearly. CanCrossfade allows a fade only between clips of the same base.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/Quaternion.h"

namespace hlx {

struct PoseEntry {
  Quaternion rotation{0, 0, 0, 1};
  float translation[4] = {0, 0, 0, 0};
  float scale[4] = {0, 0, 0, 0};
};

class LocalPose {
 public:
  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
  PoseEntry& operator[](uint32_t i) { return entries_[i]; }
  const PoseEntry& operator[](uint32_t i) const { return entries_[i]; }

  void Resize(uint32_t count, bool force);
  void Assign(const LocalPose& other);

  // out = a faded towards b by weight (0 gives a, 1 gives b) over the
  // smaller of the two counts; out may be a or b.
  static void Blend(LocalPose& out, const LocalPose& a, const LocalPose& b, float weight);

 private:
  std::vector<PoseEntry> entries_;
};

// Shortest-arc spherical interpolation; the result is normalised.
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);

// Two clips fade into each other only when they animate the same base.
inline bool CanCrossfade(int32_t fromBaseId, int32_t toBaseId) { return fromBaseId == toBaseId; }

}  // namespace hlx
