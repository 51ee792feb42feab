/*
 * Runs script-style camera commands against a small CameraSystem and checks the mode, eye, focus
 * and remembered position they leave behind. TargetCameras builds that system with a player to
 * follow, partly loaded ground and a clock held in a field, and draws one frame so the camera has
 * a position before a command arrives. Commands may replace the eye and focus with another kind,
 * so the casts in the tests depend on which command ran last.
 */
#include <gtest/gtest.h>

#include <memory>

#include "camera/CameraMotion.h"
#include "camera/CameraSystem.h"
#include "scene/camera/CameraAngles.h"

namespace hlx {
namespace {

struct TargetPlayer : CameraEntity {
  Vector3d at{1000, 0, 1000};
  Vector3d CameraPosition() const override { return at; }
  Quaterniond CameraOrientation() const override { return {}; }
  int32_t DrawnLevel() const override { return 0; }
  int32_t Plane() const override { return 0; }
};

// Ground at 100 on tiles with x below 100; not loaded beyond.
struct TargetGround : CameraGround {
  bool GetGroundHeight(int32_t, int32_t x, int32_t, bool, int32_t& height) const override {
    if ((x >> 9) >= 100) return false;
    height = 100;
    return true;
  }
  bool IsBridgeTile(int32_t, int32_t) const override { return false; }
};

// The system is declared last: the clock, ground and player it uses are built before it and
// outlive it.
struct TargetCameras {
  TargetCameras() : system([](int32_t, int32_t) { return std::shared_ptr<CameraEntity>(); }, [this] { return now; }) {
    system.ground = &ground;
    system.FollowLocalPlayer(player);
    system.UpdateFrame(nullptr, 600, 800, 0.02f, nullptr);
  }
  // Valid only while the main camera has an entity eye, as it has after following the player;
  // MoveTo puts a fixed eye there.
  EntityCameraEye& Eye() { return static_cast<EntityCameraEye&>(*system.mainCamera.eye); }
  uint64_t now = 1000;
  TargetGround ground;
  std::shared_ptr<TargetPlayer> player = std::make_shared<TargetPlayer>();
  CameraSystem system;
};

// Compares component by component, so a negated quaternion fails although it is the same rotation.
void ExpectSameOrientation(const Quaterniond& a, const Quaterniond& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
  EXPECT_NEAR(a.w, b.w, 1e-9);
}

TEST(CameraTargetCommands, SetAnglesClampsOnlyWithThePitchLimitAndTurnsTheYaw) {
  struct Case {
    bool limited;
    int32_t pitch, yaw, wantPitch, wantYaw;
  };
  // With the limit, pitch is held to 128..384 and yaw wraps at 2048, so -1 becomes 2047 and 4096
  // becomes 0. Without it both pass through unchanged, even -1.
  const Case cases[] = {
      {true, 100, -1, 128, 2047},
      {true, 400, 4096, 384, 0},
      {true, 200, 100, 200, 100},
      {false, 100, -1, 100, -1},
  };
  for (const Case& c : cases) {
    TargetCameras cams;
    ASSERT_EQ(cams.system.mainCamera.eye->type, 1);
    cams.Eye().pitchLimited = c.limited;
    cams.system.SetAngles(c.pitch, c.yaw);
    EXPECT_TRUE(cams.system.cameraMoved);
    EXPECT_EQ(cams.Eye().pinnedAngles[0], c.wantPitch) << c.pitch;
    // The eye stores yaw counted the other way from 1024: 100 is kept as 924, and -1 as 1025.
    EXPECT_EQ(cams.Eye().pinnedAngles[1], 1024 - c.wantYaw) << c.yaw;
    ExpectSameOrientation(cams.Eye().rotationTransition.endValue,
                          OrientationFromAngles(c.wantPitch * 8, (1024 - c.wantYaw) * 8));
  }
}

TEST(CameraTargetCommands, AnglesReadBackAsSet) {
  TargetCameras cams;
  cams.system.SetAngles(200, 100);
  // The orientation itself gives the pitch back (not 2048 - pitch).
  const AngleUnits units = OrientationToAngleUnits(cams.Eye().rotationTransition.endValue);
  EXPECT_NEAR(units.pitch >> 3, 200, 1);
  EXPECT_NEAR(units.yaw >> 3, 1024 - 100, 1);
  Quaterniond q;
  int32_t pitch = 0, yaw = 0;
  ASSERT_TRUE(cams.system.Active().GetViewAngles(q, pitch, yaw));
  EXPECT_EQ(pitch, 200);
  // Undoes that reversal: 3072 - 924 = 2148, which is 100 modulo 2048. The extra 2048 in 3072
  // keeps the left side from going negative.
  EXPECT_EQ((3072 - yaw) % 2048, 100);
}

TEST(CameraTargetCommands, MoveOverUnloadedGroundWaitsThenSucceeds) {
  TargetCameras cams;
  EXPECT_EQ(cams.system.GroundHeightAt(200 * 512 + 256, 5 * 512), -1);
  EXPECT_FALSE(cams.system.MoveTo(200 * 512 + 256, 5 * 512 + 256, 40, 1, 1));
  // The failed move is remembered with height 0 and the mode is untouched. The later move that
  // succeeds clears it.
  EXPECT_EQ(cams.system.focusPosition.x, 200 * 512 + 256);
  EXPECT_EQ(cams.system.focusPosition.y, 0);
  EXPECT_EQ(cams.system.focusPosition.z, 5 * 512 + 256);
  EXPECT_EQ(cams.system.mainCamera.GetMode(), 1);  // nothing else changed
  ASSERT_TRUE(cams.system.MoveTo(50 * 512 + 256, 5 * 512 + 256, 40, 1, 1));
  EXPECT_EQ(cams.system.focusPosition.x, 0);
  EXPECT_EQ(cams.system.focusPosition.z, 0);
  EXPECT_EQ(cams.system.mainCamera.GetMode(), 2);
}

TEST(CameraTargetCommands, WithoutGroundTheHeightIsTakenAsZero) {
  TargetCameras cams;
  cams.system.ground = nullptr;
  EXPECT_EQ(cams.system.GroundHeightAt(5000, 5000), 0);
  ASSERT_TRUE(cams.system.MoveTo(5000, 6000, 40, 1, 100));
  const auto& eye = static_cast<FixedCameraEye&>(*cams.system.mainCamera.eye);
  // Ground 0 plus the requested height 40.
  EXPECT_EQ(eye.target.y, 40);
}

TEST(CameraTargetCommands, OnlyAJumpingLookAtStartsAtTheTarget) {
  for (int32_t jump : {0, 1}) {
    TargetCameras cams;
    // Read before LookAt, which replaces the focus. A look without a jump must start its approach
    // from this old point.
    Vector3d before;
    ASSERT_TRUE(cams.system.mainCamera.GetFocusPosition3d(before));
    ASSERT_TRUE(cams.system.LookAt(20 * 512 + 256, 30 * 512 + 256, 0, 7, 100, jump));
    const auto& focus = static_cast<FixedCameraFocus&>(*cams.system.mainCamera.focus);
    if (jump != 0) {
      EXPECT_EQ(focus.approach.x, focus.target.x);
    } else {
      EXPECT_EQ(focus.approach.x, before.x);
    }
  }
}

TEST(CameraTargetCommands, ReturnToPlayerAndReset) {
  TargetCameras cams;
  // Already in the cutscene view: nothing starts.
  cams.system.mainCamera.SetMode(CameraSystem::kCutsceneMode);
  EXPECT_TRUE(cams.system.ReturnToPlayer(true));
  EXPECT_FALSE(cams.system.cutsceneCamera.blendActive);
  // Flag clear: the main camera blends back to following.
  cams.system.mainCamera.SetMode(1);
  // Moves the camera off the player first, so that the return has something to blend back from.
  ASSERT_TRUE(cams.system.MoveTo(50 * 512 + 256, 5 * 512 + 256, 40, 1, 1));
  ASSERT_TRUE(cams.system.ReturnToPlayer(false));
  EXPECT_EQ(cams.system.mainCamera.GetMode(), 5);
  // Reset selects the state from its argument and follows the player.
  cams.system.Reset(true);
  EXPECT_EQ(cams.system.mainCamera.GetMode(), CameraSystem::kCutsceneMode);
  cams.system.Reset(false);
  EXPECT_EQ(cams.system.mainCamera.GetMode(), 1);
  EXPECT_EQ(cams.system.mainCamera.eye->type, 1);
  EXPECT_FALSE(cams.system.mainCamera.savedEye);
  // No player record: returning to it fails; reset falls back to defaults.
  cams.system.localPlayer.reset();
  EXPECT_FALSE(cams.system.ReturnToPlayer(false));
  cams.system.Reset(false);
  EXPECT_EQ(cams.system.mainCamera.GetMode(), 1);
  EXPECT_FALSE(cams.system.mainCamera.IsReady());
}

}  // namespace
}  // namespace hlx
