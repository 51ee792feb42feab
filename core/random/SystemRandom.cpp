/*
 * Serves random bytes from one shared device file and fills what it leaves short from getrandom.
 * Acquire and Release count users and open or close the device on the first and last, while Read
 * works with the device open or closed. The state is one function-local static, built at first
 * use, and its mutex is held for the whole of each public call.
 */
#include "core/random/SystemRandom.h"

#include <fcntl.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/diag/DiagnosticSink.h"
#include "core/fs/File.h"

namespace hlx {
namespace {

struct SourceState {
  std::mutex mutex;  // guards device and users
  File device;
  int32_t users = 0;
  bool fallbackSaid = false;
  // Closes the device at process exit if some user never released it.
  ~SourceState() { device.Close(); }
};

SourceState& State() {
  static SourceState state;
  return state;
}

// Reads what the device gives without waiting; answers the byte count.
size_t ReadDevice(File& device, uint8_t* out, size_t size) {
  size_t done = 0;
  while (device.IsOpen() && done < size) {
    int error = 0;
    const uint32_t got = device.Read(out + done, static_cast<uint32_t>(size - done), &error);
    if (got == 0) {
      if (error == EINTR) continue;
      break;  // would block, end of file or a read error: the fallback takes over
    }
    done += got;
  }
  return done;
}

size_t ReadKernel(uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    // With flags 0 the call waits until the kernel's pool is ready. It may return fewer bytes than
    // asked or be interrupted by a signal, hence the loop.
    const ssize_t got = getrandom(out + done, size - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace

bool SystemRandom::Acquire(const char* path) {
  SourceState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // The user is counted even when the open fails, so a false answer still needs its Release. Later
  // callers' paths are ignored while the count is above 0.
  if (state.users++ == 0) {
    state.device = File(path);
    int error = 0;
    if (!state.device.Open(O_RDONLY | O_NONBLOCK, &error)) {
      DiagnosticReport(nullptr, __FILE__, __LINE__, "random device %s did not open (%s); getrandom serves", path,
                       std::strerror(error));
    }
  }
  return state.device.IsOpen();
}

void SystemRandom::Release() {
  SourceState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.users == 0) return;
  if (--state.users == 0) {
    state.device.Close();
    state.device.path.clear();
  }
}

bool SystemRandom::IsOpen() {
  SourceState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.device.IsOpen();
}

int32_t SystemRandom::Users() {
  SourceState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.users;
}

bool SystemRandom::Read(void* out, size_t size) {
  uint8_t* bytes = static_cast<uint8_t*>(out);
  SourceState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  size_t done = ReadDevice(state.device, bytes, size);
  if (done < size) {
    // Said once per process, since the flag is not reset. A closed device is not reported here, as
    // Acquire reports a failed open.
    if (state.device.IsOpen() && !state.fallbackSaid) {
      state.fallbackSaid = true;
      DiagnosticReport(nullptr, __FILE__, __LINE__, "random device %s delivered %zu of %zu bytes; getrandom serves",
                       state.device.path.c_str(), done, size);
    }
    done += ReadKernel(bytes + done, size - done);
  }
  if (done < size) {
    // Clears the bytes already delivered too, so a failed read cannot pass for a partly random
    // one.
    std::memset(out, 0, size);
    DiagnosticReport(nullptr, __FILE__, __LINE__, "no random source delivered %zu bytes", size);
    return false;
  }
  return true;
}

}  // namespace hlx
