/*
 * Checks what the bound callbacks do to the world, scene, camera, music and global state when a
 * graphics setting is loaded or set. The targets are fakes that store the last value they were
 * given or count calls. The fixture binds the callbacks before it pumps the load to its end, so
 * the load already drives the fakes before a test body starts. Tests then call Set and compare the
 * fakes, taking a baseline first where the load may have raised a counter.
 */
#include <gtest/gtest.h>

#include <utility>

#include "settings/GraphicsSettings.h"
#include "settings/SettingCallbacks.h"
#include "tests/support/StoreTestSupport.h"
#include "tests/support/TestGraphicsHost.h"

namespace hlx {
namespace {

using Id = GraphicsSettingId;

class TestWorld : public SettingsWorld {
 public:
  int MinimumDrawLevel() const override { return minimum; }
  int DrawDistanceLevel() const override { return level; }
  void SetDrawDistanceLevel(int l) override { level = l; }
  // Gives each level its own distance, so a wrong level shows in the camera and fog values: level
  // 4 yields 1000 * (4 + 1) = 5000.
  int ViewDistanceForLevel(int l) const override { return 1000 * (l + 1); }
  void MarkViewDistanceChanged() override { ++viewChanges; }

  int minimum = 5, level = -1, viewChanges = 0;
};

class TestWorldScene : public SettingsWorldScene {
 public:
  bool HasFog() const override { return true; }
  float FogMaxDistance() const override { return fogMax; }
  int32_t FogDistanceParameter() const override { return 0; }
  void SetFog(float end, float start, float) override { fogEnd = end, fogStart = start; }
  void SetBrightnessOffset(float offset) override { brightness = offset; }
  bool RequiredSquaresReady() const override { return squaresReady; }
  void RebuildVisibleMapSquares() override { ++squareRebuilds; }

  int squareRebuilds = 0;
  float fogMax = 0, fogEnd = 0, fogStart = 0, brightness = 0;
  // Ready by default, so that only the ground blending test has to deal with a refused change.
  bool squaresReady = true;
};

class TestCamera : public SettingsCamera {
 public:
  bool FollowsViewDistance() const override { return true; }
  void MarkForRecompute() override {}
  void SetViewDistance(int d) override { distance = d; }
  int distance = 0;
};

class TestMusic : public SettingsMusic {
 public:
  // Track 0 counts as playing; a negative number means silence, which is why Stop stores -1.
  bool IsPlaying() const override { return playing >= 0; }
  int PlayingTrack() const override { return playing; }
  void Stop() override { playing = -1; }
  int RememberedTrack() const override { return remembered; }
  void SetRememberedTrack(int t) override { remembered = t; }
  bool CanStart() const override { return true; }
  void Start(int t) override {
    playing = t;
    ++starts;
  }
  int playing = -1, remembered = -1, starts = 0;
};

class TestTargets : public SettingCallbackTargets {
 public:
  SettingsWorld* CurrentWorld() override { return &world; }
  SettingsWorldScene* CurrentWorldScene() override { return &scene; }
  SettingsCamera* ActiveCamera() override { return &camera; }
  SettingsMusic* Music() override { return &music; }
  void SetGlobalDrawDistanceLevel(int l) override { globalLevel = l; }
  void SetFarDistance(float d) override { far = d; }
  void SetMaterialFlags(bool, bool, bool) override {}
  void ResetMaterialTextureBookkeeping() override {}
  void RebuildTexturedObjects() override { ++rebuilds; }
  void ReapplySamplers() override {}
  void UseSystemCursor() override { ++systemCursor; }
  void SetSwapInterval(int interval) override { swap = interval; }
  void SetSceneEntityHighlight(bool on) override { highlight = on; }

  TestWorld world;
  TestWorldScene scene;
  TestCamera camera;
  TestMusic music;
  int globalLevel = -1, rebuilds = 0, systemCursor = 0, swap = -9;
  float far = 0;
  bool highlight = false;
};

class SettingCallbacksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = std::make_unique<GraphicsSettings>("Tamberlot", host, features, false);
    // Must come before the pumping below, because the load reports its values through these
    // callbacks.
    BindSettingCallbacks(*settings, targets);
    ASSERT_TRUE(test::PumpUntil([&] { return settings->Loaded(); }));
  }
  // Members are destroyed in reverse order, so settings goes first while the host, features and
  // targets passed to it still exist, and the temporary home goes last.
  test::TempHome home;
  test::TestGraphicsHost host;
  test::TestFeatureSet features;
  TestTargets targets;
  std::unique_ptr<GraphicsSettings> settings;
};

TEST_F(SettingCallbacksTest, TheLoadRunsEachCallbackWithTheLoadedValue) {
  // The fakes start with globalLevel -1, swap -9 and highlight off, so these three results can
  // only come from callbacks run by the load.
  EXPECT_EQ(targets.globalLevel, 1);
  EXPECT_EQ(targets.swap, 0);
  EXPECT_TRUE(targets.highlight);
  EXPECT_FLOAT_EQ(targets.scene.brightness, 0.0f);
}

