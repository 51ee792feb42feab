// Where the game view's last frame shows a world position, for the in-world
// tests that look for what they placed on the screen.
#pragma once

#include <cstdint>

#include "app/ClientApplication.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/GameViewWiring.h"
#include "tests/app/ClientHarness.h"

namespace hlx::test {

inline ClientGameSceneView& GameViewScene(ClientApplication& app) {
  return static_cast<ClientGameView*>(Inside(app).subsystems.interfaces->GameView())->Scene();
}

// The window point (x from the left, y from the top) a world position is
// seen at through the last frame's camera; false behind the camera or
// outside the middle nine tenths of the view, where a model round the point
// could be cut off by the view's edge.
inline bool GameViewWindowPoint(ClientGameSceneView& scene, float wx, float wy, float wz, int32_t& x, int32_t& y) {
  if (!scene.RefreshView()) return false;
  const float in[4] = {wx, wy, wz, 1.0f};
  float out[4];
  scene.viewProjection.TransformVector4(in, out);
  if (out[3] <= 0.0f) return false;
  const float nx = out[0] / out[3], ny = out[1] / out[3];
  if (nx < -0.9f || nx > 0.9f || ny < -0.9f || ny > 0.9f) return false;
  x = scene.viewX + static_cast<int32_t>((nx + 1.0f) * 0.5f * static_cast<float>(scene.viewWidth));
  y = scene.viewY + scene.viewHeight - static_cast<int32_t>((ny + 1.0f) * 0.5f * static_cast<float>(scene.viewHeight));
  return true;
}
inline bool GameViewWindowPoint(ClientApplication& app, float wx, float wy, float wz, int32_t& x, int32_t& y) {
  return GameViewWindowPoint(GameViewScene(app), wx, wy, wz, x, y);
}

}  // namespace hlx::test
