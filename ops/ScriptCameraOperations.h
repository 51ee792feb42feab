// ScriptCameraOperations: the script operations that compose the script
// camera (the controller that drives the view in mode 6) from a position
// source and a look-at target, feed them points, entities and bounds, tune
// its motion and field of view, read back its angles and distances, and
// keep its list of view effects (rolls and oscillations under ids 0..125).
//
// They act on the script camera of the camera system bound with
// BindCameraOperations; unbound they pop their operands and change nothing
// (reads answer 0 or the empty position). A wrong source or target kind
// raises a script error. Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class ScriptOpcodeTable;

// An angle in 16384ths of a turn as radians in (-pi, pi].
float ScriptCameraAngleRadians(int32_t angle);

void RegisterScriptCameraOperations(ScriptOpcodeTable& table);

}  // namespace hlx
