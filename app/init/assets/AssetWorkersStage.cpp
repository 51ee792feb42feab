// The boot's asset workers stage: the pool whose workers build models,
// textures and sounds from the cache, pumped by the tick.
#include "app/ClientApplication.h"
#include "app/boot/BootSubsystems.h"
#include "app/init/ClientStages.h"

namespace hlx {

StageResult ClientStages::AssetWorkers(ClientApplication& app) {
  const StageResult result = app.FromBootStep(app.bootSubsystems->MakeAssetWorkerPool(*app.cacheUpdate.cacheManager));
  if (result != StageResult::kDone) return result;
  return app.ReportBootProgressUnlessQuit(12.0f);
}

}  // namespace hlx
