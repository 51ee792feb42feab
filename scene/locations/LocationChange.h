// LocationChange: one server change of a location (add, replace, remove or
// animate at a level and tile), and the shape layers, placement and key
// that every location lookup compares.
//
// Changes are shared: the change queue, its applied map and the location
// made for a change hold the same record; Detach empties a record that the
// applied map forgets so every other holder sees an empty change. Records
// come from a pool of 128 (heap beyond it). Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/SharedRef.h"
#include "core/memory/FixedPool.h"

namespace hlx {

// The layer of a shape: 0 walls (0-3 and 23), 1 wall decorations (4-8 and
// 24), 2 objects (9-21), 3 ground decorations (22 and 25-255).
int32_t LocationLayerOf(int32_t shape);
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

class LocationChange {
 public:
  static constexpr int32_t kAnimate = 1;
  static constexpr int32_t kSet = 2;
  static constexpr int32_t kRemove = 3;
  static constexpr int32_t kSetCustomised = 4;

  virtual ~LocationChange() = default;
  // What a forgotten change looks like to its other holders.
  void Detach();
  int32_t Layer() const { return LocationLayerOf(placement.shape); }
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

inline constexpr int32_t kLocationChangePoolSlots = 128;
using LocationChangePool = FixedPool<LocationChange, kLocationChangePoolSlots>;

// Same level and tile, same layer and the same extended class.
bool SamePlace(const LocationChange& a, const LocationChange& b);

// Key of the applied-change map: layer (signed), extended (unsigned), level
// (signed), x, y (unsigned).
struct LocationKey {
  int32_t layer = 0;
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint8_t extended = 0;

  static LocationKey Of(const LocationChange& change);
  bool operator==(const LocationKey& o) const {
    return layer == o.layer && level == o.level && x == o.x && y == o.y && extended == o.extended;
  }
  bool operator<(const LocationKey& o) const;
};

}  // namespace hlx
