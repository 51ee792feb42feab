// The boot's asset workers stage: the pool whose workers build models,
// textures and sounds from the cache, pumped by the tick.
#include "app/boot/BootSubsystems.h"
#include "app/init/SubsystemStages.h"
#include "app/parts/CacheUpdate.h"
#include "app/tick/TickSubsystems.h"

namespace hlx {

StageResult MakeAssetWorkers(const SubsystemStageParts& parts) {
  const StageResult result = StageResultOf(parts.boot->MakeAssetWorkerPool(*parts.cache.cacheManager));
  if (result != StageResult::kDone) return result;
  return parts.reportProgress(12.0f);
}

// The pool goes at once: its destructor stops and joins the workers, and
// builds still on them could take material sets and models from the stages
// released next.
void StopAssetWorkers(const SubsystemStageParts& parts) { TakeAndDestroy(parts.subsystems.assets); }

}  // namespace hlx
