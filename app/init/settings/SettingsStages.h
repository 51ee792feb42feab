// The boot's settings stages, handed the parts they read: the graphics
// settings over the renderer, the callbacks their changes reach, and the
// player's settings store; and their halves of the shutdown (the graphics
// settings written while every stage is whole, each store destroyed at its
// release).
//
// The application makes the parts for each call (SettingsParts); the stages
// see nothing else of it. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/init/ClientStages.h"

namespace hlx {

class BootSubsystems;
struct ClientSettings;
struct StartupRecord;

struct SettingsStageParts {
  ClientSettings& settings;                             // the graphics and player settings made here
  const std::unique_ptr<BootSubsystems>& boot;          // the renderer's settings host, passes and callback targets
  const std::unique_ptr<StartupRecord>& startupRecord;  // the game whose settings these are
  std::function<StageResult(float)> reportProgress;     // the boot's percentage; kStop when a quit was asked
  std::function<void()> applySwapInterval;              // the renderer's swap interval from "VSync"
};

StageResult MakeGraphicsSettings(const SettingsStageParts& parts);
StageResult BindGraphicsSettingCallbacks(const SettingsStageParts& parts);
StageResult MakePlayerSettings(const SettingsStageParts& parts);
void SaveGraphicsSettings(const SettingsStageParts& parts);
void ReleaseGraphicsSettings(const SettingsStageParts& parts);
void ReleasePlayerSettings(const SettingsStageParts& parts);

}  // namespace hlx
