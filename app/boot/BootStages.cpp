// The boot list: the stages that turn a client with its launcher parameters
// into a running game client, in the order they run, and the driver that
// runs them over the first ticks. The stages that make no subsystem of their
// own (the joysticks, the launcher's parameters, the server endpoints and
// the boot's end) are here; the others are in the folders of what they make.
#include <SDL2/SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/ClientApplication.h"
#include "app/Window.h"
#include "app/boot/BootDriver.h"
#include "app/boot/BootSubsystems.h"
#include "app/boot/LaunchStages.h"
#include "app/boot/ServerConnections.h"
#include "app/boot/StartupRecord.h"
#include "app/init/ClientInitStages.h"
#include "app/init/ClientStages.h"
#include "app/init/SubsystemStages.h"
#include "app/init/cache/CacheStage.h"
#include "app/init/renderer/RendererStages.h"
#include "app/init/settings/SettingsStages.h"
#include "core/diag/Log.h"

namespace hlx {
namespace {


}  // namespace

std::string CheckStageOrder(const char* const* names, const StageNeeds* needs, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    for (const char* need : needs[i]) {
      if (need == nullptr) continue;
      size_t at = 0;
      while (at < count && std::strcmp(names[at], need) != 0) ++at;
      if (at == count) return std::string("stage \"") + names[i] + "\" needs \"" + need + "\", which no stage makes";
      if (at > i) {
        return std::string("stage \"") + names[i] + "\" needs \"" + need +
               "\", which comes after it: \"" + need + "\" must come before \"" + names[i] + "\"";
      }
    }
  }
  return {};
}

const std::array<BootStage, ClientStages::kBootStageCount>& ClientStages::Boot() {
  using Launch = StagePartsOf<LaunchStageParts, &ClientApplication::LaunchParts>;
  using InitStage = StagePartsOf<ClientInitStageParts, &ClientApplication::InitStageParts>;
  using Cache = StagePartsOf<CacheStageParts, &ClientApplication::CacheParts>;
  using Renderer = StagePartsOf<RendererStageParts, &ClientApplication::RendererParts>;
  using Subsystem = StagePartsOf<SubsystemStageParts, &ClientApplication::SubsystemParts>;
  using Settings = StagePartsOf<SettingsStageParts, &ClientApplication::SettingsParts>;
  // Read upwards, the halves are the shutdown: every stop from "boot
  // complete" to "joysticks", then every release the same way.
  static const std::array<BootStage, kBootStageCount> stages = {{
      {"joysticks", {}, &Launch::Make<&StartJoysticks>, {}, {}},
      {"launcher parameters",
       {},
       &Launch::Make<&ReadLauncherParameters>,
       {},
       {&Launch::TakeDown<&ReleaseLauncherParameters>, 21}},
      {"server endpoints", {"launcher parameters"}, &Launch::Make<&FillServerEndpoints>, {}, {}},
      {"cache",
       {"launcher parameters", "server endpoints"},
       &Cache::Make<&MakeCache>,
       {&Cache::TakeDown<&StopCache>, 3},
       {&Cache::TakeDown<&ReleaseCache>, 20}},
      {"definitions",
       {"cache"},
       &Subsystem::Make<&MakeDefinitions>,
       {},
       {&Subsystem::TakeDown<&ReleaseDefinitions>, 19}},
      {"asset workers",
       {"cache", "definitions"},
       &Subsystem::Make<&MakeAssetWorkers>,
       {&Subsystem::TakeDown<&StopAssetWorkers>, 3},
       {}},
      {"renderer", {"cache"}, &Renderer::Make<&MakeRenderer>, {}, {&Renderer::TakeDown<&ReleaseRenderer>, 18}},
      {"sprite cache", {"cache", "renderer"}, &Renderer::Make<&MakeSpriteCache>, {}, {}},
      {"world preparation",
       {"definitions", "renderer"},
       &Subsystem::Make<&PrepareWorld>,
       {},
       {&Subsystem::TakeDown<&ReleaseWorldPreparation>, 17}},
      {"graphics settings",
       {"launcher parameters", "renderer", "world preparation"},
       &Settings::Make<&MakeGraphicsSettings>,
       {&Settings::TakeDown<&SaveGraphicsSettings>, 2},
       {&Settings::TakeDown<&ReleaseGraphicsSettings>, 17}},
      // Before the client init, whose objects play through it: they go first.
      {"sound",
       {"cache", "graphics settings"},
       &Subsystem::Make<&MakeSound>,
       {},
       {&Subsystem::TakeDown<&ReleaseSound>, 16}},
      {"client init",
       {"definitions", "renderer", "world preparation", "graphics settings"},
       &InitStage::Make<&RunClientInit>,
       {&InitStage::TakeDown<&StopClientInit>, 0},
       {&InitStage::TakeDown<&ReleaseClientInit>, 4}},
      {"setting callbacks", {"renderer", "graphics settings"}, &Settings::Make<&BindGraphicsSettingCallbacks>, {}, {}},
      {"console",
       {"client init", "graphics settings"},
       &Subsystem::Make<&MakeConsole>,
       {},
       {&Subsystem::TakeDown<&ReleaseConsole>, 4}},
      {"player settings",
       {"launcher parameters"},
       &Settings::Make<&MakePlayerSettings>,
       {},
       {&Settings::TakeDown<&ReleasePlayerSettings>, 4}},
      {"boot complete", {}, &Launch::Make<&CompleteBoot>, {}, {}},
  }};
  return stages;
}

