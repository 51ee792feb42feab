// The boot's definitions stage: the definition manager over the cache, with
// its policies, value types and the script variable domains.
#include "app/ClientApplication.h"
#include "app/boot/BootSubsystems.h"
#include "app/init/ClientStages.h"

namespace hlx {

StageResult ClientStages::Definitions(ClientApplication& app) {
  const StageResult result = app.FromBootStep(
      app.bootSubsystems->MakeDefinitionManager(*app.cacheUpdate.cacheManager, *app.cacheUpdate.startupRecord));
  if (result == StageResult::kDone) {
    app.PrintDebug("script variable domains: %zu registered", app.variableDomains.Domains().size());
  }
  return result;
}

}  // namespace hlx
