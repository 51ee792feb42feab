/*
 * Runs camera script operations by name against a real CameraSystem and checks the returned
 * status, the operand stack and the camera's fields. ModeOps registers three groups of operations
 * in its machine's table and binds its own CameraSystem to them. Operations that need the player's
 * camera suspend until EnterWorld has set a followed player and run one frame. A suspended
 * operation leaves its operands on the stack, so the script can try the same call again.
 * Coordinates travel as one packed integer, while positions are in world units of 512 per tile.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "camera/CameraSystem.h"
#include "ops/CameraModeOperations.h"
#include "ops/CameraOperations.h"
#include "ops/ScriptCameraOperations.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

// Stands 100 units past the corner of tile (10, 20) on both axes, at x 5220 and z 10340. Being off
// the corner matters to the test for the coordinate ahead, which moves the player onto the corner
// at its end.
struct ModePlayer : CameraEntity {
  Vector3d at{10 * 512 + 100, 0, 20 * 512 + 100};
  Vector3d CameraPosition() const override { return at; }
  Quaterniond CameraOrientation() const override { return {}; }
  int32_t DrawnLevel() const override { return 1; }
  int32_t Plane() const override { return 1; }
};

// Ground known only west of tile 50; flat at height 100.
struct ModeGround : CameraGround {
  // The x here is in world units, not tiles, so the limit is 25600. On failure the height is left
  // unwritten and the caller must go by the result.
  bool GetGroundHeight(int32_t, int32_t x, int32_t, bool, int32_t& height) const override {
    if (x >= 50 * 512) return false;
    height = 100;
    return true;
  }
  bool IsBridgeTile(int32_t, int32_t) const override { return false; }
};

struct ModeOps {
  ModeOps() {
    // Table() gives const access, while registration has to add entries.
    auto& table = const_cast<ScriptOpcodeTable&>(ops.Table());
    RegisterCameraOperations(table);
    RegisterCameraModeOperations(table);
    RegisterScriptCameraOperations(table);
    BindCameraOperations(&cameras);
  }
  // The binding is a raw pointer to a member, so it is cleared here, before the members are
  // destroyed and it would dangle.
  ~ModeOps() { BindCameraOperations(nullptr); }
  void EnterWorld() {
    // The player and the ground are set before the frame runs, because that frame is the first to
    // work with both.
    cameras.FollowLocalPlayer(player);
    cameras.ground = &ground;
    cameras.UpdateFrame(&ground, 600, 800, 0.02f, nullptr);
  }
  OpsMachine ops;
  // The entity callback returns null whatever its arguments and the other returns a constant 1, so
  // neither brings changing state into a test.
  CameraSystem cameras{[](int32_t, int32_t) { return std::shared_ptr<CameraEntity>(); }, [] { return uint64_t{1}; }};
  std::shared_ptr<ModePlayer> player = std::make_shared<ModePlayer>();
  ModeGround ground;
};

// Packs the level from bit 28 up, x in bits 14 to 27 and z in the low 14 bits: (1, 10, 20) gives
// 268435456 + 163840 + 20 = 268599316. There is no masking, so x and z must lie in 0 to 16383 or
// they spill into the neighbouring field.
int32_t ModeCoord(int32_t level, int32_t x, int32_t z) { return (level << 28) | (x << 14) | z; }

TEST(CameraModeOperationsTest, GatedOperationsWaitForThePlayerWithTheStackUntouched) {
  ModeOps f;
  for (const char* name : {"GetCameraYaw", "GetCameraPitch", "TurnCameraYawPositive", "TurnCameraPitchNegative"}) {
    EXPECT_EQ(f.ops.Run(name, {}), ScriptStatus::Suspend) << name;
    EXPECT_TRUE(f.ops.Ints().empty()) << name;
  }
  // Four distinct operands, so a lost or reordered one would show in the comparison after the
  // suspend.
  const std::vector<int32_t> move = {ModeCoord(0, 10, 20), 5, 1, 2};
  EXPECT_EQ(f.ops.Run("MoveCameraToCoord", move), ScriptStatus::Suspend);
  EXPECT_EQ(f.ops.Ints(), move);
  // The readiness query does not wait like the operations above; without a player it answers 0.
  EXPECT_EQ(f.ops.Int("IsPlayerCameraReady", {}), 0);
  f.EnterWorld();
  EXPECT_EQ(f.ops.Int("IsPlayerCameraReady", {}), 1);
  EXPECT_EQ(f.ops.Int("IsCameraFollowingPlayer", {}), 1);
  EXPECT_EQ(f.ops.Int("IsScriptCameraActive", {}), 0);
}

TEST(CameraModeOperationsTest, MoveOnUnloadedGroundKeepsOperandsThenSucceeds) {
  ModeOps f;
  f.EnterWorld();
  // Tile 60 begins at 60 * 512 = 30720, past the 25600 where ModeGround stops knowing heights, so
  // the player is present but the move still has to wait.
  const std::vector<int32_t> far = {ModeCoord(0, 60, 20), 5, 1, 2};
  EXPECT_EQ(f.ops.Run("MoveCameraToCoord", far), ScriptStatus::Suspend);
  EXPECT_EQ(f.ops.Ints(), far);
  // Cleared first, so that a true value below can only come from the move that succeeds.
  f.cameras.cameraMoved = false;
  EXPECT_EQ(f.ops.Run("MoveCameraToCoord", {ModeCoord(0, 12, 20), 5, 1, 2}), ScriptStatus::Continue);
  EXPECT_TRUE(f.ops.Ints().empty());
  EXPECT_TRUE(f.cameras.cameraMoved);
  EXPECT_EQ(f.cameras.mainCamera.GetMode(), 2);
  EXPECT_EQ(f.ops.Run("TurnCameraTowardCoord", {ModeCoord(0, 11, 20), 5, 1, 2}), ScriptStatus::Continue);
}

TEST(CameraModeOperationsTest, FocusOnCoordWaitsForGroundThenLooksAboveIt) {
  ModeOps f;
  f.EnterWorld();
  EXPECT_EQ(f.ops.Run("FocusCameraOnCoord", {ModeCoord(0, 70, 3)}), ScriptStatus::Suspend);
  EXPECT_EQ(f.ops.Ints(), std::vector<int32_t>{ModeCoord(0, 70, 3)});
  EXPECT_EQ(f.ops.Run("FocusCameraOnCoord", {ModeCoord(0, 7, 3)}), ScriptStatus::Continue);
  Vector3d focus;
  f.cameras.mainCamera.focus->GetTargetPoint(focus);
  // ASSERT stops the test here on null, since the next line dereferences the entity.
  ASSERT_TRUE(f.cameras.mainCamera.focus->GetTargetEntity());
  const Vector3d node = f.cameras.mainCamera.focus->GetTargetEntity()->CameraPosition();
  // The focus sits in the middle of the tile: 3584 + 256 = 3840 for x and 1536 + 256 = 1792 for z.
  // Its height of 300 is 200 more than the ground's 100.
  EXPECT_EQ(node.x, 7 * 512 + 256);
  EXPECT_EQ(node.y, 300);
  EXPECT_EQ(node.z, 3 * 512 + 256);
}

TEST(CameraModeOperationsTest, ZoomAndViewAnglesFollowTheirDefaults) {
  ModeOps f;
  // Zeros ask for the defaults, which read back as 256 and 320.
  ASSERT_EQ(f.ops.Run("SetCameraZoomRange", {0, 0}), ScriptStatus::Continue);
  ASSERT_EQ(f.ops.Run("GetCameraZoomRange", {}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Ints(), (std::vector<int32_t>{256, 320}));
  ASSERT_EQ(f.ops.Run("SetCameraZoomRange", {300, 400}), ScriptStatus::Continue);
  ASSERT_EQ(f.ops.Run("GetCameraZoomRange", {}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Ints(), (std::vector<int32_t>{300, 400}));
  ASSERT_EQ(f.ops.Run("SetCameraViewAngles", {256, 0}), ScriptStatus::Continue);
  // The 0 given as the second angle ends up as 112.39024, and the getter below drops the fraction
  // and reports 112.
  EXPECT_FLOAT_EQ(f.cameras.mainCamera.fieldOfViewLarge, 112.39024f);
  ASSERT_EQ(f.ops.Run("GetCameraViewAngles", {}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Ints(), (std::vector<int32_t>{90, 112}));
  ASSERT_EQ(f.ops.Run("SetCameraViewAngleLimits", {256, 256, 256, 256}), ScriptStatus::Continue);
  EXPECT_FLOAT_EQ(f.cameras.mainCamera.fieldOfViewLimits[2], 35318.805f / 256);
  // A single zero among the four operands turns all the limits to -1, even those given as 256.
  ASSERT_EQ(f.ops.Run("SetCameraViewAngleLimits", {0, 256, 256, 256}), ScriptStatus::Continue);
  for (float limit : f.cameras.mainCamera.fieldOfViewLimits) EXPECT_EQ(limit, -1.0f);
}

TEST(CameraModeOperationsTest, SceneCentreAndLoadCoordinate) {
  ModeOps f;
  ASSERT_EQ(f.ops.Run("SetCameraSceneCentre", {ModeCoord(2, 30, 40)}), ScriptStatus::Continue);
  EXPECT_TRUE(f.cameras.sceneCentreSet);
  EXPECT_EQ(f.cameras.sceneCentreLevel, 2);
  EXPECT_EQ(f.cameras.sceneCentreX, 30);
  EXPECT_EQ(f.cameras.sceneCentreZ, 40);
  // A coordinate of -1 clears the centre instead of being unpacked into level, x and z.
  ASSERT_EQ(f.ops.Run("SetCameraSceneCentre", {-1}), ScriptStatus::Continue);
  EXPECT_FALSE(f.cameras.sceneCentreSet);
  EXPECT_EQ(f.cameras.sceneCentreLevel, -1);

  ASSERT_EQ(f.ops.Run("SetCameraLoadCoord", {ModeCoord(1, 5, 6)}), ScriptStatus::Continue);
  // Any non-null object will do: the pointer only shows whether a later operation drops it.
  f.cameras.loadedForCoord = std::make_shared<int>(1);
  ASSERT_EQ(f.ops.Run("SetCameraLoadCoord", {ModeCoord(1, 5, 6)}), ScriptStatus::Continue);
  EXPECT_TRUE(f.cameras.loadedForCoord) << "the same coordinate keeps its object";
  // Here -1 changes nothing, unlike for the scene centre: both the coordinate and its object stay.
  ASSERT_EQ(f.ops.Run("SetCameraLoadCoord", {-1}), ScriptStatus::Continue);
  EXPECT_TRUE(f.cameras.loadedForCoord);
  EXPECT_EQ(f.cameras.loadX, 5);
  // Only z differs, 7 instead of 6, and that is enough to drop the object.
  ASSERT_EQ(f.ops.Run("SetCameraLoadCoord", {ModeCoord(1, 5, 7)}), ScriptStatus::Continue);
  EXPECT_FALSE(f.cameras.loadedForCoord);
  EXPECT_EQ(f.cameras.loadZ, 7);
}

TEST(CameraModeOperationsTest, AnglesWrittenReadBackAndTurnsMarkTheCamera) {
  ModeOps f;
  f.EnterWorld();
  // Pitch comes first and yaw second. The yaw reads back as written, while the pitch is compared
  // with what the active camera reports, not with the 200 given.
  ASSERT_EQ(f.ops.Run("SetCameraAngles", {200, 300}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Int("GetCameraYaw", {}), 300);
  Quaterniond q;
  int32_t pitch = 0, yaw = 0;
  f.cameras.Active().GetViewAngles(q, pitch, yaw);
  EXPECT_EQ(f.ops.Int("GetCameraPitch", {}), pitch) << "the controller's pitch, unchanged";
  f.cameras.cameraMoved = false;
  ASSERT_EQ(f.ops.Run("TurnCameraYawPositive", {}), ScriptStatus::Continue);
  EXPECT_TRUE(f.cameras.cameraMoved);
  EXPECT_GT(f.cameras.mainCamera.yawNudge, 0.0);
}

TEST(CameraModeOperationsTest, ScriptCameraEntersAndReturns) {
  ModeOps f;
  EXPECT_EQ(f.ops.Run("EnterScriptCamera", {}), ScriptStatus::Suspend);
  f.EnterWorld();
  EXPECT_EQ(f.ops.Run("EnterScriptCamera", {}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Int("IsScriptCameraActive", {}), 1);
  ASSERT_EQ(f.ops.Run("ReturnToPlayerCamera", {0}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Int("IsCameraFollowingPlayer", {}), 1);
}

TEST(CameraModeOperationsTest, CoordAheadOfCamera) {
  ModeOps f;
  EXPECT_EQ(f.ops.Int("GetCoordAheadOfCamera", {3}), -1) << "no camera source yet";
  f.EnterWorld();
  // n = 0 takes the n < 1 form, which for m = 0 is the player's own tile.
  EXPECT_EQ(f.ops.Int("GetCoordAheadOfCamera", {0}), ModeCoord(1, 10, 20));
  // The follow camera looks from behind (-Z) toward the player: ahead is +Z.
  Vector3d view;
  ASSERT_TRUE(f.cameras.Active().GetViewDirection(view));
  const int32_t ahead = f.ops.Int("GetCoordAheadOfCamera", {3});
  const int32_t back = f.ops.Int("GetCoordAheadOfCamera", {-3});
  EXPECT_EQ(ahead >> 28, 1);
  // Compares offsets from the player's z of 20: a forward step to 23 is +3, so the back step must
  // land on 17, which is -3.
  EXPECT_EQ(((ahead & 0x3fff) - 20) * -1, (back & 0x3fff) - 20) << "the back step mirrors the forward one";
  // Asks only that the step leaves the player's tile on some axis, without fixing the distance.
  EXPECT_EQ(std::abs((ahead & 0x3fff) - 20) + std::abs(((ahead >> 14) & 0x3fff) - 10) > 0, true);
  // A player standing exactly on a tile corner has no coordinate ahead.
  f.player->at = {10 * 512, 0, 20 * 512};
  // No frame runs after the player is moved, so the operation has to read the position at the time
  // of the call.
  EXPECT_EQ(f.ops.Int("GetCoordAheadOfCamera", {3}), -1);
}

TEST(CameraModeOperationsTest, HeadingUnitsReduceIntoOneTurn) {
  EXPECT_EQ(CameraRadiansToTurnUnits(0.0), 0);
  // A full turn is 16384 units, so minus a quarter turn is -4096, which wraps to 12288. The
  // tolerance of 1 allows for rounding.
  EXPECT_NEAR(CameraRadiansToTurnUnits(-M_PI / 2), 12288, 1);
  EXPECT_EQ(CameraRadiansToTurnUnits(M_PI), 8192);
}

}  // namespace
}  // namespace hlx::test
