#include "app/tick/ApplicationClientHost.h"

#include "app/ClientApplication.h"  // the parts' types
#include "app/ClientConsole.h"
#include "app/SteadyClock.h"
#include "app/SystemInfo.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "cache/BackgroundDownload.h"
#include "cache/CacheManager.h"
#include "core/diag/DiagnosticSink.h"
#include "settings/GraphicsSettings.h"

namespace hlx {

bool ApplicationClientHost::InterfaceTreeHasRoot() { return parts_.loginInterfaceReady(); }

void ApplicationClientHost::EnterLoginScreen() { parts_.enterLoginScreen(); }

// The game tick builds the table from the definition manager's stat list;
// until then there is none.
bool ApplicationClientHost::ResetStatTable() {
  if (!parts_.tickState.statTable || parts_.tickState.statTable->empty()) return false;
  for (StatRecord& record : *parts_.tickState.statTable) {
    record.experience = 0;
    record.level = 1;
    record.currentLevel = 1;
  }
  return true;
}

// The application's synced variables observe the client state themselves and
// restart their snapshot on 35, 36 and 37.
void ApplicationClientHost::RestartSyncedUpload() {}

void ApplicationClientHost::ClearServerVariables() { parts_.serverVariables.Clear(); }

// The definition manager keeps no per-session records in this client (no
// definition kind fills any), so there is nothing to empty; said once.
void ApplicationClientHost::ClearDefinitionSessionList() {
  if (sessionListSaid_) return;
  sessionListSaid_ = true;
  DiagnosticReport(nullptr, __FILE__, __LINE__, "the definition manager keeps no session list to empty");
}

void ApplicationClientHost::SetEnteredGameTime(int64_t nowMs) {
  if (parts_.settings.graphicsSettings) parts_.settings.graphicsSettings->enteredGameMs = nowMs;
}

int32_t ApplicationClientHost::InstanceIndex() { return InstanceLock::GetInstanceNumber(); }

// The background download walks only while it has an allowance of checks,
// and the disk store does its own background work only while allowed.
void ApplicationClientHost::SetPrefetchAllowance(int32_t allowance, bool prefetchEnabled) {
  if (parts_.cache.cacheDownloader) parts_.cache.cacheDownloader->SetLimit(allowance);
  if (parts_.cache.cacheManager) parts_.cache.cacheManager->SetStoreBackground(prefetchEnabled);
}

// A script asks for the console: it opens on the main thread, once.
void ApplicationClientHost::QueueOpenConsole(bool) {
  parts_.runOnMainThread([this] {
    if (parts_.console && !parts_.console->console.IsOpen()) parts_.console->Toggle();
  });
}

void ApplicationClientHost::OnTwoFingerGesture(const TwoFingerRecord& record) {
  if (auto* runtime = parts_.subsystems.interfaces.get()) {
    runtime->Manager().OnTwoPointerInput(ToTwoPointerEvent(record));
  }
}

const ServerEnvironment* ApplicationClientHost::Environment() { return parts_.bootDriver->parameters.Environment(); }

int32_t ApplicationClientHost::CurrentState() { return parts_.clientState.Get(); }

int64_t ApplicationClientHost::NowMs() { return static_cast<int64_t>(parts_.clock.NowMs()); }

ApplicationClientParts ClientApplication::ClientObjectParts() {
  return ApplicationClientParts{clientState,
                                tickState,
                                serverVariables,
                                clientSettings,
                                cacheUpdate,
                                developerConsole,
                                subsystems,
                                bootDriver,
                                Clock(),
                                [this] { return LoginInterfaceReady(); },
                                [this] { EnterLoginScreen(); },
                                [this](std::function<void()> task) { RunOnMainThread(std::move(task)); }};
}

}  // namespace hlx
