#include "app/tick/ApplicationClientHost.h"

#include "app/ClientApplication.h"
#include "app/ClientConsole.h"
#include "app/SteadyClock.h"
#include "app/SystemInfo.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "cache/BackgroundDownload.h"
#include "cache/CacheManager.h"
#include "core/diag/DiagnosticSink.h"
#include "settings/GraphicsSettings.h"

namespace hlx {

bool ApplicationClientHost::InterfaceTreeHasRoot() { return app.LoginInterfaceReady(); }

void ApplicationClientHost::EnterLoginScreen() { app.EnterLoginScreen(); }

// The game tick builds the table from the definition manager's stat list;
// until then there is none.
bool ApplicationClientHost::ResetStatTable() {
  if (!app.tickState.statTable || app.tickState.statTable->empty()) return false;
  for (StatRecord& record : *app.tickState.statTable) {
    record.experience = 0;
    record.level = 1;
    record.currentLevel = 1;
  }
  return true;
}

// The application's synced variables observe the client state themselves and
// restart their snapshot on 35, 36 and 37.
void ApplicationClientHost::RestartSyncedUpload() {}

void ApplicationClientHost::ClearServerVariables() { app.serverVariables.Clear(); }

// The definition manager keeps no per-session records in this client (no
// definition kind fills any), so there is nothing to empty; said once.
void ApplicationClientHost::ClearDefinitionSessionList() {
  if (sessionListSaid_) return;
  sessionListSaid_ = true;
  DiagnosticReport(nullptr, __FILE__, __LINE__, "the definition manager keeps no session list to empty");
}

void ApplicationClientHost::SetEnteredGameTime(int64_t nowMs) {
  if (app.clientSettings.graphicsSettings) app.clientSettings.graphicsSettings->enteredGameMs = nowMs;
}

int32_t ApplicationClientHost::InstanceIndex() { return InstanceLock::GetInstanceNumber(); }

// The background download walks only while it has an allowance of checks,
// and the disk store does its own background work only while allowed.
void ApplicationClientHost::SetPrefetchAllowance(int32_t allowance, bool prefetchEnabled) {
  if (app.cacheUpdate.cacheDownloader) app.cacheUpdate.cacheDownloader->SetLimit(allowance);
  if (app.cacheUpdate.cacheManager) app.cacheUpdate.cacheManager->SetStoreBackground(prefetchEnabled);
}

// A script asks for the console: it opens on the main thread, once.
void ApplicationClientHost::QueueOpenConsole(bool) {
  app.RunOnMainThread([this] {
    if (app.developerConsole && !app.developerConsole->console.IsOpen()) app.developerConsole->Toggle();
  });
}

void ApplicationClientHost::OnTwoFingerGesture(const TwoFingerRecord& record) {
  if (auto* runtime = app.subsystems.interfaces.get()) {
    runtime->Manager().OnTwoPointerInput(ToTwoPointerEvent(record));
  }
}

const ServerEnvironment* ApplicationClientHost::Environment() { return app.bootDriver->parameters.Environment(); }

int32_t ApplicationClientHost::CurrentState() { return app.clientState.Get(); }

int64_t ApplicationClientHost::NowMs() { return static_cast<int64_t>(app.Clock().NowMs()); }

}  // namespace hlx
