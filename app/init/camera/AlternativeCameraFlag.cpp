/*
 * Reads one settings flag afresh on each call, a null at either step giving false, and feeds it to
 * the camera reset.
 */
#include "app/init/camera/AlternativeCameraFlag.h"

#include "camera/CameraSystem.h"
#include "definitions/DefinitionManager.h"

namespace hlx {

bool AlternativeCameraFlag(const DefinitionManager* definitions) {
  return definitions != nullptr && AlternativeCameraFlag(definitions->Settings().group3.get());
}

bool AlternativeCameraFlag(const SettingsGroup3* settings) { return settings != nullptr && settings->flagJ != 0; }

void ResetCameraAfterMapMove(CameraSystem* cameras, const DefinitionManager* definitions) {
  // Returning before Reset leaves the camera of a running sequence as it is.
  if (cameras == nullptr || cameras->mainCamera.GetMode() == CameraSystem::kCutsceneMode) return;
  cameras->Reset(AlternativeCameraFlag(definitions));
}

}  // namespace hlx
