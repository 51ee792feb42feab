// Owns: the one client-wide player camera reset object, made at each binding.
// Binds: the client's sign-in session, members and definitions to the reset (WirePlayerCameraReset; nullptr
// unbinds it).
// Order: bound with the camera system (client init step 5); unbound in the client init's release.
//
// Player camera wiring: the local player's actor resets the camera once per
// entry into a game world, and the camera then follows that actor.
//
// One client-wide reset object, made over the client's parts it reads when
// it is bound (nullptr unbinds and lets it go);
// the camera entity it hands over holds the actor weakly, so it never keeps
// a removed actor alive. Main thread only.
#pragma once

#include <memory>

namespace hlx {

struct ClientMembers;
struct ClientSignInSession;
struct TickSubsystems;

// What the camera wiring reads of the running client: the application's own
// parts. The members are read through the application's slot (empty while
// they are being remade), the definitions through the tick's subsystems.
struct CameraClientParts {
  const ClientSignInSession& session;             // the local player's index
  const std::unique_ptr<ClientMembers>& members;  // the camera system and the player table
  const TickSubsystems& subsystems;               // the definitions' game settings
};

void WirePlayerCameraReset(const CameraClientParts* parts);

}  // namespace hlx
