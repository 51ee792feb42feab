/*
 * Fills a sky model request with its context, permission flag, worker pool and file source. Both
 * lookups run on each call, and if either gives null the request is left untouched and refused.
 */
#include "app/init/renderer/SkyWiring.h"

#include <utility>

namespace hlx {

ClientSkyModels::ClientSkyModels(std::function<AssetWorkerPool*()> workers, std::function<ModelFileSource*()> files)
    : workers_(std::move(workers)), files_(std::move(files)) {}

bool ClientSkyModels::SkyModelBuildServices(SingleModelRequestArgs& args) {
  AssetWorkerPool* pool = workers_();
  ModelFileSource* files = files_();
  if (pool == nullptr || files == nullptr) return false;
  args.context = &modelContext;
  args.buildAllowed = buildAllowed;
  args.pool = pool;
  args.files = files;
  return true;
}

}  // namespace hlx
