// GameViewServices: what the 3-D game view component drives in the rest of
// the client -- the interface runtime's active game view, the world update
// around the local player, the game scene view's box and the world options
// under the pointer on its update; the scene run, the entity overlays and
// the drawn flag on its draw.
//
// The client implements it above this layer and hands it out through the
// interface set's ComponentClientServices::GameView; without it the game
// view draws only its children. Borrowed; main thread only.
#pragma once

#include <cstdint>

#include "core/containers/SharedRef.h"

namespace hlx {

class Component;

class GameViewServices {
 public:
  virtual ~GameViewServices() = default;

  // Update.
  // The view becomes the one the interface runtime knows (kept until another
  // takes its place).
  virtual void SetActiveGameView(const SharedRef<Component>& view) = 0;
  // True while the runtime's hold byte stops the world update and the
  // client does not override it.
  virtual bool WorldUpdateHeld() = 0;
  // The world's focus moves to the local player's tile and the world
  // updates around it; nothing without a local player.
  virtual void UpdateWorldAroundPlayer() = 0;
  // The game scene view takes the component's box.
  virtual void SetSceneBox(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // The camera's view size; false while no camera has one.
  virtual bool CameraViewSize(int32_t& width, int32_t& height) = 0;
  // The option menu is open (natively, or in its scripted display with its
  // script-mode open byte set).
  virtual bool MenuOpen() = 0;
  // Every scene object of the game scene view forgets its mouse-over state.
  virtual void ResetMouseOver() = 0;
  // The pointer in virtual pixels; false when the input holds none.
  virtual bool PointerPosition(float& x, float& y) = 0;
  // The world under (x, y) of a view of the size joins the option menu.
  virtual void AddWorldOptions(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // The menu's two pending entry lists go into it.
  virtual void InsertPendingEntries() = 0;

  // Draw.
  // The interface runtime's game-view mode byte (0: the view draws nothing).
  virtual int32_t GameViewMode() = 0;
  virtual bool HasScene() = 0;
  virtual void ClearSceneDrawn() = 0;
  virtual bool WorldLoaded() = 0;
  // The scene's viewport takes the box; once the world is loaded the 2-D
  // quads queued so far are flushed (or dropped when the scene covers the
  // whole target and was drawn), the scene runs for the frame and the 2-D
  // clip rectangle is put back.
  virtual void DrawScene(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // Flushes the 2-D quads when some are pending.
  virtual void FlushQuads() = 0;
  // The entity overlays of the view rectangle, when enabled and the world is loaded.
  virtual void DrawEntityOverlays(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // The runtime's game-view-drawn flag.
  virtual void MarkDrawn() = 0;
};

}  // namespace hlx
