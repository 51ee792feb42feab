// FreeFlyCameraInput and FreeCameraTransform: the developer's free-flying
// view. The input turns held keys, the first joystick and a middle-button
// mouse drag into one frame's move and turn amounts; the transform is the
// position and orientation the view is built from while the free camera is on.
//
// The input reads a FreeFlyInputState that the application fills from SDL
// each frame; it refers to (does not own) the transform. Main thread only.
#pragma once

#include <cstdint>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

namespace hlx {

// One frame's input as the free camera reads it.
struct FreeFlyInputState {
  bool keyPlus = false, keyMinus = false, keyFast = false;
  bool keyW = false, keyS = false, keyA = false, keyD = false;
  int16_t axes[4] = {0, 0, 0, 0};
  uint8_t triggers[2] = {0, 0};  // axis value >> 7 as an unsigned byte
  bool buttons[16] = {};
  bool middleButton = false;
  float mouseX = 0.0f, mouseY = 0.0f;
};

struct FreeCameraTransform {
  float fieldOfView = 1.0471976f;
  float aspect = 1.3333334f;
  float nearDistance = 0.1f;
  float farDistance = 10000.0f;
  Quaternion orientation;
  Vector3 position;
  Vector3 eulerAngles;  // yaw, pitch, roll in radians

  void MoveLocal(float x, float y, float z);
};

class FreeFlyCameraInput {
 public:
  static constexpr int32_t kDeadZone = 6553;

  virtual ~FreeFlyCameraInput() = default;
  virtual void Update(const FreeFlyInputState& in);
  // Moves and turns the transform by this frame's amounts, then clears them.
  void Apply(float dt);

  float moveX = 0.0f, moveY = 0.0f, moveZ = 0.0f;
  float turnYaw = 0.0f, turnPitch = 0.0f, turnRoll = 0.0f;
  float lastMouseX = 0.0f, lastMouseY = 0.0f;
  bool dragging = false;
  bool dragAllowed = true;
  FreeCameraTransform* transform = nullptr;
  float speed = 2048.0f;
  float fastFactor = 5.0f;
  float turnSpeed = 50.0f;
  bool turnToggleWasDown = false;
  bool stickTurnScaled = false;
};

}  // namespace hlx
