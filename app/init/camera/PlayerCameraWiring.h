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
