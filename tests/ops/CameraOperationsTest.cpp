/*
 * Checks how scripts build camera path tracks, play them and return to the player's camera.
 * CameraOps registers the operations and binds its CameraSystem for the length of one test. A
 * track must be reset to a key count before it takes keys, and each key after the first closes a
 * segment with the one before it. Playing needs a followed player, one updated frame and tracks
 * that have segments. The return tests move the camera between modes, with and without a settings
 * flag bound.
 */
#include <gtest/gtest.h>

#include <memory>

#include "camera/CameraSystem.h"
#include "ops/CameraOperations.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

// Sits at 2048, which is 4 * 512, on level 0; these tests need a player to follow but never check
// where it is.
struct Player : CameraEntity {
  Vector3d CameraPosition() const override { return {2048, 0, 2048}; }
  Quaterniond CameraOrientation() const override { return {}; }
  int32_t DrawnLevel() const override { return 0; }
  int32_t Plane() const override { return 0; }
};

struct CameraOps {
  CameraOps() {
    OpsMachine& m = ops;
    RegisterCameraOperations(const_cast<ScriptOpcodeTable&>(m.Table()));
    BindCameraOperations(&cameras);
  }
  // Runs before cameras is destroyed, so the operations are not left holding a pointer to it.
  ~CameraOps() { BindCameraOperations(nullptr); }
  OpsMachine ops;
  CameraSystem cameras{[](int32_t, int32_t) { return std::shared_ptr<CameraEntity>(); }, [] { return uint64_t{1}; }};
};

// Leaves the level bits at zero: Coord(1, 2) is 16384 + 2 = 16386 on level 0.
int32_t Coord(int32_t x, int32_t z) { return (x << 14) | z; }

TEST(CameraOperationsTest, TracksTakeKeysAfterAReset) {
  CameraOps f;
  EXPECT_EQ(f.ops.Int("GetCameraPathKeyCount", {0}), 0);
  // A key before any reset is ignored.
  ASSERT_EQ(f.ops.Run("AddCameraPathKey", {0, 0, Coord(1, 1), 0, Coord(1, 2), 0, 0}), ScriptStatus::Continue);
  EXPECT_FALSE(f.cameras.pathTracks.Get(0)->hasPending);
  ASSERT_EQ(f.ops.Run("ResetCameraPathTrack", {0, 3}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Int("GetCameraPathKeyCount", {0}), 3);
  // A track number out of range counts as empty and is not a script error.
  EXPECT_EQ(f.ops.Int("GetCameraPathKeyCount", {-1}), 0);
  // Operands pushed in reverse of pop order: track, index, coord, height, controlCoord, controlHeight, angle.
  ASSERT_EQ(f.ops.Run("AddCameraPathKey", {0, 0, Coord(1, 1), 10, Coord(2, 1), 10, 0}), ScriptStatus::Continue);
  // One key alone makes no segment, so it is held as pending until the next one arrives.
  EXPECT_TRUE(f.cameras.pathTracks.Get(0)->hasPending);
  ASSERT_EQ(f.ops.Run("AddCameraPathKey", {0, 1, Coord(4, 1), 10, Coord(5, 1), 10, -4096}), ScriptStatus::Continue);
  const CameraPathTracks::Track* track = f.cameras.pathTracks.Get(0);
  ASSERT_EQ(track->path.segments.size(), 1u);
  // Tile coordinates become tile centres: 1.5 * 512 = 768 at the start and 4.5 * 512 = 2304 at the
  // end. The height operand is multiplied by 4, so 10 becomes 40, and the angle of -4096 is a
  // quarter of 16384, giving minus half pi.
  EXPECT_EQ(track->path.segments[0].p0.x, 1.5 * 512);
  EXPECT_EQ(track->path.segments[0].p3.x, 4.5 * 512);
  EXPECT_EQ(track->path.segments[0].p0.y, 40);
  EXPECT_NEAR(track->path.nodeValues[1], -1.5707963, 1e-6);
  // Index at the count: ignored.
  ASSERT_EQ(f.ops.Run("AddCameraPathKey", {0, 3, Coord(6, 1), 10, Coord(7, 1), 10, 0}), ScriptStatus::Continue);
  EXPECT_EQ(track->path.segments.size(), 1u);
}

TEST(CameraOperationsTest, PlayWaitsForThePlayerThenPlaysThePieces) {
  CameraOps f;
  const std::vector<int32_t> play = {0, 0, 6553, 6553, 1, 0};
  ASSERT_EQ(f.ops.Run("PlayCameraPath", play), ScriptStatus::Suspend);
  EXPECT_EQ(f.ops.Ints(), play) << "the operands stay for the next try";
  f.cameras.FollowLocalPlayer(std::make_shared<Player>());
  // A null ground is enough for playback to stop waiting; only the player and one frame are
  // needed.
  f.cameras.UpdateFrame(nullptr, 600, 800, 0.02f, nullptr);
  // Tracks without segments: a script error.
  EXPECT_EQ(f.ops.Run("PlayCameraPath", play), ScriptStatus::Error);
  // Two keys on each of the two tracks give one segment apiece, the least that lets the same play
  // operands succeed.
  for (int32_t track : {0, 1}) {
    ASSERT_EQ(f.ops.Run("ResetCameraPathTrack", {track, 2}), ScriptStatus::Continue);
    ASSERT_EQ(f.ops.Run("AddCameraPathKey", {track, 0, Coord(1, 1), 0, Coord(2, 1), 0, 0}), ScriptStatus::Continue);
    ASSERT_EQ(f.ops.Run("AddCameraPathKey", {track, 1, Coord(3, 1), 0, Coord(4, 1), 0, 0}), ScriptStatus::Continue);
  }
  ASSERT_EQ(f.ops.Run("PlayCameraPath", play), ScriptStatus::Continue);
  EXPECT_TRUE(f.ops.Ints().empty());
  EXPECT_EQ(f.cameras.mainCamera.GetMode(), 3);
  EXPECT_EQ(f.cameras.mainCamera.eyeType, 4);
  EXPECT_EQ(f.cameras.mainCamera.focusType, 6);
}

}  // namespace
}  // namespace hlx::test

