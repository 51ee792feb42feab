// ClientApplication::StagedBoot: the 25 stages that turn a client with its
// launcher parameters into a running game client, and what the tick does
// for the cache while the boot waits for the subsystems this build lacks.
#include <SDL2/SDL.h>

#include <cstdarg>
#include <cstdio>

#include "app/ClientApplication.h"
#include "app/ClientConsole.h"
#include "app/Window.h"
#include "app/tick/ErrorPages.h"
#include "app/SteadyClock.h"
#include "app/boot/BootSubsystems.h"
#include "app/boot/ServerConnections.h"
#include "app/boot/StartupRecord.h"
#include "app/init/ClientInit.h"
#include "app/init/world/WorldWiring.h"
#include "cache/BackgroundDownload.h"
#include "cache/CacheManager.h"
#include "cache/CacheStore.h"
#include "cache/Vs5Connection.h"
#include "cache/Vs5GroupRequest.h"
#include "cache/Vs5UpdateLink.h"
#include "cache/Vs5UpdateWorker.h"
#include "core/diag/Log.h"
#include "core/threads/WorkerRegistry.h"
#include "net/Socket.h"
#include "render/staging/StagingWarmUp.h"
#include "settings/GraphicsSettings.h"
#include "settings/PlayerSettings.h"
#include "settings/SettingCallbacks.h"
#include "settings/UserFolders.h"

namespace hlx {
namespace {

constexpr int32_t kCacheNameParameter = 33;
constexpr int32_t kVs5TokenParameter = 29;

void PrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogList(LogLevel::kInfo, log_tag::kBoot, format, args);
  va_end(args);
}

}  // namespace

bool ClientApplication::QuitRequested() const { return shell.quitBeforeActivation || (shell.activated && !running); }

bool ClientApplication::CreateDeveloperTools() {
  // 1-3. The overlays come with the console object; the staged boot has
  // told the launcher 21 just before.
  if (QuitRequested()) return false;
  // 5-11. The console, its history from the settings node, its input layer
  // and its place among the client-state observers.
  developerConsole.reset();
  developerConsole = std::make_unique<ClientConsole>(ConsoleParts());
  ReportBootProgress(24.0f);
  return !QuitRequested();
}

void ClientApplication::ReportBootProgress(float percent) {
  bootRecord.bootProgress.push_back(percent);
  if (launcher_) launcher_->SendProgress(percent);
  PrintLine("boot %.0f%%", static_cast<double>(percent));
}

bool ClientApplication::StagedBoot() {
  if (!bootSubsystems)
    bootSubsystems = std::make_unique<ClientSubsystems>(
        *this, BootSubsystemParts{window, subsystems, variableDomains, rendering, cacheUpdate, clientMembers, sound,
                                  itemContainers, systemRecord, clientSettings, runOptions});
  // A boot that waits resumes at its stage: starting over would stop the
  // update worker that the earlier stages started.
  const int32_t first = bootRecord.bootWaitStage != 0 ? bootRecord.bootWaitStage : 1;
  // The window shows the loading frame while the client boots, but the
  // launcher hears "window shown" only with the first screen (EnterLoginScreen).
  if (ticksOnly) {
    ticksOnly = false;
    if (windowHandle && windowHandle->sdlWindow != nullptr) SDL_ShowWindow(windowHandle->sdlWindow);
  }
  for (int32_t stage = first; stage <= kBootStageCount; ++stage) {
    const BootNext next = RunBootStage(stage);
    if (next == BootNext::kNext) {
      // Every stage that ran is told on the console; what it left to
      // subsystems still to come at debug level.
      PrintDebug("boot stage %d done", stage);
      if (stage >= 14 && stage <= 23) {
        if (const char* missing = bootSubsystems->Missing(stage)) {
          PrintDebug("boot stage %d: not in this build: %s", stage, missing);
        }
      }
    }
    switch (next) {
      case BootNext::kNext:
        continue;
      case BootNext::kWait:
        if (bootRecord.bootWaitStage != stage) {
          bootRecord.bootWaitStage = stage;
          const char* missing = bootSubsystems->Missing(stage);
          PrintLine("boot waits at stage %d: %s is not in this build; the cache keeps updating", stage,
                    missing != nullptr ? missing : "a subsystem of the stage");
        }
        return true;
      case BootNext::kStop:
        bootRecord.bootWaitStage = 0;
        return false;
    }
  }
  bootRecord.bootWaitStage = 0;
  return true;
}

