// The cascade bounds developer view: each cascade's volume matrix, and the
// four volumes drawn over a cleared target on Mesa.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/math/Quaternion.h"
#include "lighting/shadows/CascadeBoundsDebugPass.h"
#include "lighting/shadows/CascadeSplits.h"
#include "lighting/shadows/ShadowMapAtlas.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

// Checks the matrix that turns a cube into a cascade's oriented volume, then draws all four
// volumes through GL and reads the pixels back. The drawing test needs its steps in order: build
// the atlas, fit each cascade to the main camera, clear a target, then draw from a second camera
// far enough off to see the volumes from outside.
TEST(CascadeBoundsVolume, AUnitCubeBecomesTheOrientedVolume) {
  Obb volume;
  volume.centre = {1, 2, 3};
  volume.halfExtents = {2, 3, 4};
  volume.axes = Matrix3::RotationY(1.5707964f);  // x turns to -z
  const Matrix m = CascadeBoundsDebugPass::VolumeMatrix(volume);
  const float corner[4] = {1, 0, 0, 1};
  float out[4];
  m.TransformVector4(corner, out);
  EXPECT_NEAR(out[0], 1.0f, 1e-5f);
  EXPECT_NEAR(out[1], 2.0f, 1e-5f);
  // The cube runs from -1 to 1, so its x = 1 face lies one half extent, 2, from the centre. The
  // quarter turn moves that distance onto z, and fabs accepts either direction.
  EXPECT_NEAR(std::fabs(out[2] - 3.0f), 2.0f, 1e-5f);
  const float top[4] = {0, 1, 0, 1};
  m.TransformVector4(top, out);
  // y is the turn's own axis, so it is just centre plus half extent: 2 + 3 = 5.
  EXPECT_NEAR(out[1], 5.0f, 1e-5f);
}

class CascadeBoundsGl : public test::GlTest {};

TEST_F(CascadeBoundsGl, TheFourVolumesAreDrawnInTheirShades) {
  RenderContext& context = ReadyMainContext();
  GlobalRTManager pool;
  ShadowMapAtlas atlas(pool);
  ShadowSettings settings;
  SunlightShadowsBlock::ApplyPreset(settings, 2, true);
  ASSERT_TRUE(atlas.RebuildShadowAtlas(settings, ShadowAtlasSizeFor(settings.regionSize)));

  // The main camera fits the cascades; a second camera looks at them from
  // above and behind.
  CameraParameters p;
  p.fieldOfView = 1.0f;
  p.nearPlane = 5.0f;
  p.farPlane = 30000.0f;
  p.position = {0, 200, 0};
  CameraMatrices main;
  main.Compute(p);
  const std::array<float, 4> splits = ComputeCascadeSplits(atlas.settings);
  const Matrix light = ShadowLookAt({0, 5000, 0}, {0.2f, -1.0f, 0.1f}, {0, 0, 1});
  // Cascade i covers the depth from the previous split to its own, and cascade 0 starts at 0.
  for (int32_t i = 0; i < 4; ++i) {
    atlas.Pass(i).FitFrustum(main, light, i == 0 ? 0.0f : splits[static_cast<size_t>(i - 1)],
                             splits[static_cast<size_t>(i)]);
  }
  CameraParameters q = p;
  q.position = {0, 60000, -60000};
  // The quaternion holds half angles: 0.3927 is an eighth of pi, so the camera turns 45 degrees
  // about x, matching its equal offsets in y and z.
  q.orientation = Quaternion{std::sin(0.3927f), 0.0f, 0.0f, std::cos(0.3927f)};
  q.farPlane = 400000.0f;
  q.nearPlane = 100.0f;
  CameraMatrices viewer;
  viewer.Compute(q);

  auto target = std::make_shared<RenderTarget>();
  ASSERT_TRUE(RenderTarget::CreateRenderTarget(*target, 64, 64, 7, 0, 0, 0, RenderTargetFlags::kDiscardContents));
  glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
  glViewport(0, 0, 64, 64);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  CascadeBoundsDebugPass pass(&atlas);
  ASSERT_TRUE(pass.CreateGpuObjects());
  // Over the black clear colour this blend leaves shade times alpha, so shade 1.0 at half opacity
  // gives about 127, just above the 120 asked for below.
  pass.blend.blendEnable = true;
  pass.blend.sourceColour = GL_SRC_ALPHA;
  pass.blend.destinationColour = GL_ONE_MINUS_SRC_ALPHA;
  pass.depthStencil.depthTest = true;
  pass.depthStencil.depthWrite = false;
  ASSERT_TRUE(pass.Draw(atlas, viewer.viewProjection, target.get()));
  EXPECT_TRUE(pass.uniformsSet);
  const std::array<Matrix, 4> expected = CascadeBoundsDebugPass::CascadeMatrices(atlas, viewer.viewProjection);
  // A byte comparison allows no rounding difference, so the pass must upload exactly what
  // CascadeMatrices returns for the same inputs.
  EXPECT_EQ(std::memcmp(expected.data(), pass.uniformMatrices.data(), sizeof(Matrix) * 4), 0);

  glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
  std::vector<uint8_t> pixels(64 * 64 * 4, 0);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  context.RestoreDefaultFramebuffer();
  int lit = 0;
  uint8_t brightest = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    lit += pixels[i] > 0 ? 1 : 0;
    brightest = std::max(brightest, pixels[i]);
    EXPECT_EQ(pixels[i], pixels[i + 2]) << "grey shades only";
  }
  EXPECT_GT(lit, 20) << "the volumes cover part of the view";
  EXPECT_GE(brightest, 120) << "the far cascade's shade 1.0 at half opacity";
}

}  // namespace
}  // namespace hlx
