// Map readiness and the loading gate: whether every map square the current
// map requires has its scene node at its stage target, the rebuild of
// those squares' scenes, the gate that turns
// the world's load progress into a loading state with hysteresis (enter
// below 20, leave at 90 or more), and the walk that offers every loaded
// square of the map to the environment-map step.
//
// The map data is read through a LoadedSquareMap the world implements.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace hlx {

class SceneNode;

class LoadedSquareMap {
 public:
  virtual ~LoadedSquareMap() = default;
  virtual bool HasMapData() = 0;
  virtual void Range(int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY) = 0;
  virtual const std::vector<std::pair<int32_t, int32_t>>& RequiredSquares() = 0;
  // Whether a square is loaded, and its scene node (null when it has none).
  virtual bool IsLoaded(int32_t squareX, int32_t squareY) = 0;
  virtual SceneNode* SceneNodeOf(int32_t squareX, int32_t squareY) = 0;
};

// True without a map, without required squares, or when each has its node at its target.
bool AreRequiredSquaresReady(LoadedSquareMap* map);
// Every required square that has a map square scene node builds its scene
// again (MapSquareSceneNode::RequestRebuild); nothing without a map.
void RebuildRequiredSquares(LoadedSquareMap* map);

// One gate for the whole client: the main game tick, the per-tick entity
// update and the game view all feed it, and the view freezes while it is
// loading.
struct LoadGate {
  static constexpr uint64_t kEarlyViewFlags = 0xb;  // the first kEarlyTicks loading ticks
  static constexpr uint64_t kLoadingViewFlags = 0x24;
  static constexpr int32_t kEarlyTicks = 200;

  int32_t enterBelow = 20;
  int32_t leaveAtOrAbove = 90;
  int32_t current = 0;
  int32_t minimum = 0;
  int32_t counter = 0;  // loading ticks so far; 0 once loading ends
  uint8_t loading = 0;

  // The start of a game tick: the minimum restarts and, while loading, the
  // view flags carry the state.
  void StartTick(uint64_t& viewFlags);
  // Answers the smallest progress since the tick started.
  int32_t Update(int32_t progress, bool allowEnter);
};

// Hands every loaded square of the map, x then y, to addSquare.
void ForEachLoadedSquare(LoadedSquareMap& map, const std::function<void(int32_t, int32_t)>& addSquare);

// The environment-map step's walk: clears its pending list and offers
// every loaded square to its per-square step.
template <typename PendingList>
void QueueLoadedSquares(LoadedSquareMap& map, PendingList& pending,
                        const std::function<void(int32_t, int32_t)>& addSquare) {
  pending.clear();
  ForEachLoadedSquare(map, addSquare);
}

}  // namespace hlx
