// LocationBatch, BatchedLocation and LocationFlagMap: the static locations
// of a cell merged into one model, one record per location, and the sorted
// flag maps that hide single records without rebuilding the merged model.
//
// The batch owns its records; a record with hasNode owns (shares) the
// StaticLocation node that picking and lookups use, whose transform node is
// a child of the batch's. A flag-map entry exists only while one of its two
// flag bytes is set (flag 1 hidden; 2 and 4 kept by the drawing).
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/Aabb.h"
#include "model/draw/MeshDrawFields.h"
#include "scene/locations/KeyedFlagList.h"
#include "scene/locations/Location.h"
#include "scene/locations/LocationTick.h"

namespace hlx {

struct BatchedLocation {
  int32_t key = 0;
  int32_t level = 0;
  int32_t renderLevel = 0;
  int16_t offsetStep = 0;
  int16_t heightStep = 0;
  int32_t x = 0, y = 0;
  float position[3] = {0, 0, 0};
  int32_t width = 1, length = 1;
  float boundsMin[4] = {0, 0, 0, 0};
  float boundsMax[4] = {0, 0, 0, -1.0f};
  uint8_t hasNode = 0;
  int32_t id = -1;
  uint8_t shape = 0, rotation = 0;
  LocationTransform transform;
  uint8_t noTileContribution = 0;
  uint8_t definitionByte = 0;
  LocationDefinitionRef definition;
  SharedRef<StaticLocation> node;
  int32_t placementTag = -1;
  int32_t conditionalHide = 0;
  int32_t roofLevel = -1;        // the level from which it counts as a roof; -1: never
  uint8_t groundDecoration = 0;  // hidden with the ground-decoration setting
};

// The records' flags (flags A: 1 hidden, 2 and 4 kept by the drawing;
// flags B: the merged model's own marks) with the hide state the submission
// keeps in the map from frame to frame.
class LocationFlagMap : public KeyedFlagList {
 public:
  static constexpr uint8_t kHidden = 1;

  uint8_t recheck = 0;
  uint8_t condition = 0;
  uint8_t dirty = 1;
  uint8_t hiddenAny = 0;
  uint8_t decorationHidden = 0;
  uint8_t changed = 0;
};

class LocationBatch : public Location {
 public:
  // Copies the records, makes the StaticLocation of every record with
  // hasNode, holds the merged model and starts its fade (fadeIn) at nowMs.
  LocationBatch(TransformNode* t, SharedRef<SceneOwner> owner, uint8_t flagA, uint8_t flagB,
                const SharedRef<RenderModel>& merged, const std::vector<BatchedLocation>& records, bool fadeIn,
                uint64_t nowMs);
  ~LocationBatch() override;

  // A batch stands for many merged locations: it has no id, shape, tile or
  // footprint of its own, plays no animations and hides its records one by
  // one (the flag maps), never as a whole.
  int32_t GetLocationId() override { return -1; }
  bool CanAnimate() override { return false; }
  void PlayAnimation(int32_t, int32_t, int32_t, int32_t) override {}
  int32_t GetShape() override { return 0; }
  int32_t GetRotation() override { return 0; }
  int32_t GetFootprintLength() override { return 0; }
  int32_t GetFootprintWidth() override { return 0; }
  int32_t GetPlacementTag() override { return -1; }
  int32_t TileX() override { return 0; }
  int32_t TileY() override { return 0; }
  bool IsHidden() override { return false; }
  void ReleaseRenderResources() override { Release(); }
  // The merged model at the node's transform, leaving out the records the
  // first flag map hides; nothing once removed or without a built model.
  void BuildRenderItem(const ItemPass& pass, RenderItem& item) override;

  // The game tick's step: the node is left to the views' size test, the
  // records' outlines are updated (UpdateOutline), then the merged model
  // takes the ambient lighting of the map square under its first record's
  // footprint centre.
  void Tick(uint32_t tick) override;
  // The records' outlines for the world's outline view: each record's
  // highlight state is advanced, the locations' style entry weighs them,
  // the steady ones and the flashing one are marked in the first flag
  // map's second flag byte (which the drawing turns into the parts'
  // outline groups) and the merged model takes the highlight and the
  // flash. Everything is cleared while the world's switches are off.
  void UpdateOutline(SceneOwner& world, uint32_t tick);

  void SetRecordFlags(LocationFlagMap& map, BatchedLocation& record, uint32_t mask);
  void ClearRecordFlags(LocationFlagMap& map, BatchedLocation& record, uint32_t mask);
  void Release();
  void SetModelFlag(bool on);
  bool HasModelFlag() const;

  uint8_t flagA = 0, flagB = 0;
  std::vector<BatchedLocation> records;
  uint8_t drawByte = 0;
  SharedRef<RenderModel> mergedModel;
  LocationFlagMap maps[3];
  uint8_t ready = 0;
  uint8_t passZeroAllowed = 1;  // drawn in passes with bit 0
  uint8_t passOneAllowed = 1;   // drawn in passes with bit 1
  uint8_t removed = 0;
  uint8_t nearVolume = 0;       // cached near-volume answer
  uint8_t nearVolumeKnown = 0;
  // The load stages a map square's loading progress counts: set once the
  // merged model's animated parts, and all textures of its materials,
  // report ready.
  uint8_t partsReady = 0;
  uint8_t texturesReady = 0;

 private:
  // The hidden records of the last drawing: the draw records keep a pointer
  // to it until the frame's passes ran, so it lives with the batch.
  std::vector<PartFilterEntry> hiddenParts_;
  std::vector<BatchHighlightInstance> outlineInstances_;  // reused by UpdateOutline
};

}  // namespace hlx
