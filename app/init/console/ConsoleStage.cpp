// The boot's console stage: the overlays, then the developer console.
#include "app/ClientApplication.h"
#include "app/boot/BootSubsystems.h"
#include "app/init/ClientStages.h"

namespace hlx {

StageResult ClientStages::Console(ClientApplication& app) {
  // The launcher hears 21 once the overlays are there, before the console;
  // the set-up reports 24 when the console is made.
  app.ReportBootProgress(21.0f);
  return app.FromBootStep(app.bootSubsystems->SetUpDeveloperConsole());
}

}  // namespace hlx
