/*
 * Runs one frame of the 3-D view, from moving the camera to handing the scene renderer a finished
 * description. Draw updates the controller first and then derives the view point, near plane,
 * visible levels and matrices from it, so its steps depend on their order. UpdateLevels copies the
 * settings into the world's view flags and gets the roof limit from ChooseVisibleLevel, which
 * reads tiles through an interface. The static helpers keep no state; what must last between
 * frames sits in members.
 */
#include "camera/WorldViewFrame.h"

#include <algorithm>
#include <cmath>

#include "camera/CameraSystem.h"
#include "core/math/Quaternion.h"
#include "scene/node/RoofMask.h"
#include "world/update/World.h"

namespace hlx {

namespace {

constexpr float kViewEyeAngleLimit = 0.39269909262657166f;  // an eighth of a half turn
constexpr int32_t kViewTileRoofFlag = 4;
constexpr int32_t kViewTileHeightFlag = 2;
constexpr int32_t kViewTopLevel = 3;

// A point on no map (not a number, or beyond every map) gets a tile that no
// map holds, whose flags answer -1.
int32_t ViewTileOf(float v) {
  int32_t tile = 0;
  return RoofHiding::TileOf(v, tile) ? tile : -RoofHiding::kTileLimit;
}

// The world's tile flags and ground heights as the level choice reads them.
class WorldViewTiles final : public VisibleLevelTiles {
 public:
  explicit WorldViewTiles(World* world) : world_(world) {}
  int32_t TileFlags(int32_t level, int32_t tileX, int32_t tileZ) override {
    return world_ != nullptr ? world_->TileFlags().GetTileFlags(level, tileX, tileZ) : -1;
  }
  bool GroundHeight(int32_t level, int32_t x, int32_t z, int32_t& height) override {
    return world_ != nullptr && world_->GroundHeightAt(level, x, z, height);
  }

