#include "core/threads/ThreadIdentity.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace hlx {
namespace {

constexpr size_t kMaxThreadName = 64;

thread_local int64_t tCachedId = 0;
thread_local char tName[kMaxThreadName] = {};

// Written during static initialisation (on the main thread, before any other
// thread exists) and again by the first frame; read by every thread.
std::atomic<int64_t> gMainThreadId{0};

struct MainThreadRecorder {
  MainThreadRecorder() { RecordMainThread(); }
};
MainThreadRecorder gMainThreadRecorder;

}  // namespace

int64_t CurrentThreadId() {
  if (tCachedId == 0) tCachedId = static_cast<int64_t>(syscall(SYS_gettid));
  return tCachedId;
}

bool OnMainThread() { return CurrentThreadId() == gMainThreadId.load(std::memory_order_relaxed); }

void RecordMainThread() { gMainThreadId.store(CurrentThreadId(), std::memory_order_relaxed); }

void SetCurrentThreadName(const char* name) {
  if (name == nullptr) name = "";
  std::strncpy(tName, name, kMaxThreadName - 1);
  tName[kMaxThreadName - 1] = '\0';
  char kernelName[16];
  std::strncpy(kernelName, name, sizeof(kernelName) - 1);
  kernelName[sizeof(kernelName) - 1] = '\0';
  pthread_setname_np(pthread_self(), kernelName);
}

const char* CurrentThreadName() { return tName; }

}  // namespace hlx
