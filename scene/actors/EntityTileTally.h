// EntityTileTally: the world view frame's tally pair and its two passes,
// which let only one actor of the top draw priority be drawn on each tile.
//
// Held by the scene pass, which empties it before the first pass. Both maps
// are sorted vectors of {tile key, value} searched by binary search; only
// tiles that hold actors cost memory. The window is 641 x 641 tiles around
// the scene's origin tile; an actor reaching outside it is not drawn.
// Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "scene/actors/Actor.h"

namespace hlx {

class EntityTileTally {
 public:
  static constexpr int32_t kWindow = 641;
  static constexpr int32_t kHalf = 320;

  using Map = std::vector<std::pair<int32_t, int16_t>>;

  // The value of a key, inserting 0 when missing.
  static int16_t& At(Map& map, int32_t key);
  void Clear() {
    top.clear();
    count.clear();
  }

  // First pass: the top priority of every tile and how many actors hold it.
  static void Count(EntityTileTally& tally, Actor& actor, int32_t level, int32_t originX, int32_t originZ);
  // Second pass: sets or clears the actor's draw-suppressed flag.
  static void Resolve(EntityTileTally& tally, Actor& actor, int32_t level, int32_t originX, int32_t originZ);

  Map top;  // top draw priority on the tile
  Map count;  // how many actors on the tile hold it
  std::vector<int32_t> keys;  // the tiles of the actor a pass is at, kept for its storage
};

}  // namespace hlx
