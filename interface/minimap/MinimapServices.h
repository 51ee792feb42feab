// MinimapServices: what the minimap component reaches of the client -- its
// minimap state and marker source, the world it shows, the 2-D renderer,
// render context and render-target pool it draws with, the scene renderer
// that draws the squares, the local player,
// the camera, the clocks, and for its input the option menu, the wheel,
// the pointer and the selection waiting for a target.
//
// The client implements it above this layer (every method; there are no
// default answers) and hands it out through the interface set's
// ComponentClientServices::Minimap; without it the minimap draws only its
// children. Borrowed; main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "interface/menu/MiniMenuHost.h"

namespace hlx {

class GlobalRTManager;
class MiniMenu;
class MinimapMarkerSource;
class MinimapMarkers;
class MinimapWorld;
class RenderContext;
class Renderer2D;
class SceneRenderer;

// The local player's place: level, world position and size in tiles.
struct MinimapPlayerPlace {
  int32_t level = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  int32_t size = 1;
};

class MinimapServices {
 public:
  virtual ~MinimapServices() = default;
  virtual MinimapMarkers* Markers() = 0;
  // What is on the map (the client's entity tables); null: no markers drawn.
  virtual MinimapMarkerSource* MarkerSource() = 0;
  // The squares the minimap shows; null: the minimap draws only its children.
  virtual MinimapWorld* World() = 0;
  virtual Renderer2D* Renderer() = 0;
  virtual RenderContext* Context() = 0;
  virtual std::shared_ptr<GlobalRTManager> Targets() = 0;
  // The scene renderer whose minimap pass draws the squares' scenes into
  // the minimap; null while the client has none (the squares then wait).
  virtual SceneRenderer* SquareRenderer() = 0;
  // The render device's capability level (3 or below: plain RGB targets).
  virtual int32_t CapabilityLevel() = 0;

  virtual bool HasWorld() = 0;
  virtual bool SceneReady() = 0;
  // False while the local player's entity does not exist.
  virtual bool LocalPlayer(MinimapPlayerPlace& place) = 0;
  // The active camera's focus; false while it has no valid view.
  virtual bool CameraFocus(float& x, float& y, float& z) = 0;
  virtual bool CameraYaw(float& yaw) = 0;
  // The world's ground height of the level at world position (x, z).
  virtual float GroundHeight(int32_t level, int32_t x, int32_t z) = 0;
  virtual uint64_t FrameTimeMs() = 0;
  virtual uint32_t TickCount() = 0;

  // Input.
  // The option menu a point on the minimap offers its walk in; null: none.
  virtual MiniMenu* Menu() = 0;
  // The pointer in interface units; (-1, -1) while there is none.
  virtual void PointerPosition(float& x, float& y) = 0;
  // Wheel steps the interface manager took this frame.
  virtual int32_t WheelSteps() = 0;
  // The selection waiting for a target (a spell or item used on the map).
  virtual MenuSelection Selection() = 0;
  // The selected component's object id; false when it is gone.
  virtual bool SelectedComponentObject(int32_t& objectId) = 0;
  // Ends the selection once the minimap has used it.
  virtual void CancelSelection() = 0;
};

}  // namespace hlx
