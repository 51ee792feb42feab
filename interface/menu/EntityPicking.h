// PickEntities: the entities of the game view under a screen point, tested
// on the thread pool in two phases -- the scene's picking worker body
// (FilterPickCandidates) over every part of the pickables: the reach of the
// camera, the footprint test and the entity's quick point test; then a
// precise test of the entities that passed the footprint but missed the
// quick test, probed with the point or (with a pick radius) with six
// segments around it.
//
// The caller's thread waits for every task, so the scene does not
// change under the tests; each task writes only its own lists and counters.
// Entities out of reach (with their last footprint's radius) are never
// tested, and a worker keeps at most the scene picking's list capacity of
// each kind of hit. The result has each entity once, in no particular
// order. The pick radius is one process-wide value that a client script
// sets (negative values are refused by the script operation).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/SharedRef.h"
#include "interface/menu/MenuWorld.h"

namespace hlx {

class ThreadPool;

int32_t GetPickRadius();
void SetPickRadius(int32_t radius);

// The storage one caller's picks use from pick to pick (the ranges, the
// workers' lists, the work items and the tasks), so that a pick once warm
// takes nothing from the heap; it holds no entity between picks.
class EntityPickWork {
 public:
  EntityPickWork();
  ~EntityPickWork();
  EntityPickWork(const EntityPickWork&) = delete;
  EntityPickWork& operator=(const EntityPickWork&) = delete;

  struct State;
  std::unique_ptr<State> state;
};

void PickEntities(std::vector<SharedRef<MenuWorldEntity>>& result, int32_t stamp, MenuSceneView& scene,
                  int32_t pointerX, int32_t pointerY, int32_t pickRadius, int32_t viewHeight, ThreadPool& pool,
                  EntityPickWork& work);
// The same with storage of its own.
void PickEntities(std::vector<SharedRef<MenuWorldEntity>>& result, int32_t stamp, MenuSceneView& scene,
                  int32_t pointerX, int32_t pointerY, int32_t pickRadius, int32_t viewHeight, ThreadPool& pool);

}  // namespace hlx
