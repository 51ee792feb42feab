#include "world/mapsquare/TerrainBuildRequest.h"

#include "core/memory/FixedPool.h"

namespace hlx {

using SceneBuildJobPool = FixedPool<SceneBuildJob, 32>;

const AssetStatus& TerrainBuildRequest::Poll(ArchiveSet* /*cacheContext*/, AssetDefinitionContext* /*definitions*/) {
  return input ? kAssetDone : kAssetFailed;
}

SharedRef<AssetJob> TerrainBuildRequest::CreateJob() { return SharedRef<AssetJob>(SceneBuildJobPool::Acquire()); }

SharedRef<TerrainBuildRequest> MakeTerrainBuildRequest(int32_t priority, SharedRef<SceneBuildInput> input) {
  SharedRef<TerrainBuildRequest> request = MakeShared<TerrainBuildRequest>(priority);
  if (request) request->input = SharedRef<AssetObject>(input);
  return request;
}

}  // namespace hlx
