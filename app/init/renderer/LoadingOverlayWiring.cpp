#include "app/init/renderer/LoadingOverlayWiring.h"

#include "assets/preload/AssetPreloadList.h"

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/world/WorldWiring.h"
#include "app/init/world/WorldTickWiring.h"
#include "app/tick/GpuBenchmark.h"
#include "app/tick/LoadingText.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "render/gl/RenderFrameClock.h"
#include "scene/mapsquare/MapReadiness.h"
#include "world/update/World.h"

namespace hlx {

namespace {

constexpr int32_t kOverlaySceneBuiltPercent = 100;
// How long a built area may wait for its squares' scenes before the loading
// screen goes all the same: a square whose scene never comes (damaged map
// data) must not keep the player out of the world.
constexpr double kOverlaySceneWaitSeconds = 15.0;

}  // namespace

bool ApplicationLoadingSources::WorldLoading(int32_t& percent) {
  if (!app_.subsystems.world || !app_.subsystems.world->PreparingTargetArea()) return false;
  ClientWorld* world = app_.clientMembers ? app_.clientMembers->world.get() : nullptr;
  percent = world != nullptr ? world->loadingPercent : 0;
  return true;
}

void ApplicationLoadingSources::SaveShaderPreloadList() {
  if (SceneRenderer* renderer = ClientRenderer(app_)) renderer->programCache.WritePreloadList(RenderFrameClock::Seconds());
}

void ApplicationLoadingSources::LoadShaderPreloadList() {
  if (SceneRenderer* renderer = ClientRenderer(app_)) renderer->programCache.ReadPreloadList();
}

bool ApplicationLoadingSources::IconPreloading(uint32_t& percent) {
  // The pre-draw runs once the client is in the game; before that the list
  // waits, and a list without icons has nothing to show (its first step
  // ends it at 100 %).
  const AssetPreloadList* list = app_.clientMembers ? app_.clientMembers->preloadList.get() : nullptr;
  if (list == nullptr || list->Finished() || list->entries.empty() ||
      app_.clientState.Get() != ClientState::kInGame) {
    return false;
  }
  percent = static_cast<uint32_t>(list->Percent());
  return true;
}

bool ApplicationLoadingSources::ShaderPreloading(int32_t& index, int32_t& length) {
  SceneRenderer* renderer = ClientRenderer(app_);
  return renderer != nullptr && renderer->programCache.PreloadProgress(index, length);
}

bool ApplicationLoadingSources::BenchmarkRunning(int32_t& tests, int32_t& queued) {
  GpuBenchmark* benchmark = app_.clientMembers ? app_.clientMembers->gpuBenchmark.get() : nullptr;
  if (benchmark == nullptr || benchmark->State() != GpuBenchmark::kRunning) return false;
  tests = benchmark->TestCount();
  queued = benchmark->QueuedCount();
  return true;
}

LoadingOverlay* ClientLoadingOverlay(ClientApplication& app) {
  return app.clientMembers ? app.clientMembers->loadingOverlay.get() : nullptr;
}

void EndLoadingScreenStep(ClientApplication& app) {
  LoadingOverlay* overlay = ClientLoadingOverlay(app);
  if (overlay == nullptr) return;
  if (app.rendering.loadingText) app.rendering.loadingText->SetOverlay(overlay);
  ClientWorld* world = app.clientMembers->world.get();
  const int32_t worldPercent = world != nullptr ? world->loadingPercent : 0;
  const bool worldLoading = app.subsystems.world && app.subsystems.world->PreparingTargetArea();
  // The server's region-loaded report is not decoded yet: the world having
  // built the area around the player stands in for it, once the squares it
  // requires have their scenes in place, so the first frame after the
  // loading screen shows them rather than a black world.
  if (overlay->loading && world != nullptr && world->Get() != nullptr && worldPercent >= kOverlaySceneBuiltPercent) {
    const double now = RenderFrameClock::Seconds();
    if (overlay->areaBuiltAt < 0.0) overlay->areaBuiltAt = now;
    overlay->sceneLoaded =
        AreRequiredSquaresReady(world->Get()) || now - overlay->areaBuiltAt >= kOverlaySceneWaitSeconds;
  }
  const bool noTopLevel = app.interfaceTree == nullptr ||
                          app.interfaceTree->RootInterfaceId() == ClientApplication::kNoRootInterface;
  overlay->EndLoadingScreen(
      LoadingOverlay::LoadingScreenComplete(noTopLevel, worldPercent, worldLoading, true, !worldLoading));
}

void UpdateLoadingMessages(ClientApplication& app) {
  LoadingOverlay* overlay = ClientLoadingOverlay(app);
  if (overlay == nullptr) return;
  ApplicationLoadingSources sources(app);
  overlay->UpdateMessages(sources);
}

void UpdateLoadingOverlay(ClientApplication& app) {
  EndLoadingScreenStep(app);
  UpdateLoadingMessages(app);
}

void ReleaseLoadingOverlay(ClientApplication& app) {
  if (!app.clientMembers || !app.clientMembers->loadingOverlay) return;
  if (app.rendering.loadingText) app.rendering.loadingText->SetOverlay(nullptr);
  app.clientMembers->loadingOverlay.reset();
}

}  // namespace hlx
