#include "lighting/shadows/ShadowCasterCull.h"

#include <cmath>

#include "lighting/shadows/ShadowPass.h"

namespace hlx {
namespace {

// The object's world half-extent vector: the half extents along the box's
// axes, which may carry the object's scale.
float HalfExtentLength(const Obb& box) {
  const float x = box.halfExtents.x * box.halfExtents.x * box.axes.Row(0).LengthSquared();
  const float y = box.halfExtents.y * box.halfExtents.y * box.axes.Row(1).LengthSquared();
  const float z = box.halfExtents.z * box.halfExtents.z * box.axes.Row(2).LengthSquared();
  return std::sqrt(x + y + z);
}

// False when the sphere of radius `radius` swept from `from` to `to` lies
// wholly outside one of the planes.
bool SweepMeetsPlanes(const Plane planes[6], const Vector3& from, const Vector3& to, float radius) {
  for (int i = 0; i < 6; ++i) {
    const float s0 = planes[i].Distance(from);
    const float s1 = planes[i].Distance(to);
    // Both ends on the same side and not both close to the plane.
    if (radius * radius < s0 * s1) {
      const float nearer = std::fabs(s0) < std::fabs(s1) ? s0 : s1;
      if (nearer < -radius) return false;
    }
  }
  return true;
}

}  // namespace

bool ShadowCasterCullContext::Test(const ShadowCasterCullContext& context, uint8_t* results,
                                   const Plane frustumPlanes[6], uint32_t slot, const Obb& box) {
  const int classified = box.TestPlanes(frustumPlanes);
  results[slot] = static_cast<uint8_t>(classified);
  if (classified == 0) return false;

  // The shadow's path: from the object along the light to 17.5 % past the
  // ground plane. A light parallel to the ground has no such end; the
  // object is then kept.
  const Vector3& d = context.sweepDirection;
  const Vector3& centre = box.centre;
  const float sweep = std::fabs(centre.y / -d.y) * 1.175f;
  if (std::isfinite(sweep)) {
    const Vector3 end(centre.x + sweep * d.x, centre.y + sweep * d.y, centre.z + sweep * d.z);
    if (!SweepMeetsPlanes(context.planes, centre, end, 0.825f * HalfExtentLength(box))) return false;
  }

  if (context.cascade == nullptr || context.cascade->CascadeIndex() <= 2) return true;
  // A far cascade: a nearer cascade that is not its neighbour and holds the
  // object wholly already draws its shadow.
  const uint32_t n = context.resultSlot;
  if (n < 4 || results[n] != 1) return true;
  for (uint32_t i = n - 2; i >= 2; --i) {
    if (results[i] == 1) return false;
  }
  return true;
}

}  // namespace hlx
