// Owns: nothing; reads the definition manager's game settings.
// Binds: nothing; the camera resets call it.
// Order: usable from the client init's camera system (step 5) on; false until the definitions are decoded.
//
// AlternativeCameraFlag: whether the game's normal camera is the
// alternative (cutscene) controller, read from the game settings that the
// definition manager keeps (flag J of the third settings group). The camera
// resets pass it: the server's plain reset, the script's return to the
// configured camera, the map-area move and the local player's first
// placement. False until the settings are decoded.
//
// Reads only; main thread (the definition manager's records are replaced
// on the main thread).
#pragma once

namespace hlx {

class CameraSystem;
class DefinitionManager;
struct SettingsGroup3;

bool AlternativeCameraFlag(const DefinitionManager* definitions);
bool AlternativeCameraFlag(const SettingsGroup3* settings);
// After a map-area move: unless a scripted sequence holds the camera (mode
// 6), the camera returns to the game's normal one.
void ResetCameraAfterMapMove(CameraSystem* cameras, const DefinitionManager* definitions);

}  // namespace hlx
