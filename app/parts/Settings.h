// ClientSettings: the player's stored choices, one of the parts the client
// application is made of.
//
// Owns the graphics settings and the player settings store. The staged boot
// makes them after the cache (graphics first); the shutdown saves and
// destroys them. Main thread only.
#pragma once

#include <memory>

namespace hlx {

class GraphicsSettings;
class PlayerSettings;

struct ClientSettings {
  std::unique_ptr<GraphicsSettings> graphicsSettings;
  std::unique_ptr<PlayerSettings> playerSettings;
};

}  // namespace hlx
