// SceneInstance and SceneInstanceHost: the world's scene instances - the
// state of drawing the world for one camera, kept from frame to frame (its
// queue tables, culling context, camera history) - and the renderer's side
// of making them.
//
// The world keeps its instances in a list and names the current one, the
// one the game view draws; World::AddSceneInstance makes a new instance
// through the host and makes it current. The instances are made a layer
// above (the renderer's scene view derives from SceneInstance), so the
// world only holds them.
//
// Ownership: the world shares each instance with whoever made it. Threads:
// main thread only.
#pragma once

#include <memory>

namespace hlx {

class SceneInstance {
 public:
  virtual ~SceneInstance() = default;

  // (the world settings' level - 2) x 0.25, given when the world added the
  // instance (0 for an instance made outside the world).
  float levelFactor = 0.0f;
};

// Implemented by the client's renderer wiring; every method is called by
// World::AddSceneInstance on the main thread, in this order.
class SceneInstanceHost {
 public:
  virtual ~SceneInstanceHost() = default;
  // The shared render objects of the world's scene areas go before a new
  // instance is made.
  virtual void ReleaseSceneAreaObjects() = 0;
  // A new instance for the renderer of now; null when none can be made
  // (no renderer).
  virtual std::shared_ptr<SceneInstance> CreateSceneInstance() = 0;
};

}  // namespace hlx
