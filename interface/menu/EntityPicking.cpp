#include "interface/menu/EntityPicking.h"

#include <algorithm>
#include <atomic>
#include <future>

#include "core/threads/ThreadPool.h"
#include "scene/picking/PointerPicking.h"

namespace hlx {
namespace {

std::atomic<int32_t> gPickRadius{0};

bool Contains(const std::vector<SharedRef<MenuWorldEntity>>& list, const SharedRef<MenuWorldEntity>& e) {
  return std::find(list.begin(), list.end(), e) != list.end();
}

// An entity as the scene's picking worker reads it: the reach with its last
// footprint's radius, then its footprint built anew and tested as the pick
// shape it was taken from; a hit that misses the quick test goes on to the
// precise test.
struct EntityView {
  int32_t stamp;
  int32_t x, y;

  int32_t Radius(const MenuWorldEntity& e) const { return e.footprint.radius; }
  Vector3 Position(const MenuWorldEntity& e) const { return e.WorldPosition(); }
  void Stamp(MenuWorldEntity& e, double d2) const { e.StampHighlight(stamp, d2); }
  PickShape Shape(MenuWorldEntity& e) const {
    e.UpdateFootprint(stamp);
    const MenuFootprint& f = e.footprint;
    PickShape shape;
    shape.selector = f.kind;
    shape.capsule = ScreenSpan{f.x0, f.y0, f.x1, f.y1, f.radius, 1};
    shape.circle = ScreenCircle{f.x0, f.y0, f.radius, 1};
    return shape;
  }
  bool Precise(const MenuWorldEntity& e) const { return !e.QuickTest(x, y); }
};

// A task the pool dropped unrun (a stopping pool) leaves its lists empty: its
// part of the pick finds nothing, and the pick goes on with the others.
void WaitForPickTasks(TaskGroup& group) {
  try {
    group.Wait();
  } catch (const std::future_error&) {
  }
}

}  // namespace

int32_t GetPickRadius() { return gPickRadius.load(std::memory_order_relaxed); }
void SetPickRadius(int32_t radius) { gPickRadius.store(radius, std::memory_order_relaxed); }

struct EntityPickWork::State {
  // An entity of the second phase and the probe it is tested with.
  struct WorkItem {
    SharedRef<MenuWorldEntity> entity;
    bool segment = false;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  // One worker's share of a phase: what it reads is the state's, what it
  // writes is its own slot.
  struct PhaseOneTask {
    State* work;
    size_t t;
    void operator()() const;
  };
  struct PhaseTwoTask {
    State* work;
    size_t t;
    void operator()() const;
  };

  // The pick's inputs, set before the tasks are posted.
  const std::vector<SharedRef<MenuWorldEntity>>* list = nullptr;
  const MenuSceneView* scene = nullptr;
  int32_t stamp = 0, x = 0, y = 0, pickRadius = 0;
  PickTestRecord base;

  std::vector<TaskRange> ranges;
  std::vector<PickWorkerLists<SharedRef<MenuWorldEntity>>> phaseOne;
  std::vector<SharedRef<MenuWorldEntity>> candidates;
  std::vector<WorkItem> items;
  std::vector<TaskRange> itemRanges;
  std::vector<std::vector<SharedRef<MenuWorldEntity>>> phaseTwo;
  std::vector<PhaseOneTask> phaseOneTasks;
  std::vector<PhaseTwoTask> phaseTwoTasks;

