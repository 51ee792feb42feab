// LocationPlacement, LocationAttributes and DecodeLocationFile: the location
// placements of a map square (files 0 and 1 of the square's group).
//
// A file is a list of id groups (extended-smart id deltas, ended by 0), each
// a list of placements (smart position deltas, ended by 0) with an attribute
// byte (rotation, type, attribute block flag) and an optional attribute block
// (orientation, translation, scale). Types 2 and 8 also yield a companion
// placement (types 23 and 24). Walls (types 0-3, 9, 23) enter the wall-tile
// table, the first per tile kept; decorations (types 5, 6 and 8) enter the
// decoration list.
//
// Bounds: read through a bounded ByteBuffer. A file that ends before its
// closing id delta fails whole: nothing is appended to the caller's lists.
// A placement whose packed level is above 3 is skipped (its bytes are read);
// tile coordinates are the low 6 bits of the packed position, so always 0-63.
//
// Ownership: placements come from a fixed pool of 98304 (heap when full) as
// shared references; a placement the heap cannot supply either is skipped.
// Threads: the decoder runs on its caller's thread; the pool locks its own
// mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/containers/SharedRef.h"
#include "definitions/Definition.h"

namespace hlx {

struct LocationAttributes {
  uint8_t type = 0;
  uint8_t rotation = 0;
  float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float translation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float scale[4] = {1.0f, 1.0f, 1.0f, 0.0f};
};

struct LocationPlacement {
  int32_t id = -1;
  uint8_t level = 0;
  uint8_t x = 0;
  uint8_t y = 0;
  uint8_t type = 0;
  uint8_t rotation = 0;
  float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float translation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float scale[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  uint8_t isType2Primary = 0;
  uint8_t isFromMainFile = 0;
  uint8_t flaggedLevelBelow = 0;
  int16_t decorationOffset = 0;
  uint8_t isType8Primary = 0;
  uint8_t objectKind = 6;
  uint8_t levelSlot = 0;  // the detail-level slot its location block chose
  DefinitionRef<Definition> definition;
};

using LocationPlacementList = std::vector<SharedRef<LocationPlacement>>;
using WallTileTable = std::unordered_map<int32_t, SharedRef<LocationPlacement>>;
using DecorationList = std::vector<SharedRef<LocationPlacement>>;

inline int32_t WallTileKey(int32_t level, int32_t x, int32_t y) { return level * 163840000 + x * 12800 + y; }

SharedRef<LocationPlacement> CreateLocationPlacement(uint8_t level, uint8_t x, uint8_t y, int32_t id,
                                                     const LocationAttributes& attributes, uint8_t isType2Primary,
                                                     uint8_t isFromMainFile, uint8_t isType8Primary);

// Decodes one file (file flag 0 for file 0, 1 for file 1), appending to the
// three containers. False, with nothing appended, for a malformed file.
bool DecodeLocationFile(const uint8_t* bytes, size_t size, int32_t fileFlag, LocationPlacementList& list,
                        WallTileTable& walls, DecorationList& decorations);

}  // namespace hlx
