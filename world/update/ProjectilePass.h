// ProjectileStartSource and RunProjectilePass: the projectiles' step of the
// per-tick world update. Each projectile waits at its start gate (its
// definition, model and animation, answered by the start source), then
// starts (its relative start and end ticks become absolute), and from its
// start tick on flies one step per tick: it re-aims at a moving target,
// follows a straight line, a parabola of fixed launch slope or the ground,
// and turns along its velocity. A projectile is removed after its end tick,
// also one that never passed its gate (its end then counts from the tick the
// pass first saw it), so a projectile whose model never loads cannot stay.
//
// The pass owns nothing: the list owns the projectiles, the tables and the
// ground belong to the caller. Main thread only.
#pragma once

#include <cstdint>

#include "scene/actors/EntityTables.h"
#include "scene/effects/ProjectileList.h"
#include "world/mapsquare/MapAreaLocationLoader.h"
#include "world/update/MapSquareLightLoader.h"

namespace hlx {


enum class ProjectileStart { Waiting, Ready, Failed };

// Answers whether a projectile's definition, model and animation let it start.
class ProjectileStartSource {
 public:
  virtual ~ProjectileStartSource() = default;
  virtual ProjectileStart Poll(ProjectileNode& projectile, uint32_t tick) = 0;
};

struct ProjectilePassInput {
  NpcTable* npcs = nullptr;
  PlayerActorTable* players = nullptr;
  const GroundHeightQuery* ground = nullptr;     // null: no world map (no re-aim)
  const MapAreaTileFlags* tileFlags = nullptr;   // null: no bridges
  ProjectileStartSource* starter = nullptr;      // null: every projectile may start
};

void RunProjectilePass(ProjectileList& list, uint32_t tick, const ProjectilePassInput& input);

// The rotation of a projectile flying with the velocity (x, y, z), with the
// horizontal speed h: yaw about y, then pitch about x.
Quat ProjectileOrientation(float velocityX, float velocityY, float velocityZ, float horizontalSpeed);

}  // namespace hlx
