// Distance fog in the scene view's frame on Mesa: a flat grey square of
// ground, built by the scene-build job from terrain files and drawn by its
// own render object as the world's squares are, seen from high above. With
// the fog define requested, ground beyond the fog's end takes the fog's
// colour and ground before its start keeps its own; without the define the
// fog's uniforms are not read and the ground stays grey at any distance.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "camera/WorldViewFrame.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "tests/renderer/FlatGroundSceneGlTest.h"

namespace hlx::test {
namespace {

constexpr uint64_t kFogBuild = 0x0000000065A1B2C5ull;
// The camera looks straight down from this height: the ground under the
// screen's centre is this far away.
constexpr float kFogCameraHeight = 7000.0f;

class DistanceFogViewGlTest : public FlatGroundSceneGlTest {
 protected:
  void SetUp() override {
    FlatGroundSceneGlTest::SetUp();
    if (HasFatalFailure()) return;
    StartFlatGround(kFogBuild);
    if (HasFatalFailure()) return;
    fog = renderer->effectDefines.BlockAs<DistanceFogBlock>(kFogDistance);
    ASSERT_NE(fog, nullptr);
    // A pure red fog, settled: every frame evaluates the same values.
    fog->colour.Settle({1.0f, 0.0f, 0.0f, 1.0f});
  }

  ViewMatrices Camera() const override {
    Matrix look;
    LookAtMatrix(look, Vector3(kGroundCentre, kFogCameraHeight, kGroundCentre),
                 Vector3(kGroundCentre, 0.0f, kGroundCentre), Vector3(0.0f, 0.0f, 1.0f), 0.0f);
    ViewMatrices camera;
    ViewMatrices::FromViewProjection(camera, look, WorldViewFrame::Perspective(1.0f, 1.0f, 50.0f, 100000.0f));
    return camera;
  }

  // The colour of the screen's centre once the ground's lit program is ready.
  std::vector<uint8_t> DrawCentre() {
    std::vector<uint8_t> centre, beside;
    DrawFrames(centre, beside);
    return centre;
  }

  DistanceFogBlock* fog = nullptr;
};

TEST_F(DistanceFogViewGlTest, GroundBeyondTheFogsEndTakesItsColourOnlyWithTheFogOn) {
  EffectDefineSet& defines = renderer->effectDefines;

  // Off: the ground's program has no fog, however near the fog ends.
  defines.Set(kFogDistance, false);
  fog->distances.Settle({500.0f, 3000.0f});
  const std::vector<uint8_t> off = DrawCentre();
  ASSERT_TRUE(groundObject->material.slots[kForwardPassId].Ready()) << "the ground's lit program never became ready";
  EXPECT_FALSE(groundObject->material.slots[kForwardPassId].effective.Has(kFogDistance));
  ASSERT_EQ(off.size(), 4u);
  EXPECT_GT(off[1], 40) << "the ground is lit";
  EXPECT_NEAR(off[0], off[1], 6) << "grey ground, no fog";

  // On, the ground well beyond the fog's end: all fog.
  defines.Set(kFogDistance, true);
  ASSERT_TRUE(defines.IsEffective(kFogDistance)) << "the fog block's uniform buffer could not be made";
  const std::vector<uint8_t> far = DrawCentre();
  ASSERT_TRUE(groundObject->material.slots[kForwardPassId].Ready()) << "the fogged ground program never became ready";
  EXPECT_TRUE(groundObject->material.slots[kForwardPassId].effective.Has(kFogDistance));
  EXPECT_GT(far[0], far[1] + 40) << "the far ground turns to the red fog: " << int(far[0]) << " " << int(far[1]) << " "
                                 << int(far[2]);
  EXPECT_LT(far[1] + 30, off[1]) << "its own grey is gone";

  // On, the fog starting beyond the ground: the ground keeps its colour.
  fog->distances.Settle({20000.0f, 40000.0f});
  const std::vector<uint8_t> near = DrawCentre();
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(near[c], off[c], 6) << "channel " << c << " of ground before the fog";

  // Off again: the fog goes with the define.
  fog->distances.Settle({500.0f, 3000.0f});
  defines.Set(kFogDistance, false);
  const std::vector<uint8_t> again = DrawCentre();
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(again[c], off[c], 6) << "channel " << c << " with the fog off again";
}

}  // namespace
}  // namespace hlx::test
