// WorldViewFrame: the once-per-frame work of the 3-D game view, run by
// CameraSystem::DrawFrame with the game-view component's rectangle. It
// updates the active camera controller and raises the camera paths' script
// hooks, decides which world levels are visible, builds the view and
// projection, and hands the frame to the scene renderer's entry point; it
// also sends the one-shot map-load time report.
//
// Ownership: the frame state (view focus, loading watch, requested point,
// report stamp) lives in the CameraSystem for the client's lifetime. The
// world, the player, the settings, the hook runner, the connection and the
// scene renderer are reached through a WorldViewHost the client implements;
// a missing one makes its step do nothing. Until the scene renderer exists
// the host answers no SceneRendererEntry and the frame says so once.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "camera/FreeFlyCamera.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "scene/mapsquare/MapReadiness.h"

namespace hlx {

class CameraController;
class CameraGround;
class CameraSystem;
class World;

// A rectangle in window pixels, y from the top.
struct ViewRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

struct ViewFocus {
  int32_t level = -1;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Everything the frame hands to the scene renderer.
struct WorldFrameDraw {
  World* world = nullptr;  // null: the scene target is only cleared
  bool frozen = false;     // loading: compose the previous scene image again
  ViewRect output;         // the composition rectangle, y from the bottom
  Matrix view;
  Matrix projection;
  bool hasProjection = false;  // false for projection types other than perspective
  Vector3 eye;
  double nearDistance = 0.0;
  double farDistance = 0.0;
  ViewFocus focus;
  int32_t visibleLevelLimit = 4;
  int32_t gameTick = 0;
  float waveValue = 0.0f;
  double deltaSeconds = 0.0;  // the frame's time, for eye adaptation
};

// The scene renderer's entry point of the world view.
class SceneRendererEntry {
 public:
  virtual ~SceneRendererEntry() = default;
  virtual void DrawWorldFrame(const WorldFrameDraw& frame) = 0;
};

class WorldViewHost {
 public:
  static constexpr int32_t kPathEventHook = 76;

  virtual ~WorldViewHost() = default;
  virtual World* CurrentWorld() = 0;
  virtual const CameraGround* Ground() = 0;
  // The local player's absolute position, level and size in tiles.
  virtual bool LocalPlayer(Vector3& position, int32_t& level, int32_t& size) = 0;
  virtual uint64_t FrameClockMs() = 0;
  virtual double DeltaSeconds() = 0;
  virtual int32_t GameTick() = 0;
  // The size the 3-D view fills (the game-view area, else the scene target).
  virtual void ViewportSize(int32_t& width, int32_t& height) = 0;
  virtual int32_t TargetHeight() = 0;
  virtual int32_t RemoveRoof() = 0;
  virtual int32_t GroundDecor() = 0;
  virtual int32_t GroundBlending() = 0;
  virtual void RunHookScript(int32_t event, int32_t id, int32_t value) = 0;
  // Queues the map-load time report when the game connection is connected.
  virtual void SendMapLoadReport(uint32_t elapsedMs) = 0;
  // The client's loading gate, which the game tick feeds with the world's
  // load progress: the frame freezes while it is loading, and a long camera
  // jump enters it.
  virtual LoadGate& Loading() = 0;
  // The roof marker's refresh of RemoveRoof mode 2: the roofs around the
  // player and on the line from the camera's eye to its target.
  virtual void RefreshRoofMarker(int32_t gameTick, const float eye[3], const float target[3]) = 0;
  // The entity nodes brought up to date with their positions, then the
  // tiles' stacking of entities worked out around the local player.
  virtual void SyncEntities(int32_t gameTick) = 0;
  // The 3-D view's size changed since the last frame (asked outside the
  // cutscene camera's mode): the interface scale takes its request anew.
  virtual void ViewportChanged() = 0;
  // The free camera's input of this frame (null: none).
  virtual const FreeFlyInputState* FreeFlyInput() { return nullptr; }
  virtual SceneRendererEntry* Renderer() = 0;
  virtual void Debug(const char* text) = 0;
};

// The choice of the visible-level limit (roof removal) from the setting.
struct VisibleLevelInputs {
  int32_t removeRoof = 0;
  int32_t playerLevel = 0;
  bool freeCamera = false;
  bool levelPinned = false;
  float eye[3] = {0, 0, 0};
  float target[3] = {0, 0, 0};
  float directionY = 0.0f;  // the view direction's height component
};

class VisibleLevelTiles {
 public:
  virtual ~VisibleLevelTiles() = default;
  virtual int32_t TileFlags(int32_t level, int32_t tileX, int32_t tileZ) = 0;
  virtual bool GroundHeight(int32_t level, int32_t x, int32_t z, int32_t& height) = 0;
};

class WorldViewFrame {
 public:
  static constexpr double kShortNear = 204.0;
  static constexpr double kLongNear = 460.0;
  static constexpr double kJumpSquared = 4294967296.0;
  static constexpr int32_t kTileWindow = 641;
  static constexpr uint8_t kMapLoadReportPacket = 22;

  // The limit above which roofs are hidden; 4 shows every level.
  static int32_t ChooseVisibleLevel(const VisibleLevelInputs& in, VisibleLevelTiles& tiles);
  // The perspective projection of projection type 0.
  static Matrix Perspective(float fieldOfView, float aspect, float nearDistance, float farDistance);
  // 1 near the player, falling to 0 at 7600 units.
  static float ProximityFactor(float distance);
  // The near distance after the short-plane switch (only 204 and 460 change).
  static double NearDistanceFor(bool shortPlane, double nearDistance);
  // The tile the entity tallies count from (truncating toward zero).
  static void PlayerTileOrigin(float x, float z, int32_t size, int32_t& ox, int32_t& oz);
  static int32_t TallyIndex(int32_t tx, int32_t tz, int32_t ox, int32_t oz);
  static float WaterWave(uint64_t frameMs);
  // Raises the path event ids, list 1 then list 2 at each index.
  static void RaisePathEvents(const std::vector<int32_t>& focusIds, const std::vector<int32_t>& eyeIds,
                              WorldViewHost& host);

  void Draw(CameraSystem& cameras, const ViewRect& rect, WorldViewHost& host);

  // What the pointer hovers over in the view; emptied at the start of every frame.
  struct HoverState {
    int32_t tile[2] = {-1, 0};
    int32_t kind = 0;
    std::shared_ptr<void> target;
    uint64_t key = 0;
  };

  ViewFocus viewFocus;
  HoverState hover;
  float requestedPoint[3] = {0, 0, 0};  // all 0: the camera's eye
  bool reportPending = false;
  uint64_t reportStamp = 0;
  // Set when a frame's viewport differs in size from the last frame's (the
  // first frame's counts as a change); taken back by a frame outside the
  // cutscene camera's mode, which tells the host.
  bool viewportChanged = false;
  bool levelPinned = false;
  float waveValue = 0.0f;
  int32_t framesDrawn = 0;
  int32_t framesWithoutRenderer = 0;
  // The view and projection of the last frame built (picking reads them).
  Matrix lastView, lastProjection;
  bool hasLastView = false;

 private:
  void UpdateLevels(CameraSystem& cameras, CameraController& camera, World* world, WorldViewHost& host,
                    bool hasPlayer, int32_t playerLevel);
  std::vector<int32_t> focusIds_, eyeIds_;
  int32_t viewportWidth_ = 0, viewportHeight_ = 0;  // of the last frame
  bool rendererMissingSaid_ = false;
};

}  // namespace hlx
