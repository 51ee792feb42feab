// The boot's definitions stage: the definition manager over the cache, with
// its policies, value types and the script variable domains.
#include "app/boot/BootSubsystems.h"
#include "app/init/SubsystemStages.h"
#include "app/init/scripts/VariableDomains.h"
#include "app/parts/CacheUpdate.h"
#include "app/tick/TickSubsystems.h"
#include "core/diag/Log.h"

namespace hlx {

StageResult MakeDefinitions(const SubsystemStageParts& parts) {
  const StageResult result =
      StageResultOf(parts.boot->MakeDefinitionManager(*parts.cache.cacheManager, *parts.cache.startupRecord));
  if (result == StageResult::kDone) {
    Log(LogLevel::kDebug, log_tag::kClient, "script variable domains: %zu registered",
        parts.variableDomains.Domains().size());
  }
  return result;
}

void ReleaseDefinitions(const SubsystemStageParts& parts) { TakeAndDestroy(parts.subsystems.definitions); }

}  // namespace hlx
