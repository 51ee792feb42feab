// MapSquareTileIds and DecodeMapSquareTiles: the tile data of one map-square
// group, read for the definition ids its tiles name, per plane.
//
// A file is a row of plane blocks until the data ends: one plane byte, then
// 66 x 66 tile records. The decoder collects into its own sets first and
// merges them into the caller's only when the whole file read cleanly.
//
// Bounds: read through a bounded ByteBuffer. A plane byte of 4 or more, a
// file that ends inside a block, and a second-level id of 0 (which would
// name id -1) refuse the whole file: the caller's sets stay as they were.
//
// Threads: plain values and a pure function; any thread.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

namespace hlx {

inline constexpr int32_t kMapSquarePlanes = 4;
inline constexpr int32_t kMapSquareTileSide = 66;

struct MapSquareTileIds {
  std::set<int32_t> secondIds[kMapSquarePlanes];
  std::set<int32_t> firstIds[kMapSquarePlanes];
};

// False (nothing collected) for data the format does not allow.
bool DecodeMapSquareTiles(const std::vector<uint8_t>& bytes, MapSquareTileIds& ids);

}  // namespace hlx
