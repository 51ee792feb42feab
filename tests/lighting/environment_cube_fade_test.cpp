// The global environment cube on Mesa: a new sky cube fades in face by
// face, the blend is read back from every face at the fade's start, middle
// and end, a second change starts from the first fade's target, and idle
// states expose the right texture; the cube faces' orientation table.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/state/EnvironmentCubeFade.h"
#include "lighting/state/SkyState.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/GlTexture.h"
#include "tests/lighting/LightingTestHost.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

// Cube textures by id: face i of cube `id` has the colour the test chose.
class CubeTextures : public CubeTextureSource {
 public:
  std::shared_ptr<GlTexture> LoadCubeTexture(int32_t id) override {
    ++loads;
    auto found = cubes.find(id);
    return found != cubes.end() ? found->second : nullptr;
  }
  void Add(int32_t id, const uint32_t colours[6]) {
    std::vector<std::vector<uint32_t>> texels(6);
    for (int f = 0; f < 6; ++f) texels[static_cast<size_t>(f)].assign(8 * 8, colours[f]);
    AddFaces(id, texels);
  }
  // Every face of cube `id` in four 4 x 4 quadrants: `quadrants` in texel
  // row order (first the two of rows 0-3, left then right).
  void AddQuadrants(int32_t id, const uint32_t quadrants[4]) {
    std::vector<uint32_t> face(8 * 8);
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        face[static_cast<size_t>(row * 8 + column)] = quadrants[(row / 4) * 2 + column / 4];
      }
    }
    AddFaces(id, std::vector<std::vector<uint32_t>>(6, face));
  }
  // Cube `id` of six 8 x 8 faces of RGBA8 texels, sampled point-clamped.
  void AddFaces(int32_t id, const std::vector<std::vector<uint32_t>>& texels) {
    auto cube = std::make_shared<GlTextureCube>();
    MipLevelData levels[6];
    const MipLevelData* faces[6];
    for (int f = 0; f < 6; ++f) {
      levels[f] = MipLevelData{texels[static_cast<size_t>(f)].data(), 8 * 8 * 4, 0};
      faces[f] = &levels[f];
    }
    TextureDesc desc;
    desc.width = 8;
    desc.height = 8;
    desc.format = 7;
    desc.levels = 1;
    ASSERT_TRUE(cube->AllocateCube(desc, faces));
    cube->ApplySampler(SamplerState::PointClamp(), true);
    cubes[id] = cube;
  }
  std::map<int32_t, std::shared_ptr<GlTexture>> cubes;
  int loads = 0;
};

// RGBA of texel (column, row) of a face of a cube texture (level 0).
std::vector<uint8_t> FaceTexel(const GlTexture& cube, int face, int size, int column, int row) {
  std::vector<uint8_t> texels(static_cast<size_t>(size) * size * 4, 0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube.name);
  glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  const size_t at = (static_cast<size_t>(row) * size + column) * 4;
  return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
}

// RGBA of the centre texel of a face of a cube texture (level 0).
std::vector<uint8_t> FaceCentre(const GlTexture& cube, int face, int size) {
  return FaceTexel(cube, face, size, size / 2, size / 2);
}

