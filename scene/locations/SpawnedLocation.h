// SpawnedLocation: one server change of a location (add, replace, remove or
// animate at a level and tile), as the zone packets decode it and the scene
// applies it, and the shape layers, placement and key that every location
// lookup compares.
//
// Changes are shared: the change queue, its applied map and the location
// made for a change hold the same record; Detach empties a record that the
// applied map forgets so every other holder sees an empty change. Records
// come from a pool of kSpawnedLocationSlots (heap beyond it), made by
// MakeSpawnedLocation or copied from another record. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/SharedRef.h"
#include "core/memory/FixedPool.h"

namespace hlx {

// The layer of a shape: walls (0-3 and 23), wall decorations (4-8 and 24),
// objects (9-21), ground decorations (22 and 25-255). Locations on one tile
// share a place only within a layer.
enum class LocationLayer : int32_t { kWall = 0, kWallDecoration = 1, kObject = 2, kGroundDecoration = 3 };
LocationLayer LocationLayerOf(int32_t shape);
inline bool IsExtendedShape(int32_t shape) { return shape == 23 || shape == 24; }
// Rotation 1 and 3 (and any value with a bit above bit 1) turn a footprint.
inline bool IsOddRotation(int32_t rotation) { return (rotation & ~2) != 0; }

struct LocationTransform {
  float rotation[4] = {0, 0, 0, 1};
  float translation[4] = {0, 0, 0, 0};
  float scale[4] = {1, 1, 1, 0};
  // Quaternion identity, no translation, unit scale; the spares are kept.
  void SetIdentity();
};

struct LocationShapePlacement {
  uint8_t shape = 0;
  uint8_t rotation = 0;
  LocationTransform transform;
};

// Data a change hands to the model request of the location made for it.
class LocationPayload {
 public:
  virtual ~LocationPayload() = default;
};

class SpawnedLocation {
 public:
  static constexpr int32_t kAnimate = 1;
  static constexpr int32_t kSet = 2;
  static constexpr int32_t kRemove = 3;
  static constexpr int32_t kSetCustomised = 4;

  virtual ~SpawnedLocation() = default;
  // What a forgotten change looks like to its other holders.
  void Detach();
  LocationLayer Layer() const { return LocationLayerOf(placement.shape); }
  bool Extended() const { return IsExtendedShape(placement.shape); }

  int32_t level = -1;
  int32_t x = 0;
  int32_t y = 0;
  LocationShapePlacement placement;
  uint8_t hasTransform = 0;
  int32_t id = -1;
  SharedRef<LocationPayload> payload;
  int32_t animation = -1;
  int32_t animationA = 0;
  int32_t action = 0;
  int32_t animationC = 0;
  int32_t animationB = 0;
  uint8_t spare = 0;
  uint8_t reapply = 0;
};

inline constexpr int32_t kSpawnedLocationSlots = 128;
using SpawnedLocationPool = FixedPool<SpawnedLocation, kSpawnedLocationSlots>;

// Where a change applies: map level and world tile.
struct LocationPosition {
  int32_t level = -1;
  int32_t x = 0;
  int32_t y = 0;
};

// A change from the pool (the heap when the pool is full; `out` stays empty
// only when the heap fails too): its kind (SpawnedLocation::kAnimate to
// kSetCustomised), the location id (-1 for none), the further value (the
// animation to play; -1 for none), where it applies, its placement copied,
// and whether the placement's transform stands for the location's own.
void MakeSpawnedLocation(SharedRef<SpawnedLocation>& out, int32_t kind, int32_t id, int32_t furtherValue,
                         const LocationPosition& position, const LocationShapePlacement& placement,
                         uint8_t hasTransform);

// Same level and tile, same layer and the same extended class.
bool SamePlace(const SpawnedLocation& a, const SpawnedLocation& b);

// Key of the applied-change map: layer (signed), extended (unsigned), level
// (signed), x, y (unsigned).
struct LocationKey {
  int32_t layer = 0;
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint8_t extended = 0;

  static LocationKey Of(const SpawnedLocation& change);
  bool operator==(const LocationKey& o) const {
    return layer == o.layer && level == o.level && x == o.x && y == o.y && extended == o.extended;
  }
  bool operator<(const LocationKey& o) const;
};

}  // namespace hlx
