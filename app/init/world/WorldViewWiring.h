// Owns: nothing kept; each frame makes its world view host for that frame only.
// Binds: the world, local player, graphics settings and camera-path scripts to the camera system's frame.
// Order: runs each frame once the client init's world and camera exist.
//
// The client's world view: once per frame while the client is in the game
// and its world exists, the camera system's frame runs over the window's
// rectangle, reaching the world, the local player, the graphics settings,
// the camera-path hook scripts and the game connection through
// ClientWorldViewHost. Outside the world only the cameras update.
//
// The host brings the entities' scene nodes up to date and works out their
// stacking on tiles, and refreshes the roof marker of the "RemoveRoof"
// setting's mode 2. Once the scene renderer exists the host answers its
// entry, which draws the frame's camera through the scene view; before that
// the frame builds its view and says once, at debug level, that nothing is
// drawn.
// Main thread only.
#pragma once

#include <memory>

namespace hlx {

class ClientState;
class WorldViewHost;
struct ClientCacheUpdate;
struct ClientGameProtocol;
struct ClientMembers;
struct ClientRunOptions;
struct ClientSettings;
struct ClientSignInSession;
struct TickSubsystems;
struct ViewRect;

// What a world-view frame reads of the client: the client init's objects
// (the world, the entities, the camera system, the ground items), the
// sign-in session (the local player, the game connection), the game
// protocol (the tick), the tick subsystems (the interface runtime's hook
// scripts, the scene renderer, the asset workers), the graphics settings,
// the run options (developer lines), the cache (the destination markers'
// model archive) and the client state. The window's size is the main
// render context's.
struct WorldViewParts {
  const std::unique_ptr<ClientMembers>& members;
  const ClientSignInSession& session;
  const ClientGameProtocol& protocol;
  const TickSubsystems& subsystems;
  const ClientSettings& settings;
  const ClientRunOptions& runOptions;
  const ClientCacheUpdate& cache;
  const ClientState& clientState;
};

// The client's host of one world-view frame (the frame's delta seconds);
// the 3-D view fills the rectangle (width 0: the whole scene target).
std::unique_ptr<WorldViewHost> MakeWorldViewHost(const WorldViewParts& parts, float seconds);
std::unique_ptr<WorldViewHost> MakeWorldViewHost(const WorldViewParts& parts, float seconds, const ViewRect& view);

// The frame's camera and world view step in the game view's rectangle
// (window pixels, y from the top); false when the client is not in the
// world (then the caller updates the cameras alone). The game view's draw
// is its one caller.
bool DrawClientWorldView(const WorldViewParts& parts, float seconds, const ViewRect& view);

}  // namespace hlx
