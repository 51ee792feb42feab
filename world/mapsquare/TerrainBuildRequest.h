// TerrainBuildRequest: the asset request (kind 30) that has a map square's
// ground built by a SceneBuildJob on an asset worker.
//
// The requester fills a SceneBuildInput (the square, definitions, volumes)
// and submits the request to the AssetWorkerPool. While the input carries no
// terrain files and `mapArchive` is set, each poll asks the cache for file 5
// of every source square (the input's `sourceSquares`, or the square itself)
// and waits until all are there; then the pool runs the job on a worker and,
// on the main thread, hands back the SceneBuildResult through `result`. A
// request without input, or whose square has no terrain file, fails.
//
// Ownership: the request owns its input and result (AssetRequest); jobs come
// from a fixed pool of 32 (heap when full). Threads: Poll, CreateJob and
// Finish run on the main thread (AssetWorkerPool's rules).
#pragma once

#include <array>

#include "assets/pool/AssetRequest.h"
#include "cache/ArchiveInfo.h"
#include "world/mapsquare/SceneBuildJob.h"

namespace hlx {

class TerrainBuildRequest final : public AssetRequest {
 public:
  explicit TerrainBuildRequest(int32_t priority) : AssetRequest(kAssetJobSceneBuild, priority) {}

  const AssetStatus& Poll(ArchiveSet* cacheContext, AssetDefinitionContext* definitionContext) override;
  SharedRef<AssetJob> CreateJob() override;
  // Main thread: every built level's mesh takes its attachment before the
  // result reaches the requester.
  SharedRef<AssetObject> Finish(const SharedRef<AssetObject>& finishedJobResult) override;

  SceneBuildResult* Result() { return static_cast<SceneBuildResult*>(result.get()); }

  const ArchiveInfo* mapArchive = nullptr;
  std::array<SharedRef<AssetObject>, 4> levelAttachments;  // the requester's data per level  // the cache's map archive; null: the input carries the files
};

SharedRef<TerrainBuildRequest> MakeTerrainBuildRequest(int32_t priority, SharedRef<SceneBuildInput> input);

}  // namespace hlx
