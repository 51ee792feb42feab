/*
 * Gathers the input of a ground build, supplies the pooled job that does it and completes the
 * finished meshes. Poll has to answer done before a job can use the terrain files, and Finish is
 * the last step before the result is handed back.
 */
#include "world/mapsquare/TerrainBuildRequest.h"

#include "core/memory/FixedPool.h"
#include "world/mapsquare/MapSquareFiles.h"

namespace hlx {

using SceneBuildJobPool = FixedPool<SceneBuildJob, 32>;

const AssetStatus& TerrainBuildRequest::Poll(ArchiveSet* cacheContext, AssetDefinitionContext* /*definitions*/) {
  auto* in = static_cast<SceneBuildInput*>(input.get());
  if (in == nullptr) return kAssetFailed;
  // Tested before the cache context, so an input that already carries its files, or a request with
  // no archive to read, needs no cache.
  if (!in->terrainFiles.empty() || mapArchive == nullptr) return kAssetDone;
  if (cacheContext == nullptr) return kAssetFailed;
  return RequestTerrainFiles(*cacheContext, *mapArchive, in->squareX, in->squareY, in->sourceSquares,
                             in->terrainFiles);
}

SharedRef<AssetObject> TerrainBuildRequest::Finish(const SharedRef<AssetObject>& finishedJobResult) {
  if (auto* built = static_cast<SceneBuildResult*>(finishedJobResult.get())) {
    for (size_t level = 0; level < built->meshes.size(); ++level) {
      // A level without a mesh is skipped, and its attachment simply stays in the request.
      if (built->meshes[level]) built->meshes[level]->attachment = levelAttachments[level];
    }
  }
  return finishedJobResult;
}

SharedRef<AssetJob> TerrainBuildRequest::CreateJob() { return SharedRef<AssetJob>(SceneBuildJobPool::Acquire()); }

SharedRef<TerrainBuildRequest> MakeTerrainBuildRequest(int32_t priority, SharedRef<SceneBuildInput> input) {
  SharedRef<TerrainBuildRequest> request = MakeShared<TerrainBuildRequest>(priority);
  if (request) request->input = SharedRef<AssetObject>(input);
  return request;
}

}  // namespace hlx
