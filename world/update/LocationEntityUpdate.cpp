#include "world/update/LocationEntityUpdate.h"

#include <cmath>

#include "core/math/Quaternion.h"
#include "model/RenderModel.h"
#include "scene/locations/LocationPlacementMath.h"
#include "world/mapsquare/MapVolume.h"
#include "world/update/World.h"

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

bool LocationEntityUpdate::UpdateModel(BlockLocationEntity& e, const LocationEntityDefinition& d) {
  if (e.modelInPlace) return true;
  if (!d.hasModel) return true;
  const AssetStatus& status = services_.RequestModel(e);
  if (IsDone(status)) {
    e.modelInPlace = true;
    const bool fadeSwitch = world_ != nullptr && world_->view.locationFade != 0;
    FadeArrivedModel(e, services_.EntityModel(e), fadeSwitch, world_ != nullptr ? world_->nowMs : 0);
    return true;
  }
  if (IsFailed(status)) e.levelBuilt = e.levelWanted;  // current without a model
  return false;
}

void LocationEntityUpdate::FadeArrivedModel(BlockLocationEntity& e, RenderModel* model, bool fadeSwitch,
                                            uint64_t now) {
  if (fadeSwitch && !e.fadedIn) {
    if (model != nullptr) model->StartFade(now, kLocationFadeInMs, kLocationFadeInFrom, kLocationFadeInTo);
    return;
  }
  e.fadedIn = true;
  if (model != nullptr) model->SetFadeImmediately(kLocationFadeShown);
}

void LocationEntityUpdate::HandOverChange(LocationBlock& block, BlockLocationEntity& e, RenderModel* model,
                                          bool resetFade) {
  const SharedRef<LocationChangeRecord> change = e.changeRecord;
  if (!change) return;
  if (resetFade && e.fadedIn && model != nullptr) model->SetFadeImmediately(kLocationFadeShown);
  SharedRef<LocationChangeRecord> spot = MakeShared<LocationChangeRecord>(*change);
  if (spot) {
    spot->definitionId = -1;
    spot->newEntity = 0;
    spot->kind = 2;
  }
  e.spotRecord = std::move(spot);
  // What stood on the spot gives way: an unfinished or changed entity first,
  // then any other; with none left, the standing location is hidden.
  block.RemoveExtraEntity(*change, &e, true);
  if (!block.RemoveExtraEntity(*change, &e, false)) block.HideOnSpot(*change);
  e.changeRecord.Reset();
}

void LocationEntityUpdate::UpdateEntity(LocationBlock& block, BlockLocationEntity& e) {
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
    const float* q = e.attributes.orientation;
    // The placement's orientation turned by the yaw about the up axis.
    Quaternion turned;
    Quaternion::MultiplyInto(turned, Quaternion(q[0], q[1], q[2], q[3]),
                             Quaternion(0.0f, std::sin(half), 0.0f, std::cos(half)));
    e.orientation[0] = turned.x;
    e.orientation[1] = turned.y;
    e.orientation[2] = turned.z;
    e.orientation[3] = turned.w;
  }
  // 3. Model. A change whose model cannot be had still takes over its spot.
  if (!UpdateModel(e, d)) {
    if (e.levelBuilt == e.levelWanted && e.changeRecord) HandOverChange(block, e, nullptr, false);
    return;
  }
  // 4. Height offsets: a hidden entity takes the pending mode over without applying it.
  if (e.heightOffsetPending != 0) {
    if (!e.hidden && !services_.ApplyHeightOffsets(e, e.heightOffsetPending)) return;
    e.heightOffsetApplied = e.heightOffsetPending;
    e.heightOffsetPending = 0;
  }
  // 5. A location change's entity takes over its spot.
  if (e.changeRecord) HandOverChange(block, e, services_.EntityModel(e), true);
  e.levelBuilt = e.levelWanted;
}

}  // namespace hlx
