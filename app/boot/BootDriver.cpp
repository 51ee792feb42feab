#include "app/boot/BootDriver.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "app/InitParams.h"
#include "app/boot/LauncherConfig.h"
#include "core/diag/Log.h"
#include "net/HttpRequest.h"
#include "settings/SettingsStore.h"

namespace hlx {

BootDriver::BootDriver(BootHost& host, Clock clock) : host_(host), clock_(std::move(clock)) {}

BootDriver::~BootDriver() {
  // Destroying the request waits for its transfer; the abort ends it at once.
  if (download_) download_->abort = true;
}

void BootDriver::EnterParameterStage() {
  handOff = true;
  stage = kStageParameters;
  acceptDownloads = true;
}

bool BootDriver::ParametersReady() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return parametersReady_;
}

bool BootDriver::BootComplete() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bootComplete_;
}

void BootDriver::SetBootComplete(bool complete) {
  std::lock_guard<std::mutex> lock(mutex_);
  bootComplete_ = complete;
}

std::string BootDriver::ConfigAddress(int32_t languageId) const {
  char path[64];
  std::snprintf(path, sizeof path, "/l=%d/jav_config.ws?binaryType=4", languageId);
  return scheme + "://" + webHost + path;
}

std::string BootDriver::DownloadAddress() const {
  const std::string_view prefix(kLaunchPrefix);
  // The launcher's own pair ("launcher", its identifier) names the pipes, not
  // the configuration: the address is the one argument besides it.
  std::vector<const std::string*> rest;
  const std::vector<std::string>& texts = commandLine.texts;
  const size_t launcherPair = FindArgumentPair(texts, kLauncherKey);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i == launcherPair) {
      ++i;
      continue;
    }
    rest.push_back(&texts[i]);
  }
  if (rest.size() == 2 && rest[1]->size() > prefix.size() && std::string_view(*rest[1]).substr(0, prefix.size()) == prefix) {
    // "tb-launch://" becomes "http://", "tb-launchs://" "https://": the
    // launcher chooses the scheme.
    return kDefaultScheme + rest[1]->substr(prefix.size()) + kLaunchSuffix;
  }
  return ConfigAddress(LanguageFromEnvironment().Id);
}

void BootDriver::FetchLauncherConfig() {
  if (!handOff) {
    RunStagedBoot();
    return;
  }
  switch (stage) {
    case kStageParameters:
      ParameterStage();
      if (!ParametersReady()) return;
      stage = kStageAcceptDownloads;
      [[fallthrough]];
    case kStageAcceptDownloads: {
      if (!acceptDownloads) return;
      SettingsStore store;
      store.Init(kGames[0].Title, SettingsStore::kUserKind, kInitTable);
      store.SetInt(kAcceptedDownloadsKey, 1);
      stage = kStageBoot;
      store.Destroy();
      [[fallthrough]];
    }
    case kStageBoot:
      RunStagedBoot();
      return;
    default:
      return;
  }
}

void BootDriver::ParameterStage() {
  if (outOfDate) return;
  if (download_) {
    // The transfer runs on the thread pool; the tick only looks at it, so a
    // slow web host never holds up the main thread or its quit handling.
    const HttpRequestState state = download_->State();
    if (state == HttpRequestState::Pending || state == HttpRequestState::Idle) return;
    std::unique_ptr<HttpRequest> done = std::move(download_);
    // The back-off counts from the end of the attempt: a host slower than
    // the time-out is not asked again the moment it has answered.
    lastAttempt = clock_();
    if (state == HttpRequestState::Succeeded) {
      failureStreak = 0;
      ApplyDownload(*done);
    } else {
      ReportFailure(*done);
    }
    return;
  }
  if (lastAttempt + RetrySpacingMs() >= clock_()) return;
  const bool ready = ReadLauncherParameters(parameters, commandLine);
  host_.ResetWindowDescription(parameters.Game() != nullptr ? parameters.Game()->Title : nullptr);
  if (ready) {
    std::lock_guard<std::mutex> lock(mutex_);
    parametersReady_ = true;
    return;
  }
  Download();
}

bool BootDriver::DownloadEnded() const {
  if (!download_) return false;
  const HttpRequestState state = download_->State();
  return state != HttpRequestState::Pending && state != HttpRequestState::Idle;
}

int64_t BootDriver::RetrySpacingMs() const {
  // Doubles with every failure in a row, up to the bound.
  int64_t spacing = kRetrySpacingMs;
  for (int32_t i = 1; i < failureStreak && spacing < kMaxRetrySpacingMs; ++i) spacing *= 2;
  return spacing < kMaxRetrySpacingMs ? spacing : kMaxRetrySpacingMs;
}

void BootDriver::ReportFailure(const HttpRequest& request) {
  ++failureStreak;
  if (failureStreak != 1) return;  // once per run of failures
  ++failureReports;
  if (request.responseCode != 0) {
    Log(LogLevel::kWarning, log_tag::kLauncher,
        "launcher configuration: the web host answered %lld; retrying with back-off",
        static_cast<long long>(request.responseCode));
  } else {
    Log(LogLevel::kWarning, log_tag::kLauncher, "launcher configuration: download failed (%s); retrying with back-off",
        request.timedOut ? "timed out" : "no answer");
  }
}

void BootDriver::Download() {
  lastAttempt = clock_();
  const std::string address = DownloadAddress();
  ++requestCount;
  download_ = std::make_unique<HttpRequest>();
  download_->timeout = kRequestTimeoutSeconds;
  download_->followRedirects = true;
  download_->Submit(HeapString(address), HeapString());
}

void BootDriver::ApplyDownload(const HttpRequest& request) {
  LauncherConfig config;
  ParseLauncherConfig(config, request.body.data(), request.body.size(), std::string());
  ArgumentList list;
  list.texts.emplace_back(kDummyProgram);
  for (auto& node : config.parameters) {
    list.texts.emplace_back(node.key.View());
    list.texts.emplace_back(node.value.View());
  }
  if (config.IsOutOfDate()) {
    outOfDate = true;
    return;
  }
  ReadLauncherParameters(parameters, list);
  std::lock_guard<std::mutex> lock(mutex_);
  parametersReady_ = true;
}

void BootDriver::RunStagedBoot() {
  if (!host_.StagedBoot()) host_.RequestClose();
}

}  // namespace hlx
