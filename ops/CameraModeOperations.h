// CameraModeOperations: the script operations that switch the view between
// the player camera and the script camera, read and turn the player camera,
// move it or turn it toward a tile, set its zoom and view angles, pin the
// scene centre and the coordinate the world loads around, and answer the
// tile a number of tiles ahead of the camera.
//
// They act on the camera system bound with BindCameraOperations; unbound,
// the reads answer 0 and the gated operations wait (suspend). A gated
// operation that finds no local player or a camera that is not ready pops
// nothing and suspends; one refused after its pops puts its operands back
// and suspends, so the same instruction runs again later. Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class ScriptOpcodeTable;

// Heading of a vector direction as scripts see it: 16384ths of a turn.
int32_t CameraRadiansToTurnUnits(double radians);

void RegisterCameraModeOperations(ScriptOpcodeTable& table);

}  // namespace hlx
