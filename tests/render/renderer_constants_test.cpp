// The process-wide rendering constants hold their fixed values, the z-mirror
// is the transform built from its rows, an object without a model matrix
// reads the shared identity, and the quad index lists stop at the 16-bit
// limit.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "render/resources/QuadIndices.h"
#include "render/resources/RendererConstants.h"

namespace hlx {
namespace {

// Each constant is flattened to floats and checked against literals, then the z-mirror is rebuilt
// from its rows to tie the sixteen stored cells to the transform they stand for.
TEST(RendererConstants, EveryValueIsTheFixedOne) {
  struct Case {
    std::string name;
    std::vector<float> actual;
    std::vector<float> expected;
  };
  const auto v3 = [](const Vector3& v) { return std::vector<float>{v.x, v.y, v.z}; };
  // The index list goes through float as well. Its values run from 0 to 5, which float holds
  // exactly, so the plain equality below is sound.
  const auto list = [](const auto& values) { return std::vector<float>(std::begin(values), std::end(values)); };
  const Case cases[] = {
      {"axis Y", v3(kRendererAxisY), {0.0f, 1.0f, 0.0f}},
      {"axis X", v3(kRendererAxisX), {1.0f, 0.0f, 0.0f}},
      {"z-mirror", list(kZMirrorTransform.m), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}},
      {"scattering tint", list(kDefaultScatteringTint), {0.6f, 0.6f, 0.6f}},
      {"inscattering", list(kDefaultInscattering), {0.3f, 0.3f, 0.5f}},
      {"outscattering", list(kDefaultOutscattering), {0.3f, 0.3f, 0.3f}},
      {"fog distances", list(kDefaultFogDistances), {100000.0f, 100000.0f}},
      {"fog colour", list(kDefaultFogColour), {0.0f, 0.0f, 0.0f, 1.0f}},
      {"uWaterFeatureFlags", list(kWaterFeatureFlagsDefault), {1.0f, 1.0f, 1.0f, 1.0f}},
      {"uWaterExtinctionColour", list(kWaterExtinctionColour), {4.5f, 75.0f, 300.0f}},
      {"quad triangles", list(kQuadTriangleIndices), {0, 1, 2, 0, 2, 3}},
  };
  for (const Case& c : cases) {
    // This has to be a fatal check: the loop below indexes both vectors by the size of the first,
    // so a shorter expected list would be read past its end.
    ASSERT_EQ(c.actual.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < c.actual.size(); ++i) EXPECT_EQ(c.actual[i], c.expected[i]) << c.name << " [" << i << "]";
  }
  // Only cell 8, the last diagonal cell of the 3x3, is set, so the comparison relies on a default
  // Matrix3 being the identity. The -1 lands in cell 10 of the 4x4.
  Matrix3 rows;
  rows.m[8] = -1.0f;
  const Matrix built = Transform::Build(rows, Vector3{0.0f, 0.0f, 0.0f});
  for (int i = 0; i < 16; ++i) EXPECT_EQ(kZMirrorTransform.m[i], built.m[i]) << "z-mirror [" << i << "]";
}

TEST(RendererConstants, ANullModelMatrixReadsTheSharedIdentity) {
  // The cast chooses between the Matrix and float pointer forms, which a bare nullptr would not
  // tell apart.
  const Matrix& fallback = ModelMatrixOrIdentity(static_cast<const Matrix*>(nullptr));
  EXPECT_EQ(&fallback, &Matrix::kIdentity);
  // The diagonal of a 4x4 array sits at cells 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(fallback.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  EXPECT_EQ(ModelMatrixOrIdentity(static_cast<const float*>(nullptr)), Matrix::kIdentity.m);

  Matrix own = kZMirrorTransform;
  EXPECT_EQ(&ModelMatrixOrIdentity(&own), &own) << "an object's own matrix is read, not copied";
  EXPECT_EQ(ModelMatrixOrIdentity(static_cast<const float*>(own.m)), own.m);
}

TEST(BuildQuadIndices, TwoTrianglesPerQuadUpToTheSixteenBitLimit) {
  std::vector<uint16_t> indices;
  BuildQuadIndices(1, indices);
  EXPECT_EQ(indices, (std::vector<uint16_t>{2, 1, 0, 3, 2, 0}));
  BuildQuadIndices(16383, indices);
  // The earlier six indices are gone, so a call replaces the list instead of appending. Each quad
  // takes four vertices, so the last one starts at 16382 * 4 = 65528.
  ASSERT_EQ(indices.size(), 16383u * 6);
  EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()),
            (std::vector<uint16_t>{65530, 65529, 65528, 65531, 65530, 65528}));
  BuildQuadIndices(100000, indices);
  // Indices 0 to 65535 number 65536 vertices, enough for 16384 quads, so a request for 100000 is
  // cut there. The third entry from the end is the last quad's highest corner, 16383 * 4 + 3 =
  // 65535.
  EXPECT_EQ(indices.size(), size_t{kMaxIndexedQuads} * 6) << "no index wraps past 65535";
  EXPECT_EQ(indices[indices.size() - 3], 65535);
}

}  // namespace
}  // namespace hlx
