// Owns: ClientLocationMerges (held by WorldLocationWiring) and its model records.
// Binds: the definitions, workers, model context and scene owner to the blocks' merges.
// Order: made with the world's location wiring when the world is made on its first tick.
//
// ClientLocationMerges: the merge side of the world's location blocks. For a
// block level (placement slot) it brings every placement's location model
// (built on the asset workers, one build per location, rotation, variant and
// type shared by every placement of it) and its ground height; once all are
// known and the workers admit the slot's priority it submits the slot's
// SceneBuildRequest, which merges the slot on a worker and hands the block
// its merged objects and separate locations.
//
// Ownership: owned by WorldLocationWiring (which outlives the world); the
// definitions, pool, model context and scene owner belong to the client and
// outlive it; the scene owner is held, so the root node outlives every
// object hung under it. The model records are bounded (kMaxModelRecords;
// settled ones are dropped past it). The requests made are remembered
// weakly and cancelled at destruction, so none applies a result after its
// world is gone and the objects a finished one still holds leave the root
// before it goes. Main thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "scene/node/LocationModelBuild.h"
#include "world/mapsquare/SceneBuildRequest.h"
#include "world/update/LocationBlock.h"

namespace hlx {

class AssetWorkerPool;
class LocationDefinition;
class SceneOwner;
class World;

// The model recipe of a location definition (also the location entities').
LocationModelRecipe WorldRecipeOf(const LocationDefinition& definition);
// The values a merge record reads of a location definition.
SceneBuildDefinitionValues SceneBuildValuesOf(const LocationDefinition& definition);

class ClientLocationMerges final : public LocationLevelRequests {
 public:
  static constexpr size_t kMaxModelRecords = 4096;

  ClientLocationMerges(AssetWorkerPool* pool, ModelFileSource* files, ModelContext* context)
      : pool_(pool), files_(files), context_(context) {}
  ~ClientLocationMerges() override;
  ClientLocationMerges(const ClientLocationMerges&) = delete;
  ClientLocationMerges& operator=(const ClientLocationMerges&) = delete;

  SharedRef<LocationLevelJob> StartLevel(LocationBlock& block, int32_t level, LocationLevelSlot& slot,
                                         int32_t priority) override;

  const World* world = nullptr;      // ground heights under the placements
  SharedRef<SceneOwner> scene;       // root node and tile settings of the built objects
  bool buildAllowed = true;
  int32_t requestsMade = 0;
  size_t ModelRecords() const { return models_.size(); }

 private:
  struct ModelRecord {
    ModelHandle handle;
    uint8_t requested = 0;
    uint8_t failed = 0;
  };
  // The model of one placement: Done with `out` set (or empty when the
  // location has none), Pending while it builds.
  ModelRequestStatus ModelOf(const LocationPlacement& placement, const LocationDefinition& definition,
                             SharedRef<RenderModel>& out);
  void TrimModels();

  AssetWorkerPool* pool_;
  ModelFileSource* files_;
  ModelContext* context_;
  std::unordered_map<uint32_t, ModelRecord> models_;
  std::vector<WeakRef<SceneBuildRequest>> issued_;  // cancelled at destruction
};

}  // namespace hlx
