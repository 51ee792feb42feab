/*
 * Turns one frame of held keys, sticks, triggers and mouse drag into summed move and turn amounts,
 * then applies them to the free camera's transform. Update only adds to the amounts; Apply scales
 * them by dt, changes the transform and sets them back to zero, so Update comes first in a frame.
 * Moves run along the camera's own axes, while the orientation is rebuilt from the stored Euler
 * angles.
 */
#include "camera/FreeFlyCamera.h"

#include <cmath>
#include <cstdlib>

namespace hlx {

namespace {

// Reciprocal square root refined by one Newton step.
float RefinedInverseSqrt(float m) {
  float r = 1.0f / std::sqrt(m);
  r = r * -0.5f * (r * m * r - 3.0f);
  return r;
}

void AddAxis(Vector3& p, float x, float y, float z, float amount) {
  const float m = x * x + y * y + z * z;
  // An all-zero quaternion gives zero axes, for which the reciprocal root would be infinite.
  if (m == 0.0f) return;
  const float r = RefinedInverseSqrt(m);
  p.x += amount * x * r;
  p.y += amount * y * r;
  p.z += amount * z * r;
}

}  // namespace

void FreeCameraTransform::MoveLocal(float x, float y, float z) {
  const float qx = orientation.x, qy = orientation.y, qz = orientation.z, qw = orientation.w;
  // AddAxis scales each rotated axis to unit length, so a slightly unnormalised quaternion does
  // not change the distance moved.
  AddAxis(position, qw * qw + qx * qx - qy * qy - qz * qz, 2 * (qx * qy + qz * qw), 2 * (qx * qz - qw * qy), x);
  AddAxis(position, 2 * (qx * qy - qz * qw), qw * qw + qy * qy - qx * qx - qz * qz, 2 * (qy * qz + qw * qx), y);
  AddAxis(position, 2 * (qx * qz + qw * qy), 2 * (qy * qz - qw * qx), qw * qw + qz * qz - qx * qx - qy * qy, z);
}

void FreeFlyCameraInput::Update(const FreeFlyInputState& in) {
  if (in.keyPlus) speed += 10.0f;
  if (in.keyMinus) speed -= 10.0f;
  const float step = in.keyFast ? speed * fastFactor : speed;
  if (in.keyW) moveZ += step;
  if (in.keyS) moveZ -= step;
  if (in.keyA) moveX -= step;
  if (in.keyD) moveX += step;

  if (in.buttons[12]) speed += 10.0f;
  float s = speed * 0.008f;
  if (in.buttons[13]) {
    if (speed < 10.0f) {
      speed = 0.0f;
      s = 0.0f;
    } else {
      speed -= 10.0f;
      s = speed * 0.008f;
    }
  }
  if (in.triggers[0] > 1) s *= 0.25f;
  // A full trigger gives 255 * 0.0004901961 = 0.125, so with fastFactor 5 s is scaled by 0.625.
  if (in.triggers[1] > 1) s = s * fastFactor * in.triggers[1] * 0.0004901961f;
  if (std::abs(in.axes[0]) > kDeadZone) moveX += in.axes[0] * 0.025f * s;
  if (std::abs(in.axes[1]) > kDeadZone) moveZ += in.axes[1] * 0.025f * s;
  if (in.buttons[8]) moveY += 800.0f * s;
  if (in.buttons[9]) moveY -= 800.0f * s;
  float h = 1.0f;
  if (stickTurnScaled) {
    h = turnSpeed * 0.005f;
    if (in.triggers[0] > 1) h *= 0.25f;
    if (in.triggers[1] > 1) h = in.triggers[1] * 0.0004901961f * (h * fastFactor);
  }
  if (std::abs(in.axes[3]) > kDeadZone) turnPitch -= in.axes[3] * 0.0016666667f * h;
  if (std::abs(in.axes[2]) > kDeadZone) turnYaw += in.axes[2] * 0.0016666667f * h;
  // Flips on the press only, not while the button is held; h is already computed, so the change
  // shows from the next Update.
  if (in.buttons[14] && !turnToggleWasDown) stickTurnScaled = !stickTurnScaled;
  turnToggleWasDown = in.buttons[14];

  if (!in.middleButton) {
    dragging = false;
    return;
  }
  // The first frame of a drag records the position, making the delta zero, and its start point
  // decides dragAllowed until release.
  if (!dragging) {
    lastMouseX = in.mouseX;
    lastMouseY = in.mouseY;
    dragAllowed = in.mouseX > 400.0f;
  }
  if (dragAllowed) {
    turnYaw += (in.mouseX - lastMouseX) * 6.0f;
    turnPitch += (in.mouseY - lastMouseY) * 6.0f;
  }
  lastMouseX = in.mouseX;
  lastMouseY = in.mouseY;
  dragging = true;
}

void FreeFlyCameraInput::Apply(float dt) {
  if (transform == nullptr) return;
  transform->MoveLocal(moveX * dt, moveY * dt, moveZ * dt);
  transform->eulerAngles.x += turnYaw * dt * 0.017453292f;
  transform->eulerAngles.y += turnPitch * dt * 0.017453292f;
  transform->eulerAngles.z += turnRoll * dt * 0.017453292f;
  // The orientation is replaced, not turned further: a value written to orientation but not to
  // eulerAngles is lost here.
  Quaternion q = Quaternion::FromEuler(transform->eulerAngles.x, transform->eulerAngles.y, transform->eulerAngles.z);
  const float m = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (m > 0.0f) {
    const float r = RefinedInverseSqrt(m);
    q = {q.x * r, q.y * r, q.z * r, q.w * r};
  }
  transform->orientation = q;
  moveX = moveY = moveZ = 0.0f;
  turnYaw = turnPitch = turnRoll = 0.0f;
}

}  // namespace hlx
