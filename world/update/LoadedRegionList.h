// LoadedRegionList: the world's list of tile rectangles whose location
// blocks finished loading since the last game tick. The per-tick world
// update reads it and empties it every tick.
//
// Records are {0, x, z, width, height} in world tiles. The storage starts
// with room for one record and doubles when full (kept when emptied, so a
// steady state allocates nothing). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

class LocationBlock;

struct LoadedRegion {
  int32_t reserved = 0;
  int32_t x = 0, z = 0;
  int32_t width = 0, height = 0;
};

class LoadedRegionList {
 public:
  LoadedRegionList() { records.reserve(1); }
  // The block's rectangle: its square's first tile plus its first tile,
  // extended by last minus first tile.
  void Add(const LocationBlock& block);
  void Clear() { records.clear(); }

  std::vector<LoadedRegion> records;
};

}  // namespace hlx
