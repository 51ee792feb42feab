#include "world/update/LocationEntityUpdate.h"

#include <cmath>

#include "scene/locations/LocationPlacementMath.h"
#include "world/mapsquare/MapVolume.h"

namespace hlx {

void LocationEntityUpdate::PlacementPosition(const BlockLocationEntity& e, const LocationEntityDefinition& d,
                                             int32_t groundHeight, float out[3]) {
  int32_t sx = d.sizeX * 512, sy = d.sizeY * 512;
  if ((e.rotation & 1) != 0) std::swap(sx, sy);
  const DecorationPlacement turn = ComputeDecorationPlacement(e.type, e.rotation, e.decorationOffset, false,
                                                              e.attributes.scale[0], e.attributes.scale[2]);
  const float a = static_cast<float>(turn.offsetX), b = static_cast<float>(turn.offsetZ);
  float m[9];
  QuaternionToMatrix3(e.attributes.orientation, m);
  out[0] = static_cast<float>(e.blockTileX * 512 + (sx >> 1)) + a * m[0] + b * m[6] + d.offset[0] +
           e.attributes.translation[0];
  out[1] = static_cast<float>(groundHeight) + a * m[1] + b * m[7] + d.offset[1] + e.attributes.translation[1];
  out[2] = static_cast<float>(e.blockTileY * 512 + (sy >> 1)) + a * m[2] + b * m[8] + d.offset[2] +
           e.attributes.translation[2];
}

bool LocationEntityUpdate::UpdateModel(BlockLocationEntity& e, const LocationEntityDefinition& d,
                                       LocationEntityServices& services) {
  if (e.modelInPlace) return true;
  if (!d.hasModel) return true;
  const AssetStatus& status = services.RequestModel(e);
  if (IsDone(status)) {
    e.modelInPlace = true;
    return true;
  }
  if (IsFailed(status)) e.levelBuilt = e.levelWanted;  // current without a model
  return false;
}

void LocationEntityUpdate::UpdateEntity(LocationBlock&, BlockLocationEntity& e) {
  if (e.levelBuilt == e.levelWanted) return;
  // 1. Definition.
  LocationEntityDefinition d;
  const AssetStatus& known = services_.Definition(e, d);
  if (IsPending(known)) return;
  if (IsFailed(known)) {
    e.levelBuilt = e.levelWanted;
    return;
  }
  // 2. Place on the ground, once its height is known.
  if (e.groundHeight == -1) {
    int32_t h = 0;
    if (!services_.GroundHeight(e, h) || h == -1) return;
    e.groundHeight = h;
    PlacementPosition(e, d, h, e.position);
    const DecorationPlacement turn = ComputeDecorationPlacement(e.type, e.rotation, e.decorationOffset, false,
                                                                e.attributes.scale[0], e.attributes.scale[2]);
    const float half = turn.angle / 2.0f;
    const float yaw[4] = {0.0f, std::sin(half), 0.0f, std::cos(half)};
    const float* q = e.attributes.orientation;
    // The placement's orientation turned by the yaw about the up axis.
    e.orientation[0] = q[3] * yaw[0] + q[0] * yaw[3] + q[1] * yaw[2] - q[2] * yaw[1];
    e.orientation[1] = q[3] * yaw[1] - q[0] * yaw[2] + q[1] * yaw[3] + q[2] * yaw[0];
    e.orientation[2] = q[3] * yaw[2] + q[0] * yaw[1] - q[1] * yaw[0] + q[2] * yaw[3];
    e.orientation[3] = q[3] * yaw[3] - q[0] * yaw[0] - q[1] * yaw[1] - q[2] * yaw[2];
  }
  // 3. Model.
  if (!UpdateModel(e, d, services_)) return;
  // 4. Height offsets: a hidden entity takes the pending mode over without applying it.
  if (e.heightOffsetPending != 0) {
    if (!e.hidden && !services_.ApplyHeightOffsets(e, e.heightOffsetPending)) return;
    e.heightOffsetApplied = e.heightOffsetPending;
    e.heightOffsetPending = 0;
  }
  e.levelBuilt = e.levelWanted;
}

}  // namespace hlx
