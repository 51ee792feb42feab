#include "net/LauncherPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/diag/DiagnosticSink.h"
#include "net/LauncherConnection.h"

namespace hlx {

namespace {

constexpr auto kIdleWait = std::chrono::milliseconds(100);
constexpr auto kOpenRetry = std::chrono::milliseconds(1);

void IgnoreSignal(int) {}

// A write to a pipe whose reader has gone must fail with EPIPE, not end the
// process; the handler is installed once, only over the default action.
void InstallPipeSignalHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current = {};
    if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction action = {};
    action.sa_handler = IgnoreSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
  });
}

void LogError(const char* what, const std::string& path, int error) {
  DiagnosticReport(nullptr, __FILE__, __LINE__, "launcher pipe %s: %s: %s", path.c_str(), what,
                   std::strerror(error));
}

}  // namespace

LauncherPipe::~LauncherPipe() {
  Close(true);
  Join();
}

void LauncherPipe::SetName(const std::string& folder, const std::string& name) {
  path_ = folder + name + (direction_ == kWrite ? "_i" : "_o");
}

void LauncherPipe::Start() {
  if (thread_.joinable()) return;
  threadRunning_ = true;
  thread_ = std::thread([this] { ThreadMain(); });
}

void LauncherPipe::Join() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

bool LauncherPipe::IsOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fd_ >= 0;
}

LauncherPipeOpen LauncherPipe::Accept(int fd) {
  struct stat info = {};
  if (fstat(fd, &info) != 0) {
    LogError("fstat", path_, errno);
    return LauncherPipeOpen::Failed;
  }
  if (!S_ISFIFO(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 07777) != 0600) {
    DiagnosticReport(nullptr, __FILE__, __LINE__,
                     "launcher pipe %s refused: not a FIFO of this user with mode 0600 (mode %o, owner %u)",
                     path_.c_str(), static_cast<unsigned>(info.st_mode), static_cast<unsigned>(info.st_uid));
    return LauncherPipeOpen::Refused;
  }
  return LauncherPipeOpen::Opened;
}

LauncherPipeOpen LauncherPipe::Open() {
  InstallPipeSignalHandler();
  const int access = direction_ == kWrite ? O_WRONLY : O_RDONLY;
  int fd = -1;
  for (;;) {
    // Non-blocking, so that a stop can end the write end's wait for the launcher.
    fd = open(path_.c_str(), access | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) break;
    const int error = errno;
    if (error == ENXIO && direction_ == kWrite && !stopRequested_) {
      std::unique_lock<std::mutex> lock(sleepMutex_);
      wake_.wait_for(lock, kOpenRetry, [this] { return stopRequested_.load(); });
      continue;
    }
    if (stopRequested_) return LauncherPipeOpen::Failed;
    LogError("open", path_, error);
    return error == ELOOP ? LauncherPipeOpen::Refused : LauncherPipeOpen::Failed;
  }
  const LauncherPipeOpen verdict = Accept(fd);
  if (verdict != LauncherPipeOpen::Opened) {
    close(fd);
    return verdict;
  }
  if (direction_ == kWrite) {
    // Frames are written whole with one blocking write.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      LogError("fcntl", path_, errno);
      close(fd);
      return LauncherPipeOpen::Failed;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopRequested_) {
    close(fd);
    return LauncherPipeOpen::Failed;
  }
  fd_ = fd;
  signalFd_.store(fd);
  filled_ = 0;
  return LauncherPipeOpen::Opened;
}

void LauncherPipe::ThreadMain() {
  const LauncherPipeOpen result = Open();
  if (result == LauncherPipeOpen::Opened) {
    if (!stopRequested_ && !owner_.Destroyed() && owner_.BothOpen()) owner_.OnConnected();
    if (direction_ == kRead && !stopRequested_) {
      ReadLoop();
      if (!stopRequested_ && !owner_.Destroyed() && !owner_.ClosingPipes()) owner_.HandleDisconnect();
    }
  } else {
    const bool stopped = stopRequested_.exchange(true);
    if (!stopped && !owner_.Destroyed()) {
      if (result == LauncherPipeOpen::Refused) {
        owner_.OnOpenRefused();
      } else {
        owner_.OnOpenFailed();
      }
    }
  }
  threadRunning_ = false;
}

