// The boot's renderer stages (app/init/renderer/RendererStages.h).
#include "app/init/renderer/RendererStages.h"

#include "app/ClientApplication.h"
#include "app/boot/BootSubsystems.h"
#include "app/boot/FrameRenderer.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/tick/Interface2D.h"
#include "app/tick/LoadingText.h"
#include "render/staging/StagingWarmUp.h"
#include "text/TextMarkup.h"

namespace hlx {

RendererStageParts ClientApplication::RendererParts() {
  return RendererStageParts{bootSubsystems,
                            cacheUpdate,
                            subsystems,
                            rendering,
                            [this](float percent) { return ReportBootProgressUnlessQuit(percent); },
                            [this] { return QuitRequested(); },
                            [this] { ApplySwapInterval(); }};
}

StageResult MakeRenderer(const RendererStageParts& parts) {
  const BootStep step = parts.boot->SetUpSceneRenderer();
  // A boot that runs again keeps the settings of the last one: their VSync
  // holds for the new renderer at once.
  if (step == BootStep::kDone) parts.applySwapInterval();
  // The staging buffers of the usual texture sizes are allocated from now on
  // in the main thread's idle waits (the cache check mostly waits on its
  // workers), not during the first frames' uploads: the first staged upload
  // finishes what is left.
  if (step == BootStep::kDone) StartStagingWarmUp();
  return StageResultOf(step);
}

StageResult MakeSpriteCache(const RendererStageParts& parts) {
  const StageResult result = StageResultOf(parts.boot->MakeGpuObjectCache(*parts.cache.cacheManager));
  if (result != StageResult::kDone) return result;
  // The scene renderer's construction reports 15 and 16 itself.
  if (!parts.subsystems.renderer) return parts.reportProgress(16.0f);
  return parts.quitRequested() ? StageResult::kStop : StageResult::kDone;
}

// What is drawn goes before what it is drawn with: the scene renderer (which
// writes the program preload list on its way), the materials (after every
// model owner and the asset workers), the frame renderer, then the 2-D layer,
// all while the render device is there.
void ReleaseRenderer(const RendererStageParts& parts) {
  ClientRendering& rendering = parts.rendering;
  // The 2-D programs come from the scene renderer's cache until it goes.
  if (rendering.interface2D) rendering.interface2D->SetProgramCache(nullptr);
  if (rendering.materialContext)
    rendering.materialContext->SetTextureParameters(nullptr);  // the renderer's table goes with it
  TakeAndDestroy(parts.subsystems.renderer);
  TakeAndDestroy(rendering.materialContext);
  TakeAndDestroy(rendering.frameRenderer);  // after the graphics settings that point at it
  TakeAndDestroy(rendering.loadingText);
  SetSpriteLookup(nullptr);  // it reads the sprite sets of interface2D
  TakeAndDestroy(rendering.interface2D);
}

}  // namespace hlx
