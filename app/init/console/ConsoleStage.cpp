// The boot's console stage: the overlays, then the developer console.
#include "app/ClientConsole.h"
#include "app/boot/BootSubsystems.h"
#include "app/init/SubsystemStages.h"

namespace hlx {

StageResult MakeConsole(const SubsystemStageParts& parts) {
  // The launcher hears 21 once the overlays are there, before the console;
  // the set-up reports 24 when the console is made.
  parts.reportProgressOnly(21.0f);
  return StageResultOf(parts.boot->SetUpDeveloperConsole());
}

// The console saves its history and leaves the input sink and the client state.
void ReleaseConsole(const SubsystemStageParts& parts) { TakeAndDestroy(parts.console); }

}  // namespace hlx