ClientApplication::BootNext ClientApplication::RunBootStage(int32_t stage) {
  const BootNext quitCheck = QuitRequested() ? BootNext::kStop : BootNext::kNext;
  auto fromStep = [](BootStep step) {
    return step == BootStep::kDone ? BootNext::kNext : step == BootStep::kWait ? BootNext::kWait : BootNext::kStop;
  };
  const LauncherParameters& parameters = bootDriver->parameters;
  switch (stage) {
    case 1:
      // Joysticks; the launcher hears 6 from InitJoysticks itself.
      if (!InitJoysticks()) return BootNext::kStop;
      bootRecord.bootProgress.push_back(kJoysticksReadyProgress);
      PrintLine("boot %.0f%%", static_cast<double>(kJoysticksReadyProgress));
      return BootNext::kNext;
    case 2:
      if (parameters.Int(LauncherParameters::kEndpointANumber) == 0 ||
          parameters.Text(LauncherParameters::kServerAddress).empty() || parameters.Environment() == nullptr ||
          parameters.Game() == nullptr || parameters.Language() == nullptr) {
        Log(LogLevel::kError, log_tag::kBoot, "the launcher parameters lack the server address or endpoint number");
        return BootNext::kStop;
      }
      return BootNext::kNext;
    case 3:
      cacheUpdate.startupRecord = std::make_unique<StartupRecord>(StartupRecord::FromParameters(parameters));
      // Error pages live under the launcher's web address; without one the
      // built-in address stays.
      runOptions.webBaseAddress = parameters.Text(LauncherParameters::kWebBaseAddress);
      return BootNext::kNext;
    case 4:
      if (cacheUpdate.startupRecord->IsLocal())
        cacheUpdate.startupRecord->clientInformation = StartupRecord::kLocalClientInformation;
      return BootNext::kNext;
    case 5:
      ReportBootProgress(7.0f);
      return quitCheck;
    case 6:
      cacheUpdate.serverHost = ReduceToHost(parameters.Text(LauncherParameters::kServerAddress));
      return BootNext::kNext;
    case 7:
      // The local environment's empty hosts (parameters 3, 37 and 49) are
      // filled in as the endpoints are made.
      return BootNext::kNext;
    case 8:
      cacheUpdate.endpoints = MakeServerEndpoints(parameters, cacheUpdate.serverHost);
      return BootNext::kNext;
    case 9:
      if (!cacheUpdate.serverConnections) cacheUpdate.serverConnections = std::make_unique<ServerConnections>();
      cacheUpdate.serverConnections->Fill(cacheUpdate.endpoints);
      if (!cacheUpdate.serverConnections->observing) {
        clientState.AddObserver(*cacheUpdate.serverConnections);
        cacheUpdate.serverConnections->observing = true;
      }
      ReportBootProgress(10.0f);
      return quitCheck;
    case 10:
      // Archive declarations travel with the cache manager, which owns the
      // archive list: stage 12 makes both.
      return BootNext::kNext;
    case 11: {
      cacheUpdate.vs5Handshake = Vs5Connection::MakeHandshake(
          parameters.Text(kVs5TokenParameter).c_str(), static_cast<uint8_t>(cacheUpdate.startupRecord->language->Id));
      cacheUpdate.cacheName = cacheUpdate.startupRecord->game->Title;
      const std::string& suffix = parameters.Text(kCacheNameParameter);
      if (!suffix.empty()) cacheUpdate.cacheName += "-" + suffix;
      return BootNext::kNext;
    }
    case 12:
      return MakeCacheManager();
    case 13: {
      std::shared_ptr<Vs5Worker> worker = cacheUpdate.vs5Worker;
      cacheUpdate.cacheDownloader = std::make_unique<CacheDownloader>(
          *cacheUpdate.cacheManager, [this] { return static_cast<int64_t>(Clock().NowMs()); },
          [] { return GetSocketStatistics().bytesReceived.load(); },
          [worker] { return worker && worker->HoldsSocket(); });
      ReportBootProgress(11.0f);
      return quitCheck;
    }
    case 14: {
      const BootNext next =
          fromStep(bootSubsystems->MakeDefinitionManager(*cacheUpdate.cacheManager, *cacheUpdate.startupRecord));
      if (next == BootNext::kNext) {
        PrintDebug("script variable domains: %zu registered", variableDomains.Domains().size());
      }
      return next;
    }
    case 15: {
      const BootNext next = fromStep(bootSubsystems->MakeAssetWorkerPool(*cacheUpdate.cacheManager));
      if (next != BootNext::kNext) return next;
      ReportBootProgress(12.0f);
      return quitCheck;
    }
    case 16: {
      const BootStep step = bootSubsystems->SetUpSceneRenderer();
      // A boot that runs again keeps the settings of the last one: their
      // VSync holds for the new renderer at once.
      if (step == BootStep::kDone) ApplySwapInterval();
      // The staging buffers of the usual texture sizes are allocated from
      // now on in the main thread's idle waits (the cache check mostly waits
      // on its workers), not during the first frames' uploads: the first
      // staged upload finishes what is left.
      if (step == BootStep::kDone) StartStagingWarmUp();
      return fromStep(step);
    }
    case 17: {
      const BootNext next = fromStep(bootSubsystems->MakeGpuObjectCache(*cacheUpdate.cacheManager));
      if (next != BootNext::kNext) return next;
      // The scene renderer's construction reports 15 and 16 itself.
      if (!subsystems.renderer) ReportBootProgress(16.0f);
      return quitCheck;
    }
    case 18: {
      const BootStep step = bootSubsystems->PrepareWorld(*cacheUpdate.cacheManager);
      if (step != BootStep::kDone) return fromStep(step);
      ReportBootProgress(17.0f);
      return QuitRequested() ? BootNext::kStop : BootNext::kNext;
    }
    case 19: {
      GraphicsHost* host = bootSubsystems->SettingsHost();
      RenderFeatureSet* passes = bootSubsystems->RenderPasses();
      if (host == nullptr || passes == nullptr) return BootNext::kWait;
      clientSettings.graphicsSettings.reset();  // the previous settings save as they go
      clientSettings.graphicsSettings =
          std::make_unique<GraphicsSettings>(cacheUpdate.startupRecord->game->Title, *host, *passes, false);
      // The swap interval follows "VSync" from the moment the settings are read.
      ApplySwapInterval();
      ReportBootProgress(18.0f);
      return quitCheck;
    }
    case 20: {
      const BootNext next = fromStep(bootSubsystems->InitClient());
      if (next == BootNext::kNext && clientMembers) {
        const ScriptOpcodeTable& table = clientMembers->opcodeTable;
        PrintDebug("script opcode table: %u entries, %d with an operation", ScriptOpcodeTable::kOpcodeCount,
                   table.RegisteredCount());
        for (size_t i = 0; i < kObjectsToComeCount; ++i) {
          const PendingClientObject& o = kObjectsToCome[i];
          PrintDebug("client init step %d to come with %s: %s (%s)", o.step, o.subsystem, o.object, o.reason);
        }
      }
      return next;
    }
    case 21:
      return fromStep(bootSubsystems->MakeSoundManager(*cacheUpdate.cacheManager, *clientSettings.graphicsSettings));
    case 22: {
      SettingCallbackTargets* targets = bootSubsystems->SettingTargets();
      if (targets == nullptr) return BootNext::kWait;
      BindSettingCallbacks(*clientSettings.graphicsSettings, *targets);
      // The scene's entity-highlight flag hears only later changes of the
      // setting: it starts from the value loaded.
      targets->SetSceneEntityHighlight(clientSettings.graphicsSettings->Value(GraphicsSettingId::EntityHighlights) == 1);
      // Ground blending changes only while every square near the world's
      // focus has its scene built: the callbacks' guard asks the world scene.
      return BootNext::kNext;
    }
    case 23: {
      // The launcher hears 21 once the overlays are there, before the
      // console; the set-up reports 24 when the console is made.
      ReportBootProgress(21.0f);
      return fromStep(bootSubsystems->SetUpDeveloperConsole());
    }
    case 24:
      if (clientSettings.playerSettings) {
        // Its store must finish loading before it goes.
        clientSettings.playerSettings->Store().GetLength(PlayerSettings::kUidKey);
        clientSettings.playerSettings.reset();
      }
      clientSettings.playerSettings = CreatePlayerSettings(cacheUpdate.startupRecord->game->Title);
      ReportBootProgress(25.0f);
      return quitCheck;
    case 25:
      bootDriver->SetBootComplete(true);
      PrintLine("boot complete");
      return BootNext::kNext;
    default:
      return BootNext::kStop;
  }
}

