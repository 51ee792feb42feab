#include "interface/CameraControl.h"

#include "camera/CameraSystem.h"

namespace hlx {

bool CameraControl::GetYaw(CameraSystem* cameras, float& angle) {
  angle = 0.0f;
  if (cameras == nullptr) return false;
  // Active() is the cutscene camera in camera mode 6, the main one otherwise.
  CameraController& controller = cameras->Active();
  if (!controller.IsReady()) return false;
  angle = static_cast<float>(controller.GetEyeHeading());
  return true;
}

}  // namespace hlx
