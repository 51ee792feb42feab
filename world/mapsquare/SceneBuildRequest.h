// SceneBuildRequest: the locations of one placement slot of a location block
// merged on the asset workers and brought back into the world.
//
// The world's level build (LocationBlock::BuildLevels) asks its merge side
// for a slot's job once every placement of the slot has its location model;
// the merge side makes this request from one SceneBuildEntry per placement
// (the placement, the values of its definition the records read, its model
// and ground height) and submits it at the slot's priority. Poll, on the
// main thread, turns every entry whose model is built far enough into a
// merge record and every distinct location model into one model entry of
// the payload (a LocationMergeInput); a LocationMergeJob on a worker merges
// them; Finish, back on the main thread, applies the result: one
// MergedLocationObject per complete merged batch and one LocationObject per
// location that stays its own model, each on its own transform node under
// the scene owner's root.
// The request is also the slot's LocationLevelJob, so the block takes the
// objects as its batches and entities once the request is finished (state 6)
// with error 0.
//
// Ownership: the request owns its entries (shared references), its payload
// (shared with the job while it runs), its model index (keys into the
// payload's model table, read by ApplyResult) and the objects it made until
// the block takes copies of their references. The scene owner (root node,
// tile settings) is not owned and must outlive the request; Cancel forgets it.
// Requests, payloads, jobs and results come from fixed pools of 96 (the heap
// when a pool is full).
//
// Threads: every member is touched on the main thread only, except the
// payload, which the job reads on one worker under the payload's mutex.
// Cancel only try-locks that mutex: with a job running it leaves the payload
// to the job and Finish ignores the result of a cancelled request.
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "assets/pool/AssetRequest.h"
#include "core/containers/SharedRef.h"
#include "model/RenderModel.h"
#include "model/node/TransformNode.h"
#include "scene/locations/LocationBatch.h"
#include "world/mapsquare/LocationFile.h"
#include "world/mapsquare/LocationMerge.h"
#include "world/update/LocationBlock.h"

namespace hlx {

class SceneOwner;

inline constexpr int32_t kSceneBuildSlotCount = 5;
inline constexpr int32_t kMergedLocationObjectSlots = 400;
inline constexpr int32_t kLocationObjectSlots = 1024;

// Priority of the request of slot 0-4 (finer slots first).
int32_t SceneBuildSlotPriority(int32_t slot);

// What a merge record reads of a placement's location definition.
struct SceneBuildDefinitionValues {
  int32_t sizeX = 1, sizeY = 1;                 // tiles, before the rotation
  std::array<float, 3> vectorB{0.0f, 0.0f, 0.0f};
  std::array<float, 3> modelOffset{0.0f, 0.0f, 0.0f};
  int32_t valueM = 0, valueL = 0, modeE = 0, valueK = 0;
  uint8_t byteC = 0, byteD = 0, byteI = 0;
  uint8_t groupByte = 0, type22GroupByte = 0;
  bool linkF = false, flagJ = false;
  int32_t contourMode = 0, contourParameters = 0;
  bool hasAttachment = false;
  int32_t attachmentId = -1;
  std::vector<int32_t> attachmentInts;
};

// One placement of the slot as the request reads it.
struct SceneBuildEntry {
  SharedRef<LocationPlacement> placement;
  SceneBuildDefinitionValues definition;
  SharedRef<RenderModel> model;  // empty: no record for this placement
  int32_t height = 0;            // ground height under the placement's centre
  uint8_t flaggedLevelBelow = 255;
  uint8_t entryFlag = 0;
};

// The scene object of one merged batch: the merged model with its parts,
// under a transform node that hangs below the world's root at its square's
// corner (the merged vertices are square-local). As the scene's location
// batch of the merged model it is what the views collect and draw; one
// batch record per part (keyed by the part's pick id) lets a part be hidden
// without rebuilding the model.
class MergedLocationObject final : public LocationBatch {
 public:
  MergedLocationObject(TransformNode* node, SceneOwner* scene, uint8_t firstGroupKey, uint8_t secondGroupKey,
                       std::shared_ptr<RenderModel> model, const std::vector<MergedLocationPart>& parts);
  ~MergedLocationObject() override;
  MergedLocationObject(const MergedLocationObject&) = delete;
  MergedLocationObject& operator=(const MergedLocationObject&) = delete;

