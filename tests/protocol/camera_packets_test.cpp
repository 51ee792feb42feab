#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "camera/CameraSystem.h"
#include "protocol/CameraPackets.h"
#include "tests/protocol/GameStateTestSupport.h"

namespace hlx {
namespace {

using test::GameStateFixture;

struct Player : CameraEntity {
  Vector3d CameraPosition() const override { return {25856, 0, 5376}; }
  Quaterniond CameraOrientation() const override { return {}; }
  int32_t DrawnLevel() const override { return 0; }
  int32_t Plane() const override { return 0; }
};

struct FlatGround : CameraGround {
  bool GetGroundHeight(int32_t, int32_t, int32_t, bool, int32_t& height) const override {
    if (!loaded) return false;
    height = 64;
    return true;
  }
  bool IsBridgeTile(int32_t, int32_t) const override { return false; }
  bool loaded = true;
};

struct CameraPacketsFixture : GameStateFixture {
  CameraPacketsFixture() {
    cameras.ground = &ground;
    cameras.baseX = 50;
    cameras.baseY = 10;
    CameraPacketHost host;
    host.cameras = [this] { return &cameras; };
    host.resetFlag = [] { return false; };
    host.target = &target;
    RegisterCameraPackets(decoders, client, host);
  }
  void Follow() {
    cameras.FollowLocalPlayer(player);
    cameras.UpdateFrame(nullptr, 600, 800, 0.02f, nullptr);
  }
  FlatGround ground;
  CameraSystem cameras{[](int32_t, int32_t) { return std::shared_ptr<CameraEntity>(); }, [] { return uint64_t{5000}; }};
  std::shared_ptr<Player> player = std::make_shared<Player>();
  CameraTargetRecord target;
};

TEST(CameraPackets, TargetRecordsTilesOrRawValues) {
  CameraPacketsFixture f;
  // ax 255: no target tile, whatever ay holds; value in 2301 order.
  ASSERT_EQ(f.Run(95, {255, 130, 128, 77, 0x34, 0x12, 0x78, 0x56, 131, 9}), test::kHandled);
  EXPECT_EQ(f.target.ax, -1);
  EXPECT_EQ(f.target.ay, -1);
  EXPECT_EQ(f.target.mode, 0);
  EXPECT_EQ(f.target.value, 0x78563412);
  EXPECT_EQ(f.target.bx, (3 + 50) * 512);
  EXPECT_EQ(f.target.by, (2 + 10) * 512);
  EXPECT_EQ(f.target.last, 9);
  const PropertyEntry* entry = f.State().properties.Find(14, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->begun);
  // Mode byte 129: b values as read, mode -1.
  ASSERT_EQ(f.Run(95, {4, 130, 129, 133, 0, 0, 0, 1, 131, 0}), test::kHandled);
  EXPECT_EQ(f.target.ax, (4 + 50) * 512);
  EXPECT_EQ(f.target.ay, (5 + 10) * 512);
  EXPECT_EQ(f.target.mode, -1);
  EXPECT_EQ(f.target.bx, 3);
  EXPECT_EQ(f.target.by, 2);
  EXPECT_EQ(f.target.value, 0x00010000);
  // One byte short: dropped whole.
  EXPECT_EQ(f.Run(95, {4, 130, 129, 133, 0, 0, 0, 1, 131}), test::kFailed);
}

TEST(CameraPackets, MoveWaitsForTheCameraThenPlacesTheEye) {
  CameraPacketsFixture f;
  // x byte 128: offset 0 from base x 50; y byte 126: offset 2; height 10 (x4); p 128-125; q 140-128.
  const std::vector<uint8_t> move = {128, 126, 125, 0, 10, 140};
  const int32_t changes = f.State().properties.changeCount;
  EXPECT_EQ(f.Run(66, move), test::kRetry);  // nothing to follow yet
  f.Follow();
  f.ground.loaded = false;
  EXPECT_EQ(f.Run(66, move), test::kRetry);  // the ground there is not loaded
  EXPECT_EQ(f.cameras.focusPosition.x, 50 * 512 + 256);
  f.ground.loaded = true;
  ASSERT_EQ(f.Run(66, move), test::kHandled);
  EXPECT_EQ(f.State().properties.changeCount, changes + 1);
  const auto& eye = static_cast<FixedCameraEye&>(*f.cameras.mainCamera.eye);
  EXPECT_EQ(eye.target.x, 50 * 512 + 256);
  EXPECT_EQ(eye.target.z, 12 * 512 + 256);
  EXPECT_EQ(eye.target.y, 64 + 40);
  EXPECT_EQ(f.cameras.mainCamera.eyeStep, 3);
  EXPECT_EQ(f.cameras.mainCamera.eyeApproach, 12);
  EXPECT_EQ(f.Run(66, {128, 126, 125, 0, 10}), test::kFailed);
}

TEST(CameraPackets, LookAngleResetAndServerMode) {
  CameraPacketsFixture f;
  EXPECT_EQ(f.Run(49, {}), test::kRetry);
  f.Follow();
  // q 128-100; y byte 0xFF negated is 1; x byte 128; height 0x0102 LE; p 9.
  ASSERT_EQ(f.Run(5, {100, 0xFF, 128, 0x02, 0x01, 9}), test::kHandled);
  const auto& focus = static_cast<FixedCameraFocus&>(*f.cameras.mainCamera.focus);
  EXPECT_EQ(focus.target.x, 50 * 512 + 256);
  EXPECT_EQ(focus.target.z, 11 * 512 + 256);
  EXPECT_EQ(focus.target.y, 64 + 0x0102 * 4);
  EXPECT_EQ(f.cameras.mainCamera.focusTurnRate, 9);
  EXPECT_EQ(f.cameras.mainCamera.focusApproach, 28);

  // The resets follow the player again; 111 leaves the registry alone.
  int32_t changes = f.State().properties.changeCount;
  ASSERT_EQ(f.Run(111, {0}), test::kHandled);
  EXPECT_EQ(f.cameras.mainCamera.GetMode(), 1);
  EXPECT_EQ(f.State().properties.changeCount, changes);
  ASSERT_EQ(f.Run(61, {}), test::kHandled);
  EXPECT_EQ(f.State().properties.changeCount, changes + 1);

  // Angles: yaw 16-bit LE+ (low byte +128), pitch 16-bit BE.
  changes = f.State().properties.changeCount;
  ASSERT_EQ(f.Run(117, {128 + 0x10, 0x02, 0x01, 0x00}), test::kHandled);
  EXPECT_EQ(f.State().properties.changeCount, changes + 1);
  const auto& eye = static_cast<EntityCameraEye&>(*f.cameras.mainCamera.eye);
  const Quaterniond want = QuaterniondFromPitchYaw(256 << 3, 0x210 << 3);
  EXPECT_NEAR(eye.rotationTransition.endValue.x, want.x, 1e-12);
  EXPECT_NEAR(eye.rotationTransition.endValue.y, want.y, 1e-12);
  EXPECT_NEAR(eye.rotationTransition.endValue.w, want.w, 1e-12);
  EXPECT_EQ(eye.pinnedAngles[0], 256);
  EXPECT_EQ(eye.pinnedAngles[1], 0x210);
  // Out of range: the pitch is clamped, the yaw wrapped.
  ASSERT_EQ(f.Run(117, {128, 0x08 + 0x02, 0x03, 0x00}), test::kHandled);
  EXPECT_EQ(eye.pinnedAngles[0], 384);
  EXPECT_EQ(eye.pinnedAngles[1], 0x200);

  ASSERT_EQ(f.Run(49, {}), test::kHandled);
  EXPECT_EQ(f.cameras.mainCamera.GetMode(), CameraSystem::kCutsceneMode);
}

}  // namespace
}  // namespace hlx
