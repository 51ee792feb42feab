// CameraOperations: the script operations that build the two camera path
// tracks key by key and play a piece of each on the main camera.
//
// The operations are plain functions of the script context; the camera
// system they act on is bound here once by the application and unbound
// (nullptr) before it goes. Unbound, the reads answer 0, the builders change
// nothing and the player waits (suspends) like a camera that is not ready.
// Main thread only, like every script operation.
#pragma once

#include <functional>

namespace hlx {

class CameraSystem;
class ScriptOpcodeTable;

void BindCameraOperations(CameraSystem* cameras);
// The game settings' flag that makes the alternative camera the normal one
// (read by the return to the configured camera); unbound: false.
void BindCameraReturnFlag(std::function<bool()> flag);
CameraSystem* BoundCameraSystem();
void RegisterCameraOperations(ScriptOpcodeTable& table);

}  // namespace hlx
