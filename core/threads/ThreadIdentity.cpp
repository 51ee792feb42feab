#include "core/threads/ThreadIdentity.h"

#include "core/memory/ThreadState.h"

#include <pthread.h>

#include <cstring>

namespace hlx {

int64_t CurrentThreadId() { return GetThreadId(); }

bool OnMainThread() { return IsMainThread(); }

void RecordMainThread() { RecordMainThreadId(); }

void SetCurrentThreadName(const char* name) {
  if (name == nullptr) name = "";
  SetThreadName(name);
  char kernelName[16];
  std::strncpy(kernelName, name, sizeof(kernelName) - 1);
  kernelName[sizeof(kernelName) - 1] = '\0';
  pthread_setname_np(pthread_self(), kernelName);
}

const char* CurrentThreadName() { return GetThreadName(); }

}  // namespace hlx