void ClientApplication::ApplySwapInterval() {
  SettingCallbackTargets* targets = bootSubsystems ? bootSubsystems->SettingTargets() : nullptr;
  if (targets == nullptr || !clientSettings.graphicsSettings) return;
  targets->SetSwapInterval(clientSettings.graphicsSettings->Value(GraphicsSettingId::VSync));
}

ClientApplication::BootNext ClientApplication::MakeCacheManager() {
  StopBootWorker();
  cacheUpdate.cacheDownloader.reset();
  cacheUpdate.cacheManager.reset();

  auto worker = std::make_shared<Vs5Worker>();
  auto link = std::make_unique<Vs5UpdateLink>(worker, cacheUpdate.updateKey);
  Vs5UpdateLink* vs5 = link.get();
  auto manager = std::make_unique<CacheManager>(std::move(link), [this]() -> std::unique_ptr<CacheStoreLink> {
    // The store opens when the first master index arrives.
    if (!UserFolders::Initialised()) UserFolders::Reset();
    CacheStoreOptions options;
    options.cacheFolder = UserFolders::CacheFolder();
    options.subFolder = cacheUpdate.cacheName;
    // Rows are compressed on the thread pool while the store's worker
    // inserts: one thread compressing every downloaded group held the whole
    // download back.
    options.rowPacker = &Pool();
    auto store = std::make_unique<SqlCacheStore>(cacheUpdate.cacheManager->StoreHost(), options);
    store->Open();
    return store;
  });
  vs5->Attach(manager.get());
  // A new archive list, no filter. The render device reports no compressed
  // texture family yet, so the texture archives 52 and 55 take level 3.
  manager->DeclareArchiveTable(nullptr, false, false);

  const ServerEndpoint& update = cacheUpdate.endpoints[kEndpointC];
  const std::string httpBase = BuildServerBaseUrl(cacheUpdate.endpoints[kEndpointD]);
  const std::string primary = update.host + ":" + std::to_string(update.securePort);
  const std::string secondary = update.host + ":" + std::to_string(update.plainPort);
  const bool started = WorkerRegistry::Get().StartThread(Vs5Worker::kRoleName, worker);
  if (started) cacheUpdate.vs5Worker = worker;
  vs5->SetStartupCommand(Vs5GroupRequests::MakeConfigure(primary.c_str(), httpBase.c_str(), secondary.c_str(),
                                                         static_cast<uint8_t>(cacheUpdate.startupRecord->game->Id),
                                                         cacheUpdate.vs5Handshake, kVs5ReplyWords),
                         !httpBase.empty());
  cacheUpdate.cacheManager = std::move(manager);
  PrintLine("update servers %s and %s, web base %s, cache \"%s\"", primary.c_str(), secondary.c_str(), httpBase.c_str(),
            cacheUpdate.cacheName.c_str());
  return BootNext::kNext;
}

