// The boot's settings stages: the graphics settings over the renderer, the
// callbacks their changes reach, and the player's settings store.
#include "app/ClientApplication.h"
#include "app/boot/BootSubsystems.h"
#include "app/boot/StartupRecord.h"
#include "app/init/ClientStages.h"
#include "settings/GraphicsSettings.h"
#include "settings/PlayerSettings.h"
#include "settings/SettingCallbacks.h"

namespace hlx {

StageResult ClientStages::GraphicsSettings(ClientApplication& app) {
  GraphicsHost* host = app.bootSubsystems->SettingsHost();
  RenderFeatureSet* passes = app.bootSubsystems->RenderPasses();
  if (host == nullptr || passes == nullptr) return StageResult::kWait;
  ClientSettings& settings = app.clientSettings;
  settings.graphicsSettings.reset();  // the previous settings save as they go
  settings.graphicsSettings =
      std::make_unique<hlx::GraphicsSettings>(app.cacheUpdate.startupRecord->game->Title, *host, *passes, false);
  // The swap interval follows "VSync" from the moment the settings are read.
  app.ApplySwapInterval();
  return app.ReportBootProgressUnlessQuit(18.0f);
}

StageResult ClientStages::SettingCallbacks(ClientApplication& app) {
  SettingCallbackTargets* targets = app.bootSubsystems->SettingTargets();
  if (targets == nullptr) return StageResult::kWait;
  hlx::GraphicsSettings& settings = *app.clientSettings.graphicsSettings;
  BindSettingCallbacks(settings, *targets);
  // The scene's entity-highlight flag hears only later changes of the
  // setting: it starts from the value loaded.
  targets->SetSceneEntityHighlight(settings.Value(GraphicsSettingId::EntityHighlights) == 1);
  // Ground blending changes only while every square near the world's focus
  // has its scene built: the callbacks' guard asks the world scene.
  return StageResult::kDone;
}

StageResult ClientStages::PlayerSettings(ClientApplication& app) {
  ClientSettings& settings = app.clientSettings;
  if (settings.playerSettings) {
    // Its store must finish loading before it goes.
    settings.playerSettings->Store().GetLength(hlx::PlayerSettings::kUidKey);
    settings.playerSettings.reset();
  }
  settings.playerSettings = CreatePlayerSettings(app.cacheUpdate.startupRecord->game->Title);
  return app.ReportBootProgressUnlessQuit(25.0f);
}

}  // namespace hlx
