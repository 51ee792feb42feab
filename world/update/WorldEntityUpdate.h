// RevealRadius and WorldEntityUpdate: the world's step of one
// game tick. In a fixed order it advances the players, the NPCs (with their
// per-tick upkeep: tile priority, the model's upkeep and overhead text
// expiry), the projectiles,
// the ground items, the timed objects, the pending location changes (and
// the remembered ones again inside the regions the world built since the
// last tick), the hint markers, the path markers' model loads and the
// destination markers; while logged in
// it runs the world's scene tick and the reveal radius; then it empties the
// world's list of built regions; last it runs the world update at the focus
// and feeds the loading percentage into the loading gate.
//
// The update owns the client's loading gate (the game view and the main
// tick feed and read the same one), reveal radius and view flags; everything in
// WorldEntityParts belongs to the caller and outlives the update (any part
// may be null and its step is then skipped). Missing pieces are skipped,
// never reported: an index without an actor is passed over and the pass goes
// on with the next one. Main thread only; nothing is allocated per tick
// except by the objects' own steps.
#pragma once

#include <array>
#include <cstdint>

#include "scene/actors/EntityTables.h"
#include "scene/effects/ProjectileList.h"
#include "scene/effects/TimedObjectList.h"
#include "scene/mapsquare/MapReadiness.h"
#include "scene/markers/DestinationMarker.h"
#include "scene/markers/HintMarker.h"
#include "scene/markers/PathMarker.h"
#include "world/update/ProjectilePass.h"
#include "world/update/World.h"

namespace hlx {

// Follows the loading percentage: flagged once it falls below the low
// threshold while allowed, unflagged when it reaches the high threshold.
// The radius around the local player inside which the world is revealed.
struct RevealRadius {
  static constexpr float kMaxRadius = 5000.0f;
  int32_t mode = 0;  // 0 idle, 1 grow, 2 shrink
  float radius = 0.0f;
  float radiusSquared = 0.0f;
  float innerRadius = 0.0f;
  float innerRadiusSquared = 0.0f;

  void Step(float frameDeltaSeconds);

 private:
  void Store(float r);
};

// What the actors' own per-tick step gets to know.
struct ActorTickFlags {
  uint32_t tick = 0;
  uint8_t cameraMoved = 0;
  int32_t serverCamera = 0;
  bool isHintTarget = false;
  bool isLocalTarget = false;
  bool isLocalPlayer = false;
};

// The actors' movement, turning, animation and model step (the actor code of
// the client).
class ActorTickStep {
 public:
  virtual ~ActorTickStep() = default;
  virtual void StepActor(Actor& actor, const ActorTickFlags& flags) = 0;
};

// The steps of objects that the client keeps above the world.
class WorldTickSteps {
 public:
  virtual ~WorldTickSteps() = default;
  virtual void TickGroundItems(uint32_t tick) = 0;
  virtual void TickLocationChanges(uint32_t tick) = 0;
  // After TickLocationChanges, while there is a current world: the regions
  // whose location blocks the world built since the last tick (possibly
  // none); the remembered location changes inside them are applied again.
  virtual void ReplayLocationChanges(const LoadedRegionList& regions) = 0;
};

struct WorldEntityParts {
  PlayerActorTable* players = nullptr;
  NpcTable* npcs = nullptr;
  ActorTickStep* actorStep = nullptr;
  ProjectileList* projectiles = nullptr;
  ProjectileStartSource* projectileStarter = nullptr;
  HintSlots* hints = nullptr;
  std::array<HintRequest, HintSlots::kSlots>* pendingHints = nullptr;
  // What the hint arrows' models are built with (no workers or files: none
  // is asked for yet).
  SingleModelRequestArgs arrowModels;
  // The path markers and what their tile models are built with (the slots
  // give their own table and context; no workers or files: none is asked for).
  PointSetMarkerSlots* pathMarkers = nullptr;
  SingleModelRequestArgs pathModels;
  TimedObjectList* timedObjects = nullptr;
  TimedObjectFactory* timedObjectFactory = nullptr;
  AnimatedEffectHost* effectHost = nullptr;   // the actors' spot effects (null: none load)
  TickSyncRegistry* startGroups = nullptr;    // the start groups effects join (null: none)
  DestinationMarkerList* destinationMarkers = nullptr;
  WorldTickSteps* steps = nullptr;
  World* world = nullptr;               // the current world, or null
  SharedRef<SceneOwner> sceneOwner;     // the scene the markers hang in
  TransformNode* sceneRoot = nullptr;   // the root of the placed scene nodes
};

struct WorldTickInput {
  uint32_t tick = 0;
  int32_t localPlayerIndex = -1;
  bool loggedIn = false;
  bool renderContextLost = false;
  uint64_t nowMs = 0;        // frame clock
  int64_t nowSeconds = 0;    // steady clock
  float frameDelta = 0.0f;   // seconds of the last frame
  float focus[3] = {0.0f, 0.0f, 0.0f};
  uint64_t ownerFlags = 0;
  uint8_t cameraMoved = 0;
  int32_t serverCamera = 0;
};

class WorldEntityUpdate {
 public:
  static constexpr uint32_t kNoEntity = 0x00FF0000u;

  void UpdateEntities(const WorldTickInput& input);

  WorldEntityParts parts;
  LoadGate loadGate;  // the client's loading gate (the game view reads it too)
  RevealRadius reveal;
  uint64_t viewFlags = 0;
  int32_t loadingPercent = 0;
  uint32_t worldTick = 0;

 private:
  void PlayerPass(const WorldTickInput& in, int32_t localIndex, uint32_t localTarget);
  void NpcPass(const WorldTickInput& in, uint32_t localTarget);
  void HintPass(const WorldTickInput& in, Actor* localPlayer);
  void SetGroundHeight(Actor& actor, uint32_t tick);
  void RefreshTarget(Actor& actor);
};

// The yaw of a hint arrow at `arrow` under a parent whose world matrix turns
// by atan2(m[2], m[0]), pointing at (targetX, targetZ).
float HintArrowYaw(const Matrix& parentWorld, float arrowX, float arrowZ, bool hasTarget, float targetX,
                   float targetZ);

}  // namespace hlx
