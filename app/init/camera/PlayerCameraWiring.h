// Owns: the one client-wide player camera reset object.
// Binds: the application to the reset (WirePlayerCameraReset; nullptr unbinds it).
// Order: bound with the camera system (client init step 5); unbound in the client init's release.
//
// Player camera wiring: the local player's actor resets the camera once per
// entry into a game world, and the camera then follows that actor.
//
// One client-wide reset object, bound to the application (nullptr unbinds);
// the camera entity it hands over holds the actor weakly, so it never keeps
// a removed actor alive. Main thread only.
#pragma once

namespace hlx {

class ClientApplication;

void WirePlayerCameraReset(ClientApplication* app);

}  // namespace hlx
