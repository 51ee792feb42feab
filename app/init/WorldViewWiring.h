// The client's world view: once per frame while the client is in the game
// and its world exists, the camera system's frame runs over the window's
// rectangle, reaching the world, the local player, the graphics settings,
// the camera-path hook scripts and the game connection through
// ClientWorldViewHost. Outside the world only the cameras update.
//
// The scene renderer is not there yet: the host answers none, so the frame
// builds its view and says once, at debug level, that nothing is drawn.
// Main thread only.
#pragma once

namespace hlx {

class ClientApplication;

// The frame's camera and world view step; false when the client is not in
// the world (then the caller updates the cameras alone).
bool DrawClientWorldView(ClientApplication& app, float seconds);

}  // namespace hlx
