// Point lights on the ground in the scene view's frame on Mesa: a flat grey
// square of ground, drawn by its own render object as the world's squares
// are, seen from above. The square's lights are published by the point-light
// grid builder the client's world update uses; with POINT_LIGHTING requested
// the ground under a blue light turns blue while ground beyond the light's
// radius keeps its grey, and without the define (or with the light's
// intensity at 0) the ground is grey everywhere.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "camera/WorldViewFrame.h"
#include "lighting/shadows/MapSquareLighting.h"
#include "render/gl/GlFunctions.h"
#include "tests/renderer/FlatGroundSceneGlTest.h"
#include "world/update/PointLightLists.h"

namespace hlx::test {
namespace {

constexpr uint64_t kPointLightBuild = 0x0000000065A1B2D7ull;
constexpr float kCameraHeight = 7000.0f;
constexpr int32_t kSquare = 1;  // the ground square (1, 1)

class PointLightGroundGlTest : public FlatGroundSceneGlTest {
 protected:
  void SetUp() override {
    FlatGroundSceneGlTest::SetUp();
    if (HasFatalFailure()) return;
    PointLightBlockRegistry().clear();
    StartFlatGround(kPointLightBuild);
  }
  void TearDown() override {
    PointLightBlockRegistry().clear();
    FlatGroundSceneGlTest::TearDown();
  }

  ViewMatrices Camera() const override {
    Matrix look;
    LookAtMatrix(look, Vector3(kGroundCentre, kCameraHeight, kGroundCentre), Vector3(kGroundCentre, 0.0f, kGroundCentre),
                 Vector3(0.0f, 0.0f, 1.0f), 0.0f);
    ViewMatrices camera;
    ViewMatrices::FromViewProjection(camera, look, WorldViewFrame::Perspective(1.0f, 1.0f, 50.0f, 100000.0f));
    return camera;
  }

  // 200 units above the flat ground.
  float LightHeight() const { return groundObject->boundsMax[1] + 200.0f; }

  // One pure blue light of radius 2048 just above the square's centre tile,
  // its footprint 9 x 9 tiles, published through the grid builder; the
  // lights the main view saw and their intensities as the scene view's
  // gathering leaves them.
  void PublishCentreLight(float intensity) {
    auto light = MakeShared<PointLight>();
    light->level = 0;
    light->x = 16384.0f;
    light->y = LightHeight();
    light->z = 16384.0f;
    light->colour = 0x0000FF;
    light->radius = 2048;
    light->spans.assign(9, (0u << 8) | 9u);
    auto node = MakeShared<PointLightNode>(light);
    node->squareX = kSquare;
    node->squareY = kSquare;
    PointLightNodeList all{node};
    PointLightNodeList incoming;
    // The builder keeps its blocks published for as long as it lives, as the
    // world's builder does for the world's life.
    builder = std::make_unique<PointLightGridTextureBuilder>(*renderer);
    builder->BuildMapSquarePointLightGrid(lights, grid, kSquare, kSquare, all, all, incoming, {});
    auto* record = dynamic_cast<MapSquareLighting*>(grid.get());
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->block);
    record->block->visibleLights = {{kGroundCentre, LightHeight(), kGroundCentre, 2048.0f}};
    record->block->intensities = {0.0f, intensity};
  }

  std::vector<uint8_t> centre, beside;
  MapSquarePointLights lights;
  SharedRef<PointLightGrid> grid;
  std::unique_ptr<PointLightGridTextureBuilder> builder;
};

TEST_F(PointLightGroundGlTest, GroundUnderALightOfTheSquaresGridTakesItsColour) {
  EffectDefineSet& defines = renderer->effectDefines;
  PublishCentreLight(1.0f);
  if (HasFatalFailure()) return;

  // Off: the ground's program has no point lights.
  defines.Set(kPointLighting, false);
  DrawFrames(centre, beside);
  ASSERT_TRUE(groundObject->material.slots[kForwardPassId].Ready()) << "the ground's lit program never became ready";
  EXPECT_FALSE(groundObject->material.slots[kForwardPassId].effective.Has(kPointLighting));
  const std::vector<uint8_t> off = centre;
  ASSERT_EQ(off.size(), 4u);
  EXPECT_GT(off[1], 40) << "the ground is lit by the sun";
  EXPECT_LT(off[2], off[0] + 8) << "grey ground, no blue light on it";

  // On: the ground under the light turns blue, the ground beyond its radius
  // stays as it was.
  defines.Set(kPointLighting, true);
  DrawFrames(centre, beside);
  ASSERT_TRUE(groundObject->material.slots[kForwardPassId].Ready()) << "the point-lit ground program never became ready";
  EXPECT_TRUE(groundObject->material.slots[kForwardPassId].effective.Has(kPointLighting));
  // The light's colour is clamped to 1 and then takes the ground's dark
  // albedo: the blue channel alone rises.
  EXPECT_GE(centre[2], off[2] + 10) << "blue under the light: " << int(centre[0]) << " " << int(centre[1]) << " "
                                    << int(centre[2]);
  EXPECT_NEAR(centre[0], off[0], 3) << "no red from a blue light";
  EXPECT_NEAR(centre[1], off[1], 3) << "no green from a blue light";
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(beside[c], off[c], 8) << "channel " << c << " beyond the light's radius";

  // The light's intensity at 0 (the animation's factor): grey again.
  auto* record = static_cast<MapSquareLighting*>(grid.get());
  record->block->intensities = {0.0f, 0.0f};
  DrawFrames(centre, beside);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], off[c], 8) << "channel " << c << " with the light dark";
}

