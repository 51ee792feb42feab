// What the staged boot (app/boot/BootStages.cpp) reports and what the tick
// does for the cache while the boot waits for the subsystems this build
// lacks.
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


}  // namespace

// A cleared running flag means quit only once the shell is activated; before that, only the
// shell's own flag counts, so a boot that is not running yet is not mistaken for one that is
// ending.
bool ClientApplication::QuitRequested() const { return shell.quitBeforeActivation || (shell.activated && !running); }

// Checks for a quit both before and after the work; false tells the caller that a quit is pending,
// even when the console has been made.
bool ClientApplication::CreateDeveloperTools() {
  // 1-3. The overlays come with the console object; the staged boot has
  // told the launcher 21 just before.
  if (QuitRequested()) return false;
  // 5-11. The console, its history from the settings node, its input layer
  // and its place among the client-state observers.
  developerConsole.reset();
  // The old console is already destroyed here. Assigning over it without the reset would build the
  // new one while the old one still existed.
  developerConsole = std::make_unique<ClientConsole>(ConsoleParts());
  ReportBootProgress(24.0f);
  return !QuitRequested();
}

void ClientApplication::ReportBootProgress(float percent) {
  bootRecord.bootProgress.push_back(percent);
  if (launcher_) launcher_->SendProgress(percent);
  Log(LogLevel::kInfo, log_tag::kBoot, "boot %.0f%%", static_cast<double>(percent));
}

// Does nothing until both the setting targets and the graphics settings exist, so it may be called
// early in the boot.
void ClientApplication::ApplySwapInterval() {
  SettingCallbackTargets* targets = bootSubsystems ? bootSubsystems->SettingTargets() : nullptr;
  if (targets == nullptr || !clientSettings.graphicsSettings) return;
  targets->SetSwapInterval(clientSettings.graphicsSettings->Value(GraphicsSettingId::VSync));
}

// Without a cache manager nothing runs, not even the worker message delivery. The error is read
// after UpdateConnection, so a change made there is seen in the same pass. The downloader still
// gets its update after an error page was opened.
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

// Returns the reason on every call while the error lasts, but logs it only when it differs from
// the last one seen.
const char* ClientApplication::UpdateErrorReason() {
  if (!cacheUpdate.cacheManager) return nullptr;
  const char* reason =
      ErrorPageReason(cacheUpdate.cacheManager->UpdateErrorLevel(), cacheUpdate.cacheManager->UpdateErrorCode());
  // A string must not be built from null, so no error is kept as empty text. An error that clears
  // and comes back therefore counts as a change and is logged again.
  const std::string seen = reason != nullptr ? reason : "";
  if (seen != cacheUpdate.updateErrorReason) {
    cacheUpdate.updateErrorReason = seen;
    if (reason != nullptr) {
      Log(LogLevel::kInfo, log_tag::kBoot, "update server error (level %d, code %d): %s",
          cacheUpdate.cacheManager->UpdateErrorLevel(), cacheUpdate.cacheManager->UpdateErrorCode(), reason);
    }
  }
  return reason;
}

void ClientApplication::PrintCacheProgress() {
  if (!cacheUpdate.cacheDownloader) return;
  const CacheDownloader& d = *cacheUpdate.cacheDownloader;
  if (d.CurrentState() == CacheDownloader::kFinished) {
    // Finished is seen on every later pass; the flag limits the message to one.
    if (!cacheUpdate.cacheUpToDate) {
      cacheUpdate.cacheUpToDate = true;
      Log(LogLevel::kInfo, log_tag::kBoot, "cache up to date (%d groups)", d.TotalGroups());
    }
    return;
  }
  if (d.CurrentState() == CacheDownloader::kWaitForIndexes) return;
  const int64_t now = static_cast<int64_t>(Clock().NowMs());
  // Multiplying first, in 64 bits, keeps the fraction: 3 of 8 groups gives 300 / 8 = 37, where
  // dividing first would give 0. No groups gives 0 and avoids a division by zero.
  const int32_t percent = d.TotalGroups() > 0 ? static_cast<int32_t>(100ll * d.GroupsDone() / d.TotalGroups()) : 0;
  // A line needs both a new percentage and enough time since the last one. A percentage held back
  // by the spacing is not stored, so a later pass can still report it.
  if (percent == bootRecord.lastCachePercent || now - bootRecord.lastCacheReportMs < kCacheReportSpacingMs) return;
  bootRecord.lastCachePercent = percent;
  bootRecord.lastCacheReportMs = now;
  Log(LogLevel::kInfo, log_tag::kBoot, "cache %d%% (%d of %d groups checked, %.1f MiB/s)", percent, d.GroupsDone(),
      d.TotalGroups(), static_cast<double>(d.Rate()));
}

}  // namespace hlx
