// CameraAngles: how the pitch and yaw of a camera command become the
// orientation handed to the camera's look-at.
//
// Command angles are in 2048ths of a turn; the orientation is built from
// 16384ths (a command angle times 8). The camera layer above applies the
// result; this file only computes. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/Quaternion.h"

namespace hlx {

// Y (x) Rx(-pitch): yaw about the up axis after the pitch about x; angles in
// 16384ths of a turn, reduced to -8191..8192 first.
Quaterniond OrientationFromAngles(int32_t pitch, int32_t yaw);

struct CameraAngleCommand {
  int32_t pitch = 0;       // 2048ths, clamped to 128..384 when limited
  int32_t yaw = 0;         // 2048ths, 0..2047 when limited
  int32_t turnedYaw = 0;   // 1024 - yaw: the yaw the look-at keeps
  Quaterniond orientation;
};

// The angles a set-angles command applies: with the look-at's pitch limit
// the pitch is clamped to 128..384 and the yaw wrapped into 0..2047.
CameraAngleCommand CameraAnglesFor(int32_t pitch, int32_t yaw, bool pitchLimited);

}  // namespace hlx
