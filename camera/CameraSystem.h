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
#include "camera/CameraPathTracks.h"
#include "camera/FreeFlyCamera.h"
#include "camera/PlayerCameraController.h"
#include "camera/WorldViewFrame.h"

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
  // The whole frame of the 3-D view into the component's rectangle.
  void DrawFrame(const ViewRect& rect, WorldViewHost& host) { frame.Draw(*this, rect, host); }

  // Server and script commands. Positions are fine world units (512 per
  // tile): x east, y north; height is added to the ground height there.
  // MoveTo places the eye, LookAt the focus; both answer false, keeping the
  // point as the camera focus position so the world loads around it, when
  // the main camera is not ready or the ground height there is not known.
  bool MoveTo(int32_t x, int32_t y, int32_t height, int32_t p, int32_t q);
  bool LookAt(int32_t x, int32_t y, int32_t height, int32_t p, int32_t q, int32_t flag);
  // Angles in 2048ths of a turn on the active camera: an entity look-at
  // with its pitch limit clamps the pitch to 128..384 and wraps the yaw.
  void SetAngles(int32_t pitch, int32_t yaw);
  // The main camera follows the local player again (its defaults when there
  // is none); the cutscene camera drives the view when useAlternative.
  void Reset(bool useAlternative);
  // Ends a scripted sequence: with useAlternative the cutscene camera takes
  // over with a 2 s blend (true, also when not ready); otherwise the main
  // camera blends back to following (false when not ready or no player).
  bool ReturnToPlayer(bool useAlternative);
  static constexpr int32_t kReturnBlendMs = 2000;
  // The ground height at fine world (x, z) on the local player's render
  // level: -1 while it is not loaded there, 0 when there is no ground.
  int32_t GroundHeightAt(int32_t x, int32_t z) const;
  // Hands the view to the cutscene camera, which starts where the main
  // camera is; false while the main camera is not ready.
  bool EnterServerMode();
  bool HasLocalPlayer() const { return localPlayer != nullptr; }
  // Whether this frame's roof hiding marks only the first roof on the line
  // from the look-at point to the eye (the camera is away from the player).
  bool RoofStopsAtFirst();
  // Plays the pieces from key positionKey and key lookKey of two script
  // tracks on the main camera (rates in 65535ths).
  enum class PathResult : uint8_t { kPlayed, kNotReady, kNoSegments };
  PathResult PlayTrackPieces(int32_t positionTrack, int32_t positionKey, int32_t speedA, int32_t speedB,
                             int32_t lookTrack, int32_t lookKey);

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
  // The ground the commands read heights from (the world's; null until one exists).
  const CameraGround* ground = nullptr;
  std::shared_ptr<CameraEntity> localPlayer;
  // Set on entering a game world: the local player's actor resets the
  // camera when it is attached to the scene, and clears it.
  bool resetPending = false;
  CameraPathTracks pathTracks;
  // Scripts may pin the scene pass's reference point (a tile coordinate)
  // and name a coordinate the game tick should load the world around; the
  // object loaded for it is dropped when the coordinate changes.
  bool sceneCentreSet = false;
  int32_t sceneCentreLevel = -1, sceneCentreX = 0, sceneCentreZ = 0;
  int32_t loadLevel = -1, loadX = 0, loadZ = 0;
  std::shared_ptr<void> loadedForCoord;
  // The last id handed to a script camera effect (ids run 1..125, then 0).
  int32_t scriptEffectCounter = 0;
  // The field of view scripts set (radians) and the same scaled by the
  // render aspect (width / height); 0 until a script sets them.
  float fieldOfViewAngle = 0.0f;
  float fieldOfViewScaled = 0.0f;
  WorldViewFrame frame;  // the world view's state across frames

  // The ground height at fine world (x, z) on the local player's level;
  // false when no ground is given or it is not loaded there.
  bool GroundHeightAt(int32_t x, int32_t z, int32_t& height) { return PointAt(x, z, 0, height); }

 private:
  void Rebuild();
  void PlaceFreeCamera();
  // The ground height plus height at (x, z), or false.
  bool PointAt(int32_t x, int32_t z, int32_t height, int32_t& y);
  // As PointAt for the commands, keeping the point as the focus position
  // (the pending target) while the ground there is not known.
  bool TargetHeight(int32_t x, int32_t z, int32_t height, int32_t& y);
  uint64_t Now() const { return clock_ ? clock_() : 0; }
  std::function<uint64_t()> clock_;
};

}  // namespace hlx
