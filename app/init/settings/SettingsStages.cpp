// The boot's settings stages (app/init/settings/SettingsStages.h).
#include "app/init/settings/SettingsStages.h"

#include "app/ClientApplication.h"
#include "app/boot/BootSubsystems.h"
#include "app/boot/StartupRecord.h"
#include "settings/GraphicsSettings.h"
#include "settings/PlayerSettings.h"
#include "settings/SettingCallbacks.h"

namespace hlx {

SettingsStageParts ClientApplication::SettingsParts() {
  return SettingsStageParts{clientSettings, bootSubsystems, cacheUpdate.startupRecord,
                            [this](float percent) { return ReportBootProgressUnlessQuit(percent); },
                            [this] { ApplySwapInterval(); }};
}

StageResult MakeGraphicsSettings(const SettingsStageParts& parts) {
  GraphicsHost* host = parts.boot->SettingsHost();
  RenderFeatureSet* passes = parts.boot->RenderPasses();
  if (host == nullptr || passes == nullptr) return StageResult::kWait;
  ClientSettings& settings = parts.settings;
  settings.graphicsSettings.reset();  // the previous settings save as they go
  settings.graphicsSettings =
      std::make_unique<GraphicsSettings>(parts.startupRecord->game->Title, *host, *passes, false);
  // The swap interval follows "VSync" from the moment the settings are read.
  parts.applySwapInterval();
  return parts.reportProgress(18.0f);
}

StageResult BindGraphicsSettingCallbacks(const SettingsStageParts& parts) {
  SettingCallbackTargets* targets = parts.boot->SettingTargets();
  if (targets == nullptr) return StageResult::kWait;
  GraphicsSettings& settings = *parts.settings.graphicsSettings;
  BindSettingCallbacks(settings, *targets);
  // The scene's entity-highlight flag hears only later changes of the
  // setting: it starts from the value loaded.
  targets->SetSceneEntityHighlight(settings.Value(GraphicsSettingId::EntityHighlights) == 1);
  // Ground blending changes only while every square near the world's focus
  // has its scene built: the callbacks' guard asks the world scene.
  return StageResult::kDone;
}

StageResult MakePlayerSettings(const SettingsStageParts& parts) {
  ClientSettings& settings = parts.settings;
  if (settings.playerSettings) {
    // Its store must finish loading before it goes.
    settings.playerSettings->Store().GetLength(PlayerSettings::kUidKey);
    settings.playerSettings.reset();
  }
  settings.playerSettings = CreatePlayerSettings(parts.startupRecord->game->Title);
  return parts.reportProgress(25.0f);
}

// The preferences are written while every stage is whole; the object stays
// until its release, after what was made over it.
void SaveGraphicsSettings(const SettingsStageParts& parts) {
  if (parts.settings.graphicsSettings) parts.settings.graphicsSettings->Save();
}

void ReleaseGraphicsSettings(const SettingsStageParts& parts) { TakeAndDestroy(parts.settings.graphicsSettings); }

// The store saves as it goes.
void ReleasePlayerSettings(const SettingsStageParts& parts) { TakeAndDestroy(parts.settings.playerSettings); }

}  // namespace hlx
