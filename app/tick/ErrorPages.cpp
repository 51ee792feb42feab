#include "app/tick/ErrorPages.h"

#include <spawn.h>
#include <sys/wait.h>

#include <time.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace hlx {
namespace {

constexpr const char* kHttp = "http://";
constexpr const char* kHttps = "https://";

bool BeginsWith(const std::string& text, const char* prefix) {
  const size_t length = std::strlen(prefix);
  // The whole scheme must be there: a truncated "https:/" is not an address.
  return text.size() >= length && text.compare(0, length, prefix) == 0;
}

}  // namespace

bool IsOpenableUrl(const std::string& url) {
  if (!BeginsWith(url, kHttp) && !BeginsWith(url, kHttps)) return false;
  for (char c : url) {
    if (c == '\0' || std::strchr(kUrlAllowedCharacters, c) == nullptr) return false;
  }
  return true;
}

namespace {

// Openers still running after the wait: reaped later, never waited for.
std::vector<pid_t>& RunningOpeners() {  // main thread only
  static auto* openers = new std::vector<pid_t>;
  return *openers;
}

}  // namespace

bool OpenUrlInBrowser(const std::string& url, const std::string& opener, int32_t waitLimitMs) {
  ReapBrowserOpeners();
  if (!IsOpenableUrl(url)) return false;
  std::string program = opener;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // An opener normally hands the address to the browser and exits at once.
  // One stuck (on a display that never answers, say) must not hold the
  // client: after the limit it is left to run and reaped later.
  constexpr int32_t kPollMs = 5;
  for (int32_t waitedMs = 0;; waitedMs += kPollMs) {
    int status = 0;
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (waited == -1 && errno != EINTR) return false;
    if (waitedMs >= waitLimitMs) break;
    const timespec pause = {0, kPollMs * 1000000L};
    nanosleep(&pause, nullptr);
  }
  RunningOpeners().push_back(pid);
  return true;  // started; its outcome is not known
}

size_t ReapBrowserOpeners() {
  std::vector<pid_t>& openers = RunningOpeners();
  for (size_t i = 0; i < openers.size();) {
    int status = 0;
    const pid_t waited = waitpid(openers[i], &status, WNOHANG);
    if (waited == openers[i] || (waited == -1 && errno == ECHILD)) {
      openers.erase(openers.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return openers.size();
}

const char* ErrorPageReason(int32_t errorLevel, int32_t errorCode) {
  if (errorLevel == 0) return nullptr;
  if (errorCode == 6) return kReasonOutOfDate;
  if (errorCode == 48) return kReasonSessionExpired;
  if (errorLevel < 4) return nullptr;
  return errorCode == 7 || errorCode == 26 ? kReasonServersFull : kReasonUpdateConnect;
}

std::string ErrorPageAddress(const std::string& webBaseAddress, const std::string& reason) {
  std::vector<char> text(webBaseAddress.size() + reason.size() + std::strlen(kDefaultErrorPageFormat) + 1);
  if (webBaseAddress.empty()) {
    std::snprintf(text.data(), text.size(), kDefaultErrorPageFormat, reason.c_str());
  } else {
    std::snprintf(text.data(), text.size(), kErrorPageFormat, webBaseAddress.c_str(), reason.c_str());
  }
  return text.data();
}

}  // namespace hlx
