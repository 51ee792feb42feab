/*
 * Sorts location shapes into layers, fills change records from the pool, and derives from a record
 * the place test and the map key. Layer and extended class are worked out from the shape at each
 * call, so a new shape in a record also changes its key. SamePlace and LocationKey compare the
 * same five values and must stay in step.
 */
#include "scene/locations/SpawnedLocation.h"

namespace hlx {

LocationLayer LocationLayerOf(int32_t shape) {
  // Shape 23 shares the wall layer with 0-3, but IsExtendedShape keeps it apart: shapes 0 and 23
  // on one tile have different keys.
  if ((shape >= 0 && shape <= 3) || shape == 23) return LocationLayer::kWall;
  if ((shape >= 4 && shape <= 8) || shape == 24) return LocationLayer::kWallDecoration;
  if (shape >= 9 && shape <= 21) return LocationLayer::kObject;
  return LocationLayer::kGroundDecoration;
}

void LocationTransform::SetIdentity() {
  rotation[0] = rotation[1] = rotation[2] = 0.0f;
  rotation[3] = 1.0f;
  translation[0] = translation[1] = translation[2] = 0.0f;
  scale[0] = scale[1] = scale[2] = 1.0f;
}

void SpawnedLocation::Detach() {
  // The shape stays, so Layer() still answers as before.
  level = -1;
  x = 0;
  y = 0;
  placement.rotation = 0;
  id = -1;
  payload.Reset();
  animation = -1;
}

void MakeSpawnedLocation(SharedRef<SpawnedLocation>& out, int32_t kind, int32_t id, int32_t furtherValue,
                         const LocationPosition& position, const LocationShapePlacement& placement,
                         uint8_t hasTransform) {
  // The assignment replaces whatever `out` held, even when no record can be had.
  out = SpawnedLocationPool::Acquire();
  if (!out) return;
  SpawnedLocation& c = *out;
  c.level = position.level;
  c.x = position.x;
  c.y = position.y;
  c.placement = placement;
  c.hasTransform = hasTransform;
  c.id = id;
  c.animation = furtherValue;
  c.action = kind;
  c.reapply = 1;
}

bool SamePlace(const SpawnedLocation& a, const SpawnedLocation& b) {
  return a.level == b.level && a.x == b.x && a.y == b.y && a.Layer() == b.Layer() && a.Extended() == b.Extended();
}

LocationKey LocationKey::Of(const SpawnedLocation& c) {
  LocationKey k;
  k.layer = static_cast<int32_t>(c.Layer());
  k.level = c.level;
  k.x = c.x;
  k.y = c.y;
  k.extended = c.Extended() ? 1 : 0;
  return k;
}

bool LocationKey::operator<(const LocationKey& o) const {
  if (layer != o.layer) return layer < o.layer;
  if (extended != o.extended) return extended < o.extended;
  if (level != o.level) return level < o.level;
  // Coordinates compare as unsigned, so x = -1 sorts after 5, while level -1 sorts before level 0.
  if (x != o.x) return static_cast<uint32_t>(x) < static_cast<uint32_t>(o.x);
  return static_cast<uint32_t>(y) < static_cast<uint32_t>(o.y);
}

}  // namespace hlx
