/*
 * Answers whether the required squares are built, asks for their rebuild, and keeps the loading
 * state that follows from progress. RebuildRequiredSquares makes AreRequiredSquaresReady false
 * until the affected nodes' stages reach their targets again. In LoadGate, StartTick comes first
 * in a tick and Update may follow several times, each call lowering the tick's minimum.
 */
#include "scene/mapsquare/MapReadiness.h"

#include <algorithm>

#include "scene/mapsquare/MapSquareSceneNode.h"
#include "scene/node/SceneNode.h"

namespace hlx {

bool AreRequiredSquaresReady(LoadedSquareMap* map) {
  if (map == nullptr || !map->HasMapData()) return true;
  // The maximum starts below the minimum, so a Range that sets nothing leaves an empty table.
  int32_t minX = 0, minY = 0, maxX = -1, maxY = -1;
  map->Range(minX, minY, maxX, maxY);
  for (const auto& [x, y] : map->RequiredSquares()) {
    // A required square outside the table cannot be ready.
    if (x < minX || x > maxX || y < minY || y > maxY) return false;
    if (!map->IsLoaded(x, y)) return false;
    SceneNode* node = map->SceneNodeOf(x, y);
    if (node == nullptr || node->stage != node->stageTarget) return false;
  }
  return true;
}

void RebuildRequiredSquares(LoadedSquareMap* map) {
  if (map == nullptr || !map->HasMapData()) return;
  for (const auto& [x, y] : map->RequiredSquares()) {
    if (!map->IsLoaded(x, y)) continue;
    // A null node or one of another kind fails the cast and is passed over.
    if (auto* node = dynamic_cast<MapSquareSceneNode*>(map->SceneNodeOf(x, y))) node->RequestRebuild();
  }
}

void LoadGate::StartTick(uint64_t& viewFlags) {
  minimum = 100;
  if (loading == 0) return;
  ++counter;
  // Tick 200 still sets the early flags; tick 201 clears them.
  if (counter > kEarlyTicks) {
    viewFlags &= ~kEarlyViewFlags;
  } else {
    viewFlags |= kEarlyViewFlags;
  }
  viewFlags |= kLoadingViewFlags;
}

int32_t LoadGate::Update(int32_t progress, bool allowEnter) {
  current = progress;
  minimum = std::min(minimum, progress);
  // With the default limits, progress 15 enters loading, 50 keeps it and 90 ends it. allowEnter
  // blocks only entering, never leaving.
  if (loading != 0) {
    if (progress >= leaveAtOrAbove) {
      loading = 0;
      counter = 0;
    }
  } else if (progress < enterBelow && allowEnter) {
    loading = 1;
  }
  return minimum;
}

void ForEachLoadedSquare(LoadedSquareMap& map, const std::function<void(int32_t, int32_t)>& addSquare) {
  if (!map.HasMapData()) return;
  int32_t minX = 0, minY = 0, maxX = -1, maxY = -1;
  map.Range(minX, minY, maxX, maxY);
  for (int32_t x = minX; x <= maxX; ++x) {
    for (int32_t y = minY; y <= maxY; ++y) {
      if (map.IsLoaded(x, y)) addSquare(x, y);
    }
  }
}

}  // namespace hlx