 private:
  World* world_;
};

}  // namespace

// Settings 1 and 2 decide at once, and a value outside 1 to 3 shows every level like 2. Only 3
// looks at the tiles: the free camera by its eye tile alone, the normal camera first by the pinned
// level, then by the target tile and last by the eye tile.
int32_t WorldViewFrame::ChooseVisibleLevel(const VisibleLevelInputs& in, VisibleLevelTiles& tiles) {
  const int32_t player = in.playerLevel;
  switch (in.removeRoof) {
    case 1:
      return player;
    case 2:
      return WorldViewState::kAllLevels;
    case 3:
      break;
    default:
      return WorldViewState::kAllLevels;
  }
  if (in.freeCamera) {
    const int32_t f = tiles.TileFlags(player, ViewTileOf(in.eye[0]), ViewTileOf(in.eye[2]));
    // -1 has every bit set, so it would pass the roof test; it must be ruled out before the flag
    // is looked at.
    return (f != -1 && (f & kViewTileRoofFlag) != 0) ? player : WorldViewState::kAllLevels;
  }
  if (in.levelPinned) return player;
  // Under a roof at the point looked at: keep the player's level.
  const int32_t target = tiles.TileFlags(player, ViewTileOf(in.target[0]), ViewTileOf(in.target[2]));
  if (target != -1 && (target & kViewTileRoofFlag) != 0) return player;
  const int32_t eye = tiles.TileFlags(player, ViewTileOf(in.eye[0]), ViewTileOf(in.eye[2]));
  if (eye == -1) return kViewTopLevel;
  // Tested before the roof flag, so a tile with both flags is decided by height alone. With
  // level-3 ground at 900, an eye at 700 keeps the player's level and one at 1000 gets the top
  // level; unknown ground also gives the top level.
  if ((eye & kViewTileHeightFlag) != 0) {
    int32_t ground = 0;
    const bool known = tiles.GroundHeight(kViewTopLevel, static_cast<int32_t>(in.eye[0]),
                                          static_cast<int32_t>(in.eye[2]), ground);
    return (known && static_cast<float>(ground) > in.eye[1]) ? player : kViewTopLevel;
  }
  if ((eye & kViewTileRoofFlag) != 0) {
    // The angle between the view direction and straight down; the limit is 22.5 degrees. A
    // directionY of -0.95 gives about 18 degrees and the top level, while 0, also the default when
    // no direction is known, gives 90 and the player's level. The clamp keeps rounding from
    // pushing acos into NaN.
    const float angle = std::acos(std::clamp(-in.directionY, -1.0f, 1.0f));
    return angle > kViewEyeAngleLimit ? player : kViewTopLevel;
  }
  return kViewTopLevel;
}

// Maps the near distance to depth -1 and the far one to 1 after the divide by z. With n = 1 and f
// = 3 the terms are 2 and -3: z = 1 gives -1 / 1, z = 3 gives 3 / 3. A zero aspect or an empty
// depth span leaves its terms at 0 instead of dividing.
Matrix WorldViewFrame::Perspective(float fieldOfView, float aspect, float n, float f) {
  Matrix m;
  for (float& v : m.m) v = 0.0f;
  const float t = 1.0f / std::tan(fieldOfView / 2.0f);
  m.At(0, 0) = aspect != 0.0f ? t / aspect : 0.0f;
  m.At(1, 1) = t;
  const float span = f - n;
  if (span != 0.0f) {
    m.At(2, 2) = (n + f) / span;
    m.At(3, 2) = -2.0f * n * f / span;
  }
  m.At(2, 3) = 1.0f;
  return m;
}

float WorldViewFrame::ProximityFactor(float d) {
  // 3459600 is 1860 squared, and 5740 is 7600 - 1860, so the fall starts at 1 where this branch
  // ends. A distance of 4730 gives 2870 / 5740 = 0.5.
  if (d * d <= 3459600.0f) return 1.0f;
  const float r = std::roundf(std::min(d, 7600.0f));
  return std::clamp((7600.0f - r) / 5740.0f, 0.0f, 1.0f);
}

// Going into a short-plane mode turns 460 into 204 and leaving it turns 204 back, so no earlier
// value has to be remembered. Another distance, such as 300, passes through.
double WorldViewFrame::NearDistanceFor(bool shortPlane, double nearDistance) {
  if (shortPlane && nearDistance == kLongNear) return kShortNear;
  if (!shortPlane && nearDistance == kShortNear) return kLongNear;
  return nearDistance;
}

void WorldViewFrame::PlayerTileOrigin(float x, float z, int32_t size, int32_t& ox, int32_t& oz) {
  // Steps back half the entity's width, at 512 units a tile, from its centre to its lowest tile. A
  // centre at 3328 with size 1 and one at 3840 with size 3 both give 3072, tile 6.
  const float half = static_cast<float>(size) * 256.0f;
  ox = static_cast<int32_t>(std::trunc(x - half)) / 512;
  oz = static_cast<int32_t>(std::trunc(z - half)) / 512;
}

int32_t WorldViewFrame::TallyIndex(int32_t tx, int32_t tz, int32_t ox, int32_t oz) {
  // The window reaches 320 tiles to each side of the origin, whose own index is 320 + 320 * 641 =
  // 205440. Offsets must stay within -320 to 320, or a tile lands in another row's place.
  return (tx - ox + 320) + (tz - oz + 320) * kTileWindow;
}

float WorldViewFrame::WaterWave(uint64_t frameMs) {
  // Swings between -25 and 25, one full wave in about 2262 ms (2 pi times 360).
  return 25.0f * std::sin(static_cast<float>(frameMs % 360000000ull) * (1.0f / 360.0f));
}

void WorldViewFrame::RaisePathEvents(const std::vector<int32_t>& focusIds, const std::vector<int32_t>& eyeIds,
                                     WorldViewHost& host) {
  const size_t n = std::max(focusIds.size(), eyeIds.size());
  for (size_t i = 0; i < n; ++i) {
    if (i < focusIds.size()) host.RunHookScript(WorldViewHost::kPathEventHook, focusIds[i], -1);
    if (i < eyeIds.size()) host.RunHookScript(WorldViewHost::kPathEventHook, eyeIds[i], -1);
  }
}

void WorldViewFrame::UpdateLevels(CameraSystem& cameras, CameraController& camera, World* world,
                                  WorldViewHost& host, bool hasPlayer, int32_t playerLevel) {
  const int32_t removeRoof = host.RemoveRoof();
  VisibleLevelInputs in;
  in.removeRoof = removeRoof;
  in.playerLevel = playerLevel;
  in.freeCamera = cameras.freeCamera;
  in.levelPinned = levelPinned;
  if (cameras.freeCamera) {
    in.eye[0] = cameras.freeCameraTransform.position.x;
    in.eye[1] = cameras.freeCameraTransform.position.y;
    in.eye[2] = cameras.freeCameraTransform.position.z;
  } else {
    Vector3 eye, target;
    camera.GetEyePoint3f(eye);
    camera.GetFocusPosition3f(target);
    in.eye[0] = eye.x, in.eye[1] = eye.y, in.eye[2] = eye.z;
    in.target[0] = target.x, in.target[1] = target.y, in.target[2] = target.z;
    Vector3d direction;
    if (camera.GetViewDirection(direction)) in.directionY = static_cast<float>(direction.y);
  }
  if (removeRoof == 2) host.RefreshRoofMarker(host.GameTick(), in.eye, in.target);
  WorldViewTiles tiles(world);
  const int32_t limit = ChooseVisibleLevel(in, tiles);
  // Set ahead of the null check, so the focus level is current even without a world.
  viewFocus.level = playerLevel;
  if (world == nullptr) return;
  world->view.groundDecorationHidden = host.GroundDecor() == 0 ? 1 : 0;
  world->view.roofMode2 = removeRoof == 2 ? 1 : 0;
  world->view.playerLevel = hasPlayer ? playerLevel : -1;
  world->view.visibleLevelLimit = limit;
  world->view.focusLevel = playerLevel;
  // Compared with the value the world itself holds, so a new world is brought in line on its first
  // frame and the walk over the cells runs only on a difference.
  const uint8_t blending = host.GroundBlending() == 1 ? 1 : 0;
  if (blending != world->groundBlending) {
    // The captured environments were made with the other blending: start over.
    world->groundBlending = blending;
    world->probes.Clear();
    for (auto& row : world->Cells().rows) {
      for (MapCell& cell : row) {
        if (cell.node) cell.node->groundBlending = blending;
      }
    }
  }
}

void WorldViewFrame::Draw(CameraSystem& cameras, const ViewRect& rect, WorldViewHost& host) {
  World* world = host.CurrentWorld();
  const uint64_t nowMs = host.FrameClockMs();
  const int32_t tick = host.GameTick();

  // 1. Camera update: the viewport first, then the active controller.
  int32_t width = 0, height = 0;
  host.ViewportSize(width, height);
  if (width != viewportWidth_ || height != viewportHeight_) {
    viewportWidth_ = width;
    viewportHeight_ = height;
    viewportChanged = true;
  }
  const CameraGround* ground = host.Ground();
  cameras.ground = ground;
  // The floor of 1e-6 keeps a zero frame time from reaching the controllers.
  cameras.UpdateFrame(ground, height, width, static_cast<float>(std::max(host.DeltaSeconds(), 1e-6)),
                      cameras.freeCamera ? host.FreeFlyInput() : nullptr);
  CameraController& camera = cameras.Active();
  // The flag stays up through a cutscene, so several size changes during it end in one call to the
  // host afterwards.
  if (cameras.mainCamera.GetMode() != CameraSystem::kCutsceneMode && viewportChanged) {
    viewportChanged = false;
    host.ViewportChanged();
  }

  // 2. Path events: the focus's ids, else the eye's (which then stay pending).
  focusIds_.clear();
  eyeIds_.clear();
  bool taken = false;
  if (camera.focus) taken = camera.focus->TakeEvents(focusIds_) && !focusIds_.empty();
  if (!taken && camera.eye) taken = camera.eye->TakeEvents(eyeIds_) && !eyeIds_.empty();
  if (taken) RaisePathEvents(focusIds_, eyeIds_, host);

  // 3. The hover of the last frame is forgotten; entity nodes follow their
  // entities before anything reads them, and the tiles' stacking follows.
  hover = HoverState{};
  host.SyncEntities(tick);

  // 4. Water wave of the frame.
  waveValue = WaterWave(nowMs);

  // 5. Nothing is drawn before the camera is ready.
  if (!camera.IsReady() && !cameras.freeCamera) return;

  // 6. The view point; a long jump while the world loads starts the loading watch.
  Vector3 point{requestedPoint[0], requestedPoint[1], requestedPoint[2]};
  if (point.x == 0.0f && point.y == 0.0f && point.z == 0.0f) {
    Vector3d eye;
    camera.GetEyeCurrentPosition3d(eye);
    point = {static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z)};
  }
  if (world != nullptr) {
    const double dx = static_cast<double>(viewFocus.x) - point.x;
    const double dy = static_cast<double>(viewFocus.y) - point.y;
    const double dz = static_cast<double>(viewFocus.z) - point.z;
    // The limit is 65536 units, or 128 tiles, measured from the last frame's focus, which is why
    // viewFocus is overwritten only after this. The gate is told here so that step 11 can already
    // freeze this same frame.
    if (dx * dx + dy * dy + dz * dz > kJumpSquared && world->loadState == 3) host.Loading().Update(0, true);
  }
  viewFocus.x = point.x, viewFocus.y = point.y, viewFocus.z = point.z;

