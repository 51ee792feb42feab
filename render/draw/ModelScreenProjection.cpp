/*
 * Projects model vertices to pixels in two stages that share boneClip. ComputeBoneClipMatrices
 * combines source2, source1 and one 12-float transform per bone into clip matrices.
 * ComputeModelScreenRect then takes every indexed vertex through its bone's matrix, or through
 * worldToClip when bones are not used, and returns the bounding rectangle of the vertices that
 * project. With bones in use, the matrices have to be computed first for the current pose, because
 * the projection reads whatever boneClip holds. Unless only the rectangle is wanted, it also
 * stores a pixel for each visited vertex in [a, b), shifted so that vertex a is at element 0.
 */
#include "render/draw/ModelScreenProjection.h"

#include <algorithm>
#include <cstdint>

namespace hlx {
namespace {

// A pixel coordinate truncated toward zero; false when it is not a number
// or lies past the 32-bit range.
bool OnScreenAxis(float pixel, int32_t& out) {
  // The test is written as a negated "inside" so that a NaN, for which both comparisons are false,
  // is refused too. 2147483520 is the largest float below 2^31, so what passes can be cast without
  // overflow and can never equal INT_MAX.
  if (!(pixel > -2147483648.0f && pixel < 2147483520.0f)) return false;
  // Truncation goes toward zero on both sides: 12.9 gives 12 and -0.5 gives 0.
  out = static_cast<int32_t>(pixel);
  return true;
}

}  // namespace

// Reads boneCount * 12 floats from boneTransforms. source1 and source2 must be set before the
// call, since their product is taken once here and applied to every bone.
void ModelScreenProjection::ComputeBoneClipMatrices(const float* boneTransforms, size_t boneCount) {
  // Column-vector M = S1 x S2 is, in this storage, the row-vector product S2 x S1.
  Matrix m;
  Matrix::Multiply(m, source2, source1);
  // The array only grows: a call with fewer bones rewrites the first boneCount matrices and leaves
  // the later ones as they were.
  if (boneClip.size() < boneCount) boneClip.resize(boneCount);
  const float* c = m.m;
  for (size_t i = 0; i < boneCount; ++i) {
    const float* bone = boneTransforms + i * 12;
    float* out = boneClip[i].m;
    for (int column = 0; column < 4; ++column) {
      for (int r = 0; r < 4; ++r) {
        // Each bone column is multiplied as a row vector (x, y, z, w) by the product, with w left
        // out of the 12 floats: it is 0 for the three axis columns and 1 for the translation.
        float v = bone[column * 3] * c[r] + bone[column * 3 + 1] * c[4 + r] + bone[column * 3 + 2] * c[8 + r];
        // Only the translation has w 1, so only it picks up the product's own translation. With a
        // bone translation of (2, 0, 0), c[0] = 1 and c[12] = 5, out[12] becomes 2 * 1 + 5 = 7.
        if (column == 3) v += c[12 + r];
        out[column * 4 + r] = v;
      }
    }
  }
}

// Walks the index ranges rather than the vertex array, so a vertex that no range names affects
// neither the rectangle nor the points. Nothing is clipped against the sides of the viewport: at
// width 800, a clip x / w of 3 gives pixel 1600 and widens the rectangle.
ScreenRect ModelScreenProjection::ComputeModelScreenRect(const std::vector<ScreenVertex>& vertices,
                                                         const std::vector<uint16_t>& indices,
                                                         const std::vector<ScreenIndexRange>& ranges, uint32_t a,
                                                         float scale, uint32_t b, bool useBones, bool rectOnly) {
  // Unsigned subtraction would wrap for b below a, so such a window counts as empty: a = 10, b =
  // 14 gives 4 points, a = 14, b = 10 gives none.
  const uint32_t span = b > a ? b - a : 0;
  // Done before the early return, so the elements for [a, b) exist even when there are no ranges.
  // An array that is already long enough is not cleared; elements of vertices not visited by this
  // call keep their earlier values.
  if (!rectOnly && points.size() < span) points.assign(span, ProjectedPoint{});
  if (ranges.empty()) return ScreenRect{};
  // Inverted extremes make the first projected vertex set all four bounds, and an untouched minX
  // later tells that none projected.
  int32_t minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  for (const ScreenIndexRange& range : ranges) {
    // A range reaching past the index data is cut to its size; one whose first is not below the
    // cut end does no work.
    const uint32_t end = std::min<uint32_t>(range.end, static_cast<uint32_t>(indices.size()));
    for (uint32_t i = range.first; i < end; ++i) {
      const uint32_t vertexIndex = indices[i];
      if (vertexIndex >= vertices.size()) continue;
      const ScreenVertex& v = vertices[vertexIndex];
      const float x = v.x * scale;
      const float y = v.y * scale;
      const float z = v.z * scale;
      const Matrix* matrix = &worldToClip;
      if (useBones) {
        // A vertex whose bone has no matrix is left out altogether: it does not widen the
        // rectangle and its point is not written.
        if (v.bone >= boneClip.size()) continue;
        matrix = &boneClip[v.bone];
      }
      const float* c = matrix->m;
      float clip[4];
      // The position is a row vector with w 1, which is why c[12 + r] is added unscaled; scale
      // applies to the model position alone.
      for (int r = 0; r < 4; ++r) clip[r] = x * c[r] + y * c[4 + r] + z * c[8 + r] + c[12 + r];
      ProjectedPoint point{kOffScreen, kOffScreen};
      // A vertex on the camera's plane (w 0) or one whose pixel lies past
      // any integer has no place on the screen.
      if (clip[3] > 0.0f && clip[2] / clip[3] >= -1.0f &&
          OnScreenAxis(viewportWidth * 0.5f * (clip[0] / clip[3] + 1.0f), point.x) &&
          OnScreenAxis(viewportHeight * 0.5f * (clip[1] / clip[3] + 1.0f), point.y)) {
        // The bounds move only once both axes have passed, so a half-valid vertex cannot stretch
        // the rectangle. At viewport width 800, clip x 0 with w 1 gives 800 * 0.5 * (0 + 1) = 400.
        minX = std::min(minX, point.x);
        minY = std::min(minY, point.y);
        maxX = std::max(maxX, point.x);
        maxY = std::max(maxY, point.y);
      } else {
        // Both fields are set again because point.x may already hold a pixel when the y axis is
        // the one that failed.
        point = ProjectedPoint{kOffScreen, kOffScreen};
      }
      // A vertex shared by several triangles is projected again at each index and stores the same
      // result each time.
      if (!rectOnly && vertexIndex >= a && vertexIndex < b) points[vertexIndex - a] = point;
    }
  }
  // OnScreenAxis never yields INT_MAX, so this value can only mean that no vertex projected. The
  // default rectangle then returned has its corner at INT_MAX and size 1 by 1.
  if (minX == INT_MAX) return ScreenRect{};
  // Width and height are differences between pixel positions, not pixel counts: a single projected
  // vertex gives 0 by 0, and x from 100 to 140 gives width 40.
  return ScreenRect{minX, minY, maxX - minX, maxY - minY};
}

}  // namespace hlx
