// The close request, the ordered shutdown and the destructor of the client
// application.
//
// The shutdown is the boot list taken down (app/init/ClientStages.h): each
// stage's stop, last stage first, then each stage's release the same way,
// then what the application made before its first stage (the window and the
// render device, the launcher connection, the thread pool). The launcher
// hears every phase on the way (message 22; the connection sends a phase
// once). Each object is taken out of its member before it is destroyed, so
// a later caller finds it absent.
#include "app/ClientApplication.h"

#include <cstdio>

#include "app/ClientConsole.h"
#include "app/boot/BootSubsystems.h"
#include "app/boot/ServerConnections.h"
#include "app/boot/StartupRecord.h"
#include "app/boot/FrameRenderer.h"
#include "app/tick/Interface2D.h"
#include "core/diag/Log.h"
#include "core/random/SystemRandom.h"
#include "app/tick/LoadingText.h"
#include "app/login/ClientSignIn.h"
#include "app/client/ItemContainerStore.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/audio/SoundWiring.h"
#include "app/init/world/WorldTickWiring.h"
#include "app/tick/FriendNotices.h"
#include "cache/BackgroundDownload.h"
#include "cache/CacheManager.h"
#include "core/memory/BlockAllocator.h"
#include "core/threads/ThreadPool.h"
#include "core/threads/WorkerRegistry.h"
#include "settings/GraphicsSettings.h"
#include "settings/PlayerSettings.h"
#include "text/TextMarkup.h"

namespace hlx {
void ClientApplication::SetActive(bool active) {
  if (active) {
    shell.activated = true;
    running = true;
    return;
  }
  if (DiskCacheRelocating()) {
    // The tick asks again every tick until the move is over.
    shell.closeDeferred = true;
    return;
  }
  if (shell.activated) {
    running = false;
    return;
  }
  // A close before the loop runs is remembered: Init and OnInit then fail.
  shell.quitBeforeActivation = true;
  shell.closeDeferred = true;
}

void ClientApplication::ReportShutdownStage(uint8_t stage) {
  // The launcher knows every phase up to the last but one, which it never
  // hears; each is told once, in rising order, so a half whose phase was
  // passed already runs under the current one.
  constexpr uint8_t kPhaseNeverSent = 24;
  for (int32_t phase = bootRecord.lastShutdownPhase + 1; phase <= stage; ++phase) {
    bootRecord.lastShutdownPhase = phase;
    if (phase == kPhaseNeverSent) continue;
    bootRecord.shutdownPhases.push_back(static_cast<uint8_t>(phase));
    if (launcher_) launcher_->SendShutdownPhase(static_cast<uint8_t>(phase));
  }
}

// The boot list taken down: every stage's stop from the last stage to the
// first, then every stage's release the same way (app/init/ClientStages.h).
void ClientApplication::TakeDownStages(const std::array<BootStage, ClientStages::kBootStageCount>& stages) {
  const auto run = [this](const char* half, const BootStage& stage, const StageTeardown& teardown) {
    if (teardown.run == nullptr) return;
    ReportShutdownStage(teardown.phase);
    bootRecord.takenDown.push_back(std::string(half) + " " + stage.name);
    teardown.run(*this);
  };
  for (auto stage = stages.rbegin(); stage != stages.rend(); ++stage) run("stop", *stage, stage->stop);
  for (auto stage = stages.rbegin(); stage != stages.rend(); ++stage) run("release", *stage, stage->release);
}

void ClientApplication::Shutdown() {
  SetFrameFlag(false);
  Log(LogLevel::kInfo, log_tag::kClient, "shutting down in client state %d", clientState.Get());
  // The asset preload list is written, when it changed, as the members are
  // released, before the object cache store closes.
  ReportBlockPools();
  TakeDownStages(ClientStages::Boot());
  // What the application made before its first stage, last made first.
  ReportShutdownStage(21);
  inputListeners.Clear();
  serverVariables.Clear();
  ReportShutdownStage(23);
  for (auto& cache : tickState.tickCaches) {
    if (cache) cache->Clear();
    TakeAndDestroy(cache);
  }
  ReportShutdownStage(26);
  shell.startupMarker = false;
  ReportShutdownStage(27);
  Application::Shutdown();
  ReportShutdownStage(28);
  TakeAndDestroy(subsystems.hostResolver);
  signInSession.pingService.reset();
  PingService::StopGlobal();  // its threads end here, before the process exit handlers
  ReportShutdownStage(kLastShutdownPhase);
  if (launcher_) {
    launcher_->Close();
    TakeAndDestroy(launcher_);
  }
  StopThreadPool();
}

ClientApplication::~ClientApplication() {
  if (GetFatalErrorSink() == this) SetFatalErrorSink(nullptr);
  // The console unregisters from the input sink, the client state and the
  // game state, all of which outlive it only until the members go.
  developerConsole.reset();
  // The interfaces hold the game state's registry bound to their own set:
  // they go before the protocol client that owns the registry.
  subsystems.interfaces.reset();
  // Builds on the asset workers may still take material sets: the workers
  // stop first. The members go next, as the shutdown lets them go before the
  // subsystems: what outlives them here (the scene renderer's holder, which
  // reads them as it goes) then finds them gone, not their storage freed
  // under a pointer that still looks set.
  subsystems.assets.reset();
  clientMembers.reset();
  rendering.materialContext.reset();
  // What the shutdown did not reach goes here; the preferences are saved all the same.
  if (clientSettings.graphicsSettings) {
    std::unique_ptr<GraphicsSettings> settings = std::move(clientSettings.graphicsSettings);
    settings->Save();
  }
  launcher_.reset();
  // The markup's sprite lookup reads this application's sprite sets.
  SetSpriteLookup(nullptr);
  if (signInSession.holdsRandomSource) SystemRandom::Release();
}

}  // namespace hlx
