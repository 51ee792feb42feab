// LocalPose: one rotation, translation and scale per bone, the output of a
// sampled curve clip and the input of skinning.
//
// Plain value type owned by its track or player; one thread at a time.
// Blend crossfades two poses entry by entry, linearly; a rotation whose two
// quaternions lie in opposite hemispheres is faded towards the negated one,
// so the fade takes the shorter arc and never flips. CanCrossfade allows a
// fade only between clips of the same base. ToWorldMatrices chains the bones
// of a parent-before-child skeleton; SkinningMatrix gives a bone's matrix for
// the mesh.
#pragma once

#include <cstdint>
#include <vector>

#include "anim/FrameBase.h"
#include "core/math/Matrix.h"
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
  // smallest of the three counts; out may be a or b.
  static void Blend(LocalPose& out, const LocalPose& a, const LocalPose& b, float weight);

  // World matrices of the bones (resized unforced to the pose's count);
  // bones without a skeleton bone or whose parent is not before them stay
  // at their local matrix.
  void ToWorldMatrices(std::vector<Matrix>& world, const std::vector<SkeletonBone>& skeleton) const;

 private:
  std::vector<PoseEntry> entries_;
};

// Inverse world bind x MirrorZ x world.
Matrix SkinningMatrix(const SkeletonBone& bone, const Matrix& world);

// The rotation half of Blend: not renormalised.
Quaternion BlendRotation(const Quaternion& a, const Quaternion& b, float t);

// Two clips fade into each other only when they animate the same base.
inline bool CanCrossfade(int32_t fromBaseId, int32_t toBaseId) { return fromBaseId == toBaseId; }

}  // namespace hlx
