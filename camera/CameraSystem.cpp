#include "camera/CameraSystem.h"

#include <utility>

namespace hlx {

CameraSystem::CameraSystem(EntityResolver resolver, std::function<uint64_t()> clock)
    : entityResolver(std::move(resolver)), clock_(std::move(clock)) {
  Rebuild();
}

void CameraSystem::Rebuild() {
  cutsceneCamera = CameraController(entityResolver);
  mainCamera = PlayerCameraController(entityResolver);
  cutsceneCamera.SetClock(clock_);
  mainCamera.SetClock(clock_);
}

CameraController& CameraSystem::Active() {
  if (mainCamera.GetMode() == kCutsceneMode) return cutsceneCamera;
  return mainCamera;
}

void CameraSystem::OnClientStateChange(int32_t oldState, int32_t newState) {
  if (newState == 30 && oldState != 35) Rebuild();
}

void CameraSystem::FollowLocalPlayer(const std::shared_ptr<CameraEntity>& player) {
  mainCamera.Follow(player, false);
}

void CameraSystem::EnterCutscene() {
  cutsceneCamera.enabled = true;
  mainCamera.SetMode(kCutsceneMode);
}

void CameraSystem::LeaveCutscene(const std::shared_ptr<CameraEntity>& player) {
  mainCamera.ReturnToFollow(player, clock_ ? clock_() : 0);
}

void CameraSystem::PlaceFreeCamera() {
  freeFlyInput.transform = &freeCameraTransform;
  freeCameraTransform.orientation = Quaternion();
  freeCameraTransform.position = Vector3();
  Vector3d eye;
  if (Active().GetEyePoint3d(eye)) {
    freeCameraTransform.MoveLocal(static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z));
  }
}

void CameraSystem::FreeCameraCommand() {
  if (mainCamera.GetMode() == kCutsceneMode) {
    freeCamera = !freeCamera;
    if (freeCamera) PlaceFreeCamera();
    return;
  }
  if (freeCamera) PlaceFreeCamera();
}

void CameraSystem::UpdateFrame(const CameraGround* ground, int32_t height, int32_t width, float dt,
                               const FreeFlyInputState* input) {
  if (freeCamera) {
    if (input != nullptr) freeFlyInput.Update(*input);
    freeFlyInput.Apply(dt);
    return;
  }
  mainCamera.SetViewportSize(height, width);
  CameraController& active = Active();
  if (active.IsReady() || active.focus || active.eye) active.Update(ground, height, width, dt);
}

}  // namespace hlx
