// The game frame's compass in the running client: the graphics defaults'
// compass image (the test world's needle pointing up, tools/defgen) drawn by
// the compass component, turned by the camera's heading. Scripts turn the
// camera; the window's pixels show the needle turning with it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/client/ClientObject.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/input/ClientMouseState.h"
#include "app/tick/Interface2D.h"
#include "camera/CameraSystem.h"
#include "interface/CameraControl.h"
#include "interface/ComponentClasses.h"
#include "interface/InterfaceManager.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

constexpr float kPi = 3.14159265358979f;

float Wrapped(float angle) {
  while (angle > kPi) angle -= 2.0f * kPi;
  while (angle < -kPi) angle += 2.0f * kPi;
  return angle;
}

struct Needle {
  int32_t pixels = 0;
  float angle = 0.0f;  // of the needle's centroid about the box centre, y up
};

// The compass's needle in one drawn frame: the orange pixels in the
// compass box (widened by the needle's length), their centroid's direction.
Needle ReadNeedle(test::InWorldClient& client, const Component& compass) {
  const InterfaceTransform& transform = Inside(*client.app).clientMembers->clientObject->interfaceTransform;
  const float scale = transform.scale > 0.0f ? transform.scale : 1.0f;
  const float cx = (static_cast<float>(compass.x) + static_cast<float>(compass.width) * 0.5f) / scale;
  const float cy = (static_cast<float>(compass.y) + static_cast<float>(compass.height) * 0.5f) / scale;
  const float reach = static_cast<float>(std::max(compass.width, compass.height)) / scale;
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = client.DrawnWindow(width, height);
  Needle needle;
  float sx = 0.0f, sy = 0.0f;
  for (int32_t row = 0; row < height; ++row) {
    const float y = static_cast<float>(height - 1 - row);  // rows come from the bottom
    if (std::fabs(y - cy) > reach) continue;
    for (int32_t col = 0; col < width; ++col) {
      if (std::fabs(static_cast<float>(col) - cx) > reach) continue;
      const uint8_t* p = &pixels[(static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)) * 4];
      if (p[0] < 200 || p[1] < 90 || p[1] > 170 || p[2] > 60) continue;
      ++needle.pixels;
      sx += static_cast<float>(col) - cx;
      sy += cy - y;
    }
  }
  if (needle.pixels > 0) needle.angle = std::atan2(sy, sx);
  return needle;
}

