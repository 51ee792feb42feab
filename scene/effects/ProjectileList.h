// ProjectileNode and ProjectileList: the graphics that travel from a source to
// a target between two game cycles, as the server launches them.
//
// The list owns every live projectile (launch order, at most kMaxLive; the
// oldest goes first) through pooled shared references (a pool of 128, then
// the heap). Each projectile's transform node hangs under the current map's
// root and belongs to the projectile. Its model and attachments are drawn by
// the model renderer; this class keeps the launch values, the start flags
// and the start-group token, and decides drawability. Releasing its render
// resources drops the model and the batch sets of its attachments at once.
// Threads: main thread only (the pool has its own lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "core/containers/SharedRef.h"
#include "scene/effects/TickSync.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/SceneNode.h"

namespace hlx {

// The flight of a projectile, kept by the world's projectile pass: the tick
// it was first seen (its start and end count from there until it starts),
// its velocity in world units per tick and its start gate.
struct ProjectileMotion {
  uint8_t seen = 0;
  int32_t firstSeenTick = 0;
  uint8_t gateFailed = 0;  // its definition or model failed: it never starts
  uint8_t initialised = 0;
  uint8_t moved = 0;
  float velocityX = 0.0f, velocityZ = 0.0f, velocityY = 0.0f;
  float horizontalSpeed = 0.0f;
  float verticalAcceleration = 0.0f;
  int32_t drawLevel = 0;
};

class ProjectileNode : public SceneNode {
 public:
  static constexpr int32_t kKind = 5;
  ProjectileNode(SharedRef<SceneOwner> map, int32_t level);
  ~ProjectileNode() override;

  // Per frame: the projectile shows from its first cycle on (the particle
  // flag); from then on, while the tick's pass runs it, its model is listed
  // for the frame's animation step.
  void UpdateForFrame(int32_t cycle, AnimatedModelList* animated);
  // Started, updated and its particle state set; then the level rules.
  bool IsDrawable() override;
  // Its definition's model at the node's transform once built.
  void BuildRenderItem(const ItemPass& pass, RenderItem& item) override;
  // Model, then attachment batch sets; then the node leaves the scene.
  void ReleaseRenderResources() override;

  int32_t graphicId = 0;
  int32_t firstCycle = 0, lastCycle = 0;
  int32_t sourceRef = 0, targetRef = 0;
  int32_t sourceX = 0, sourceZ = 0, targetX = 0, targetZ = 0;
  float angle = -1.0f;
  int32_t arcValue = 0;
  uint8_t flag = 0;
  int32_t startHeight = 0, endHeight = 0;
  uint8_t updateFlag = 0;
  uint8_t particleFlag = 0;
  uint8_t started = 0;
  uint8_t finalState = 0;
  bool released = false;
  SyncToken token;
  TickSyncRegistry* registry = nullptr;  // not owned
  ProjectileMotion motion;
  ModelHandle model;  // its definition's built model (the start source fills it)
};

struct ProjectileLaunch {
  int32_t graphicId = 0, firstCycle = 0, lastCycle = 0;
  int32_t sourceRef = 0, targetRef = 0;
  uint8_t flag = 0;
  int32_t startHeight = 0, endHeight = 0;
  int32_t sourceX = 0, sourceZ = 0, targetX = 0, targetZ = 0;
  int32_t arcValue = 0;
  float angle = -1.0f;  // radians, -1 none (ProjectileAngle of the packet byte)
  int32_t level = 0;
};

class ProjectileList {
 public:
  static constexpr size_t kMaxLive = 100;
  static constexpr int32_t kPoolSize = 128;

  // Removes the oldest of kMaxLive, then makes the projectile under the
  // map's root; nothing without a map or root node.
  ProjectileNode* Add(const ProjectileLaunch& launch, const SharedRef<SceneOwner>& map);
  // The tick's removal of projectiles past their last cycle in their final state.
  void RemoveFinished(int32_t cycle);
  // A client-state change: every projectile released, then destroyed.
  void Clear();
  size_t Count() const { return entries.size(); }

  TickSyncRegistry* registry = nullptr;  // not owned; null: no start groups
  std::list<SharedRef<ProjectileNode>> entries;
};

// The packet's angle byte in radians (2 pi / 256 a step); -1 stays -1.
float ProjectileAngle(int32_t angleByte);

// Whether a projectile object came from the heap (the pool was full).
bool ProjectileFromHeap(const SharedRef<ProjectileNode>& projectile);
int32_t ProjectilePoolInUse();

}  // namespace hlx