  // Lets go of every entity the pick held, keeping the storage.
  void Clear() {
    for (auto& lists : phaseOne) {
      lists.hits = 0;
      lists.imprecise = 0;
      lists.precise.clear();
      lists.others.clear();
    }
    candidates.clear();
    items.clear();
    for (auto& hits : phaseTwo) hits.clear();
  }
};

void EntityPickWork::State::PhaseOneTask::operator()() const {
  EntityView view{work->stamp, work->x, work->y};
  FilterPickCandidates(*work->list, work->ranges[t].first, work->ranges[t].end, work->scene->cameraX,
                       work->scene->cameraZ, work->x, work->y, work->pickRadius, view, work->phaseOne[t]);
}

void EntityPickWork::State::PhaseTwoTask::operator()() const {
  std::vector<SharedRef<MenuWorldEntity>>& hits = work->phaseTwo[t];
  for (uint64_t i = work->itemRanges[t].first; i < work->itemRanges[t].end; ++i) {
    const WorkItem& item = work->items[i];
    if (Contains(hits, item.entity)) continue;
    PickTestRecord record = work->base;
    record.segment = item.segment;
    record.x0 = item.x0;
    record.y0 = item.y0;
    record.x1 = item.x1;
    record.y1 = item.y1;
    if (item.entity->PreciseTest(record)) hits.push_back(item.entity);
  }
}

EntityPickWork::EntityPickWork() : state(std::make_unique<State>()) {}
EntityPickWork::~EntityPickWork() = default;

void PickEntities(std::vector<SharedRef<MenuWorldEntity>>& result, int32_t stamp, MenuSceneView& scene,
                  int32_t pointerX, int32_t pointerY, int32_t pickRadius, int32_t viewHeight, ThreadPool& pool) {
  EntityPickWork work;
  PickEntities(result, stamp, scene, pointerX, pointerY, pickRadius, viewHeight, pool, work);
}

void PickEntities(std::vector<SharedRef<MenuWorldEntity>>& result, int32_t stamp, MenuSceneView& scene,
                  int32_t pointerX, int32_t pointerY, int32_t pickRadius, int32_t viewHeight, ThreadPool& pool,
                  EntityPickWork& storage) {
  const std::vector<SharedRef<MenuWorldEntity>>& list = scene.pickables;
  // 1.
  if (list.empty()) {
    scene.pickTested = 0;
    scene.pickMissed = 0;
    return;
  }
  EntityPickWork::State& work = *storage.state;
  work.Clear();
  work.list = &list;
  work.scene = &scene;
  work.stamp = stamp;
  work.x = pointerX;
  work.y = viewHeight - pointerY;
  work.pickRadius = pickRadius;
  const int32_t X = work.x;
  const int32_t Y = work.y;
  // 2. Phase 1: the scene's picking worker over each part. Its second list
  // holds the quick hits, its first the entities left to the precise test.
  pool.Partition(list.size(), 0, work.ranges);
  if (work.phaseOne.size() < work.ranges.size()) work.phaseOne.resize(work.ranges.size());
  work.phaseOneTasks.clear();
  for (size_t t = 0; t < work.ranges.size(); ++t) work.phaseOneTasks.push_back({&work, t});
  {
    TaskGroup group;
    for (EntityPickWork::State::PhaseOneTask& task : work.phaseOneTasks) pool.Post(group, task);
    WaitForPickTasks(group);
  }
  // 3. Merge: every hit was tested, those left to the precise test missed.
  int32_t tested = 0, missed = 0;
  for (size_t t = 0; t < work.ranges.size(); ++t) {
    PickWorkerLists<SharedRef<MenuWorldEntity>>& r = work.phaseOne[t];
    result.insert(result.end(), r.others.begin(), r.others.end());
    tested += r.hits;
    missed += r.hits - r.imprecise;
    work.candidates.insert(work.candidates.end(), r.precise.begin(), r.precise.end());
  }
  scene.pickTested = tested;
  scene.pickMissed = missed;
  if (work.candidates.empty()) {
    work.Clear();
    return;
  }
  // 4. Work items: the point, or a cross and a diamond of radius R.
  const int32_t R = pickRadius;
  for (const SharedRef<MenuWorldEntity>& e : work.candidates) {
    if (R > 0) {
      const int32_t segments[6][4] = {{X, Y - R, X, Y + R}, {X - R, Y, X + R, Y}, {X, Y - R, X + R, Y},
                                      {X + R, Y, X, Y + R}, {X, Y + R, X - R, Y}, {X - R, Y, X, Y - R}};
      for (const auto& s : segments) work.items.push_back({e, true, s[0], s[1], s[2], s[3]});
    } else {
      work.items.push_back({e, false, X, Y, 0, 0});
    }
  }
  // 5. Phase 2.
  work.base = PickTestRecord{};
  work.base.viewProjection = scene.viewProjection;
  work.base.viewX = scene.viewX;
  work.base.viewY = scene.viewY;
  work.base.viewWidth = scene.viewWidth;
  work.base.viewHeight = scene.viewHeight;
  pool.Partition(work.items.size(), 0, work.itemRanges);
  if (work.phaseTwo.size() < work.itemRanges.size()) work.phaseTwo.resize(work.itemRanges.size());
  work.phaseTwoTasks.clear();
  for (size_t t = 0; t < work.itemRanges.size(); ++t) work.phaseTwoTasks.push_back({&work, t});
  {
    TaskGroup group;
    for (EntityPickWork::State::PhaseTwoTask& task : work.phaseTwoTasks) pool.Post(group, task);
    WaitForPickTasks(group);
  }
  // 6.
  for (size_t t = 0; t < work.itemRanges.size(); ++t) {
    for (const SharedRef<MenuWorldEntity>& e : work.phaseTwo[t]) {
      if (!Contains(result, e)) result.push_back(e);
    }
  }
  work.Clear();
}

}  // namespace hlx