StageResult StageResultOf(BootStep step) {
  return step == BootStep::kDone   ? StageResult::kDone
         : step == BootStep::kWait ? StageResult::kWait
                                   : StageResult::kStop;
}

SubsystemStageParts ClientApplication::SubsystemParts() {
  return SubsystemStageParts{bootSubsystems,
                             cacheUpdate,
                             clientSettings,
                             variableDomains,
                             subsystems,
                             sound,
                             itemContainers,
                             systemRecord,
                             developerConsole,
                             [this](float percent) { return ReportBootProgressUnlessQuit(percent); },
                             [this](float percent) { ReportBootProgress(percent); }};
}

LaunchStageParts ClientApplication::LaunchParts() {
  return LaunchStageParts{bootDriver,
                          cacheUpdate,
                          runOptions,
                          clientState,
                          bootRecord,
                          [this] { return InitJoysticks(); },
                          [this](float percent) { return ReportBootProgressUnlessQuit(percent); }};
}

StageResult StartJoysticks(const LaunchStageParts& parts) {
  // The launcher hears 6 from InitJoysticks itself.
  if (!parts.initJoysticks()) return StageResult::kStop;
  parts.record.bootProgress.push_back(ClientApplication::kJoysticksReadyProgress);
  Log(LogLevel::kInfo, log_tag::kBoot, "boot %.0f%%", static_cast<double>(ClientApplication::kJoysticksReadyProgress));
  return StageResult::kDone;
}

StageResult ReadLauncherParameters(const LaunchStageParts& parts) {
  using Parameters = LauncherParameters;
  const Parameters& parameters = parts.bootDriver->parameters;
  if (parameters.Int(Parameters::kEndpointANumber) == 0 || parameters.Text(Parameters::kServerAddress).empty() ||
      parameters.Environment() == nullptr || parameters.Game() == nullptr || parameters.Language() == nullptr) {
    Log(LogLevel::kError, log_tag::kBoot, "the launcher parameters lack the server address or endpoint number");
    return StageResult::kStop;
  }
  std::unique_ptr<StartupRecord>& record = parts.cache.startupRecord;
  record = std::make_unique<StartupRecord>(StartupRecord::FromParameters(parameters));
  // Error pages live under the launcher's web address; without one the
  // built-in address stays.
  parts.runOptions.webBaseAddress = parameters.Text(Parameters::kWebBaseAddress);
  if (record->IsLocal()) record->clientInformation = StartupRecord::kLocalClientInformation;
  return parts.reportProgress(7.0f);
}

