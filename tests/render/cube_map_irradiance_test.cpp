#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/lighting/CubeMapIrradiance.h"

namespace hlx {
namespace {

struct Cube {
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<CubeFaceImage> faces;
};

// Six faces of n x n texels, every byte of face f set by `value(f)`.
template <typename F>
Cube MakeCube(int n, int format, int faceCount, F value) {
  Cube cube;
  const int texel = format == 16 ? 3 : 4;
  for (int f = 0; f < faceCount; ++f) cube.bytes.emplace_back(static_cast<size_t>(n * n * texel), value(f));
  for (int f = 0; f < faceCount; ++f)
    cube.faces.push_back({cube.bytes[f].data(), cube.bytes[f].size(), static_cast<uint32_t>(n * texel), n, n, format});
  return cube;
}

TEST(CubeMapIrradiance, OneTexelFacesUseTheFaceCentre) {
  // Only the +X face is lit: every coefficient is the +X basis value times
  // the texel (scaled by 1/256), weight 4, over the six-face weight sum 24.
  Cube cube = MakeCube(1, 7, 6, [](int f) { return static_cast<uint8_t>(f == 0 ? 128 : 0); });
  float c[3][9];
  ASSERT_EQ(ComputeCubeMapIrradiance(cube.faces.data(), 6, c[0], c[1], c[2]), 0);
  const float k = 128.0f / 256.0f * 4.0f * 12.566371f / 24.0f;
  const float expected[9] = {0.2820948f, 0, 0, -0.48860252f, 0, 0, -0.31539157f, 0, 0.54627424f};
  for (int m = 0; m < 3; ++m)
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(c[m][i], k * expected[i], 1e-4f) << m << " " << i;
}

// Each face's light lands on the side of the sphere its GL face looks at:
// the linear band's sign follows the lit face's axis.
TEST(CubeMapIrradiance, EachLitFaceRaisesTheLinearBandOfItsOwnAxis) {
  struct Case {
    int face;
    int index;      // the linear coefficient of the face's axis
    float sign;     // the sign a face looking along +axis gives it
  };
  // Y(1,-1) = -c*y (index 1), Y(1,0) = c*z (index 2), Y(1,1) = -c*x (index 3).
  const Case cases[] = {{0, 3, -1.0f}, {1, 3, 1.0f}, {2, 1, -1.0f}, {3, 1, 1.0f}, {4, 2, 1.0f}, {5, 2, -1.0f}};
  for (const Case& c : cases) {
    Cube cube = MakeCube(8, 7, 6, [&](int f) { return static_cast<uint8_t>(f == c.face ? 255 : 0); });
    float out[3][9];
    ASSERT_EQ(ComputeCubeMapIrradiance(cube.faces.data(), 6, out[0], out[1], out[2]), 0);
    EXPECT_GT(out[0][c.index] * c.sign, 0.05f) << "face " << c.face;
    for (int i = 1; i <= 3; ++i)
      if (i != c.index) { EXPECT_NEAR(out[0][i], 0.0f, 1e-4f) << "face " << c.face << " coefficient " << i; }
  }
}

TEST(CubeMapIrradiance, UniformCubeGivesOnlyTheConstantBand) {
  for (int format : {7, 8, 16}) {
    Cube cube = MakeCube(8, format, 6, [](int) { return static_cast<uint8_t>(200); });
    float c[3][9];
    ASSERT_EQ(ComputeCubeMapIrradiance(cube.faces.data(), 6, c[0], c[1], c[2]), 0);
    for (int m = 0; m < 3; ++m) {
      EXPECT_NEAR(c[m][0], 200.0f / 256.0f * 12.566371f * 0.2820948f, 1e-3f);
      for (int i = 1; i <= 3; ++i) EXPECT_NEAR(c[m][i], 0.0f, 1e-4f);
    }
  }
}

TEST(CubeMapIrradiance, UnusableTexturesLeaveTheOutputsAlone) {
  struct Case {
    int faceCount;
    int format;
    bool square;
    bool shortData;
  };
  const Case cases[] = {{5, 7, true, false}, {7, 7, true, false}, {6, 9, true, false},
                        {6, 7, false, false}, {6, 7, true, true}};
  for (const Case& c : cases) {
    Cube cube = MakeCube(4, c.format == 9 ? 7 : c.format, c.faceCount, [](int) { return static_cast<uint8_t>(9); });
    for (CubeFaceImage& face : cube.faces) {
      face.format = c.format;
      if (!c.square) face.width = 3;
    }
    if (c.shortData) cube.faces[5].dataSize -= 1;
    float out[3][9];
    for (auto& channel : out)
      for (float& v : channel) v = 42.0f;
    EXPECT_EQ(ComputeCubeMapIrradiance(cube.faces.data(), cube.faces.size(), out[0], out[1], out[2]), 1);
    for (auto& channel : out)
      for (float v : channel) EXPECT_EQ(v, 42.0f);
  }
}

}  // namespace
}  // namespace hlx
