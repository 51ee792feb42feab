// The boot's world preparation stage: the render features every world
// program starts from, the item containers and the system record.
#include "app/boot/BootSubsystems.h"
#include "app/client/ItemContainerStore.h"
#include "app/init/ClientInit.h"
#include "app/init/SubsystemStages.h"
#include "app/parts/CacheUpdate.h"

namespace hlx {

StageResult PrepareWorld(const SubsystemStageParts& parts) {
  const BootStep step = parts.boot->PrepareWorld(*parts.cache.cacheManager);
  if (step != BootStep::kDone) return StageResultOf(step);
  return parts.reportProgress(17.0f);
}

void ReleaseWorldPreparation(const SubsystemStageParts& parts) {
  TakeAndDestroy(parts.itemContainers);
  TakeAndDestroy(parts.systemRecord);
}

}  // namespace hlx
