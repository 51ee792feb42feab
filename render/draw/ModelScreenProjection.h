// ModelScreenProjection: where a model's vertices land on the screen, for
// overlays above entities, click rectangles and per-vertex hit tests, and
// the bone clip matrices those projections go through.
//
// Owned by an entity's render data; it owns its bone matrices and its
// projected points. Matrices are four columns of four floats (column k at
// elements 4k .. 4k + 3). Vertex and index data are borrowed for one call;
// indices that name no vertex are skipped, and projected points land only
// inside [a, b). One thread at a time.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/Matrix.h"

namespace hlx {

struct ScreenVertex {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
  uint16_t bone = 0;
};

struct ScreenIndexRange {
  uint32_t first = 0;
  uint32_t end = 0;
};

struct ProjectedPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct ScreenRect {
  int32_t x = INT_MAX;
  int32_t y = INT_MAX;
  int32_t width = 1;
  int32_t height = 1;
};

class ModelScreenProjection {
 public:
  static constexpr int32_t kOffScreen = -999999;

  // M = S1 x S2; one clip matrix per bone transform (three columns of the
  // 3x3 part, then the translation: 12 floats each).
  void ComputeBoneClipMatrices(const float* boneTransforms, size_t boneCount);

  ScreenRect ComputeModelScreenRect(const std::vector<ScreenVertex>& vertices, const std::vector<uint16_t>& indices,
                                    const std::vector<ScreenIndexRange>& ranges, uint32_t a, float scale,
                                    uint32_t b, bool useBones, bool rectOnly);

  Matrix worldToClip;
  std::vector<Matrix> boneClip;
  Matrix source1;
  Matrix source2;
  int32_t viewportWidth = 0;
  int32_t viewportHeight = 0;
  std::vector<ProjectedPoint> points;
};

}  // namespace hlx
