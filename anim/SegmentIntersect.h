// Integer 2-D predicates for picking: whether two segments share a point,
// and whether a segment meets an axis-aligned rectangle (edges included).
// Stateless; any thread. Orientation products are taken in 64-bit so large
// coordinates cannot overflow.
#pragma once

#include <cstdint>

namespace hlx {

bool SegmentsIntersect(const int32_t& p1x, const int32_t& p1y, const int32_t& q1x, const int32_t& q1y,
                       const int32_t& p2x, const int32_t& p2y, const int32_t& q2x, const int32_t& q2y);

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool IntersectsSegment(int32_t ax, int32_t ay, int32_t bx, int32_t by) const;
};

}  // namespace hlx