  // 7. Near plane for the close view modes.
  const int32_t mode = cameras.mainCamera.GetMode();
  const double nearNow = camera.GetNearDistance();
  const double nearWanted = NearDistanceFor(mode == 2 || mode == 3, nearNow);
  // Done before step 9 reads the near distance; later, the projection would lag a mode change by
  // one frame.
  if (nearWanted != nearNow) camera.SetNearDistance(static_cast<int32_t>(nearWanted));

  // 8. World flags and the visible-level limit.
  Vector3 playerPosition;
  int32_t playerLevel = 0, playerSize = 1;
  const bool hasPlayer = host.LocalPlayer(playerPosition, playerLevel, playerSize);
  UpdateLevels(cameras, camera, world, host, hasPlayer, hasPlayer ? playerLevel : 0);

  // 9. View and projection.
  WorldFrameDraw frame;
  frame.world = world;
  frame.gameTick = tick;
  frame.waveValue = waveValue;
  frame.deltaSeconds = host.DeltaSeconds();
  DrawDistanceView distances;
  if (world != nullptr) {
    distances.drawDistanceIndex = world->drawDistanceIndex;
    for (int i = 0; i < 5; ++i) distances.presets[i] = world->presets[i];
  }
  if (cameras.freeCamera) {
    const FreeCameraTransform& t = cameras.freeCameraTransform;
    frame.view = Transform::Build(Matrix3::FromQuaternion(t.orientation), t.position);
    // The transform built above places the camera in the world; the view matrix is its inverse.
    frame.view.Invert();
    frame.eye = t.position;
    frame.nearDistance = t.nearDistance;
    frame.farDistance = t.farDistance;
    frame.projection = Perspective(t.fieldOfView, t.aspect, t.nearDistance, t.farDistance);
    frame.hasProjection = true;
  } else {
    camera.GetViewMatrix(frame.view);
    camera.GetEyePoint3f(frame.eye);
    frame.nearDistance = camera.GetNearDistance();
    frame.farDistance = camera.GetFarDistance(distances);
    if (camera.GetProjectionMode() == 0) {
      frame.projection = Perspective(camera.GetFieldOfView(), camera.GetAspectRatio(),
                                     static_cast<float>(frame.nearDistance), static_cast<float>(frame.farDistance));
      frame.hasProjection = true;
    } else {
      // hasProjection stays false here, and hasLastView takes that over, which marks the stored
      // matrices as unfit for picking.
      for (float& v : frame.projection.m) v = 0.0f;
    }
  }

