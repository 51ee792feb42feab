/*
 * Builds paths from keys given one at a time and cuts single segments out of them. Keys are joined
 * in the order of the AddKey calls: the index is tested against the count set by Reset but does
 * not place the key, so callers must add keys in path order.
 */
#include "camera/CameraPathTracks.h"

#include <cmath>

namespace hlx {
namespace {

bool Finite(const Vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

const CameraPathTracks::Track* CameraPathTracks::Get(int32_t track) const {
  // A negative track becomes a large unsigned number, so one comparison covers both ends of the
  // range.
  if (static_cast<uint32_t>(track) >= static_cast<uint32_t>(kTrackCount)) return nullptr;
  return &tracks[track];
}

void CameraPathTracks::Reset(int32_t track, int32_t count) {
  if (count <= 1 || static_cast<uint32_t>(track) >= static_cast<uint32_t>(kTrackCount)) return;
  Track& t = tracks[track];
  t.path = CameraPath();
  t.hasPending = false;
  t.keyCount = count;
}

int32_t CameraPathTracks::KeyCount(int32_t track) const {
  const Track* t = Get(track);
  return t != nullptr ? t->keyCount : 0;
}

void CameraPathTracks::AddKey(int32_t track, int32_t index, const Vector3d& point, const Vector3d& control,
                              double value) {
  if (static_cast<uint32_t>(track) >= static_cast<uint32_t>(kTrackCount)) return;
  Track& t = tracks[track];
  if (index < 0 || index >= t.keyCount) return;
  if (!Finite(point) || !Finite(control) || !std::isfinite(value)) return;
  // control leads out of the key, so its mirror image is where the curve arrives. AppendNode
  // mirrors that again for the next segment, which therefore leaves along control.
  const Vector3d mirrored = point * 2.0 - control;
  if (!t.path.segments.empty()) {
    t.path.AppendNode(point, mirrored, value);
    return;
  }
  if (t.hasPending) {
    CameraPathSegment first;
    first.p0 = t.pendingPoint;
    first.p1 = t.pendingControl;
    first.p2 = mirrored;
    first.p3 = point;
    t.path.segments.push_back(first);
    t.path.nodeValues = {t.pendingValue, value};
    t.hasPending = false;
    return;
  }
  t.pendingPoint = point;
  t.pendingControl = control;
  t.pendingValue = 1.0;
  t.hasPending = true;
}

bool CameraPathTracks::Piece(int32_t track, int32_t key, CameraPath& out) const {
  const Track* t = Get(track);
  if (t == nullptr || t->path.segments.empty()) return false;
  // SubPath clamps the range, so a key past the last segment yields the last segment instead of
  // failing.
  CameraPath::SubPath(out, t->path, key, key + 1);
  return true;
}

Vector3d CameraPathTracks::KeyPoint(int32_t coord, int32_t height) {
  // Tiles 2 and 3 give x = 2.5 * 512 = 1280 and z = 3.5 * 512 = 1792.
  const float x = (static_cast<float>((coord >> 14) & 0x3fff) + 0.5f) * 512.0f;
  const float y = static_cast<float>(static_cast<int64_t>(height) * 4);
  const float z = (static_cast<float>(coord & 0x3fff) + 0.5f) * 512.0f;
  return {x, y, z};
}

double CameraPathTracks::KeyAngle(int32_t angle) {
  int32_t low;
  if (angle < 0) {
    const int32_t bits = (-angle) & 0x3fff;
    if (bits == 0) return 0.0;
    low = 16384 - bits;
  } else {
    low = angle & 0x3fff;
  }
  if (low > 8192) low -= 16384;
  // The product is taken in double and rounded to float once, while AngleUnitsToRadians multiplies
  // in float, so the two can differ in the last bits.
  return static_cast<float>(low * 0.0003834952);
}

}  // namespace hlx
