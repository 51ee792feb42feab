// Segment-segment and segment-rectangle meeting: shared end points,
// collinear overlaps and gaps, edges and corners.
#include <gtest/gtest.h>

#include "anim/SegmentIntersect.h"

namespace hlx {
namespace {

TEST(SegmentIntersect, Segments) {
  struct Case {
    int32_t v[8];
    bool meet;
  } cases[] = {
      {{0, 0, 10, 0, 10, 0, 20, 5}, true},   // shared end point
      {{0, 0, 5, 0, 3, 0, 8, 0}, true},      // collinear overlap
      {{0, 0, 2, 0, 3, 0, 8, 0}, false},     // collinear gap
      {{0, 0, 10, 10, 0, 10, 10, 0}, true},  // crossing
      {{0, 0, 10, 0, 0, 1, 10, 1}, false},   // parallel
      {{0, 0, 10, 0, 5, 0, 5, 7}, true},     // T junction
      {{-2000000000, 0, 2000000000, 0, 0, -2000000000, 0, 2000000000}, true},  // far apart ends
  };
  for (const Case& c : cases) {
    const int32_t* v = c.v;
    EXPECT_EQ(SegmentsIntersect(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), c.meet) << v[0] << "," << v[4];
    EXPECT_EQ(SegmentsIntersect(v[4], v[5], v[6], v[7], v[0], v[1], v[2], v[3]), c.meet);
  }
}

TEST(SegmentIntersect, Rectangle) {
  const Rect r{10, 10, 20, 10};  // x 10..30, y 10..20
  struct Case {
    int32_t a[4];
    bool meet;
  } cases[] = {
      {{12, 10, 28, 10}, true},   // on the top edge
      {{0, 5, 40, 25}, true},     // diagonal through, both ends outside
      {{0, 0, 10, 10}, true},     // one end on the corner
      {{15, 15, 16, 16}, true},   // inside
      {{0, 0, 5, 30}, false},     // left of it
      {{0, 0, 40, 0}, false},     // above it
      {{35, 25, 40, 0}, false},   // right of it
      {{0, 21, 40, 21}, false},   // just below
      {{25, 30, 25, 15}, true},   // from below into it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.IntersectsSegment(c.a[0], c.a[1], c.a[2], c.a[3]), c.meet) << c.a[0] << "," << c.a[1];
  }
}

}  // namespace
}  // namespace hlx
