// The boot's renderer stages: the frame renderer with the scene renderer over
// the main context, then the 2-D layer's sprite cache over the cache.
#include "app/ClientApplication.h"
#include "app/boot/BootSubsystems.h"
#include "app/init/ClientStages.h"
#include "render/staging/StagingWarmUp.h"

namespace hlx {

StageResult ClientStages::Renderer(ClientApplication& app) {
  const BootStep step = app.bootSubsystems->SetUpSceneRenderer();
  // A boot that runs again keeps the settings of the last one: their VSync
  // holds for the new renderer at once.
  if (step == BootStep::kDone) app.ApplySwapInterval();
  // The staging buffers of the usual texture sizes are allocated from now on
  // in the main thread's idle waits (the cache check mostly waits on its
  // workers), not during the first frames' uploads: the first staged upload
  // finishes what is left.
  if (step == BootStep::kDone) StartStagingWarmUp();
  return app.FromBootStep(step);
}

StageResult ClientStages::SpriteCache(ClientApplication& app) {
  const StageResult result = app.FromBootStep(app.bootSubsystems->MakeGpuObjectCache(*app.cacheUpdate.cacheManager));
  if (result != StageResult::kDone) return result;
  // The scene renderer's construction reports 15 and 16 itself.
  if (!app.subsystems.renderer) return app.ReportBootProgressUnlessQuit(16.0f);
  return app.QuitRequested() ? StageResult::kStop : StageResult::kDone;
}

}  // namespace hlx
