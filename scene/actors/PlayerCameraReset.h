// PlayerCameraReset: the camera reset a player actor asks for when the local
// player's actor is attached to the scene after the client entered a game
// world. The scene layer knows no camera, so the client implements this and
// binds it; the actor only asks and triggers.
//
// The bound object is owned by the client and must outlive its binding
// (unbind with nullptr before destroying it). Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class PlayerActor;

class PlayerCameraReset {
 public:
  virtual ~PlayerCameraReset() = default;
  // True when playerIndex is the local player's and a reset waits for it.
  virtual bool ResetPendingFor(int32_t playerIndex) = 0;
  // Resets the camera onto this (local) actor and clears the pending flag.
  virtual void ResetFor(PlayerActor& actor) = 0;
};

void BindPlayerCameraReset(PlayerCameraReset* reset);
PlayerCameraReset* BoundPlayerCameraReset();

}  // namespace hlx
