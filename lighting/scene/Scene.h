// Scene, SceneCell, SceneGridBounds and SceneTaskManager: the renderable
// world of one rectangle of map squares.
//
// A Scene is always held through a SharedRef (made by MakeShared, which also
// sets its weak self-reference). It owns the grid of cells of its inclusive
// rectangle (x0..x1 by y0..y1, in map squares): row x - x0, cell y - y0; each
// cell shares the world's map-square object of its square once the world has
// built it (the world owns the squares; the scene only references them). It
// owns its root TransformNode (taken from the node pool), its view state, its
// task manager and a SceneGridBounds taken from a process-wide pool of 64
// (the heap beyond). The source and region references are shared with the
// creator. Its own view's draw list is shared with the renderer's view
// draw-list cache, which the manager hands it: Empty gives it back.
//
// The SceneManager creates scenes and empties them (Empty) before it drops
// them; a scene still referenced elsewhere after that stays alive, empty,
// until its last reference goes. Destroying a scene first waits for every
// future its task manager still holds.
//
// Threads: construction, Empty and destruction on the main thread. The grid
// bounds pool is guarded by its own mutex. Work whose futures sit in the task
// manager may run on worker threads.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "core/containers/SharedRef.h"
#include "core/math/Aabb.h"
#include "lighting/blocks/ViewDrawListCache.h"
#include "lighting/scene/SceneViewState.h"

namespace hlx {

class MapSquareNode;
class SceneManager;
class TransformNode;
class World;
struct RegionRebuild;

// The shared empty marker a fresh cell points at.
struct SceneCellSentinel {};
extern const SceneCellSentinel kSceneCellEmpty;

struct SceneCell {
  SharedRef<MapSquareNode> square;           // empty until the world built the square
  const void* extra = &kSceneCellEmpty;      // the empty marker until scene building sets it
};
using SceneRow = std::vector<SceneCell>;

// The grid as other holders see it: the rows and the rectangle.
struct SceneGridBounds {
  const std::vector<SceneRow>* rows = nullptr;
  int32_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
};
inline constexpr int32_t kSceneGridBoundsSlots = 64;
// A bounds record from the pool (the heap when all 64 are taken).
SharedRef<SceneGridBounds> AcquireSceneGridBounds();
// How many pooled bounds records are in use now.
int32_t SceneGridBoundsInUse();

// Background work of one scene: the futures of pending work, and the job and
// released-object lists that scene building and the world update fill.
// Destruction (and Clear) waits for every pending future first.
class SceneTaskManager {
 public:
  SceneTaskManager() = default;
  ~SceneTaskManager();
  SceneTaskManager(const SceneTaskManager&) = delete;
  SceneTaskManager& operator=(const SceneTaskManager&) = delete;

  void AddPending(std::future<void> future) { pending_.push_back(std::move(future)); }
  size_t PendingCount() const { return pending_.size(); }
  // Blocks until every pending future is ready (running deferred ones here).
  void WaitAll();
  // Waits for the pending work, then empties both lists and the futures.
  void Clear();

  std::vector<std::shared_ptr<void>> jobs;      // the scene's queued jobs
  std::vector<std::shared_ptr<void>> released;  // objects released while jobs ran

 private:
  std::vector<std::future<void>> pending_;
};

class Scene : public SharedFromThis<Scene> {
 public:
  using Source = std::shared_ptr<const RegionRebuild>;

  Scene(SceneManager* manager, Source source, int32_t sizeClass, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
        Source regionData);
  virtual ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Lets the scene's GPU objects go (the device is going away); the world
  // builds them again afterwards.
  virtual void ReleaseGpuObjects();

  // Grid access: the cell of map square (x, y), null outside the rectangle.
  SceneCell* Cell(int32_t x, int32_t y);
  const SceneCell* Cell(int32_t x, int32_t y) const;
  bool Contains(int32_t x, int32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  // Takes the world's built map-square objects of the rectangle into the
  // cells and hangs their scene nodes under the root (squares the world
  // dropped leave their cells).
  void SyncCells(World& world);

  // Empties the scene as the manager's clearing does: cells unloaded, a
  // fresh root, references, tasks and view-state lists released.
  void Empty();

 private:
  std::vector<std::pair<int32_t, int32_t>> heldCells_;  // cells that held a square after the last sync
  std::vector<std::pair<int32_t, int32_t>> previousCells_;  // the sync's list of the cells before it

 public:
  SceneManager* manager;
  int32_t sizeClass;
  Source source;
  Source regionData;
  Aabb boundsA;
  Aabb boundsB;
  TransformNode* root = nullptr;
  // The scene's own draw list: view id kViewId of the renderer's view
  // draw-list cache, taken at construction and given back when the scene
  // is emptied (empty when the manager had no renderer's cache).
  static constexpr int32_t kViewId = -1;
  SharedRef<ViewDrawList> viewDrawList;
  SceneViewState viewState;
  // Grid state.
  int32_t x0, y0, x1, y1;
  int32_t width, height;  // x1 - x0 and y1 - y0
  uint32_t extent;        // max(width, height)
  std::vector<SceneRow> rows;
  SharedRef<MapSquareNode> currentSquare;
  SharedRef<SceneGridBounds> gridBounds;
  // Scene settings the scene view rendering reads.
  uint8_t highestLevel = 3;   // squares above this level are not drawn
  float detailFactor = 0.0f;  // (v - 2) x 0.25 when the manager holds a record

  SceneTaskManager* Tasks() const { return tasks_.get(); }

 private:
  void MakeRoot();
  void UnloadCell(SceneCell& cell);

  std::unique_ptr<SceneTaskManager> tasks_;
};

}  // namespace hlx
