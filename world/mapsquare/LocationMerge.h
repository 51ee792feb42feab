// LocationMergeJob and its records: the placed locations of one layer of a
// map square turned into few merged models on an asset worker (job kind 10).
//
// Run sorts the placements into merge groups (first fit, in creation order:
// fewer than 300 members, index sums below 65536 so a merged model keeps
// 16-bit indices, at most one material, equal group keys), merges each
// group's transformed model copies into one model (BuildMergedBatches), and
// gives every location that must stay separate its own model instance. A
// placement whose model is missing fails the whole job.
//
// Ownership: the requester's LocationMergeInput (placements and the loaded
// models by key) is shared with the job, which holds the input's mutex for
// its whole run; the result owns its groups, batches, instances and their
// models. Results come from a fixed pool of 96 (heap when full).
//
// Threads: Run on one asset worker; the models it copies are read-only
// there, and the copies are its own until the result is handed over.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "assets/pool/AssetRequest.h"
#include "model/RenderModel.h"

namespace hlx {

inline constexpr int32_t kMergeGroupMaxPlacements = 300;
inline constexpr uint32_t kMergeGroupIndexLimit = 65536;

uint32_t LocationModelKey(int32_t locationId, uint8_t rotation, uint8_t variant, uint8_t shape);

struct LocationModelEntry {
  uint32_t key = 0;
  std::shared_ptr<RenderModel> model;  // empty: the model is missing
  int32_t modelKey = 0;
  uint8_t hasMaterialId = 0;
  uint8_t keepSeparate = 0;
  int32_t materialId = -1;
};

struct PlacementAttachment {
  int32_t attachmentId = -1;
  std::vector<int32_t> ids;
  float position[3] = {0.0f, 0.0f, 0.0f};
  int32_t level = -1;
};

// One placed location as the merge reads it.
struct LocationMergePlacement {
  int32_t locationId = -1;
  uint8_t level = 0, drawLevel = 0, tileX = 0, tileZ = 0, areaOriginX = 0, areaOriginZ = 0;
  int16_t localX = 0, baseHeight = 0, localZ = 0, heightOffset = 0;
  int16_t worldTileX = 0, worldTileZ = 0;
  int16_t sizeX = 512, sizeZ = 512;  // world units, exchanged for rotations 1 and 3
  uint16_t footprintA = 0, footprintB = 0;
  uint8_t shape = 10, rotation = 0;
  float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float offset[3] = {0.0f, 0.0f, 0.0f};
  float extraValue = 0.0f;
  float scale[3] = {1.0f, 1.0f, 1.0f};
  int32_t extraValue2 = 0;
  uint8_t secondGroupKey = 0, classByte = 0, resolveFlag = 0, individual = 0, firstGroupKey = 0, variantFlag = 0;
  uint8_t markFlag = 0, byteSix = 6, extraFlag = 0;
  int32_t groundMode = 0, groundParameter = 0;
  uint8_t noGroundAdaptation = 0;
  std::shared_ptr<ContourGrid> heightMap, upperHeightMap;
  int16_t decorationOffset = 0;
  uint8_t decorationFlag = 0;
  int32_t attachmentId = -1;
  std::vector<int32_t> attachmentIds;
  uint8_t grouped = 0;

  uint32_t ModelKey() const { return LocationModelKey(locationId, rotation, variantFlag, shape); }
  int32_t PickId() const;
  PlacementAttachment Attachment() const;
};

class LocationMergeInput final : public AssetObject {
 public:
  std::mutex mutex;  // held by the job for its whole run
  std::vector<LocationMergePlacement> placements;
  std::unordered_map<uint32_t, LocationModelEntry> models;
};

struct LocationMergeGroup {
  int32_t level = 0, drawLevel = 0, classByte = 0;
  int32_t materialId = -1;
  uint8_t hasPlainMeshes = 0;       // first-list meshes
  uint8_t hasSecondListMeshes = 0;  // second-list meshes
  uint8_t firstGroupKey = 0, secondGroupKey = 0;
  uint32_t indexCount = 0;
  std::vector<LocationMergePlacement> placements;  // copies: the result outlives no input
  std::vector<PlacementAttachment> attachments;
};

struct MergedLocationPart {
  int32_t pickId = -1;
  int32_t level = 0, drawLevel = 0, classByte = 0;
  uint16_t footprintB = 0, footprintA = 0;
  int32_t worldTileX = 0, worldTileZ = 0;
  float position[3] = {0.0f, 0.0f, 0.0f};
  int32_t sizeX = 0, sizeZ = 0;
  Aabb bounds;
  uint8_t resolveFlag = 0;
  int32_t locationId = -1;
  uint8_t shape = 0, rotation = 0;
  float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  uint8_t secondGroupKey = 0, markFlag = 0, extraFlag = 0;
  int32_t decorationOffset = -1;
};

struct MergedLocationBatch {
  uint8_t hasSecondListMeshes = 0, hasPlainMeshes = 0;
  uint8_t firstGroupKey = 0, secondGroupKey = 0;
  std::vector<MergedLocationPart> parts;
  std::vector<PlacementAttachment> attachments;
  std::shared_ptr<RenderModel> model;
};

struct LocationMergeInstance {
  int32_t level = 0, classByte = 0, locationId = -1;
  uint8_t secondGroupKey = 0, shape = 0, rotation = 0;
  float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float offset[3] = {0.0f, 0.0f, 0.0f};
  float extraValue = 0.0f;
  float scale[3] = {1.0f, 1.0f, 1.0f};
  int32_t extraValue2 = 0;
  uint8_t variantFlag = 0;
  int32_t decorationOffset = 0;
  uint8_t decorationFlag = 0;
  int32_t worldTileX = 0, worldTileZ = 0, sizeX = 0, sizeZ = 0;
  uint8_t byteSix = 6;
  // Where the unturned model stands in the square (the point a merged copy
  // of it would be moved to).
  float position[3] = {0.0f, 0.0f, 0.0f};
  std::shared_ptr<RenderModel> model;
};

class LocationMergeResult final : public AssetObject {
 public:
  std::vector<LocationMergeGroup> groups;
  std::vector<MergedLocationBatch> batches;
  std::vector<LocationMergeInstance> instances;
};

// Averages the normals of vertices that share a position inside one merged
// model (vertices of flat triangles keep theirs), so merged pieces shade as
// one surface.
void WeldNormals(RenderModel& merged);

class LocationMergeJob final : public AssetJob {
 public:
  int32_t GetKind() const override { return kAssetJobLocationBatch; }
  const AssetStatus& Run(void* context) override;
  void BuildMergedBatches(LocationMergeResult& result);

 private:
  LocationMergeInput* input_ = nullptr;
};

}  // namespace hlx
