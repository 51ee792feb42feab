// The test world played as a game: the arrow keys at the window turn and tilt
// the camera through the game frame's key script.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "camera/CameraController.h"
#include "camera/CameraSystem.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

// The active camera's pitch and yaw (2048 units to a turn).
bool CameraAngles(CameraSystem& cameras, int32_t& pitch, int32_t& yaw) {
  Quaterniond orientation;
  return cameras.Active().GetViewAngles(orientation, pitch, yaw);
}

// The yaw difference b - a, wrapped to -1024..1023.
int32_t YawTurned(int32_t a, int32_t b) { return ((b - a) % 2048 + 3072) % 2048 - 1024; }

// Presses and releases an arrow key at the window a few times, a few frames
// apart, as a player taps it.
void TapArrowKey(test::InWorldClient& client, SDL_Keycode sym, SDL_Scancode scancode) {
  for (int i = 0; i < 6; ++i) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.scancode = scancode;
    key.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    client.RunFor(60);
    key.type = SDL_KEYUP;
    key.key.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    client.RunFor(60);
  }
  // The turn's impulse dies away over a few frames.
  client.RunFor(500);
}

TEST_F(HostCensus, TheArrowKeysTurnAndTiltTheCameraThroughTheGameFramesKeyScript) {
  CameraSystem* cameras = Members().cameraSystem.get();
  ASSERT_NE(cameras, nullptr);
  Client().RunFor(300);
  int32_t pitch0 = 0, yaw0 = 0;
  ASSERT_TRUE(CameraAngles(*cameras, pitch0, yaw0)) << "the camera has a view";

  TapArrowKey(Client(), SDLK_LEFT, SDL_SCANCODE_LEFT);
  int32_t pitch1 = 0, yaw1 = 0;
  ASSERT_TRUE(CameraAngles(*cameras, pitch1, yaw1));
  const int32_t left = YawTurned(yaw0, yaw1);
  EXPECT_GE(std::abs(left), 20) << "left turned the camera: yaw " << yaw0 << " -> " << yaw1;

  TapArrowKey(Client(), SDLK_RIGHT, SDL_SCANCODE_RIGHT);
  int32_t pitch2 = 0, yaw2 = 0;
  ASSERT_TRUE(CameraAngles(*cameras, pitch2, yaw2));
  const int32_t right = YawTurned(yaw1, yaw2);
  EXPECT_GE(std::abs(right), 20) << "right turned the camera: yaw " << yaw1 << " -> " << yaw2;
  EXPECT_LT(static_cast<int64_t>(left) * right, 0) << "left and right turn opposite ways";
  EXPECT_NEAR(YawTurned(yaw0, yaw2), 0, 8) << "as far back as it went";

  TapArrowKey(Client(), SDLK_UP, SDL_SCANCODE_UP);
  int32_t pitch3 = 0, yaw3 = 0;
  ASSERT_TRUE(CameraAngles(*cameras, pitch3, yaw3));
  TapArrowKey(Client(), SDLK_DOWN, SDL_SCANCODE_DOWN);
  int32_t pitch4 = 0, yaw4 = 0;
  ASSERT_TRUE(CameraAngles(*cameras, pitch4, yaw4));
  EXPECT_NE(pitch3, pitch2) << "up tilted the camera";
  EXPECT_NE(pitch4, pitch3) << "down tilted the camera";
  EXPECT_LT(static_cast<int64_t>(pitch3 - pitch2) * (pitch4 - pitch3), 0) << "up and down tilt opposite ways";
  EXPECT_NEAR(YawTurned(yaw2, yaw4), 0, 8) << "the tilt keeps the heading";
}

}  // namespace
}  // namespace hlx