// The face table from an unturned camera and from one turned a quarter
// about x: the six products, and the axes a camera so oriented looks along
// (+z) and holds up (+y). Turning the camera turns every face with it (the
// camera's turn comes first in each product).
TEST(EnvironmentCubeFade, FaceOrientationsAreTheTablesProducts) {
  constexpr float h = 0.70710677f;
  struct Face {
    Quaternion orientation;
    Vector3 forward;
    Vector3 up;
  };
  struct Case {
    const char* name;
    Quaternion camera;
    Face faces[6];
  };
  const Case cases[] = {
      {"unturned",
       {0, 0, 0, 1},
       {{{h, 0, -h, 0}, {-1, 0, 0}, {0, -1, 0}},
        {{h, 0, h, 0}, {1, 0, 0}, {0, -1, 0}},
        {{0, h, h, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, -h, h, 0}, {0, -1, 0}, {0, 0, -1}},
        {{0, 0, 1, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 0, 0, 0}, {0, 0, -1}, {0, -1, 0}}}},
      {"a quarter turn about x",
       {h, 0, 0, h},
       {{{0.5f, 0.5f, -0.5f, -0.5f}, {-1, 0, 0}, {0, 0, -1}},
        {{0.5f, -0.5f, 0.5f, -0.5f}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1, 0}, {0, 0, 1}, {0, -1, 0}},
        {{0, -1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, -h, h, 0}, {0, -1, 0}, {0, 0, -1}},
        {{h, 0, 0, -h}, {0, 1, 0}, {0, 0, -1}}}},
  };
  for (const Case& c : cases) {
    const std::array<Quaternion, 6> faces = CubeFaceOrientations(c.camera);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(std::string(c.name) + ", face " + std::to_string(i));
      const Face& want = c.faces[i];
      EXPECT_NEAR(faces[i].x, want.orientation.x, 1e-6f);
      EXPECT_NEAR(faces[i].y, want.orientation.y, 1e-6f);
      EXPECT_NEAR(faces[i].z, want.orientation.z, 1e-6f);
      EXPECT_NEAR(faces[i].w, want.orientation.w, 1e-6f);
      const Matrix3 axes = Matrix3::FromQuaternion(faces[i]);
      for (const auto& [name, got, expected] :
           {std::tuple{"forward", axes.Row(2), want.forward}, std::tuple{"up", axes.Row(1), want.up}}) {
        EXPECT_NEAR(got.x, expected.x, 1e-6f) << name;
        EXPECT_NEAR(got.y, expected.y, 1e-6f) << name;
        EXPECT_NEAR(got.z, expected.z, 1e-6f) << name;
      }
    }
  }
}

class EnvironmentCubeFadeGl : public test::GlTest {};

