/*
 * Gathers what an error report says about the client and passes it to a reporter that both sends
 * reports and spools crashes to a file. RefreshErrorReports fills one reused record from the
 * application, UpdateFromRefresh turns it into texts and bytes, and Update publishes them under a
 * mutex that the getters share. A spool left by an earlier run is set aside when the crash spool
 * is armed, then sent on a thread of its own once a service address is known. Script errors go out
 * as reports, script crashes into the spool.
 */
#include "app/ClientErrorReports.h"

#include <malloc.h>
#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "app/ClientApplication.h"
#include "app/SystemInfo.h"
#include "app/Window.h"
#include "app/boot/ServerEndpoint.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/login/ClientErrorReport.h"
#include "core/crash/CrashHandler.h"
#include "core/fs/Paths.h"
#include "protocol/ProtocolClient.h"
#include "script/vm/ErrorReporterScriptSink.h"
#include "settings/GraphicsSettings.h"
#include "settings/UserFolders.h"

namespace hlx {

ClientErrorReports::ClientErrorReports() = default;

// The sender thread uses this object's members, and destroying a std::thread that is still
// joinable ends the process, so the thread is waited for first.
ClientErrorReports::~ClientErrorReports() { Join(); }

namespace {

// A missing path, a folder and an empty file all give false, so an empty spool is never taken for
// sending.
bool HoldsBytes(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

}  // namespace

bool ClientErrorReports::Arm(const std::string& folder) {
  const std::string spool = JoinPath(folder, kSpoolFile);
  // The test for an empty takenSpool_ keeps a spool already taken when Arm is called again after
  // arming failed.
  if (takenSpool_.empty() && HoldsBytes(spool)) {
    const std::string taken = spool + kTakenSuffix;
    // A taken spool left by a run that ended before sending it is joined by
    // nothing: the newer reports replace it.
    if (std::rename(spool.c_str(), taken.c_str()) == 0) takenSpool_ = taken;
  } else if (takenSpool_.empty() && HoldsBytes(spool + kTakenSuffix)) {
    // No new spool, but an earlier run set one aside and ended before sending it, so that one is
    // picked up.
    takenSpool_ = spool + kTakenSuffix;
  }
  // Arming comes after the rename, so a crash in this run is spooled apart from the reports
  // waiting to be sent.
  armed_ = reporter_.ArmCrashSpool(spool.c_str());
  return armed_;
}

void ClientErrorReports::UpdateFromRefresh() {
  Values& values = refreshed_;
  if (!refresh_.hasServer) {
    values.serviceUrl.clear();
    // The kept server may equal the next one, but its address text was just cleared; dropping the
    // flag forces it to be built again.
    addressBuilt_ = false;
  } else if (!addressBuilt_ || !(refresh_.server == addressServer_)) {
    // Reached only for the first server or a changed one, so an unchanged server keeps its text
    // from refresh to refresh.
    values.serviceUrl = ErrorReportServerUrl(refresh_.server);
    addressServer_ = refresh_.server;
    addressBuilt_ = true;
  }
  values.clientToken = refresh_.clientToken;
  values.userName = refresh_.userName;
  WriteClientStatus(refresh_.status, statusBlock_);
  // Only the bytes up to the write position belong to the state; the rest of the buffer is spare
  // room.
  values.clientState.assign(statusBlock_.Data(), statusBlock_.Data() + statusBlock_.Position());
  Update(values);
}

void ClientErrorReports::Update(const Values& values) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Until the first call has set valuesSet_, even all-empty values count as changed, so the
    // crash context is filled at least once.
    changed = !valuesSet_ || values.serviceUrl != values_.serviceUrl || values.clientToken != values_.clientToken ||
              values.userName != values_.userName || values.clientState != values_.clientState;
    // Copied member by member: the kept values keep their storage.
    if (changed) {
      values_.serviceUrl = values.serviceUrl;
      values_.clientToken = values.clientToken;
      values_.userName = values.userName;
      values_.clientState = values.clientState;
    }
    valuesSet_ = true;
  }
  // The values as this thread just set them, read in place (the reporter's
  // copy under the mutex is the same).
  if (changed) {
    // Runs after mutex_ is released. The getters lock that mutex, and a std::mutex can't be locked
    // twice by one thread.
    reporter_.RefreshCrashContext(values.serviceUrl, values.clientToken, SystemInfo::kOsName, values.userName,
                                  values.clientState.data(), values.clientState.size());
  }
  // A finished thread stays joinable until Join, so a second sender can't start over the first.
  // Without an address the spool waits for a later update.
  if (!takenSpool_.empty() && !sender_.joinable() && !values.serviceUrl.empty()) {
    // The path is copied into the thread, so clearing takenSpool_ below does not touch it.
    sender_ = std::thread([this, path = takenSpool_] {
      // Held for the whole sending, so a Report made meanwhile waits and the two never use the
      // reporter's sending at once.
      std::lock_guard<std::mutex> lock(reportMutex_);
      spooledSent_ += reporter_.SendSpooledReports(path.c_str());
    });
    takenSpool_.clear();
  }
}

