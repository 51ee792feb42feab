// The boot's world preparation stage: the render features every world
// program starts from, the item containers and the system record.
#include "app/ClientApplication.h"
#include "app/boot/BootSubsystems.h"
#include "app/init/ClientStages.h"

namespace hlx {

StageResult ClientStages::WorldPreparation(ClientApplication& app) {
  const BootStep step = app.bootSubsystems->PrepareWorld(*app.cacheUpdate.cacheManager);
  if (step != BootStep::kDone) return app.FromBootStep(step);
  return app.ReportBootProgressUnlessQuit(17.0f);
}

}  // namespace hlx
