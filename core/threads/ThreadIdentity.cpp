#include "core/threads/ThreadIdentity.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "core/memory/ThreadState.h"

namespace hlx {

void NameCurrentThread(std::string_view name) {
  SetThreadName(name);
  char kernelName[16];
  size_t length = std::min(name.size(), sizeof(kernelName) - 1);
  std::memcpy(kernelName, name.data(), length);
  kernelName[length] = '\0';
  pthread_setname_np(pthread_self(), kernelName);
}

int64_t CurrentThreadId() { return GetThreadId(); }

bool OnMainThread() { return IsMainThread(); }

void RecordMainThread() { RecordMainThreadId(); }

void SetCurrentThreadName(const char* name) { NameCurrentThread(name != nullptr ? name : ""); }

const char* CurrentThreadName() { return GetThreadName(); }

}  // namespace hlx
