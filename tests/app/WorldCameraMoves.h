// The camera moves of the tests that look at the test world's picture: arrow
// keys tapped at the window as a player taps them, the camera scripted to look
// at a point from another, and the wait until the camera has come to rest
// and a few frames more are drawn. Also where the test world's square
// (50, 50) lies (tools/defgen/mapgen.py).
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app/init/renderer/SceneRendererWiring.h"
#include "camera/CameraFocus.h"
#include "camera/CameraSystem.h"
#include "tests/app/InWorldClient.h"

namespace hlx::test {

// The first tile of the test world's square (50, 50), on both axes.
inline constexpr int32_t kSquareTile = 50 * 64;
// The middle of a tile of that square, in world units.
inline int32_t TileCentre(int32_t local) { return (kSquareTile + local) * 512 + 256; }

// Presses and releases an arrow key at the window a few times, a few frames
// apart, as a player taps it; the turn's impulse dies away over the frames after.
inline void TapArrowKey(InWorldClient& client, SDL_Keycode sym, SDL_Scancode scancode) {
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
  client.RunFor(500);
}

// The frames run until the player's camera has come to rest and a few
// frames more are drawn (a loaded machine draws only a handful a second, and
// what follows the camera, such as the roof hiding, follows in the frames
// after it).
inline bool SettleCamera(InWorldClient& client, CameraSystem& cameras, ClientSceneRenderer& holder) {
  const auto atRest = [&cameras] {
    const std::shared_ptr<CameraFocus> slot = cameras.mainCamera.GetFocusSlot();
    FocusMotionState s;
    if (!slot || !slot->GetMotionState(s)) return false;
    return s.current->x == s.target->x && s.current->y == s.target->y && s.current->z == s.target->z;
  };
  if (!client.RunUntil(atRest, 120)) return false;
  const uint32_t rest = holder.frameNumber;
  return client.RunUntil([&] { return holder.frameNumber >= rest + 4; }, 120);
}

// The camera is scripted to look at a point from another; the frames run
// until it has come to rest there.
inline void LookFrom(InWorldClient& client, CameraSystem& cameras, int32_t eyeX, int32_t eyeZ, int32_t eyeHeight,
                     int32_t atX, int32_t atZ, int32_t atHeight) {
  ASSERT_TRUE(cameras.LookAt(atX, atZ, atHeight, 100, 100, 1));
  ASSERT_TRUE(cameras.MoveTo(eyeX, eyeZ, eyeHeight, 100, 100));
  client.RunFor(3000);
}

}  // namespace hlx::test
