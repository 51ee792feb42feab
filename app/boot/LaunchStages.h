// The boot's own stages, handed the parts they read: the joysticks, the
// launcher's parameters (the start-up record, the error pages' address), the
// server endpoints and the boot's end, which make no subsystem of their
// own; and the start-up record's release.
//
// The application makes the parts for each call (LaunchParts); the stages
// see nothing else of it. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/init/ClientStages.h"

namespace hlx {

class BootDriver;
class ClientState;
struct ClientBootRecord;
struct ClientCacheUpdate;
struct ClientRunOptions;

struct LaunchStageParts {
  const std::unique_ptr<BootDriver>& bootDriver;     // the launcher's parameters; told when the boot is complete
  ClientCacheUpdate& cache;                          // the start-up record, the server host and endpoints
  ClientRunOptions& runOptions;                      // the error pages' web address
  ClientState& clientState;                          // observed by the server connections
  ClientBootRecord& record;                          // the percentages reported
  std::function<bool()> initJoysticks;               // false: the boot stops
  std::function<StageResult(float)> reportProgress;  // the boot's percentage; kStop when a quit was asked
};

StageResult StartJoysticks(const LaunchStageParts& parts);
StageResult ReadLauncherParameters(const LaunchStageParts& parts);
StageResult FillServerEndpoints(const LaunchStageParts& parts);
StageResult CompleteBoot(const LaunchStageParts& parts);
void ReleaseLauncherParameters(const LaunchStageParts& parts);

}  // namespace hlx
