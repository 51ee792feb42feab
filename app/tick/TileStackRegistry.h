// TileStackRegistry: the object stacks the server has placed on tiles of the
// world, one per (level, x, y), in key order.
//
// The client knows only the part of the world loaded around the player, so
// the registry forgets the stacks outside the loaded region when the region
// moves (UpdateRegion) and forgets everything on every client-state change.
// The stacks are added, changed and removed by the game protocol's packet
// handlers, which apply a change only inside the kept region (or while the
// world's build mode is 6 or 7).
//
// Ownership: the application owns the registry (the client init creates it).
// The registry holds one shared reference per stack to the stack's scene
// object; the world that supplies the loaded region is not owned and must
// outlive the registry. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "app/tick/ClientState.h"

namespace hlx {

// The scene object of one stack: a scene node that its release operation
// takes out of the scene.
class TileStackObject {
 public:
  virtual ~TileStackObject() = default;
  virtual void ReleaseFromScene() = 0;
  // Drops the node's own shared attachment (at the registry's destruction).
  virtual void ReleaseAttachment() {}
};

// The world's loaded region, in tiles.
class LoadedRegionSource {
 public:
  virtual ~LoadedRegionSource() = default;
  virtual void GetLoadedRegion(int32_t& baseX, int32_t& baseY, int32_t& size) const = 0;
};

struct TileStackKey {
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  bool operator<(const TileStackKey& other) const {
    return std::tie(level, x, y) < std::tie(other.level, other.x, other.y);
  }
};

// The region kept by the last UpdateRegion, bounds inclusive; all 0 when unset.
struct TileRegion {
  int32_t minX = 0;
  int32_t maxX = 0;
  int32_t minY = 0;
  int32_t maxY = 0;
  bool IsZero() const { return minX == 0 && maxX == 0 && minY == 0 && maxY == 0; }
  bool operator==(const TileRegion&) const = default;
};

class TileStackRegistry : public ClientStateObserver {
 public:
  static constexpr int32_t kModeKeepAll = 6;  // the region is replaced but nothing dropped
  static constexpr int32_t kModeGrow = 7;     // the region only grows

  explicit TileStackRegistry(const LoadedRegionSource& world) : world(world) {}
  ~TileStackRegistry() override;
  TileStackRegistry(const TileStackRegistry&) = delete;
  TileStackRegistry& operator=(const TileStackRegistry&) = delete;

  // Any change, even to the same state, empties the registry and the region.
  void OnStateChange(int32_t oldState, int32_t newState) override;
  // Takes every stack out of the scene and forgets it.
  virtual void Clear();
  // Takes the world's loaded region and drops the stacks outside it.
  virtual void UpdateRegion();

  // The stack of a tile, replacing (and releasing) any stack it had.
  void Put(const TileStackKey& key, std::shared_ptr<TileStackObject> object);
  // Takes the tile's stack out of the scene and forgets it; false when none.
  bool Remove(const TileStackKey& key);
  TileStackObject* Find(const TileStackKey& key) const;
  size_t Size() const { return stacks.size(); }
  const TileRegion& KeptRegion() const { return region; }

  int32_t regionMode = 0;  // how the next UpdateRegion treats the region (6, 7 special)

 private:
  const LoadedRegionSource& world;
  TileRegion region;
  std::map<TileStackKey, std::shared_ptr<TileStackObject>> stacks;
};

}  // namespace hlx
