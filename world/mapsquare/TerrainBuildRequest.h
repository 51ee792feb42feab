// TerrainBuildRequest: the asset request (kind 30) that has a map square's
// ground built by a SceneBuildJob on an asset worker.
//
// The requester fills a SceneBuildInput (terrain files, definitions, volumes)
// and submits the request to the AssetWorkerPool; the pool runs the job on a
// worker and, on the main thread, hands back the SceneBuildResult through
// `result`. A request without input fails at its first poll.
//
// Ownership: the request owns its input and result (AssetRequest); jobs come
// from a fixed pool of 32 (heap when full). Threads: Poll, CreateJob and
// Finish run on the main thread (AssetWorkerPool's rules).
#pragma once

#include "assets/pool/AssetRequest.h"
#include "world/mapsquare/SceneBuildJob.h"

namespace hlx {

class TerrainBuildRequest final : public AssetRequest {
 public:
  explicit TerrainBuildRequest(int32_t priority) : AssetRequest(kAssetJobSceneBuild, priority) {}

  const AssetStatus& Poll(ArchiveSet* cacheContext, AssetDefinitionContext* definitionContext) override;
  SharedRef<AssetJob> CreateJob() override;

  SceneBuildResult* Result() { return static_cast<SceneBuildResult*>(result.get()); }
};

SharedRef<TerrainBuildRequest> MakeTerrainBuildRequest(int32_t priority, SharedRef<SceneBuildInput> input);

}  // namespace hlx
