/*
 * Holds and combines per-bone local transforms: poses are sized, crossfaded entry by entry,
 * chained through the skeleton into world matrices and turned into skinning matrices. Blend and
 * ToWorldMatrices work over the smallest size at hand, so entries beyond it are not computed.
 */
#include "anim/LocalPose.h"

#include <algorithm>

#include "anim/AnimationDefaults.h"

namespace hlx {

// An equal count resets the entries in place and zero frees the storage, whatever force says. A
// different count without force leaves a filled pose untouched: 30 entries stay 30 after
// Resize(50, false), so check Count() afterwards. Reset entries have zero scale and need filling
// before use.
void LocalPose::Resize(uint32_t count, bool force) {
  if (count == entries_.size()) {
    std::fill(entries_.begin(), entries_.end(), PoseEntry{});
    return;
  }
  if (count == 0) {
    entries_.clear();
    entries_.shrink_to_fit();
    return;
  }
  if (!force && !entries_.empty()) return;
  entries_.assign(count, PoseEntry{});
}

void LocalPose::Assign(const LocalPose& other) {
  if (&other == this) return;
  entries_ = other.entries_;
}

Quaternion BlendRotation(const Quaternion& a, const Quaternion& b, float t) {
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (dot >= 0.0f) {
    return Quaternion(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
  }
  // This is the blend towards -b. From w = 1 to w = -1, the same rotation, t = 0.5 gives 1 here,
  // where the plain blend would give 0.
  return Quaternion(a.x - (b.x + a.x) * t, a.y - (b.y + a.y) * t, a.z - (b.z + a.z) * t, a.w - (b.w + a.w) * t);
}

void LocalPose::Blend(LocalPose& out, const LocalPose& a, const LocalPose& b, float weight) {
  const uint32_t count = std::min({out.Count(), a.Count(), b.Count()});
  for (uint32_t i = 0; i < count; ++i) {
    // Built aside and stored last, so that out can alias an input.
    PoseEntry e;
    e.rotation = BlendRotation(a[i].rotation, b[i].rotation, weight);
    for (int k = 0; k < 4; ++k) {
      e.translation[k] = a[i].translation[k] + (b[i].translation[k] - a[i].translation[k]) * weight;
      e.scale[k] = a[i].scale[k] + (b[i].scale[k] - a[i].scale[k]) * weight;
    }
    out.entries_[i] = e;
  }
}

void LocalPose::ToWorldMatrices(std::vector<Matrix>& world, const std::vector<SkeletonBone>& skeleton) const {
  const uint32_t count = Count();
  if (world.size() == count) {
    std::fill(world.begin(), world.end(), Matrix{});
  } else if (world.empty() || count == 0) {
    world.assign(count, Matrix{});
  }
  const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(world.size()));
  for (uint32_t i = 0; i < n; ++i) {
    const PoseEntry& e = entries_[i];
    const Matrix3 r = Matrix3::FromQuaternion(e.rotation);
    Matrix local;
    for (int row = 0; row < 3; ++row) {
      // Scale multiplies columns while translation sits in elements 12 to 14, so it acts after the
      // rotation for row vectors.
      for (int col = 0; col < 3; ++col) local.m[row * 4 + col] = r.m[row * 3 + col] * e.scale[col];
      local.m[row * 4 + 3] = 0.0f;
    }
    local.m[12] = e.translation[0];
    local.m[13] = e.translation[1];
    local.m[14] = e.translation[2];
    local.m[15] = 1.0f;
    const int32_t parent = i < skeleton.size() ? skeleton[i].parentIndex : -1;
    // Only a parent with a lower index already has its world matrix in this pass.
    if (i == 0 || parent < 0 || static_cast<uint32_t>(parent) >= i) {
      world[i] = local;
    } else {
      Matrix::Multiply(world[i], local, world[parent]);
    }
  }
}

Matrix SkinningMatrix(const SkeletonBone& bone, const Matrix& world) {
  Matrix m;
  Matrix::Multiply(m, bone.inverseWorldBind, AnimationDefaults::Get().mirrorZTransform);
  Matrix::Multiply(m, m, world);
  return m;
}

}  // namespace hlx
