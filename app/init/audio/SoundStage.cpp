// The boot's sound stage: the sound manager over the cache, made once; a
// boot that runs again keeps the manager it has.
#include "app/boot/BootSubsystems.h"
#include "app/init/SubsystemStages.h"
#include "app/init/audio/SoundWiring.h"
#include "app/parts/CacheUpdate.h"
#include "app/parts/Settings.h"
#include "app/tick/TickSubsystems.h"

namespace hlx {

StageResult MakeSound(const SubsystemStageParts& parts) {
  return StageResultOf(parts.boot->MakeSoundManager(*parts.cache.cacheManager, *parts.settings.graphicsSettings));
}

void ReleaseSound(const SubsystemStageParts& parts) {
  TakeAndDestroy(parts.subsystems.sound);
  ResetClientSound(parts.sound);
}

}  // namespace hlx