// Counts the GL calls of the frames drawn while it lives.
struct CountedGlCalls {
  CountedGlCalls() { GlCallCounter::Install(); }
  ~CountedGlCalls() { GlCallCounter::Uninstall(); }
  static uint64_t IntensityUploads() { return GlCallCounter::Count(GlFunctionId::Uniform1fv); }
};

TEST_F(PointLightGroundGlTest, TheSquaresIntensitiesReachTheProgramOnlyWhenTheyChange) {
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Set(kPointLighting, true);
  PublishCentreLight(1.0f);
  if (HasFatalFailure()) return;
  DrawFrames(centre, beside);
  ASSERT_TRUE(groundObject->material.slots[kForwardPassId].Ready()) << "the point-lit ground program never became ready";
  ASSERT_TRUE(groundObject->material.slots[kForwardPassId].effective.Has(kPointLighting));
  const std::vector<uint8_t> lit = centre;
  auto* record = static_cast<MapSquareLighting*>(grid.get());

  struct Step {
    const char* what;
    std::vector<float> intensities;
    uint64_t uploads;  // over the frames of the step
    bool blue;         // the ground under the light is blue afterwards
  };
  const Step steps[] = {
      {"unchanged", {0.0f, 1.0f}, 0, true},
      {"the light dimmed to dark", {0.0f, 0.0f}, 1, false},
      {"still dark", {0.0f, 0.0f}, 0, false},
      {"the light back on", {0.0f, 1.0f}, 1, true},
  };
  for (const Step& step : steps) {
    record->block->intensities = step.intensities;
    uint64_t uploads = 0;
    {
      CountedGlCalls counted;
      DrawFrames(centre, beside);
      uploads = CountedGlCalls::IntensityUploads();
    }
    EXPECT_EQ(uploads, step.uploads) << step.what;
    if (step.blue) {
      EXPECT_NEAR(centre[2], lit[2], 3) << step.what;
    } else {
      EXPECT_LT(centre[2] + 10, lit[2]) << step.what;
    }
  }
}

TEST_F(PointLightGroundGlTest, GroundNoLightReachesIsDrawnWithoutTheLightsAndLooksTheSame) {
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Set(kPointLighting, true);
  PublishCentreLight(1.0f);
  if (HasFatalFailure()) return;
  auto* record = static_cast<MapSquareLighting*>(grid.get());
  const std::array<float, 4> centreLight = record->block->visibleLights[0];
  // Frames until the ground's programs, its twins without the lights among
  // them, are ready.
  auto draw = [&] {
    for (int round = 0; round < 10; ++round) {
      DrawFrames(centre, beside);
      if (groundObject->trianglesNoLightReached > 0) break;
    }
    return ForwardImage();
  };
  const std::vector<float> spared = draw();
  ASSERT_TRUE(groundObject->material.slots[kForwardPassId].effective.Has(kPointLighting));
  const int32_t unreached = groundObject->trianglesNoLightReached;
  // The light's footprint is 9 by 9 of the square's 64 by 64 tiles.
  EXPECT_GT(unreached, groundObject->triangleCount / 2) << "most of the ground lies beyond the light";
  EXPECT_LT(unreached, groundObject->triangleCount) << "the ground under the light keeps it";
  EXPECT_GE(centre[2], beside[2] + 10) << "blue under the light";

  // A second light the view saw, of a range that reaches every stretch (not
  // in the square's grid, so no pixel takes it): every triangle is drawn
  // with the lights' loop.
  record->block->visibleLights = {centreLight, {kGroundCentre, LightHeight(), kGroundCentre, 100000.0f}};
  DrawFrames(centre, beside);
  EXPECT_EQ(groundObject->trianglesNoLightReached, 0);
  const std::vector<float> looped = ForwardImage();
  ASSERT_EQ(looped.size(), spared.size());
  size_t differing = 0;
  for (size_t i = 0; i < looped.size(); ++i) differing += looped[i] != spared[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u) << "the ground beyond the light is the same without the loop";
}

TEST_F(PointLightGroundGlTest, GroundOfASquareWithoutLightsAsksForNoPointLighting) {
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Set(kPointLighting, true);
  DrawFrames(centre, beside);
  ASSERT_TRUE(groundObject->material.slots[kForwardPassId].Ready());
  EXPECT_FALSE(groundObject->material.slots[kForwardPassId].effective.Has(kPointLighting))
      << "no grid in the square: the ground keeps its program without point lights";
}

}  // namespace
}  // namespace hlx::test
