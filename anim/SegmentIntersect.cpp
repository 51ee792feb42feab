/*
 * Decides whether segments touch by comparing on which side of one segment the ends of the other
 * lie. The rectangle test first tries cheap rejections and an end-inside check, and runs the
 * segment test against the four edges only when those settle nothing.
 */
#include "anim/SegmentIntersect.h"

#include <algorithm>

namespace hlx {

namespace {

// Gives 0 when the three points are collinear, otherwise 1 or 2 for the side r lies on. For p
// (0,0), q (4,0) and r (2,3), v is -12 and the answer 2.
int Orientation(int64_t px, int64_t py, int64_t qx, int64_t qy, int64_t rx, int64_t ry) {
  const int64_t v = (qy - py) * (rx - qx) - (qx - px) * (ry - qy);
  return v == 0 ? 0 : (v > 0 ? 1 : 2);
}

bool WithinBox(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  return px >= std::min(ax, bx) && px <= std::max(ax, bx) && py >= std::min(ay, by) && py <= std::max(ay, by);
}

}  // namespace

bool SegmentsIntersect(const int32_t& p1x, const int32_t& p1y, const int32_t& q1x, const int32_t& q1y,
                       const int32_t& p2x, const int32_t& p2y, const int32_t& q2x, const int32_t& q2y) {
  const int o1 = Orientation(p1x, p1y, q1x, q1y, p2x, p2y);
  const int o2 = Orientation(p1x, p1y, q1x, q1y, q2x, q2y);
  const int o3 = Orientation(p2x, p2y, q2x, q2y, p1x, p1y);
  const int o4 = Orientation(p2x, p2y, q2x, q2y, q1x, q1y);
  if (o1 != o2 && o3 != o4) return true;
  // A zero orientation only puts the point on the infinite line, so the box check is needed:
  // (0,0)-(4,0) and (5,0)-(9,0) are collinear yet share no point.
  return (o1 == 0 && WithinBox(p2x, p2y, p1x, p1y, q1x, q1y)) || (o2 == 0 && WithinBox(q2x, q2y, p1x, p1y, q1x, q1y)) ||
         (o3 == 0 && WithinBox(p1x, p1y, p2x, p2y, q2x, q2y)) || (o4 == 0 && WithinBox(q1x, q1y, p2x, p2y, q2x, q2y));
}

bool Rect::IntersectsSegment(int32_t ax, int32_t ay, int32_t bx, int32_t by) const {
  const int32_t right = x + width;
  const int32_t bottom = y + height;
  if (ax < x && bx < x) return false;
  if (ax > right && bx > right) return false;
  if (ay < y) {
    if (by < y) return false;
  } else {
    if (ay > bottom && by > bottom) return false;
    if (ay <= bottom && ax >= x && ax <= right) return true;
  }
  if (ay > bottom && by > bottom) return false;
  if (bx >= x && bx <= right && by >= y && by <= bottom) return true;
  // Both ends are outside here, but the segment may still cross, as (-5,5)-(15,5) does a 10 by 10
  // rectangle at the origin, or pass a corner without touching.
  return SegmentsIntersect(ax, ay, bx, by, x, y, x, bottom) || SegmentsIntersect(ax, ay, bx, by, right, y, right, bottom) ||
         SegmentsIntersect(ax, ay, bx, by, x, y, right, y) || SegmentsIntersect(ax, ay, bx, by, x, bottom, right, bottom);
}

}  // namespace hlx