void LauncherPipe::ReadLoop() {
  std::vector<uint8_t> message;
  while (!stopRequested_) {
    if (!ReadMessage(message)) break;
    if (message.empty()) {
      std::unique_lock<std::mutex> lock(sleepMutex_);
      wake_.wait_for(lock, kIdleWait, [this] { return stopRequested_.load(); });
      continue;
    }
    if (!stopRequested_ && !owner_.Destroyed()) owner_.HandleMessage(message);
  }
}

bool LauncherPipe::ReadMessage(std::vector<uint8_t>& message) {
  message.clear();
  int failure = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return false;
    pollfd request = {fd_, POLLIN, 0};
    const int polled = poll(&request, 1, 1);
    if (polled < 0) {
      if (errno == EINTR) return true;
      LogError("poll", path_, errno);
      return false;
    }
    if (request.revents & (POLLERR | POLLNVAL)) return false;
    if (request.revents & POLLIN) {
      dataSeen_ = true;
    } else if (!dataSeen_) {
      return true;
    }
    if (frame_.size() != 2 + kMaxBody) frame_.resize(2 + kMaxBody);
    // A frame may arrive over several reads; what has come so far is kept.
    for (;;) {
      size_t want = 2;
      if (filled_ >= 2) {
        uint16_t length;
        std::memcpy(&length, frame_.data(), sizeof length);  // native byte order
        want = 2 + length;
        if (filled_ == want) {
          message.assign(frame_.begin() + 2, frame_.begin() + static_cast<std::ptrdiff_t>(want));
          filled_ = 0;
          if (message.empty()) continue;  // an empty frame carries nothing
          return true;
        }
      }
      const ssize_t got = read(fd_, frame_.data() + filled_, want - filled_);
      if (stopRequested_) return false;
      if (got == 0) {
        if (filled_ != 0) {
          DiagnosticReport(nullptr, __FILE__, __LINE__, "launcher pipe %s: closed inside a frame", path_.c_str());
        }
        return false;
      }
      if (got < 0) {
        if (errno == EAGAIN || errno == EINTR) return true;
        failure = errno;
        break;
      }
      filled_ += static_cast<size_t>(got);
    }
  }
  LogError("read", path_, failure);
  Close(false);
  return false;
}

bool LauncherPipe::WriteMessage(const uint8_t* body, size_t length) {
  if (length > kMaxBody) {
    DiagnosticReport(nullptr, __FILE__, __LINE__, "launcher pipe %s: message of %zu bytes is too long",
                     path_.c_str(), length);
    return false;
  }
  std::vector<uint8_t> frame(2 + length);
  const uint16_t size = static_cast<uint16_t>(length);
  std::memcpy(frame.data(), &size, sizeof size);  // native byte order
  if (length != 0) std::memcpy(frame.data() + 2, body, length);
  int failure = 0;
  ssize_t written = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return false;
    do {
      written = write(fd_, frame.data(), frame.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(frame.size())) return true;
    failure = written < 0 ? errno : EIO;
  }
  if (written >= 0) {
    DiagnosticReport(nullptr, __FILE__, __LINE__, "launcher pipe %s: short write of %zd of %zu bytes",
                     path_.c_str(), written, frame.size());
  } else {
    LogError("write", path_, failure);
  }
  Close(false);
  return false;
}

bool LauncherPipe::TryWriteMessage(const uint8_t* body, size_t length) {
  if (!IsOpen()) return false;
  return WriteMessage(body, length);
}

bool LauncherPipe::WriteMessageSignalSafe(const uint8_t* body, size_t length) {
  const int fd = signalFd_.load();
  if (fd < 0 || length > kSignalSafeBody) return false;
  uint8_t frame[2 + kSignalSafeBody];
  const uint16_t size = static_cast<uint16_t>(length);
  std::memcpy(frame, &size, sizeof size);  // native byte order
  for (size_t i = 0; i < length; ++i) frame[2 + i] = body[i];
  ssize_t written = 0;
  do {
    written = write(fd, frame, 2 + length);
  } while (written < 0 && errno == EINTR);
  return written == static_cast<ssize_t>(2 + length);
}

void LauncherPipe::Close(bool stop) {
  if (stop) stopRequested_ = true;
  bool wasOpen = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ >= 0) {
      signalFd_.store(-1);
      close(fd_);
      fd_ = -1;
      wasOpen = true;
    }
    filled_ = 0;
  }
  {
    std::lock_guard<std::mutex> lock(sleepMutex_);
  }
  wake_.notify_all();
  if (wasOpen && !stop && !owner_.Destroyed() && !owner_.ClosingPipes()) owner_.HandleDisconnect();
}

}  // namespace hlx
