// CameraSystem: the client's 3-D view object. Holds the cutscene and main
// camera controllers by value, the free-fly camera, the view flags and the
// entity resolver, and updates the active controller once per frame.
//
// Created by the client init and owned by the client's members; the entity
// resolver and the ground come from the world layer (empty until it exists).
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "camera/CameraController.h"
#include "camera/FreeFlyCamera.h"
#include "camera/PlayerCameraController.h"

namespace hlx {

class CameraSystem {
 public:
  static constexpr int32_t kCutsceneMode = 6;

  CameraSystem(EntityResolver resolver, std::function<uint64_t()> clock);

  // The controller the frame uses: the cutscene camera in mode 6.
  CameraController& Active();
  // Rebuilds both controllers on entering a world (30) from anything but 35.
  void OnClientStateChange(int32_t oldState, int32_t newState);
  // Makes the main camera follow the (new) local player.
  void FollowLocalPlayer(const std::shared_ptr<CameraEntity>& player);
  void EnterCutscene();
  void LeaveCutscene(const std::shared_ptr<CameraEntity>& player);
  // Toggles or re-places the free camera at the active camera's eye.
  void FreeCameraCommand();
  // The frame step: free-fly input when on, else the viewport and the active controller.
  void UpdateFrame(const CameraGround* ground, int32_t height, int32_t width, float dt,
                   const FreeFlyInputState* input);

  int32_t viewFlags = 0;
  Vector3d focusPosition;
  bool cameraMoved = false;
  int32_t serverCameraValue = 0;
  EntityResolver entityResolver;
  CameraController cutsceneCamera;
  PlayerCameraController mainCamera;
  FreeFlyCameraInput freeFlyInput;
  FreeCameraTransform freeCameraTransform;
  bool freeCamera = false;

 private:
  void Rebuild();
  void PlaceFreeCamera();
  std::function<uint64_t()> clock_;
};

}  // namespace hlx