  // Sets bit `flag` of part `index` in each of the three part-flag lists.
  void MarkPlacement(size_t index, uint8_t flag);
  // The scene's world (the batch is made on a worker and holds it unowned).
  SceneOwner* SubmissionWorld() override { return scene; }

  TransformNode* node;  // the batch's transform: detached and destroyed with the object
  SceneOwner* scene;
  uint8_t firstGroupKey, secondGroupKey;
  std::shared_ptr<RenderModel> model;
  std::vector<MergedLocationPart> parts;
  std::vector<PlacementAttachment> attachments;
  std::vector<int32_t> attachmentCounters;
  std::array<std::vector<uint8_t>, 3> partFlags;
  uint8_t flagA = 0, flagB = 0;
};

// A location of the slot that stays its own model: a location entity of
// the square made by the scene build, built already (it draws the finished
// model the merge made for it), whose transform node (owned) stands at its
// place in the square under the world's root.
class LocationObject final : public LocationEntity {
 public:
  LocationObject(TransformNode* node, SceneOwner* scene, const LocationMergeInstance& instance, int32_t localTileX,
                 int32_t localTileZ, std::shared_ptr<RenderModel> model);
  ~LocationObject() override;
  LocationObject(const LocationObject&) = delete;
  LocationObject& operator=(const LocationObject&) = delete;
  SceneOwner* SubmissionWorld() override { return scene; }

  SceneOwner* scene;
  std::shared_ptr<RenderModel> builtModel;
  uint8_t variantFlag = 0, secondGroupKey = 0, classByte = 0, byteSix = 6, decorationFlag = 0, flag = 0;
  int32_t localTileX = 0, localTileZ = 0, sizeX = 1, sizeZ = 1;
  float offset[3] = {0.0f, 0.0f, 0.0f};
};

// Where footprints of merged parts are registered (the per-square tile grid).
class LocationFootprintGrid {
 public:
  virtual ~LocationFootprintGrid() = default;
  virtual void AddFootprint(int32_t drawLevel, int32_t worldTileX, int32_t worldTileZ, int32_t sizeX, int32_t sizeZ,
                            uint16_t footprintA, uint16_t footprintB) = 0;
};

class SceneBuildRequest final : public AssetRequest, public LocationLevelJob {
 public:
  // `scene` null: the result is not applied. `footprints` null: none kept.
  SceneBuildRequest(SceneOwner* scene, LocationFootprintGrid* footprints, int32_t priority, int32_t squareX,
                    int32_t squareY, std::vector<SceneBuildEntry> entries);
  ~SceneBuildRequest() override;

  void Cancel() override;
  const AssetStatus& Poll(ArchiveSet* cacheContext, AssetDefinitionContext* definitionContext) override;
  SharedRef<AssetJob> CreateJob() override;
  SharedRef<AssetObject> Finish(const SharedRef<AssetObject>& finishedJobResult) override;
  SharedRef<AssetObject>* GetData() override { return &payload; }

  // LocationLevelJob: finished, cancelled, and the error of a finished request.
  bool Complete() const override { return State() == kAssetStateFinished; }
  bool ErrorSet() const override { return IsCancelled(); }
  int32_t ResultCode() const override { return Error(); }

  // Brings a finished merge into the world (main thread).
  void ApplyResult(LocationMergeResult& result);
  // Gives a merged model one texture set serving the materials of all its
  // sources (main thread).
  void JoinSourceMaterials(RenderModel& merged) const;
  // The merge record of one entry; false when the entry contributes none.
  static bool FillRecord(const SceneBuildEntry& entry, int32_t squareX, int32_t squareY, SceneOwner* scene,
                         LocationMergePlacement& out);

  LocationMergeInput* Payload() const { return static_cast<LocationMergeInput*>(payload.get()); }

  SceneOwner* scene;  // emptied by Cancel
  LocationFootprintGrid* footprints;
  int32_t squareX, squareY;
  std::vector<SceneBuildEntry> entries;
  SharedRef<AssetObject> payload;  // always a LocationMergeInput
  std::unordered_map<uint32_t, std::shared_ptr<RenderModel>> modelIndex;
};

// A request from the pool of 96 (the heap when it is full).
SharedRef<SceneBuildRequest> MakeSceneBuildRequest(SceneOwner* scene, LocationFootprintGrid* footprints,
                                                   int32_t priority, int32_t squareX, int32_t squareY,
                                                   std::vector<SceneBuildEntry> entries);

}  // namespace hlx
