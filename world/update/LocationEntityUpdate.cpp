#include "world/update/LocationEntityUpdate.h"

#include <cmath>

#include "core/math/Quaternion.h"
#include "model/RenderModel.h"
#include "model/node/TransformNode.h"
#include "scene/node/SceneOwner.h"
#include "scene/locations/LocationPlacementMath.h"
#include "world/update/World.h"

namespace hlx {

void LocationEntityUpdate::PlacementPosition(const LocationEntity& e, const LocationEntityDefinition& d,
                                             int32_t groundHeight, float out[3]) {
  int32_t sx = d.sizeX * 512, sy = d.sizeY * 512;
  const LocationTransform& t = e.placement.transform;
  if ((e.placement.rotation & 1) != 0) std::swap(sx, sy);
  const DecorationPlacement turn = ComputeDecorationPlacement(e.placement.shape, e.placement.rotation, e.placementTag,
                                                              false, t.scale[0], t.scale[2]);
  const float a = static_cast<float>(turn.offsetX), b = static_cast<float>(turn.offsetZ);
  float m[9];
  Quaternion::ToMatrix3(m, t.rotation);
  out[0] = static_cast<float>(e.cellX * 512 + (sx >> 1)) + a * m[0] + b * m[6] + d.offset[0] + t.translation[0];
  out[1] = static_cast<float>(groundHeight) + a * m[1] + b * m[7] + d.offset[1] + t.translation[1];
  out[2] = static_cast<float>(e.cellY * 512 + (sy >> 1)) + a * m[2] + b * m[8] + d.offset[2] + t.translation[2];
}

bool LocationEntityUpdate::UpdateModel(LocationEntity& e, const LocationEntityDefinition& d) {
  if (e.modelInPlace) return true;
  if (!d.hasModel) return true;
  const AssetStatus& status = services_.RequestModel(e);
  if (IsDone(status)) {
    e.modelInPlace = true;
    const bool fadeSwitch = world_ != nullptr && world_->view.locationFade != 0;
    FadeArrivedModel(e, services_.EntityModel(e), fadeSwitch, world_ != nullptr ? world_->nowMs : 0);
    // An animated entity gets its model set now; the world's ticks play it.
    e.modelSetMaker = modelSets_;
    e.UpdateModelSet();
    return true;
  }
  if (IsFailed(status)) e.levelBuilt = e.levelWanted;  // current without a model
  return false;
}

void LocationEntityUpdate::FadeArrivedModel(LocationEntity& e, RenderModel* model, bool fadeSwitch,
                                            uint64_t now) {
  if (fadeSwitch && !e.fadedIn) {
    if (model != nullptr) model->StartFade(now, kLocationFadeInMs, kLocationFadeInFrom, kLocationFadeInTo);
    return;
  }
  e.fadedIn = true;
  if (model != nullptr) model->SetFadeImmediately(kLocationFadeShown);
}

void LocationEntityUpdate::HandOverChange(LocationBlock& block, LocationEntity& e, RenderModel* model,
                                          bool resetFade) {
  const SharedRef<SpawnedLocation> change = e.changeRecord;
  if (!change) return;
  if (resetFade && e.fadedIn && model != nullptr) model->SetFadeImmediately(kLocationFadeShown);
  SharedRef<SpawnedLocation> spot = SpawnedLocationPool::Acquire();
  if (spot) {
    *spot = *change;
    spot->id = -1;
    spot->payload.Reset();
    spot->action = SpawnedLocation::kSet;
  }
  e.spotRecord = std::move(spot);
  // What stood on the spot gives way: an unfinished or changed entity first,
  // then any other; with none left, the standing location is hidden.
  block.RemoveExtraEntity(*change, &e, true);
  if (!block.RemoveExtraEntity(*change, &e, false)) block.HideOnSpot(*change);
  e.changeRecord.Reset();
}

void LocationEntityUpdate::UpdateEntity(LocationBlock& block, LocationEntity& e) {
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
    const LocationTransform& t = e.placement.transform;
    const DecorationPlacement turn = ComputeDecorationPlacement(e.placement.shape, e.placement.rotation,
                                                                e.placementTag, false, t.scale[0], t.scale[2]);
    const float half = turn.angle / 2.0f;
    const float* q = t.rotation;
    // The placement's orientation turned by the yaw about the up axis.
    Quaternion turned;
    Quaternion::MultiplyInto(turned, Quaternion(q[0], q[1], q[2], q[3]),
                             Quaternion(0.0f, std::sin(half), 0.0f, std::cos(half)));
    e.orientation[0] = turned.x;
    e.orientation[1] = turned.y;
    e.orientation[2] = turned.z;
    e.orientation[3] = turned.w;
    // The roof it hides with: the nearest roofed level below it round its footprint.
    if (e.owner) {
      const uint8_t roof = FindRoofLevel(d.sizeX, d.sizeY, *e.owner, static_cast<uint8_t>(e.level), e.x, e.y,
                                         e.placement.rotation);
      e.roofLevel = roof == kNoRoofLevel ? -1 : roof;
    }
  }
  // 3. Model. A change whose model cannot be had still takes over its spot.
  if (!UpdateModel(e, d)) {
    if (e.levelBuilt == e.levelWanted && e.changeRecord) HandOverChange(block, e, nullptr, false);
    return;
  }
  // 4. Height offsets: a hidden entity takes the pending mode over without applying it.
  if (e.pendingContribution != 0) {
    if (e.hidden == 0 && !services_.ApplyHeightOffsets(e, e.pendingContribution)) return;
    e.appliesTileContribution = e.pendingContribution;
    e.pendingContribution = 0;
  }
  // 5. A location change's entity takes over its spot.
  if (e.changeRecord) HandOverChange(block, e, services_.EntityModel(e), true);
  // 6. The entity stands in the scene where it was placed.
  PlaceInScene(block, e);
  e.levelBuilt = e.levelWanted;
}

void LocationEntityUpdate::PlaceInScene(const LocationBlock& block, LocationEntity& e) {
  TransformNode* t = e.transform;
  if (t == nullptr || e.groundHeight == -1) return;
  // The position is block-relative: the block's first tile gives the corner.
  const float cornerX = static_cast<float>((static_cast<int64_t>(block.squareX) * 64 + block.x0) * 512);
  const float cornerZ = static_cast<float>((static_cast<int64_t>(block.squareY) * 64 + block.y0) * 512);
  t->position[0] = cornerX + e.position[0];
  t->position[1] = e.position[1];
  t->position[2] = cornerZ + e.position[2];
  for (int i = 0; i < 4; ++i) t->rotation[i] = e.orientation[i];
  if (e.model.model && !e.model.model->bounds.IsEmpty()) TransformNode::SetLocalBounds(t, e.model.model->bounds);
  SceneNode::MarkSubtreeDirty(t, SceneNode::kTurned | SceneNode::kMoved);
  // Locations a cell holds under its own node stay there; the others hang
  // under the world's root, so that the views' walks find them.
  if (t->Parent() == nullptr && e.owner) {
    if (TransformNode* root = e.owner->RootTransform()) TransformNode::AddChild(root, t);
  }
}

}  // namespace hlx
