// BootDriver: the launcher-configuration step of the game tick. Until the
// boot is complete the tick calls FetchLauncherConfig every 20 ms; it takes
// the launcher parameters from the command line or downloads the launcher
// configuration, records that downloads are accepted, and then hands over to
// the staged boot.
//
// The driver is owned by the application and holds the boot-driver fields:
// stage, flags, the command-line ArgumentList and the LauncherParameters. The
// application supplies what the driver does not own through BootHost. The
// parameters-ready and boot-complete flags are read and written under the
// driver's mutex (other threads may look at them); everything else is main
// thread only. The download runs on the thread pool; the tick polls it, and
// between ticks the application runs the tick early once it has ended;
// failures are reported once per run and retried with a doubling spacing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/boot/LauncherParameters.h"

namespace hlx {

class HttpRequest;

// What the driver calls on its application.
class BootHost {
 public:
  virtual ~BootHost() = default;
  // One step of the staged boot; false when it failed.
  virtual bool StagedBoot() = 0;
  // Asks the application to close (the application's SetActive(false)).
  virtual void RequestClose() = 0;
  // Copies the default window description into the current one and, when
  // title is not null, gives the current one that title.
  virtual void ResetWindowDescription(const char* title) = 0;
};

class BootDriver {
 public:
  static constexpr const char* kConfigPath = "/l=%i/jav_config.ws?binaryType=4";
  static constexpr const char* kDefaultScheme = "http";
  // The game's web host; a setting of the application with this default.
  static constexpr const char* kDefaultWebHost = "www.tamberlot.com";
  static constexpr const char* kLaunchPrefix = "tb-launch";
  static constexpr const char* kLauncherKey = "launcher";  // the launcher's pipe identifier pair
  static constexpr const char* kLaunchSuffix = "?binaryType=4";
  static constexpr const char* kDummyProgram = "dummy_exe";
  static constexpr const char* kInitTable = "init";
  static constexpr const char* kAcceptedDownloadsKey = "acceptedDownloads";
  static constexpr uint32_t kRequestTimeoutSeconds = 5;
  static constexpr int64_t kRetrySpacingMs = 1000;     // after the first failure
  static constexpr int64_t kMaxRetrySpacingMs = 60000;

  static constexpr int32_t kStageDirect = 0;
  static constexpr int32_t kStageParameters = 2;
  static constexpr int32_t kStageAcceptDownloads = 3;
  static constexpr int32_t kStageBoot = 4;

  using Clock = std::function<int64_t()>;  // steady-clock milliseconds

  BootDriver(BootHost& host, Clock clock);
  ~BootDriver();
  BootDriver(const BootDriver&) = delete;
  BootDriver& operator=(const BootDriver&) = delete;

  // The launcher hand-off exists: the driver starts with the parameters stage.
  void EnterParameterStage();
  void FetchLauncherConfig();

  // The configuration address for a language id (scheme and host of this driver).
  std::string ConfigAddress(int32_t languageId) const;
  // The address of the next download: the configuration address, or the one
  // the launcher names as the sole argument "tb-launch..." (prefix replaced
  // by "http", "?binaryType=4" appended).
  std::string DownloadAddress() const;

  bool ParametersReady() const;
  // A configuration download is under way.
  bool DownloadPending() const { return download_ != nullptr; }
  // The download under way has ended (answered, failed or timed out): the
  // next FetchLauncherConfig takes its result.
  bool DownloadEnded() const;
  // The spacing before the next attempt, from the start of the last one.
  int64_t RetrySpacingMs() const;
  bool BootComplete() const;
  void SetBootComplete(bool complete);

  int32_t stage = kStageDirect;
  bool handOff = false;          // the application was started with a launcher hand-off
  bool acceptDownloads = true;
  bool outOfDate = false;
  int64_t lastAttempt = 0;       // steady-clock ms of the last download attempt
  ArgumentList commandLine;
  LauncherParameters parameters;
  std::string webHost = kDefaultWebHost;
  std::string scheme = kDefaultScheme;
  uint64_t requestCount = 0;     // downloads started
  int32_t failureStreak = 0;     // failed downloads since the last success
  int32_t failureReports = 0;    // failures reported on the console

 private:
  void ParameterStage();
  void Download();
  void ApplyDownload(const HttpRequest& request);
  void ReportFailure(const HttpRequest& request);
  void RunStagedBoot();

  BootHost& host_;
  Clock clock_;
  std::unique_ptr<HttpRequest> download_;  // the download under way
  mutable std::mutex mutex_;     // guards parametersReady_ and bootComplete_
  bool parametersReady_ = false;
  bool bootComplete_ = false;
};

}  // namespace hlx