void ClientApplication::StopBootWorker() {
  if (cacheUpdate.vs5Worker) cacheUpdate.vs5Worker->RequestStop();
  cacheUpdate.vs5Worker.reset();
}

void ClientApplication::ServiceCacheWhileBooting() {
  if (!cacheUpdate.cacheManager) return;
  WorkerRegistry& registry = WorkerRegistry::Get();
  registry.DeliverMainThreadMessages();
  registry.CollectFinished();
  cacheUpdate.cacheManager->UpdateConnection();
  const char* reason = UpdateErrorReason();
  if (reason != nullptr) OpenErrorPage(reason);  // opens the page and requests the close
  if (cacheUpdate.cacheDownloader) cacheUpdate.cacheDownloader->Update();
  PrintCacheProgress();
}

const char* ClientApplication::UpdateErrorReason() {
  if (!cacheUpdate.cacheManager) return nullptr;
  const char* reason =
      ErrorPageReason(cacheUpdate.cacheManager->UpdateErrorLevel(), cacheUpdate.cacheManager->UpdateErrorCode());
  const std::string seen = reason != nullptr ? reason : "";
  if (seen != cacheUpdate.updateErrorReason) {
    cacheUpdate.updateErrorReason = seen;
    if (reason != nullptr) {
      PrintLine("update server error (level %d, code %d): %s", cacheUpdate.cacheManager->UpdateErrorLevel(),
                cacheUpdate.cacheManager->UpdateErrorCode(), reason);
    }
  }
  return reason;
}

void ClientApplication::PrintCacheProgress() {
  if (!cacheUpdate.cacheDownloader) return;
  const CacheDownloader& d = *cacheUpdate.cacheDownloader;
  if (d.CurrentState() == CacheDownloader::kFinished) {
    if (!cacheUpdate.cacheUpToDate) {
      cacheUpdate.cacheUpToDate = true;
      PrintLine("cache up to date (%d groups)", d.TotalGroups());
    }
    return;
  }
  if (d.CurrentState() == CacheDownloader::kWaitForIndexes) return;
  const int64_t now = static_cast<int64_t>(Clock().NowMs());
  const int32_t percent = d.TotalGroups() > 0 ? static_cast<int32_t>(100ll * d.GroupsDone() / d.TotalGroups()) : 0;
  if (percent == bootRecord.lastCachePercent || now - bootRecord.lastCacheReportMs < kCacheReportSpacingMs) return;
  bootRecord.lastCachePercent = percent;
  bootRecord.lastCacheReportMs = now;
  PrintLine("cache %d%% (%d of %d groups checked, %.1f MiB/s)", percent, d.GroupsDone(), d.TotalGroups(),
            static_cast<double>(d.Rate()));
}

}  // namespace hlx
