// ClientApplication::Tick: one 20 ms game tick, an ordered list of steps over
// the objects the application owns. The order is binding: later steps read
// what earlier steps of the same tick wrote.
//
// An absent object skips its step.
#include <SDL2/SDL.h>

#include <cstdio>


#include "app/ClientApplication.h"
#include "app/FramePacing.h"
#include "app/init/world/LocationWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "app/ClientConsole.h"
#include "app/QuitSignal.h"
#include "app/SteadyClock.h"
#include "app/SystemInfo.h"
#include "core/diag/Log.h"
#include "protocol/GameState.h"
#include "app/Window.h"
#include "app/client/ScheduledVariables.h"
#include "app/init/ClientInit.h"
#include "app/FrameClock.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/interfaces/InterfacePacketWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/init/world/WorldTickWiring.h"
#include "app/login/ClientSignIn.h"
#include "app/tick/InputReport.h"
#include "app/tick/LoadingProgress.h"
#include "cache/BackgroundDownload.h"
#include "cache/CacheManager.h"
#include "cache/FileSystemStore.h"
#include "core/threads/WorkerRegistry.h"
#include "render/gl/RenderContext.h"
#include "script/vm/ScriptRunner.h"
#include "settings/GraphicsSettings.h"

namespace hlx {
namespace {

constexpr int32_t kDefinitionsReady = 4;
constexpr int32_t kServerVariableFlagOn = 5;   // variable type whose value sets the first client flag
constexpr int32_t kServerVariableFlagOff = 6;  // variable type whose zero value sets the second

uint32_t FrameCap(int32_t setting) {
  return setting >= ClientApplication::kFrameCapLimit || setting < 0 ? 0u : static_cast<uint32_t>(setting);
}

// Whether the tick walks the background download now.
bool TickBackgroundPrefetchRuns(const ClientCacheUpdate& cache, const TickSubsystems& subsystems,
                                const ClientSignInSession& session) {
  if (!cache.cacheDownloader || !subsystems.definitions) return false;
  if (InstanceLock::GetInstanceNumber() != 0) return false;
  if (session.loginController && session.loginController->stage != LoginController::kIdle) return false;
  if (subsystems.world && subsystems.world->PreparingTargetArea()) return false;
  return subsystems.definitions->LoadStatus().loadStage == kDefinitionsReady;
}

// Whether that walk still has work: not finished, with an allowance of checks.
bool TickBackgroundPrefetchBusy(const ClientCacheUpdate& cache, const TickSubsystems& subsystems,
                                const ClientSignInSession& session) {
  return TickBackgroundPrefetchRuns(cache, subsystems, session) && cache.cacheDownloader->Limit() > 0 &&
         cache.cacheDownloader->CurrentState() != CacheDownloader::kFinished;
}

}  // namespace

// Ends a group of the tick's steps for a profile that asked for the marks.
void ClientApplication::MarkTickStep(const char* step) const {
  if (tickStepMark != nullptr) tickStepMark(tickStepMarkContext, step);
}

void ClientApplication::Tick(bool lastTickOfFrame) {
  // A quit signal (SIGTERM, Ctrl-C) is a close request.
  if (TakeQuitSignal()) SetActive(false);
  RefreshErrorReports(static_cast<int64_t>(Clock().NowMs()));

  // 1. A close that waited for the cache move is asked for again.
  if (shell.closeDeferred) SetActive(false);

  // 2. Until the client is built the tick is only the boot step.
  if (!bootDriver->BootComplete()) {
    bootDriver->FetchLauncherConfig();
    // While the boot waits for the subsystems made after the cache, the
    // cache keeps updating.
    if (!bootRecord.bootWaitStage.empty()) ServiceCacheWhileBooting();
    return;
  }

  // 3. The entity update reads the counts as they were at the start of the tick.
  const uint32_t ticks = ticksRun;
  const uint32_t frames = framesPresented;

  // 4. Worker messages.
  WorkerRegistry& workers = WorkerRegistry::Get();
  workers.DeliverMainThreadMessages();
  workers.CollectFinished();
  MarkTickStep("worker messages");

  // 5. Store sizes for the launcher, then the player's variable changes the
  // server scheduled, once due.
  SumStoreSizes();
  ApplyScheduledVariables();

  // 6. Cache update connection.
  if (cacheUpdate.cacheManager) cacheUpdate.cacheManager->UpdateConnection();

  // 7. Background prefetch, its progress on the console.
  RunBackgroundPrefetch();
  PrintCacheProgress();
  MarkTickStep("stores, cache connection and prefetch");

  // 8. Fatal update and session errors.
  if (!HandleUpdateErrors()) return;

  // 9. Renderer and frame caps.
  UpdateRendererAndFrameCaps();
  MarkTickStep("renderer update");

  // 10. Definitions.
  if (subsystems.definitions) {
    subsystems.definitions->Update();
    const DefinitionLoadStatus status = subsystems.definitions->LoadStatus();
    if (status.loadStage != bootRecord.lastDefinitionStage) {
      bootRecord.lastDefinitionStage = status.loadStage;
      Log(LogLevel::kDebug, log_tag::kClient, "definitions: state %d, %d of %d providers, %d bulk loaders",
          status.loadStage, status.filledProviders, status.expectedProviders, status.bulkLoaders);
    }
    if (status.loadStage != kDefinitionsReady) ReportMissingContent(subsystems.definitions->MissingContent());
    ShowGameDataState(status.loadStage == kDefinitionsReady);
  }
  MarkTickStep("definitions");

  // 11. Loading progress.
  if (!DeviceResetInProgress()) ReportLoadingProgress();

  // 12. The start-up marker lives until two frames were presented.
  if (shell.startupMarker && frames > 1) shell.startupMarker = false;

  // 13. Client state. The start-up states go straight on to step 19.
  if (AdvanceClientState(lastTickOfFrame, ticks, frames)) {
    // 14, 15. Input queue and input snapshot of the client object.
    if (subsystems.clientInput) {
      subsystems.clientInput->AdvanceInputQueue();
      subsystems.clientInput->SnapshotInput();
    }

    // 16. Friend notices: the friends' changes the social packets keep, then
    // the application's own notices.
    const int64_t nowSeconds = static_cast<int64_t>(Clock().NowMs() / 1000u);
    if (gameProtocol.protocolClient) {
      PostExpiredFriendChanges(gameProtocol.protocolClient->gameState.social.statusChanges, nowSeconds,
                               runOptions.displayLanguageId, subsystems.chat.get());
    }
    PostExpiredFriendNotices(tickState.friendNotices, nowSeconds, runOptions.displayLanguageId, subsystems.chat.get());

    // 17. Countdown.
    if (tickState.countdown.count > 0) {
      tickState.countdown.count -= 1;
      tickState.changeTracker.secondTickStamp = tickState.changeTracker.tickStamp;
    }

    // 18. Login screens: music and host resolution; in game: the ping report.
    const int32_t state = clientState.Get();
    if (ClientState::IsLoginScreen(state)) {
      LoginScreenSteps();
    } else if (state == ClientState::kInGame) {
      UpdatePingReport(static_cast<int64_t>(GetFrameClock().frameTimeMs));
    }
  }

  MarkTickStep("client state and its steps");

  // 19. Social sign-in.
  if (signInSession.loginController) signInSession.loginController->social.Update();

  // 20. Sound cache sweep.
  if (subsystems.sound) subsystems.sound->SweepSoundCache();

  // 21. Focus.
  UpdateFocus();

  // 21b. Developer console: a requested completion, else its next pending line.
  if (developerConsole) developerConsole->Tick();

  // 22. Timed updaters.
  const int64_t nowMs = static_cast<int64_t>(GetFrameClock().frameTimeMs);
  for (auto& updater : tickState.timedUpdaters.entries) updater(nowMs, tickState.timedUpdaters);
  MarkTickStep("sign-in, sound sweep, focus, console, timed updaters");

  // 23. Nothing below touches the GPU side while the device resets.
  if (DeviceResetInProgress()) return;

  // 23b. Materials: the table once it is local, the model owners pointed at
  // it, and the materials the workers asked for leased before the requests finish.
  if (rendering.materialContext) {
    rendering.materialContext->Tick();
    ApplyClientMaterials(rendering, clientMembers.get(), subsystems);
  }
  MarkTickStep("materials");

  // 24. Asset requests.
  if (subsystems.assets) subsystems.assets->PumpMainThread();
  MarkTickStep("asset requests");

  // 25. World target area.
  if (subsystems.world) subsystems.world->UpdateTargetArea(ticks);
  MarkTickStep("world target area");

  // 26. Scripts that suspended for data run again, after this tick's
  // deliveries; the script cache drops what has gone unused.
  if (clientMembers && clientMembers->scriptRunner) clientMembers->scriptRunner->Update();
  MarkTickStep("scripts");
}

void ClientApplication::SumStoreSizes() {
  // The pump delivers the stores' finished requests, forgets the stores that
  // are gone and keeps the two totals the launcher asks for.
  PumpFileSystemStores();
}

void ClientApplication::ApplyScheduledVariables() {
  ScheduledVariables* player = clientMembers ? clientMembers->playerVariables.get() : nullptr;
  if (player == nullptr || player->schedule.empty()) return;
  // A change waits until its variable's definition is loaded.
  GameDefinitions* definitions =
      gameProtocol.protocolClient ? gameProtocol.protocolClient->gameState.definitions : nullptr;
  const auto loaded = [definitions](int32_t id) {
    return definitions != nullptr && definitions->FindVariable(0, id) != nullptr;
  };
  const int64_t nowMs = static_cast<int64_t>(Clock().NowMs());
  for (int32_t id; (id = player->NextDueChange(nowMs, loaded)) != -1;) {
    for (const auto& changed : player->changeCallbacks) changed(id);
    tickState.changeTracker.AddVariable(id);
  }
}

bool ClientApplication::DeviceResetInProgress() const {
  RenderContext* main = MainContext();
  return main != nullptr && main->DeviceState() != 0;
}

bool ClientApplication::DiskCacheRelocating() const {
  return cacheUpdate.cacheManager && cacheUpdate.cacheManager->IsRelocating();
}

void ClientApplication::RunBackgroundPrefetch() {
  if (!TickBackgroundPrefetchRuns(cacheUpdate, subsystems, signInSession)) return;
  // The disk store's own prefetch flag (set here when it reports pending
  // prefetch work) has no counterpart in this store yet.
  cacheUpdate.cacheDownloader->Update();
}

bool ClientApplication::HandleUpdateErrors() {
  const char* reason = UpdateErrorReason();
  if (reason == nullptr) return true;
  OpenErrorPage(reason);
  return !shell.startupMarker;
}

void ClientApplication::UpdateRendererAndFrameCaps() {
  TickRenderer* renderer = subsystems.renderer.get();
  bool resized = false;
  if (renderer != nullptr) {
    // The scene renderer takes a new window size in the frame's size check,
    // between ticks, rather than in its tick update: a size read only
    // around the update would never change. So the viewport is compared
    // with the one the previous tick saw.
    renderer->Update();
    const int32_t width = renderer->ViewportWidth();
    const int32_t height = renderer->ViewportHeight();
    resized = shell.tickViewportWidth != -1 && (width != shell.tickViewportWidth || height != shell.tickViewportHeight);
    shell.tickViewportWidth = width;
    shell.tickViewportHeight = height;
  }
  if (clientSettings.graphicsSettings) {
    maxForegroundFps = FrameCap(clientSettings.graphicsSettings->Value(GraphicsSettingId::MaxForegroundFps));
    maxBackgroundFps = FrameCap(clientSettings.graphicsSettings->Value(GraphicsSettingId::MaxBackgroundFps));
  }
  // The login screens change only with input (or, now and then, an answer
  // from the servers): with nothing happening they are drawn at the idle rate.
  // While the background download still walks the cache, its steps wait on
  // the disk store's answers and move with the ticks, which an idle frame
  // rate would bunch into one batch every quarter second: the screen idles
  // only once the download has finished.
  GetFramePacing().screenMayIdle = ClientState::IsLoginScreen(clientState.Get()) &&
                                   !TickBackgroundPrefetchBusy(cacheUpdate, subsystems, signInSession);
  if (clientState.Get() == ClientState::kInGame && resized && subsystems.protocol) {
    subsystems.protocol->SendWindowFocusState();
  }
}

void ClientApplication::ReportMissingContent(const std::string& missing) {
  // Said once: the loading bar cannot move on without these, and a bar that
  // stops without a word leaves the player nothing to act on.
  if (missing.empty() || !loadingMessage.empty()) return;
  loadingMessage = std::string(kMissingContentMessage) + missing;
  Log(LogLevel::kWarning, log_tag::kClient, "%s", loadingMessage.c_str());
}

void ClientApplication::ShowGameDataState(bool definitionsReady) {
  LoadingOverlay* overlay = ClientLoadingOverlay(clientMembers);
  if (overlay == nullptr) return;
  std::string text;
  if (!definitionsReady) text = loadingMessage;
  if (!definitionsReady && text.empty() && cacheUpdate.cacheManager) {
    // Without a word here the loading screen would wait on groups that fail
    // to download, or go on without them, in silence.
    const CacheManager::GroupFailureFigures figures = cacheUpdate.cacheManager->GroupFailures();
    const uint32_t failed = figures.retrying + figures.givenUp;
    if (failed != 0) {
      char line[200];
      std::snprintf(line, sizeof line, kGameDataFailureFormat, failed, failed == 1 ? "" : "s", figures.archive,
                    figures.status, figures.retrying, figures.givenUp);
      text = line;
    }
  }
  if (text.empty()) {
    overlay->ClearMessage(LoadingOverlay::kCodeGameData);
  } else {
    overlay->SetMessage(LoadingOverlay::kCodeGameData, text);
  }
}

void ClientApplication::ReportLoadingProgress() {
  if (!subsystems.definitions || !Launcher()) return;
  const float progress = LoadingProgress(subsystems.definitions->LoadStatus());
  Launcher()->SendProgress(progress + kLauncherProgressBase);
}

bool ClientApplication::CommitServerVariable(int64_t nowMs, int32_t& id, int64_t& value) {
  id = serverVariables.Commit(nowMs);
  if (id == -1) return false;
  value = 0;
  if (const TypedValue* shown = serverVariables.FindShownValue(id)) {
    if (const int32_t* number = shown->Get<int32_t>()) value = *number;
    if (const int64_t* number = shown->Get<int64_t>()) value = *number;
  }
  return true;
}

bool ClientApplication::AdvanceClientState(bool lastTickOfFrame, uint32_t ticks, uint32_t frames) {
  TickDefinitions* definitions = subsystems.definitions.get();
  const int32_t state = clientState.Get();
  if (state == ClientState::kStartup) {
    if (definitions == nullptr) return false;
    const DefinitionLoadStatus status = definitions->LoadStatus();
    if (status.loadStage != kDefinitionsReady || status.bulkLoaders != 0) return false;
    auto table = std::make_unique<StatTable>(definitions->StatCount());
    for (size_t i = 0; i < table->size(); ++i) (*table)[i].definition = definitions->StatEntry(i);
    tickState.statTable = std::move(table);
    SetClientState(ClientState::kDefinitionsLoaded);
    return false;
  }
  if (state == ClientState::kDefinitionsLoaded) {
    SetClientState(ClientState::kLoginScreen);
    return false;
  }
  if (subsystems.gpuTests && subsystems.gpuTests->State() == 0) {
    // The GPU tests own the frame: only the world, the interfaces and the connection move.
    if (!DeviceResetInProgress()) {
      if (subsystems.world) subsystems.world->UpdateEntities(ticks, frames);
      if (subsystems.interfaces) subsystems.interfaces->ProcessTree(lastTickOfFrame);
    }
    if (subsystems.interfaces) subsystems.interfaces->RunHooks();
    if (gameProtocol.packetDecoders) gameProtocol.packetDecoders->Update(false);
    return true;
  }
  InWorldSteps(lastTickOfFrame, ticks, frames);
  return true;
}

void ClientApplication::InWorldSteps(bool lastTickOfFrame, uint32_t ticks, uint32_t frames) {
  TickInterfaces* interfaces = subsystems.interfaces.get();
  TickDefinitions* definitions = subsystems.definitions.get();

  // 13.1 The option menu is rebuilt every tick while it is closed.
  if (interfaces != nullptr && interfaces->MenuNeedsRebuild()) interfaces->ClearTextLayouts(lastTickOfFrame);
  // 13.2 Server packets, keep-alives and the flush of the connection of the state.
  if (gameProtocol.packetDecoders) gameProtocol.packetDecoders->Update(true);
  MarkTickStep("world steps: server packets");
  if (runOptions.DebugOutput() && gameProtocol.protocolClient) {
    const std::string changes =
        gameProtocol.gameStateReport.Take(gameProtocol.protocolClient->gameState, itemContainers.get());
    if (!changes.empty()) Log(LogLevel::kDebug, log_tag::kClient, "game state: %s", changes.c_str());
    if (ClientEntities* entities = clientMembers ? clientMembers->entities.get() : nullptr) {
      const std::string effects = gameProtocol.gameStateReport.TakeEffects(
          gameProtocol.protocolClient->entities.objects, entities->players, entities->npcs);
      if (!effects.empty()) Log(LogLevel::kDebug, log_tag::kClient, "world effects: %s", effects.c_str());
    }
  }
  // 13.3 Changed server variables.
  const int64_t nowMs = static_cast<int64_t>(GetFrameClock().frameTimeMs);
  int32_t id = -1;
  int64_t value = 0;
  while (CommitServerVariable(nowMs, id, value)) {
    const int32_t type = definitions != nullptr ? definitions->VariableType(id) : -1;
    if (type == kServerVariableFlagOn) tickState.clientFlags[0] = value != 0;
    if (type == kServerVariableFlagOff) tickState.clientFlags[1] = value == 0;
    tickState.changeTracker.AddVariable(id);
    // The interfaces' variable hooks watch the protocol's ring.
    if (gameProtocol.protocolClient) gameProtocol.protocolClient->gameState.marks.Push(ChangeMarks::kVariableRing, id);
  }
  // 13.4
  if (interfaces != nullptr) interfaces->ApplyComponentChanges();
  // 13.5
  if (clientState.Get() == ClientState::kInGame) {
    gameProtocol.syncedVariables.SendChanges(nowMs, signInSession.gameConnection.get());
  }
  // 13.6
  tickState.changeTracker.tickStamp = ticks;
  if (gameProtocol.protocolClient) AdvanceChangeMarks(gameProtocol.protocolClient->gameState.marks, ticks);
  // 13.7
  if (clientState.Get() == ClientState::kChangingWorld && signInSession.loginController) {
    const int32_t result = signInSession.loginController->worldResult;
    if (result != -3 && result != 2 && result != 15) SetClientState(ClientState::kConnectionLost);
  }
  // 13.8 The token record keeps wall-clock seconds, as the tokens' expiry does.
  OAuthTokens::Instance().Update();
  if (signInSession.loginController) {
    signInSession.loginController->deviceCode.Update(static_cast<int64_t>(Clock().NowMs()));
    signInSession.loginController->UpdateStage();
  }
  MarkTickStep("world steps: variables, component changes, tokens");
  // 13.9
  if (!DeviceResetInProgress()) {
    // The world's objects, the packets' world lists and the scene objects.
    if (subsystems.world) subsystems.world->UpdateEntities(ticks, frames);
    MarkTickStep("world steps: entities");
    if (interfaces != nullptr) interfaces->ProcessTree(lastTickOfFrame);
    MarkTickStep("world steps: interface tree");
  }
  // 13.10
  if (interfaces != nullptr) interfaces->UpdateMenu();
  // 13.11
  if (signInSession.webLogin) signInSession.webLogin->Update();
  if (signInSession.lobbyConnect) signInSession.lobbyConnect->Update();
  // 13.12 The value formatter, once the definitions can take it. A reset's
  // new providers come without it: it goes on again once they are loaded.
  if (definitions != nullptr && definitions->LoadStatus().loadStage != kDefinitionsReady) {
    tickState.valueFormatterInstalled = false;
  }
  if (!tickState.valueFormatterInstalled && definitions != nullptr &&
      definitions->LoadStatus().loadStage == kDefinitionsReady && definitions->InstallValueFormatter()) {
    tickState.valueFormatterInstalled = true;
  }
  // 13.13 Until the login interface's scripts start a login themselves,
  // the login screen's own part signs in with the launcher's tokens.
  if (interfaces != nullptr) interfaces->RunHooks();
  if (signInSession.signIn) signInSession.signIn->UpdateLoginScreen(static_cast<int64_t>(Clock().NowMs()));
  if (subsystems.protocol) subsystems.protocol->SendInputState();
  // 13.14 Expired timed records.
  std::erase_if(tickState.timedRecords, [ticks](const TimedRecord& record) { return record.tick < ticks; });
  // 13.15 The two 500-tick caches.
  for (auto& cache : tickState.tickCaches) {
    if (cache) cache->Sweep(kTickCacheAgeLimit);
  }
}

void ClientApplication::LoginScreenSteps() {
  TickSound* sound = subsystems.sound.get();
  if (sound != nullptr && subsystems.definitions) {
    const int32_t track = subsystems.definitions->LoginMusicTrack();
    if (track != sound->CurrentMusicTrack()) sound->PlayLoginMusic(track);
  }
  if (TickHostResolver* resolver = subsystems.hostResolver.get()) {
    if (resolver->Active()) {
      resolver->Update();
    } else {
      resolver->ReleasePending();
    }
  }
}

void ClientApplication::UpdateFocus() {
  SDL_Window* sdlWindow = windowHandle ? windowHandle->sdlWindow : nullptr;
  const bool focused = sdlWindow != nullptr && SDL_GetKeyboardFocus() == sdlWindow;
  if (focused && !tickState.focusedLastTick && subsystems.sound) subsystems.sound->OnFocusGained();
  tickState.focusedLastTick = focused;
}

void ClientApplication::OpenErrorPage(const std::string& reason) {
  if (shell.closeDeferred || !running) return;
  OpenUrlInBrowser(ErrorPageAddress(runOptions.webBaseAddress, reason), runOptions.browserOpener);
  SetActive(false);
}

}  // namespace hlx
