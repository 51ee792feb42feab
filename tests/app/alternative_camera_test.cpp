// The game settings' alternative-camera flag as the camera resets read it,
// and the camera's return after a map-area move (left alone while a
// scripted sequence holds it).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/camera/AlternativeCameraFlag.h"
#include "app/init/world/EntityWiring.h"
#include "camera/CameraSystem.h"
#include "core/buffer/ByteBuffer.h"
#include "definitions/loaders/SettingsArchiveLoader.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"

namespace hlx {
namespace {

// Decodes small hand-written settings streams to check how the alternative-camera flag reads, then
// starts a client on test definitions and reports map-area moves to its packet host to see which
// camera mode results. The flag's test needs no application; the other reaches the camera and the
// host through the client members, which it expects to be there after InitClient.
class AlternativeCameraApp final : public ClientApplication {
 public:
  explicit AlternativeCameraApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

std::unique_ptr<SettingsGroup3> DecodeGroup3(const std::vector<uint8_t>& bytes) {
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  std::memcpy(buffer.Data(), bytes.data(), bytes.size());
  // Back to the first byte, where the decoder has to start reading.
  buffer.SetPosition(0);
  return DecodeSettingsGroup3(buffer);
}

TEST(AlternativeCamera, TheFlagOfTheGameSettings) {
  // The casts choose the overload, as a bare nullptr would fit both; absent settings or
  // definitions read as false.
  EXPECT_FALSE(AlternativeCameraFlag(static_cast<const SettingsGroup3*>(nullptr)));
  EXPECT_FALSE(AlternativeCameraFlag(static_cast<const DefinitionManager*>(nullptr)));
  std::unique_ptr<SettingsGroup3> plain = DecodeGroup3({0});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(AlternativeCameraFlag(plain.get()));
  // Only the leading 16 sets this stream apart from the plain one, so it alone turns the flag on.
  std::unique_ptr<SettingsGroup3> alternative = DecodeGroup3({16, 0});
  ASSERT_TRUE(alternative);
  EXPECT_TRUE(AlternativeCameraFlag(alternative.get()));
}

TEST(AlternativeCamera, AMapAreaMoveResetsTheCameraUnlessAScriptHoldsIt) {
  ManualClock clock;
  AlternativeCameraApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->cameraSystem &&
              Inside(app).clientMembers->entities);
  CameraSystem& cameras = *Inside(app).clientMembers->cameraSystem;
  ClientWorldPacketHost& host = Inside(app).clientMembers->entities->packetHost;
  // Starts in a mode other than 1, so that finding 1 after the move shows a reset.
  cameras.mainCamera.SetMode(2);
  host.MapAreaChanged(3200, 3200, 0, true);
  EXPECT_EQ(cameras.mainCamera.GetMode(), 1) << "the settings are not decoded: the main camera";
  EXPECT_EQ(host.mapAreaChanges, 1);
  cameras.mainCamera.SetMode(CameraSystem::kCutsceneMode);
  host.MapAreaChanged(3200, 3264, 0, false);
  EXPECT_EQ(cameras.mainCamera.GetMode(), CameraSystem::kCutsceneMode);
  // The references cameras and host point into these members and must not be used after this.
  app.ReleaseClientMembers();
}

}  // namespace
}  // namespace hlx
