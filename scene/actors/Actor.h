// Actor, NpcActor and PlayerActor: the world's moving entities (NPCs and
// players) as scene nodes: tick movement along the step queue, exact moves,
// jumps, the smoothed render position and turning.
//
// An actor owns its step queue and its transform node (given back to the
// transform-node arena when the actor goes). NPC actors come from a fixed
// pool of 200 (heap beyond it), player actors from the heap; both are handed
// out as shared references and keep a weak reference to themselves. The
// target actor and the faced entity are held weakly.
// Threads: created, moved and destroyed on the main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/containers/SharedRef.h"
#include "scene/actors/ActorUpdateState.h"
#include "scene/actors/StepQueue.h"
#include "scene/actors/TurnController.h"
#include "scene/node/ScenePool.h"
#include "scene/node/SceneNode.h"

namespace hlx {

// A short timed blend between two positions on the frame clock.
struct TimedVectorBlend {
  uint64_t startNs = 0;
  double start[3] = {0, 0, 0};
  uint64_t endNs = 0;
  double end[3] = {0, 0, 0};
  Vector3 Evaluate(uint64_t nowNs) const;
  void SetImmediate(float x, float y, float z);
};

struct ExactMove {
  int32_t startLevel = 0;
  float start[3] = {0, 0, 0};
  int32_t endLevel = 0;
  float end[3] = {0, 0, 0};
  int32_t startTick = -1;
  int32_t endTick = -1;
  float angle = 0.0f;
};

struct TileCoord {
  int32_t level = 0;
  int32_t x = 0;
  int32_t z = 0;
};

class Actor : public SceneNode, public SharedFromThis<Actor> {
 public:
  static constexpr uint32_t kNpcClass = 1;
  static constexpr uint32_t kPlayerClass = 2;
  static constexpr int32_t kWalkReach = 4096;
  static constexpr int32_t kShortHop = 1024;

  Actor(TransformNode* transform, SharedRef<SceneOwner> owner, int32_t kind, int32_t index);
  ~Actor() override;

  bool IsActor() override { return true; }
  int32_t GetIndex() override { return index; }
  int32_t GetStateByte() override { return stateByte; }
  Vector3 GetPosition() override { return Vector3{tickPosition[0], tickPosition[1], tickPosition[2]}; }
  void SetHeight(float y) override { tickPosition[1] = y; }
  void SetPosition(const Vector3& position) override;
  Vector3 GetRenderPosition() override;
  virtual bool IsPlayer() { return false; }

  virtual void MoveTo(const Step& position, bool force);
  virtual void Teleport(int32_t tick, const Step& position, bool force) { MoveTo(position, force); }
  virtual bool UpdateMovement(int32_t tick);
  // Models and sounds the device or a definition change takes away.
  virtual void ReleaseModels();
  void OnDeviceReset(int32_t phase) {
    if (phase == 0) ReleaseModels();
  }
  // True while a playing sequence holds the actor in place; the model set
  // (built elsewhere) answers it.
  virtual bool IsMovementHeld() { return false; }

  void QueueStep(const Step& step, const MoveKind* kind, bool npcOnly);
  void SetExactMove(int32_t startDx, int32_t startDz, int32_t endDx, int32_t endDz, int32_t startLevelOffset, float angle,
                    int32_t endLevelOffset, int32_t startDelay, int32_t endDelay, int32_t currentTick);
  void SetSize(int32_t newSize);
  Step GetLastStepPosition() const;
  TileCoord GetTileCoord(bool anchored) const;
  int32_t GroundHeightAt(int32_t level, float x, float z);
  float GroundHeight(float x, float z);
  void OnStepTaken() { pendingSteps = pendingSteps > 0 ? pendingSteps - 1 : 0; }
  // Replaces the step queue by one of the other kind, jumping to the last
  // queued step first so no step is walked twice.
  void SetCurvedSteps(bool curvedSteps);
  void AttachToScene(TransformNode* root);

  // Turning toward the faced entity, position, angle or walking direction.
  void UpdateFacing();
  void FaceEntity(const SharedRef<SceneNode>& entity, int32_t entityIndex);

  // Per frame: draws the actor at its smoothed position and finds the roof above it.
  void PlaceForFrame();

  void SetTarget(int32_t targetIndex, uint32_t targetClass);
  // True when the actor stands between tiles: odd sizes belong on a tile
  // centre, even sizes on a tile corner.
  bool IsOffGrid();

  int32_t index = 0;
  std::string name;
  int32_t size = 1;
  int32_t lastTick = 0;
  float tickPosition[3] = {0, 0, 0};
  TimedVectorBlend renderBlend;
  int32_t pendingSteps = 0;
  std::unique_ptr<StepQueue> steps;
  ExactMove exactMove;
  FacingState facing;
  int32_t stateByte = -1;
  int32_t targetIndex = -1;
  uint32_t targetClass = 255;
  WeakRef<Actor> target;
  int16_t priority = -1;       // draw priority on its tiles, -1 = not drawn
  uint8_t drawSuppressed = 0;  // another actor is drawn on its tile
  uint8_t exempt = 0;          // never suppressed and not counted
  uint8_t roofLevelDirty = 1;
  uint8_t modelRebuild = 1;
  uint8_t refresh = 1;
  ActorUpdateState updates;  // what the server's update blocks last set

 private:
  void Aim(float yaw);
  void AimAtPositions(const float target[3], const float actor[3], float dx, float dz);
  void BindStepCallback();
};

// What an NPC takes from its definition once it is loaded.
struct NpcDefinitionView {
  int32_t turnValue = 0;       // 2048ths of a turn per tick
  bool curvedSteps = true;     // smooth movement
  std::string name;
  int32_t secondaryId = -1;
};

class NpcActor : public Actor {
 public:
  static constexpr int32_t kPoolCapacity = 200;
  using Pool = ScenePool<NpcActor, kPoolCapacity>;

  // A new NPC actor for a table index, in the pool or (when full) the heap;
  // empty when out of memory.
  static SharedRef<NpcActor> Create(SharedRef<SceneOwner> owner, int32_t index);

  NpcActor(TransformNode* transform, SharedRef<SceneOwner> owner, int32_t index);

  int32_t GetActorType() override { return 1; }
  uint32_t GetEntityKey() override { return static_cast<uint32_t>(index & 0xFFFF) | (kNpcClass << 16); }
  void SetDefinitionId(int32_t id);
  void ApplyDefinition(const NpcDefinitionView& definition);
  // Turn rate in radians per tick from a definition's turn value.
  static float TurnRateFromValue(int32_t turnValue);

  int32_t definitionId = -1;
  int32_t secondaryId = -1;
};

class PlayerActor : public Actor {
 public:
  static SharedRef<PlayerActor> Create(SharedRef<SceneOwner> owner, int32_t index);

  PlayerActor(TransformNode* transform, SharedRef<SceneOwner> owner, int32_t index);

  bool IsPlayer() override { return true; }
  int32_t GetActorType() override { return 0; }
  uint32_t GetEntityKey() override { return static_cast<uint32_t>(index & 0xFFFF) | (kPlayerClass << 16); }
};

}  // namespace hlx
