/*
 * Tests whether an X server accepts a connection and reacts to a set-up request, without going
 * through Xlib. ProbeDisplay reads the display name, connects to a local socket or a numeric IPv4
 * address, sends the request and waits for the first sign of a reply. Waits are cut into short
 * slices so that a quit request is noticed between them. The timeout applies to each connection
 * attempt and again to the reply, so a local probe can take about three times timeoutMs.
 */
#include "app/DisplayProbe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace hlx {
namespace {

constexpr int kSliceMs = 50;            // how often a wait looks at the quit request
constexpr int kFirstTcpPort = 6000;     // display N listens on 6000 + N
// 6000 + 59535 is 65535, the highest port, so the sum still fits the uint16_t cast in
// ProbeDisplay.
constexpr int kMaxDisplayNumber = 59535;
constexpr const char* kLocalSocketFolder = "/tmp/.X11-unix/X";

// The connection set-up: little-endian byte order, protocol 11.0, empty
// authorisation name and data.
constexpr uint8_t kSetupRequest[12] = {0x6C, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};

struct Target {
  bool local = false;
  std::string host;  // numeric address when not local
  int number = 0;
};

// [protocol/][host]:number[.screen]; false for what the probe does not read.
bool ReadDisplayName(const std::string& display, Target& target) {
  std::string name = display;
  const size_t slash = name.find('/');
  if (slash != std::string::npos) {
    const std::string protocol = name.substr(0, slash);
    if (protocol != "tcp" && protocol != "inet" && protocol != "unix" && protocol != "local") return false;
    name = name.substr(slash + 1);
  }
  const size_t colon = name.rfind(':');
  if (colon == std::string::npos || colon + 1 >= name.size()) return false;
  const std::string host = name.substr(0, colon);
  size_t end = colon + 1;
  int number = 0;
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') {
    number = number * 10 + (name[end] - '0');
    // Checked after each digit, so a long run of digits is refused before the int can overflow.
    if (number > kMaxDisplayNumber) return false;
    ++end;
  }
  // At least one digit is required, and only a dot may follow the digits: ":1x" is refused.
  if (end == colon + 1 || (end < name.size() && name[end] != '.')) return false;
  target.number = number;
  if (host.empty() || host == "unix") {
    target.local = true;
    return true;
  }
  in_addr address4;
  if (inet_pton(AF_INET, host.c_str(), &address4) != 1) return false;  // names would need a blocking look-up
  target.host = host;
  return true;
}

// A non-blocking connect, finished within the time left; -1 when refused.
int ConnectWithin(const sockaddr* address, socklen_t length, int family, int timeoutMs,
                  const std::function<bool()>& quitRequested, bool& quit) {
  const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, address, length) == 0) return fd;
  if (errno != EINPROGRESS && errno != EAGAIN) {
    close(fd);
    return -1;
  }
  // Counts slices, not measured time: a timeout of 120 allows three slices, up to 150 ms.
  for (int waited = 0; waited < timeoutMs; waited += kSliceMs) {
    if (quitRequested && quitRequested()) {
      // The flag tells the caller that this -1 means quitting and not a refused connection.
      quit = true;
      close(fd);
      return -1;
    }
    pollfd p = {fd, POLLOUT, 0};
    if (poll(&p, 1, kSliceMs) > 0) {
      // A socket also becomes ready when its connect has failed; SO_ERROR holds the real outcome.
      int error = 0;
      socklen_t size = sizeof error;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        close(fd);
        return -1;
      }
      return fd;
    }
  }
  close(fd);
  return -1;
}

int ConnectLocal(int number, int timeoutMs, const std::function<bool()>& quitRequested, bool& quit) {
  const std::string path = kLocalSocketFolder + std::to_string(number);
  // The abstract name first, as the X libraries try it, then the file.
  for (int abstract = 1; abstract >= 0; --abstract) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // An abstract name begins with a zero byte, which the cleared structure already supplies, so
    // the path is copied one byte further on.
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // Every byte counted here is part of an abstract name, so it gets no terminator, while the
    // file path does. For display 0 the path has 17 characters, and both forms add 18 to the
    // offset.
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const int fd = ConnectWithin(reinterpret_cast<const sockaddr*>(&address), length, AF_UNIX, timeoutMs,
                                 quitRequested, quit);
    // A quit ends the loop too; otherwise the file socket would still be tried.
    if (fd >= 0 || quit) return fd;
  }
  return -1;
}

}  // namespace

DisplayProbeResult ProbeDisplay(const std::string& display, int timeoutMs,
                                const std::function<bool()>& quitRequested, int* held) {
  // Set before the first return, so the caller never reads a stale descriptor.
  if (held != nullptr) *held = -1;
  Target target;
  if (!ReadDisplayName(display, target)) return DisplayProbeResult::kSkipped;
  bool quit = false;
  int fd = -1;
  if (target.local) {
    fd = ConnectLocal(target.number, timeoutMs, quitRequested, quit);
  } else {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(kFirstTcpPort + target.number));
    inet_pton(AF_INET, target.host.c_str(), &address.sin_addr);
    fd = ConnectWithin(reinterpret_cast<const sockaddr*>(&address), sizeof address, AF_INET, timeoutMs,
                       quitRequested, quit);
  }
  // Tested before fd, which is -1 after a quit as well.
  if (quit) return DisplayProbeResult::kQuit;
  if (fd < 0) return DisplayProbeResult::kNoServer;

  // Stays the result when the send falls short or the deadline passes in silence.
  DisplayProbeResult result = DisplayProbeResult::kNoAnswer;
  // The request is tiny: it fits a fresh socket's buffer in one send.
  if (send(fd, kSetupRequest, sizeof kSetupRequest, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kSetupRequest)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (quitRequested && quitRequested()) {
        result = DisplayProbeResult::kQuit;
        break;
      }
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, kSliceMs) > 0) {
        uint8_t first = 0;
        // A reply byte or the server closing: either way it is not silent.
        result = recv(fd, &first, 1, 0) >= 0 ? DisplayProbeResult::kAnswered : DisplayProbeResult::kNoServer;
        break;
      }
    }
  }
  // On kAnswered the open socket passes to a caller that gave held, who must close it; otherwise
  // it is closed here.
  if (held != nullptr && result == DisplayProbeResult::kAnswered) {
    *held = fd;
  } else {
    close(fd);
  }
  return result;
}

}  // namespace hlx
