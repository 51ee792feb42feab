/*
 * Answers whether a box lies near a listed map volume by testing the boxes of the squares it
 * covers plus one square on each side. The first volume close enough settles the answer at once,
 * whatever the remaining squares hold.
 */
#include "world/update/MapVolumeProximity.h"

#include <algorithm>
#include <cmath>

namespace hlx {

namespace {

constexpr float kProximitySquareUnits = 32768.0f;

int32_t ProximitySquareOf(float v) { return static_cast<int32_t>(std::trunc(v / kProximitySquareUnits)); }

float ProximityGap(float qMin, float qMax, float vMin, float vMax) {
  return std::min({std::fabs(qMax - vMax), std::fabs(qMin - vMin), std::fabs(qMin - vMax)});
}

}  // namespace

bool IsNearMapVolume(SquareVolumeLookup& squares, NearVolumeQuery& query) {
  const ProximityBox& q = query.bounds;
  bool unknown = false;
  for (int32_t x = ProximitySquareOf(q.minX) - 1; x <= ProximitySquareOf(q.maxX) + 1; ++x) {
    for (int32_t z = ProximitySquareOf(q.minZ) - 1; z <= ProximitySquareOf(q.maxZ) + 1; ++z) {
      const SquareVolumeBoxes* v = squares.Volumes(x, z);
      if (v == nullptr) continue;
      if (!v->built) {
        // An unbuilt square only rules out a "no". The scan goes on, since a near volume in a
        // later square still gives a sure "yes". A null square counts as empty.
        unknown = true;
        continue;
      }
      if (!v->hasVolumes) continue;
      for (const ProximityBox& b : v->boxes) {
        const float dx = ProximityGap(q.minX, q.maxX, b.minX, b.maxX);
        const float dz = ProximityGap(q.minZ, q.maxZ, b.minZ, b.maxZ);
        const float d = (dx > 0.0f ? dx * dx : 0.0f) + (dz > 0.0f ? dz * dz : 0.0f);
        // Compared squared, so no root is needed: gaps of 6000 and 8000 give 100000000, which is
        // near.
        if (d <= kNearVolumeDistanceSq) {
          query.nearVolume = 1;
          return true;
        }
      }
    }
  }
  if (unknown) return false;
  query.nearVolume = 0;
  return true;
}

}  // namespace hlx