TEST_F(EnvironmentCubeFadeGl, ANewSkyCubeFadesInFaceByFaceIntoTheBlocksCube) {
  ReadyMainContext();
  // With sRGB textures the blend writes its linear mix through the
  // shaders' linear-to-sRGB curve.
  const bool srgb = device->capabilities.hasSrgbTextures;
  auto shown = [srgb](double value) {
    const double x = value / 255.0;
    const double y = srgb ? std::max(1.055 * std::pow(x, 0.416667) - 0.055, 0.0) : x;
    return y * 255.0;
  };
  CubeTextures source;
  // Cube 1: face i red = 40 i; cube 2: all blue 200; cube 3: all green 240.
  const uint32_t first[6] = {0xFF000000u, 0xFF000028u, 0xFF000050u, 0xFF000078u, 0xFF0000A0u, 0xFF0000C8u};
  const uint32_t blue[6] = {0xFFC80000u, 0xFFC80000u, 0xFFC80000u, 0xFFC80000u, 0xFFC80000u, 0xFFC80000u};
  const uint32_t green[6] = {0xFF00F000u, 0xFF00F000u, 0xFF00F000u, 0xFF00F000u, 0xFF00F000u, 0xFF00F000u};
  source.Add(1, first);
  source.Add(2, blue);
  source.Add(3, green);
  // The environment block's cube target (128 x 128 faces) is where the fade draws.
  test::LightingTestHost host;
  GlobalEnvironmentMappingBlock block(&host);
  ASSERT_TRUE(block.CreateDeviceObjects());
  EnvironmentCubeFade& fade = block.fade;
  SkyState sky;
  const float skyColour[4] = {0.1f, 0.2f, 0.3f, 1.0f};

  // The first cube: nothing to blend from; the target (cleared) is shown.
  block.UpdateCrossFade(1, source, skyColour, &sky, 1000);
  EXPECT_EQ(fade.start, 1000u);
  EXPECT_EQ(fade.end, 6000u);
  EXPECT_TRUE(fade.facesCleared);
  EXPECT_FALSE(fade.facesRendered);
  EXPECT_FLOAT_EQ(sky.skyColour[2], 0.3f);
  ASSERT_NE(fade.TargetTexture(), nullptr);
  EXPECT_EQ(fade.Exposed(), fade.TargetTexture());
  const std::vector<uint8_t> cleared = FaceCentre(*fade.TargetTexture(), 3, 128);
  EXPECT_NEAR(cleared[0], 25.5, 1);
  EXPECT_NEAR(cleared[1], 51, 1);
  EXPECT_NEAR(cleared[2], 76.5, 1);
  // Staying on the same id does not load again.
  block.UpdateCrossFade(1, source, skyColour, &sky, 3000);
  EXPECT_EQ(source.loads, 1);
  // After 5000 ms the cube is the previous one and shown as it is.
  block.UpdateCrossFade(1, source, skyColour, &sky, 6000);
  EXPECT_EQ(fade.start, 0u);
  EXPECT_EQ(fade.end, 0u);
  EXPECT_EQ(fade.previous, source.cubes[1]);
  EXPECT_EQ(fade.next, nullptr);
  EXPECT_EQ(fade.Exposed(), source.cubes[1].get());
  EXPECT_FLOAT_EQ(fade.Parameters()[0], 1.0f);
  EXPECT_FLOAT_EQ(fade.Parameters()[1], 8192.0f);
  EXPECT_FLOAT_EQ(block.parameters[1], 8192.0f) << "the block hands the shaders the fade's parameters";
  EXPECT_EQ(block.ExposedTexture(), fade.Exposed());

  // Cube 2 halfway: every face shows the even mix, face i from face i.
  block.UpdateCrossFade(2, source, skyColour, &sky, 10000);
  block.UpdateCrossFade(2, source, skyColour, &sky, 12500);
  EXPECT_TRUE(fade.facesRendered);
  ASSERT_EQ(fade.Exposed(), fade.TargetTexture());
  for (int face = 0; face < 6; ++face) {
    const std::vector<uint8_t> texel = FaceCentre(*fade.TargetTexture(), face, 128);
    EXPECT_NEAR(texel[0], shown(20 * face), 2) << face;
    EXPECT_EQ(texel[1], 0) << face;
    EXPECT_NEAR(texel[2], shown(100), 2) << face;
    EXPECT_EQ(texel[3], 255) << face;
  }
  EXPECT_GT(fade.Parameters()[0], 1.0f) << "the target has its mip chain";
  EXPECT_EQ(fade.TargetTexture(), block.cubeTarget->ColourTextures()[0]) << "the fade draws into the block's cube";
  EXPECT_EQ(block.ExposedTexture(), fade.Exposed());

  // A change 2000 ms into the fade starts from cube 2 (its target), not the
  // mix, and lasts a full 5000 ms.
  block.UpdateCrossFade(3, source, skyColour, &sky, 14500);
  EXPECT_EQ(fade.previous, source.cubes[2]);
  EXPECT_EQ(fade.next, source.cubes[3]);
  EXPECT_EQ(fade.start, 14500u);
  EXPECT_EQ(fade.end, 19500u);
  block.UpdateCrossFade(3, source, skyColour, &sky, 17000);
  const std::vector<uint8_t> mixed = FaceCentre(*fade.TargetTexture(), 2, 128);
  EXPECT_EQ(mixed[0], 0);
  EXPECT_NEAR(mixed[1], shown(120), 2);
  EXPECT_NEAR(mixed[2], shown(100), 2);

  // A cube that does not resolve: no blend, the previous cube stays shown.
  block.UpdateCrossFade(3, source, skyColour, &sky, 20000);
  EXPECT_EQ(fade.Exposed(), source.cubes[3].get());
  block.UpdateCrossFade(9, source, skyColour, &sky, 21000);
  EXPECT_EQ(fade.next, nullptr);
  EXPECT_EQ(fade.Exposed(), source.cubes[3].get());
  block.UpdateCrossFade(9, source, skyColour, &sky, 27000);
  EXPECT_EQ(fade.previous, source.cubes[3]);
  // An override wins over everything.
  fade.overrideTexture = source.cubes[1];
  block.UpdateCrossFade(9, source, skyColour, &sky, 28000);
  EXPECT_EQ(fade.Exposed(), source.cubes[1].get());
  EXPECT_EQ(block.ExposedTexture(), source.cubes[1].get());
  // Device loss: the target goes back to the pool and the fade idles.
  block.ReleaseDeviceObjects();
  EXPECT_EQ(fade.target, nullptr);
  EXPECT_EQ(fade.previous, nullptr);
  EXPECT_EQ(fade.start, 0u);
  EXPECT_EQ(fade.face, -1);
}