TEST_F(HostCensus, TheCompassTurnsWithTheCamerasHeading) {
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  const SharedRef<Interface>& frame = runtime->Manager().TopLevel();
  ASSERT_TRUE(frame);
  const Component* compass = nullptr;
  for (const ChildEntry& entry : frame->components) {
    if (dynamic_cast<const RotatedSpriteComponent*>(entry.component.get()) != nullptr) compass = entry.component.get();
  }
  ASSERT_NE(compass, nullptr) << "the game frame has a compass";
  EXPECT_EQ(runtime->DefaultMediaId(RotatedSpriteComponent::kMediaIndex), 62) << "the test world's compass image";
  CameraSystem* cameras = Members().cameraSystem.get();
  ASSERT_NE(cameras, nullptr);

  // A script turns the camera to the yaw (2048 to a turn), keeping its
  // pitch; the frames run until the heading has settled there.
  const auto turnTo = [&](int32_t yaw, float& heading) {
    const test::ClientScriptRun run = test::RunClientScript(
        App(), "script 1 \"turn\"\n  op @GetCameraPitch\n  int " + std::to_string(yaw) +
                   "\n  op @SetCameraAngles\n  op @ReturnFromScript\nend\n");
    ASSERT_EQ(run.status, ScriptStatus::Continue);
    float last = 100.0f;
    int32_t still = 0;
    ASSERT_TRUE(Client().RunUntil(
        [&] {
          float now = 0.0f;
          if (!CameraControl::GetYaw(cameras, now)) return false;
          still = now == last ? still + 1 : 0;
          last = now;
          return still >= 3;
        },
        30))
        << "the heading never settled";
    heading = last;
  };

  // The camera's own angles, given back at the end: the later tests look
  // at the world the way the client left it.
  Quaterniond ownOrientation;
  int32_t ownPitch = 0, ownYaw = 0;
  const bool ownAngles = cameras->Active().GetViewAngles(ownOrientation, ownPitch, ownYaw);

  float h0 = 0.0f, h1 = 0.0f, h2 = 0.0f;
  turnTo(0, h0);
  const Needle n0 = ReadNeedle(Client(), *compass);
  turnTo(512, h1);
  const Needle n1 = ReadNeedle(Client(), *compass);
  turnTo(1280, h2);
  const Needle n2 = ReadNeedle(Client(), *compass);
  ASSERT_GT(n0.pixels, 4) << "the needle is drawn";
  ASSERT_GT(n1.pixels, 4);
  ASSERT_GT(n2.pixels, 4);
  ASSERT_GT(std::fabs(Wrapped(h1 - h0)), 0.5f) << "the camera turned";
  ASSERT_GT(std::fabs(Wrapped(h2 - h0)), 0.5f);

  // The needle turns as far as the heading did, the same way both times.
  const float turned1 = Wrapped(n1.angle - n0.angle);
  const float turned2 = Wrapped(n2.angle - n0.angle);
  const float sense = turned1 * Wrapped(h1 - h0) > 0.0f ? 1.0f : -1.0f;
  constexpr float kTolerance = 0.35f;
  EXPECT_NEAR(Wrapped(turned1 - sense * Wrapped(h1 - h0)), 0.0f, kTolerance)
      << "needle " << n0.angle << " -> " << n1.angle << ", heading " << h0 << " -> " << h1;
  EXPECT_NEAR(Wrapped(turned2 - sense * Wrapped(h2 - h0)), 0.0f, kTolerance)
      << "needle " << n0.angle << " -> " << n2.angle << ", heading " << h0 << " -> " << h2;
  if (ownAngles) cameras->Active().SetViewAngles(ownOrientation, ownPitch, ownYaw);
  cameras->cameraMoved = true;
  Client().RunFor(500);
}

// The compass loads its image in its update, through the client's sprite
// images: its texture dropped as a device loss drops it, the frames' updates
// load it again (the default media's compass sprite, as the 2-D drawing's
// sprite images hold it), and the draws show the needle with it.
TEST_F(HostCensus, TheCompassLoadsItsImageInItsUpdate) {
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  const SharedRef<Interface>& frame = runtime->Manager().TopLevel();
  ASSERT_TRUE(frame);
  RotatedSpriteComponent* compass = nullptr;
  for (const ChildEntry& entry : frame->components) {
    if (auto* c = dynamic_cast<RotatedSpriteComponent*>(entry.component.get())) compass = c;
  }
  ASSERT_NE(compass, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return compass->TextureLoaded(); }, 30)) << "the compass has its image";
  Interface2D* drawing = Inside(App()).rendering.interface2D.get();
  ASSERT_NE(drawing, nullptr);
  const SpriteImage* image = nullptr;
  ASSERT_EQ(drawing->Sprites().Find(runtime->DefaultMediaId(RotatedSpriteComponent::kMediaIndex), image),
            SpriteImageStatus::Ready);
  ASSERT_TRUE(image != nullptr && image->record);
  EXPECT_EQ(compass->texture->texture, image->record->texture) << "the client's image of the compass sprite";

  compass->ReleaseGpuObjects();
  ASSERT_FALSE(compass->TextureLoaded());
  ASSERT_TRUE(Client().RunUntil([&] { return compass->TextureLoaded(); }, 30)) << "the updates load it again";
  compass->lastStatus = CanvasStatus::Failed;  // no draw leaves this
  ASSERT_TRUE(Client().RunUntil([&] { return compass->lastStatus != CanvasStatus::Failed; }, 30));
  EXPECT_EQ(compass->lastStatus, CanvasStatus::Ready) << "drawn with the texture it holds";
  EXPECT_GT(ReadNeedle(Client(), *compass).pixels, 4) << "the needle is shown";
}

}  // namespace
}  // namespace hlx