namespace hlx::test {
namespace {

TEST(CameraOperationsTest, ReturnToPlayerCameraLeavesTheCutsceneView) {
  CameraOps f;
  ASSERT_EQ(f.ops.Run("ReturnToPlayerCameraByConfig", {}), ScriptStatus::Continue);  // no player yet: harmless
  f.cameras.FollowLocalPlayer(std::make_shared<Player>());
  f.cameras.UpdateFrame(nullptr, 600, 800, 0.02f, nullptr);
  ASSERT_TRUE(f.cameras.EnterServerMode());
  // Confirms the camera really left the player's mode, so the check for mode 1 below proves a
  // change.
  ASSERT_EQ(f.cameras.mainCamera.GetMode(), CameraSystem::kCutsceneMode);
  ASSERT_EQ(f.ops.Run("ReturnToPlayerCameraByConfig", {}), ScriptStatus::Continue);
  EXPECT_EQ(f.cameras.mainCamera.GetMode(), 1);
  EXPECT_TRUE(f.ops.Ints().empty());
}

TEST(CameraOperationsTest, ReturnToTheConfiguredCameraFollowsTheSettingsFlag) {
  CameraOps f;
  f.cameras.FollowLocalPlayer(std::make_shared<Player>());
  f.cameras.UpdateFrame(nullptr, 600, 800, 0.02f, nullptr);
  bool alternative = true;
  // The callback captures the variable by reference, so changing it below alters the next
  // operation without binding again.
  BindCameraReturnFlag([&alternative] { return alternative; });
  ASSERT_EQ(f.ops.Run("ReturnToPlayerCameraByConfig", {}), ScriptStatus::Continue);
  EXPECT_EQ(f.cameras.mainCamera.GetMode(), CameraSystem::kCutsceneMode);
  alternative = false;
  ASSERT_EQ(f.ops.Run("ReturnToPlayerCameraByConfig", {}), ScriptStatus::Continue);
  EXPECT_EQ(f.cameras.mainCamera.GetMode(), 1);
  // Unbinding has to come before the test ends, because the callback refers to a local variable.
  // With no callback the operation acts as it does for false.
  BindCameraReturnFlag(nullptr);
  ASSERT_EQ(f.ops.Run("ReturnToPlayerCameraByConfig", {}), ScriptStatus::Continue);
  EXPECT_EQ(f.cameras.mainCamera.GetMode(), 1);
}

}  // namespace
}  // namespace hlx::test
