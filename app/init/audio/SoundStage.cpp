// The boot's sound stage: the sound manager over the cache, made once; a
// boot that runs again keeps the manager it has.
#include "app/ClientApplication.h"
#include "app/boot/BootSubsystems.h"
#include "app/init/ClientStages.h"

namespace hlx {

StageResult ClientStages::Sound(ClientApplication& app) {
  return app.FromBootStep(
      app.bootSubsystems->MakeSoundManager(*app.cacheUpdate.cacheManager, *app.clientSettings.graphicsSettings));
}

}  // namespace hlx
