#include "anim/LocalPose.h"

#include <algorithm>
#include <cmath>

namespace hlx {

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

Quaternion Slerp(const Quaternion& a, const Quaternion& b0, float t) {
  Quaternion b = b0;
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (d < 0.0f) {  // the other hemisphere: go the short way round
    b = Quaternion(-b.x, -b.y, -b.z, -b.w);
    d = -d;
  }
  float wa;
  float wb;
  if (d > 0.9995f) {
    wa = 1.0f - t;
    wb = t;
  } else {
    const float angle = std::acos(std::min(d, 1.0f));
    const float s = std::sin(angle);
    wa = std::sin((1.0f - t) * angle) / s;
    wb = std::sin(t * angle) / s;
  }
  Quaternion r(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
  const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
  if (len > 0.0f) r = Quaternion(r.x / len, r.y / len, r.z / len, r.w / len);
  return r;
}

void LocalPose::Blend(LocalPose& out, const LocalPose& a, const LocalPose& b, float weight) {
  const uint32_t count = std::min(a.Count(), b.Count());
  std::vector<PoseEntry> result(count);
  for (uint32_t i = 0; i < count; ++i) {
    result[i].rotation = Slerp(a[i].rotation, b[i].rotation, weight);
    for (int k = 0; k < 4; ++k) {
      result[i].translation[k] = a[i].translation[k] + (b[i].translation[k] - a[i].translation[k]) * weight;
      result[i].scale[k] = a[i].scale[k] + (b[i].scale[k] - a[i].scale[k]) * weight;
    }
  }
  out.entries_ = std::move(result);
}

}  // namespace hlx