void ClientErrorReports::SpoolCrash(const CrashReport& report) { reporter_.SpoolCrash(report); }

void ClientErrorReports::Report(const char* message, int32_t frameCount, const uint64_t* frames) {
  std::lock_guard<std::mutex> lock(reportMutex_);
  reporter_.Report(message, frameCount, frames, true);
}

int ClientErrorReports::Join() {
  if (sender_.joinable()) sender_.join();
  // Read after the join, so the sender can no longer be adding to the count. Calling Join again
  // returns the same number.
  return spooledSent_;
}

// The result is built before the lock is released, so an Update on another thread can't change the
// text halfway through.
HeapString ClientErrorReports::GetServiceUrl() {
  std::lock_guard<std::mutex> lock(mutex_);
  return HeapString(std::string_view(values_.serviceUrl));
}

HeapString ClientErrorReports::GetClientToken() {
  std::lock_guard<std::mutex> lock(mutex_);
  return HeapString(std::string_view(values_.clientToken));
}

HeapString ClientErrorReports::GetSystemName() { return HeapString(SystemInfo::kOsName); }

HeapString ClientErrorReports::GetUserName() {
  std::lock_guard<std::mutex> lock(mutex_);
  return HeapString(std::string_view(values_.userName));
}

void ClientErrorReports::WriteClientState(ByteBuffer& buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The buffer may have been used before: room is made, an old failure cleared and the position
  // set back to the start, so the block replaces earlier content.
  buffer.Fit(values_.clientState.size());
  buffer.ClearFailure();
  buffer.SetPosition(0);
  buffer.WriteBytes(values_.clientState.data(), values_.clientState.size());
}