TEST_F(SettingCallbacksTest, DrawDistanceSetsLevelsFarDistanceAndFog) {
  // Value 3 selects level 4, whose view distance is 5000. The camera and the fog end get 5000 +
  // 1024 = 6024, and the fog starts at about 6024 * (1 - 0.068984) = 5608.4.
  settings->Set(Id::DrawDistance, 3);
  EXPECT_EQ(targets.world.level, 4);
  EXPECT_EQ(targets.globalLevel, 4);
  EXPECT_FLOAT_EQ(targets.far, 15400.0f);
  EXPECT_EQ(targets.camera.distance, 5000 + 1024);
  EXPECT_FLOAT_EQ(targets.scene.fogEnd, 6024.0f);
  EXPECT_NEAR(targets.scene.fogStart, 6024.0 * (1.0 - 1024 * 0.000067367284), 0.01);
  // With the world at its minimum level of 2, a request for level 1 leaves the world alone, while
  // the global level and the far distance still follow the setting.
  targets.world.minimum = 2;
  targets.world.level = 2;
  settings->Set(Id::DrawDistance, 1);
  EXPECT_EQ(targets.world.level, 2);
  EXPECT_EQ(targets.globalLevel, 1);
  EXPECT_FLOAT_EQ(targets.far, 9800.0f);
}

TEST(DrawDistanceLevels, EachValueAndTheValuesOutsideTheRange) {
  // The mapping is not the identity: value 3 skips to level 4. Values on either side of the range,
  // -1 and 4, give -1 instead of being clamped.
  const std::pair<int, int> levels[] = {{-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, -1}};
  for (const auto& [value, level] : levels) EXPECT_EQ(DrawDistanceLevelOf(value), level) << value;
}

TEST_F(SettingCallbacksTest, MusicStopsAndResumesTheSameTrack) {
  // Volume 0 stops track 7 but has to remember it, because the later change to 40 restarts by
  // number. Going from 40 to 41 is a change between two audible volumes and must not start the
  // track again.
  targets.music.playing = 7;
  settings->Set(Id::VolumeMainMusic, 0);
  EXPECT_FALSE(targets.music.IsPlaying());
  settings->Set(Id::VolumeMainMusic, 40);
  EXPECT_EQ(targets.music.playing, 7);
  EXPECT_EQ(targets.music.starts, 1);
  settings->Set(Id::VolumeMainMusic, 41);
  EXPECT_EQ(targets.music.starts, 1);
}

TEST_F(SettingCallbacksTest, TexturingRebuildsOnlyWhenTurnedOnOrOff) {
  // The load may already have caused rebuilds, so only the difference from here on is compared.
  int before = targets.rebuilds;
  int squaresBefore = targets.scene.squareRebuilds;
  host.caps.featureLevel = 3;
  // An assignment is clamped to the maximum, so the maximum has to be 2 before the value 2 can be
  // set.
  settings->Get(Id::Texturing).SetMaximum(2);
  settings->Set(Id::Texturing, 2);
  settings->Set(Id::Texturing, 1);
  EXPECT_EQ(targets.rebuilds, before);
  // Crossing zero is what costs a rebuild: 1 to 0 and 0 to 1 make two, whereas 2 to 1 above made
  // none.
  settings->Set(Id::Texturing, 0);
  settings->Set(Id::Texturing, 1);
  EXPECT_EQ(targets.rebuilds, before + 2);
  EXPECT_EQ(targets.scene.squareRebuilds, squaresBefore + 2);
}

TEST_F(SettingCallbacksTest, GroundBlendingWaitsForMapSquares) {
  // The refused Set leaves the old value 1 in place; the same call goes through once the squares
  // are ready.
  targets.scene.squaresReady = false;
  settings->Set(Id::GroundBlending, 0);
  EXPECT_EQ(settings->Value(Id::GroundBlending), 1) << "a required square is still building";
  targets.scene.squaresReady = true;
  settings->Set(Id::GroundBlending, 0);
  EXPECT_EQ(settings->Value(Id::GroundBlending), 0);
}

TEST_F(SettingCallbacksTest, CursorSwapIntervalBrightnessHighlights) {
  settings->Set(Id::CustomCursors, 0);
  EXPECT_EQ(targets.systemCursor, 1);
  // The value -1 must arrive with its sign, neither clamped to 0 nor turned into 1.
  settings->Set(Id::VSync, -1);
  EXPECT_EQ(targets.swap, -1);
  settings->Set(Id::Brightness, 4);
  EXPECT_FLOAT_EQ(targets.scene.brightness, 0.5f);
  settings->Set(Id::EntityHighlights, 0);
  EXPECT_FALSE(targets.highlight);
}

}  // namespace
}  // namespace hlx