  lastView = frame.view;
  lastProjection = frame.projection;
  hasLastView = frame.hasProjection;

  // 10. How close the camera is to the player, for the scene draw.
  if (world != nullptr && hasPlayer) {
    const float dx = frame.eye.x - playerPosition.x, dy = frame.eye.y - playerPosition.y,
                dz = frame.eye.z - playerPosition.z;
    world->view.proximityFactor = ProximityFactor(std::sqrt(dx * dx + dy * dy + dz * dz));
  }

  // 11. While loading, the previous scene image is composed again.
  frame.frozen = host.Loading().loading != 0;
  if (world != nullptr) {
    if (frame.frozen) {
      // drawPosition is left alone while frozen, so it still names the place the repeated image
      // was drawn for.
      world->view.drawnThisFrame = 0;
    } else {
      world->view.drawnThisFrame = 1;
      world->view.drawPosition[0] = viewFocus.x;
      world->view.drawPosition[1] = viewFocus.y;
      world->view.drawPosition[2] = viewFocus.z;
    }
    frame.visibleLevelLimit = world->view.visibleLevelLimit;
  }
  frame.focus = viewFocus;
  const int32_t targetHeight = host.TargetHeight();
  // Turns y from the top into y from the bottom: in a target 1080 high, a rectangle at y 100 and
  // 600 high starts at 380.
  frame.output = {rect.x, targetHeight - rect.y - rect.height, rect.width, rect.height};

  // 12. The scene renderer's entry point draws and composes the frame.
  if (SceneRendererEntry* renderer = host.Renderer()) {
    renderer->DrawWorldFrame(frame);
  } else {
    ++framesWithoutRenderer;
    if (!rendererMissingSaid_) {
      rendererMissingSaid_ = true;
      host.Debug("world view: no scene renderer yet; the frame's view is built but not drawn");
    }
  }
  // Counts frames without a renderer too, but not those that returned early because the camera was
  // not ready.
  ++framesDrawn;

  // 13. The one-shot map-load time report, once loading is over.
  if (reportPending && host.Loading().loading == 0) {
    // The report waits over as many frames as loading takes. reportStamp must come from the same
    // clock as FrameClockMs for the difference to mean elapsed time.
    host.SendMapLoadReport(static_cast<uint32_t>(nowMs - reportStamp));
    reportPending = false;
  }
}

}  // namespace hlx
