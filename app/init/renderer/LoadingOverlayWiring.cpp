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
  if (!subsystems_.world || !subsystems_.world->PreparingTargetArea()) return false;
  ClientWorld* world = members_ ? members_->world.get() : nullptr;
  percent = world != nullptr ? world->loadingPercent : 0;
  return true;
}

void ApplicationLoadingSources::SaveShaderPreloadList() {
  if (SceneRenderer* renderer = ClientRenderer(subsystems_)) renderer->programCache.WritePreloadList(RenderFrameClock::Seconds());
}

void ApplicationLoadingSources::LoadShaderPreloadList() {
  if (SceneRenderer* renderer = ClientRenderer(subsystems_)) renderer->programCache.ReadPreloadList();
}

bool ApplicationLoadingSources::IconPreloading(uint32_t& percent) {
  // The pre-draw runs once the client is in the game; before that the list
  // waits, and a list without icons has nothing to show (its first step
  // ends it at 100 %).
  const AssetPreloadList* list = members_ ? members_->preloadList.get() : nullptr;
  if (list == nullptr || list->Finished() || list->entries.empty() || clientState_.Get() != ClientState::kInGame) {
    return false;
  }
  percent = static_cast<uint32_t>(list->Percent());
  return true;
}

bool ApplicationLoadingSources::ShaderPreloading(int32_t& index, int32_t& length) {
  SceneRenderer* renderer = ClientRenderer(subsystems_);
  return renderer != nullptr && renderer->programCache.PreloadProgress(index, length);
}

bool ApplicationLoadingSources::BenchmarkRunning(int32_t& tests, int32_t& queued) {
  GpuBenchmark* benchmark = members_ ? members_->gpuBenchmark.get() : nullptr;
  if (benchmark == nullptr || benchmark->State() != GpuBenchmark::kRunning) return false;
  tests = benchmark->TestCount();
  queued = benchmark->QueuedCount();
  return true;
}


LoadingOverlay* ClientLoadingOverlay(const std::unique_ptr<ClientMembers>& members) {
  return members ? members->loadingOverlay.get() : nullptr;
}

void EndLoadingScreenStep(const LoadingOverlayParts& parts) {
  LoadingOverlay* overlay = ClientLoadingOverlay(parts.members);
  if (overlay == nullptr) return;
  if (parts.rendering.loadingText) parts.rendering.loadingText->SetOverlay(overlay);
  ClientWorld* world = parts.members->world.get();
  const int32_t worldPercent = world != nullptr ? world->loadingPercent : 0;
  const bool worldLoading = parts.subsystems.world && parts.subsystems.world->PreparingTargetArea();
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
  const bool noTopLevel = parts.interfaceTree == nullptr ||
                          parts.interfaceTree->RootInterfaceId() == ClientApplication::kNoRootInterface;
  overlay->EndLoadingScreen(
      LoadingOverlay::LoadingScreenComplete(noTopLevel, worldPercent, worldLoading, true, !worldLoading));
}

void UpdateLoadingMessages(const LoadingOverlayParts& parts) {
  LoadingOverlay* overlay = ClientLoadingOverlay(parts.members);
  if (overlay == nullptr) return;
  ApplicationLoadingSources sources(parts.subsystems, parts.members, parts.clientState);
  overlay->UpdateMessages(sources);
}

void UpdateLoadingOverlay(const LoadingOverlayParts& parts) {
  EndLoadingScreenStep(parts);
  UpdateLoadingMessages(parts);
}

void ReleaseLoadingOverlay(const std::unique_ptr<ClientMembers>& members, const ClientRendering& rendering) {
  if (!members || !members->loadingOverlay) return;
  if (rendering.loadingText) rendering.loadingText->SetOverlay(nullptr);
  members->loadingOverlay.reset();
}

}  // namespace hlx
