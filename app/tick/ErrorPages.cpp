#include "app/tick/ErrorPages.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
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

bool OpenUrlInBrowser(const std::string& url, const std::string& opener) {
  if (!IsOpenableUrl(url)) return false;
  std::string program = opener;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited == -1 && errno == EINTR);
  return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