// A negative time means no refresh has run yet, so the first call always passes. The boot driver
// is used without a test and must exist by then.
void ClientApplication::RefreshErrorReports(int64_t nowMs) {
  if (errorReportsRefreshedMs_ >= 0 && nowMs - errorReportsRefreshedMs_ < kErrorReportRefreshMs) return;
  errorReportsRefreshedMs_ = nowMs;
  // The spool lives in the user folder; until that exists (the first run
  // makes it during the boot) a later refresh tries again.
  if (!errorReports.Armed() && UserFolders::Initialised() && !UserFolders::UserFolder().empty()) {
    errorReports.Arm(UserFolders::UserFolder());
  }

  // Filled in place: the refresh's texts keep their storage from second to second.
  ClientErrorReports::Refresh& next = errorReports.NextRefresh();
  const LauncherParameters& parameters = bootDriver->parameters;
  // The current world's web address once the world list has one, else the
  // configured world's (endpoint A, once the boot has made the endpoints).
  next.hasServer = !cacheUpdate.endpoints[kEndpointA].host.empty();
  if (next.hasServer) {
    ReportServer& server = next.server;
    // The default environment is written first, so a value from an earlier refresh does not stay
    // when the parameters name none.
    server.site.environment = SiteConfig{}.environment;
    if (const ServerEnvironment* environment = parameters.Environment()) server.site.environment = environment->value;
    server.site.secureWeb = parameters.https;
    server.configuredHost = cacheUpdate.endpoints[kEndpointA].host;
    server.configuredWorld = cacheUpdate.endpoints[kEndpointA].number;
    // The record is reused, so the world fields are reset before the list is looked at; otherwise
    // a world that has been left would still be reported.
    server.hasWorldList = false;
    server.hasCurrentWorld = false;
    server.worldId = -1;
    server.worldKind = 0;
    server.worldHost.clear();
    server.worldPortB = 0;
    if (gameProtocol.protocolClient) {
      const WorldList& worlds = gameProtocol.protocolClient->worldList;
      server.hasWorldList = !worlds.worlds.empty();
      if (const WorldRecord* current = worlds.currentWorld.get(); current != nullptr && server.hasWorldList) {
        server.hasCurrentWorld = true;
        server.worldId = current->worldId;
        server.worldKind = current->kind;
        server.worldHost.assign(current->host.View());
        server.worldPortB = current->portB;
      }
    }
  }
  next.clientToken = parameters.Text(kClientTokenParameter);
  // The local player's shown name (empty before a game login).
  next.userName.clear();
  if (gameProtocol.protocolClient && gameProtocol.protocolClient->localPlayer) {
    const String& name = gameProtocol.protocolClient->localPlayer->GetDisplayName();
    next.userName.assign(name.begin(), name.end());
  }

  // The client-state block: the map area the region rebuild loaded (in
  // tiles) and the tile the local player's actor stands on, when they exist.
  ClientStatus& status = next.status;
  // The flag says whether the area fields count; when it stays false they may still hold the last
  // area.
  status.mapArea = false;
  if (gameProtocol.protocolClient && gameProtocol.protocolClient->entities.mapLoaded) {
    const EntityWorld& world = gameProtocol.protocolClient->entities;
    status.mapArea = true;
    status.areaX = static_cast<uint16_t>(world.mapBaseX);
    status.areaY = static_cast<uint16_t>(world.mapBaseY);
    status.areaWidth = world.mapSizeTiles;
    status.areaHeight = world.mapSizeTiles;
  }
  status.player = false;
  if (gameProtocol.protocolClient && gameProtocol.protocolClient->localPlayer && clientMembers &&
      clientMembers->entities) {
    const SharedRef<PlayerActor>& player =
        clientMembers->entities->players.Find(gameProtocol.protocolClient->localPlayer->playerIndex);
    if (player) {
      const Vector3 position = SceneNode::GetWorldPosition(player->transform);
      status.player = true;
      status.level = player->level;
      // A tile is 512 units wide, so a position of 1300 gives 2.54 and is cut to tile 2.
      status.tileX = static_cast<int32_t>(position.x / 512.0f);
      status.tileZ = static_cast<int32_t>(position.z / 512.0f);
    }
  }
  status.antialiasing = clientSettings.graphicsSettings && clientSettings.graphicsSettings->Value(GraphicsSettingId::AntialiasingMode) != 0;
  status.reflections = clientSettings.graphicsSettings && clientSettings.graphicsSettings->Value(GraphicsSettingId::Reflections) != 0;
  status.bloom = clientSettings.graphicsSettings && clientSettings.graphicsSettings->Value(GraphicsSettingId::Bloom) != 0;
  const Window* shown = GetWindow();
  // Without a window the block reports the windowed mode and a size of 0 by 0.
  status.windowMode = static_cast<uint8_t>(shown != nullptr ? shown->GetMode() : Window::kModeWindowed);
  status.viewWidth = static_cast<uint16_t>(shown != nullptr ? shown->width : 0);
  status.viewHeight = static_cast<uint16_t>(shown != nullptr ? shown->height : 0);
  status.heapHighWater = mallinfo2().usmblks;
  status.clientState = clientState.Get();
  const SystemInfo* system = SystemInfo::Get();
  status.memoryMiB = system != nullptr ? system->memoryMiB : 0;
  status.clientToken = next.clientToken;
  // Comes last, because it compares and publishes the record as it stands.
  errorReports.UpdateFromRefresh();
}

void ClientScriptReports::ReportScriptError(const char* text, const NativeCallStack* stack) {
  // A missing stack becomes a count of 0 with a null frame pointer, so the count must be tested
  // before the frames are read.
  reports_.Report(text, stack != nullptr ? stack->frameCount : 0, stack != nullptr ? stack->frames : nullptr);
}

void ClientScriptReports::ReportScriptCrash(const char* text, const CrashReport& report) {
  CrashReport scriptReport;
  MakeScriptCrashReport(text, report, scriptReport);
  // The crash goes to the spool rather than out at once; a later run's Arm finds it there and
  // sends it.
  reports_.SpoolCrash(scriptReport);
}

}  // namespace hlx
