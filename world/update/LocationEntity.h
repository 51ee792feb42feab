// BlockLocationEntity and LocationChangeRecord: a location of a block that stands
// on its own (a standalone placement, or a location added at run time by a
// location change), and the record of such a change.
//
// A change record names a spot (level, world tile, type, rotation), the
// definition to put there (-1: remove what stands there) and, when its
// own-attributes flag is set, the transform attributes to use. An entity is
// owned by its block's lists through shared references; a change record is
// shared between the pending change and the entity made from it (the
// entity keeps a copy whose definition id is -1, which matches every
// definition on its spot). Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/SharedRef.h"

namespace hlx {

struct LocationTransformAttributes {
  float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float translation[3] = {0.0f, 0.0f, 0.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};
};

struct LocationChangeRecord {
  int32_t level = 0;
  int32_t tileX = 0;  // world tiles; the low 6 bits give the tile inside the square
  int32_t tileY = 0;
  uint8_t type = 0;
  uint8_t rotation = 0;
  LocationTransformAttributes attributes;
  uint8_t ownAttributes = 0;
  int32_t definitionId = -1;
  uint64_t newEntity = 0;  // non-zero: always make a new entity
  int32_t kind = 2;        // 1: a new animation for the location; 2-4: a location change
};

// The grouping of location types that share a spot: walls, wall
// decorations, scenery and ground decorations.
int32_t LocationTypeLayer(int32_t type);

class BlockLocationEntity {
 public:
  static constexpr int32_t kPoolSlots = 1024;

  // The decoration offset of a wall decoration standing on this spot.
  int32_t DecorationValue() const { return decorationOffset; }
  const LocationTransformAttributes& Attributes() const { return attributes; }

  int32_t definitionId = -1;
  int32_t level = 0;
  int32_t tileX = 0;  // world tiles
  int32_t tileY = 0;
  int32_t blockTileX = 0;  // the tile inside its block
  int32_t blockTileY = 0;
  uint8_t type = 0;
  uint8_t rotation = 0;
  bool isType2 = false;
  LocationTransformAttributes attributes;
  SharedRef<LocationChangeRecord> changeRecord;  // only an entity made by a change holds one
  // What the entity stands for once its change was handed over: the change's
  // spot (kind 2, definition -1), kept after the change record is released.
  SharedRef<LocationChangeRecord> spotRecord;
  int32_t decorationOffset = -1;
  bool hidden = false;
  bool fadedIn = false;  // its model shows whole at once, without a fade-in
  bool modelInPlace = false;
  uint8_t levelWanted = 0;
  uint8_t levelBuilt = 6;
  uint8_t batchLevel = 6;
  int32_t animationRestarts = 0;  // times its default animation was started again on showing
  // Placement on the ground (set once the ground height is known).
  int32_t groundHeight = -1;
  float position[3] = {0.0f, 0.0f, 0.0f};     // relative to the block's first tile
  float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  int32_t heightOffsetPending = 1;  // mode 1 adds the entity's tile height offsets
  int32_t heightOffsetApplied = 0;
};

}  // namespace hlx
