#include "app/init/renderer/SkyWiring.h"

#include "app/init/definitions/NpcDefinitionWiring.h"

namespace hlx {

ClientSkyModels::ClientSkyModels(ClientApplication& app)
    : workers_(ClientWorkersOf(app)), files_(ClientModelFilesOf(app)) {}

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
