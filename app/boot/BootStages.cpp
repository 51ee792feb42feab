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
#include "app/boot/BootSubsystems.h"
#include "app/boot/ServerConnections.h"
#include "app/boot/StartupRecord.h"
#include "app/init/ClientStages.h"
#include "core/diag/Log.h"

namespace hlx {
namespace {

void PrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogList(LogLevel::kInfo, log_tag::kBoot, format, args);
  va_end(args);
}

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
  static const std::array<BootStage, kBootStageCount> stages = {{
      {"joysticks", {}, &Joysticks},
      {"launcher parameters", {}, &LauncherParameters},
      {"server endpoints", {"launcher parameters"}, &ServerEndpoints},
      {"cache", {"launcher parameters", "server endpoints"}, &Cache},
      {"definitions", {"cache"}, &Definitions},
      {"asset workers", {"cache", "definitions"}, &AssetWorkers},
      {"renderer", {"cache"}, &Renderer},
      {"sprite cache", {"cache", "renderer"}, &SpriteCache},
      {"world preparation", {"definitions", "renderer"}, &WorldPreparation},
      {"graphics settings", {"launcher parameters", "renderer", "world preparation"}, &GraphicsSettings},
      {"client init", {"definitions", "renderer", "world preparation", "graphics settings"}, &ClientInit},
      {"sound", {"cache", "graphics settings"}, &Sound},
      {"setting callbacks", {"renderer", "graphics settings"}, &SettingCallbacks},
      {"console", {"client init", "graphics settings"}, &Console},
      {"player settings", {"launcher parameters"}, &PlayerSettings},
      {"boot complete", {}, &BootComplete},
  }};
  return stages;
}

StageResult ClientStages::Joysticks(ClientApplication& app) {
  // The launcher hears 6 from InitJoysticks itself.
  if (!app.InitJoysticks()) return StageResult::kStop;
  app.bootRecord.bootProgress.push_back(ClientApplication::kJoysticksReadyProgress);
  PrintLine("boot %.0f%%", static_cast<double>(ClientApplication::kJoysticksReadyProgress));
  return StageResult::kDone;
}

StageResult ClientStages::LauncherParameters(ClientApplication& app) {
  using Parameters = hlx::LauncherParameters;
  const Parameters& parameters = app.bootDriver->parameters;
  if (parameters.Int(Parameters::kEndpointANumber) == 0 || parameters.Text(Parameters::kServerAddress).empty() ||
      parameters.Environment() == nullptr || parameters.Game() == nullptr || parameters.Language() == nullptr) {
    Log(LogLevel::kError, log_tag::kBoot, "the launcher parameters lack the server address or endpoint number");
    return StageResult::kStop;
  }
  app.cacheUpdate.startupRecord = std::make_unique<StartupRecord>(StartupRecord::FromParameters(parameters));
  // Error pages live under the launcher's web address; without one the
  // built-in address stays.
  app.runOptions.webBaseAddress = parameters.Text(Parameters::kWebBaseAddress);
  if (app.cacheUpdate.startupRecord->IsLocal())
    app.cacheUpdate.startupRecord->clientInformation = StartupRecord::kLocalClientInformation;
  return app.ReportBootProgressUnlessQuit(7.0f);
}

StageResult ClientStages::ServerEndpoints(ClientApplication& app) {
  ClientCacheUpdate& cache = app.cacheUpdate;
  const hlx::LauncherParameters& parameters = app.bootDriver->parameters;
  cache.serverHost = ReduceToHost(parameters.Text(hlx::LauncherParameters::kServerAddress));
  // The local environment's empty hosts are filled in as the endpoints are made.
  cache.endpoints = MakeServerEndpoints(parameters, cache.serverHost);
  if (!cache.serverConnections) cache.serverConnections = std::make_unique<ServerConnections>();
  cache.serverConnections->Fill(cache.endpoints);
  if (!cache.serverConnections->observing) {
    app.clientState.AddObserver(*cache.serverConnections);
    cache.serverConnections->observing = true;
  }
  return app.ReportBootProgressUnlessQuit(10.0f);
}

StageResult ClientStages::BootComplete(ClientApplication& app) {
  app.bootDriver->SetBootComplete(true);
  PrintLine("boot complete");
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
        PrintDebug("boot stage %s done", stage.name);
        if (const char* missing = bootSubsystems->Missing(stage.name)) {
          PrintDebug("boot stage %s: not in this build: %s", stage.name, missing);
        }
        continue;
      case StageResult::kWait:
        if (bootRecord.bootWaitStage != stage.name) {
          bootRecord.bootWaitStage = stage.name;
          const char* missing = bootSubsystems->Missing(stage.name);
          PrintLine("boot waits at stage %s: %s is not in this build; the cache keeps updating", stage.name,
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