void ReleaseLauncherParameters(const LaunchStageParts& parts) { TakeAndDestroy(parts.cache.startupRecord); }

StageResult FillServerEndpoints(const LaunchStageParts& parts) {
  ClientCacheUpdate& cache = parts.cache;
  const LauncherParameters& parameters = parts.bootDriver->parameters;
  cache.serverHost = ReduceToHost(parameters.Text(LauncherParameters::kServerAddress));
  // The local environment's empty hosts are filled in as the endpoints are made.
  cache.endpoints = MakeServerEndpoints(parameters, cache.serverHost);
  if (!cache.serverConnections) cache.serverConnections = std::make_unique<ServerConnections>();
  cache.serverConnections->Fill(cache.endpoints);
  if (!cache.serverConnections->observing) {
    parts.clientState.AddObserver(*cache.serverConnections);
    cache.serverConnections->observing = true;
  }
  return parts.reportProgress(10.0f);
}

StageResult CompleteBoot(const LaunchStageParts& parts) {
  parts.bootDriver->SetBootComplete(true);
  Log(LogLevel::kInfo, log_tag::kBoot, "boot complete");
  return StageResult::kDone;
}

StageResult ClientApplication::ReportBootProgressUnlessQuit(float percent) {
  const bool quit = QuitRequested();
  ReportBootProgress(percent);
  return quit ? StageResult::kStop : StageResult::kDone;
}

bool ClientApplication::StagedBoot() { return RunBootStages(ClientStages::Boot()); }

bool ClientApplication::RunBootStages(const std::array<BootStage, ClientStages::kBootStageCount>& stages) {
  // An order in which a stage would read what a later one makes never starts.
  if (const std::string wrong = CheckStageOrder(stages); !wrong.empty()) {
    Log(LogLevel::kError, log_tag::kBoot, "the boot cannot start: %s", wrong.c_str());
    return false;
  }
  if (!bootSubsystems)
    bootSubsystems = std::make_unique<ClientSubsystems>(
        *this, BootSubsystemParts{window, subsystems, variableDomains, rendering, cacheUpdate, clientMembers, sound,
                                  itemContainers, systemRecord, clientSettings, runOptions});
  // A boot that waits resumes at its stage: starting over would stop the
  // update worker that the earlier stages started.
  size_t first = 0;
  while (!bootRecord.bootWaitStage.empty() && first < stages.size() &&
         bootRecord.bootWaitStage != stages[first].name) {
    ++first;
  }
  if (first == stages.size()) first = 0;
  // The window shows the loading frame while the client boots, but the
  // launcher hears "window shown" only with the first screen (EnterLoginScreen).
  if (ticksOnly) {
    ticksOnly = false;
    if (windowHandle && windowHandle->sdlWindow != nullptr) SDL_ShowWindow(windowHandle->sdlWindow);
  }
  for (size_t i = first; i < stages.size(); ++i) {
    const BootStage& stage = stages[i];
    switch (stage.run(*this)) {
      case StageResult::kDone:
        // Every stage that ran is told on the console; what it left to
        // subsystems still to come at debug level.
        Log(LogLevel::kDebug, log_tag::kClient, "boot stage %s done", stage.name);
        if (const char* missing = bootSubsystems->Missing(stage.name)) {
          Log(LogLevel::kDebug, log_tag::kClient, "boot stage %s: not in this build: %s", stage.name, missing);
        }
        continue;
      case StageResult::kWait:
        if (bootRecord.bootWaitStage != stage.name) {
          bootRecord.bootWaitStage = stage.name;
          const char* missing = bootSubsystems->Missing(stage.name);
          Log(LogLevel::kInfo, log_tag::kBoot,
              "boot waits at stage %s: %s is not in this build; the cache keeps updating", stage.name,
              missing != nullptr ? missing : "a subsystem of the stage");
        }
        return true;
      case StageResult::kStop:
        bootRecord.bootWaitStage.clear();
        return false;
    }
  }
  bootRecord.bootWaitStage.clear();
  return true;
}

}  // namespace hlx