// A change of sky cube read at the fade's start, middle and end: the
// target's faces go from the old cube through the even mix to the new one,
// and once the 5000 ms are over the new cube itself is exposed.
TEST_F(EnvironmentCubeFadeGl, TheCubeGoesFromTheOldSkyToTheNewOneAcrossTheFade) {
  ReadyMainContext();
  const bool srgb = device->capabilities.hasSrgbTextures;
  auto shown = [srgb](double value) {
    const double x = value / 255.0;
    const double y = srgb ? std::max(1.055 * std::pow(x, 0.416667) - 0.055, 0.0) : x;
    return y * 255.0;
  };
  CubeTextures source;
  // Old sky all red 200, new sky all green 160.
  const uint32_t red[6] = {0xFF0000C8u, 0xFF0000C8u, 0xFF0000C8u, 0xFF0000C8u, 0xFF0000C8u, 0xFF0000C8u};
  const uint32_t green[6] = {0xFF00A000u, 0xFF00A000u, 0xFF00A000u, 0xFF00A000u, 0xFF00A000u, 0xFF00A000u};
  source.Add(1, red);
  source.Add(2, green);
  test::LightingTestHost host;
  GlobalEnvironmentMappingBlock block(&host);
  ASSERT_TRUE(block.CreateDeviceObjects());
  EnvironmentCubeFade& fade = block.fade;
  const float skyColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  block.UpdateCrossFade(1, source, skyColour, nullptr, 1000);
  block.UpdateCrossFade(1, source, skyColour, nullptr, 6000);
  ASSERT_EQ(fade.Exposed(), source.cubes[1].get());
  // The new cube at 10000: the fade runs until 15000.
  const struct {
    uint64_t now;
    double lerp;
  } kCases[] = {{10000, 0.0}, {12500, 0.5}, {14995, 0.999}};
  for (const auto& c : kCases) {
    block.UpdateCrossFade(2, source, skyColour, nullptr, c.now);
    ASSERT_TRUE(fade.facesRendered) << c.now;
    ASSERT_EQ(fade.Exposed(), fade.TargetTexture()) << c.now;
    EXPECT_EQ(block.ExposedTexture(), fade.TargetTexture()) << c.now;
    for (int face = 0; face < 6; ++face) {
      const std::vector<uint8_t> texel = FaceCentre(*fade.TargetTexture(), face, 128);
      EXPECT_NEAR(texel[0], shown(200 * (1.0 - c.lerp)), 2) << "at " << c.now << ", face " << face;
      EXPECT_NEAR(texel[1], shown(160 * c.lerp), 2) << "at " << c.now << ", face " << face;
      EXPECT_EQ(texel[2], 0) << "at " << c.now << ", face " << face;
    }
  }
  // The end: the new cube is the one shown, as it is.
  block.UpdateCrossFade(2, source, skyColour, nullptr, 15000);
  EXPECT_EQ(fade.start, 0u);
  EXPECT_EQ(fade.end, 0u);
  EXPECT_EQ(fade.previous, source.cubes[2]);
  EXPECT_EQ(fade.Exposed(), source.cubes[2].get());
  EXPECT_EQ(block.ExposedTexture(), source.cubes[2].get());
}

TEST_F(EnvironmentCubeFadeGl, BlendedFacesKeepTheOrientationOfTheSkyCubesFaces) {
  ReadyMainContext();
  CubeTextures source;
  // Red, green / blue, white quadrants (texel rows 0-3, then 4-7); only 0
  // and 255 channels, which an sRGB round trip keeps.
  const uint32_t quadrants[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
  source.AddQuadrants(4, quadrants);
  source.AddQuadrants(5, quadrants);
  test::LightingTestHost host;
  GlobalEnvironmentMappingBlock block(&host);
  ASSERT_TRUE(block.CreateDeviceObjects());
  EnvironmentCubeFade& fade = block.fade;
  const float skyColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  block.UpdateCrossFade(4, source, skyColour, nullptr, 1000);
  block.UpdateCrossFade(4, source, skyColour, nullptr, 6000);
  // Halfway from cube 4 to its copy: the blend is the pattern itself.
  block.UpdateCrossFade(5, source, skyColour, nullptr, 10000);
  block.UpdateCrossFade(5, source, skyColour, nullptr, 12500);
  ASSERT_TRUE(fade.facesRendered);
  ASSERT_EQ(fade.Exposed(), fade.TargetTexture());
  const struct {
    int column, row;
    uint8_t rgb[3];
  } kCases[] = {
      {32, 32, {255, 0, 0}}, {96, 32, {0, 255, 0}}, {32, 96, {0, 0, 255}}, {96, 96, {255, 255, 255}}};
  for (int face = 0; face < 6; ++face) {
    for (const auto& c : kCases) {
      const std::vector<uint8_t> texel = FaceTexel(*fade.TargetTexture(), face, 128, c.column, c.row);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(texel[static_cast<size_t>(i)], c.rgb[i], 2) << "face " << face << " at " << c.column << ", " << c.row;
      }
    }
  }
}

}  // namespace
}  // namespace hlx
