#include "interface/menu/EntityPicking.h"

#include <algorithm>
#include <atomic>
#include <future>

#include "core/threads/ThreadPool.h"
#include "scene/picking/PointerPicking.h"

namespace hlx {
namespace {

std::atomic<int32_t> gPickRadius{0};

struct WorkItem {
  SharedRef<MenuWorldEntity> entity;
  bool segment = false;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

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

}  // namespace

int32_t GetPickRadius() { return gPickRadius.load(std::memory_order_relaxed); }
void SetPickRadius(int32_t radius) { gPickRadius.store(radius, std::memory_order_relaxed); }

void PickEntities(std::vector<SharedRef<MenuWorldEntity>>& result, int32_t stamp, MenuSceneView& scene,
                  int32_t pointerX, int32_t pointerY, int32_t pickRadius, int32_t viewHeight, ThreadPool& pool) {
  const std::vector<SharedRef<MenuWorldEntity>>& list = scene.pickables;
  // 1.
  if (list.empty()) {
    scene.pickTested = 0;
    scene.pickMissed = 0;
    return;
  }
  const int32_t X = pointerX;
  const int32_t Y = viewHeight - pointerY;
  // 2. Phase 1: the scene's picking worker over each part. Its second list
  // holds the quick hits, its first the entities left to the precise test.
  const std::vector<TaskRange> ranges = pool.Partition(list.size(), 0);
  std::vector<PickWorkerLists<SharedRef<MenuWorldEntity>>> phaseOne(ranges.size());
  std::vector<std::future<void>> futures;
  futures.reserve(ranges.size());
  for (size_t t = 0; t < ranges.size(); ++t) {
    futures.push_back(pool.Post([&, t] {
      EntityView view{stamp, X, Y};
      FilterPickCandidates(list, ranges[t].first, ranges[t].end, scene.cameraX, scene.cameraZ, X, Y, pickRadius,
                           view, phaseOne[t]);
    }));
  }
  for (std::future<void>& f : futures) f.wait();
  // 3. Merge: every hit was tested, those left to the precise test missed.
  int32_t tested = 0, missed = 0;
  std::vector<SharedRef<MenuWorldEntity>> candidates;
  for (PickWorkerLists<SharedRef<MenuWorldEntity>>& r : phaseOne) {
    result.insert(result.end(), r.others.begin(), r.others.end());
    tested += r.hits;
    missed += r.hits - r.imprecise;
    candidates.insert(candidates.end(), r.precise.begin(), r.precise.end());
  }
  scene.pickTested = tested;
  scene.pickMissed = missed;
  if (candidates.empty()) return;
  // 4. Work items: the point, or a cross and a diamond of radius R.
  const int32_t R = pickRadius;
  std::vector<WorkItem> items;
  items.reserve(candidates.size() * (R > 0 ? 6 : 1));
  for (const SharedRef<MenuWorldEntity>& e : candidates) {
    if (R > 0) {
      const int32_t segments[6][4] = {{X, Y - R, X, Y + R}, {X - R, Y, X + R, Y}, {X, Y - R, X + R, Y},
                                      {X + R, Y, X, Y + R}, {X, Y + R, X - R, Y}, {X - R, Y, X, Y - R}};
      for (const auto& s : segments) items.push_back({e, true, s[0], s[1], s[2], s[3]});
    } else {
      items.push_back({e, false, X, Y, 0, 0});
    }
  }
  // 5. Phase 2.
  PickTestRecord base;
  base.viewProjection = scene.viewProjection;
  base.viewX = scene.viewX;
  base.viewY = scene.viewY;
  base.viewWidth = scene.viewWidth;
  base.viewHeight = scene.viewHeight;
  const std::vector<TaskRange> itemRanges = pool.Partition(items.size(), 0);
  std::vector<std::vector<SharedRef<MenuWorldEntity>>> phaseTwo(itemRanges.size());
  futures.clear();
  for (size_t t = 0; t < itemRanges.size(); ++t) {
    futures.push_back(pool.Post([&, t] {
      std::vector<SharedRef<MenuWorldEntity>>& hits = phaseTwo[t];
      for (uint64_t i = itemRanges[t].first; i < itemRanges[t].end; ++i) {
        const WorkItem& item = items[i];
        if (Contains(hits, item.entity)) continue;
        PickTestRecord record = base;
        record.segment = item.segment;
        record.x0 = item.x0;
        record.y0 = item.y0;
        record.x1 = item.x1;
        record.y1 = item.y1;
        if (item.entity->PreciseTest(record)) hits.push_back(item.entity);
      }
    }));
  }
  for (std::future<void>& f : futures) f.wait();
  // 6.
  for (const auto& hits : phaseTwo) {
    for (const SharedRef<MenuWorldEntity>& e : hits) {
      if (!Contains(result, e)) result.push_back(e);
    }
  }
}

}  // namespace hlx

