/*
 * Names threads in both the runtime state and the kernel, and sets up the main thread.
 */
#include "core/threads/ThreadIdentity.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "core/crash/AltSignalStack.h"
#include "core/memory/ThreadState.h"

namespace hlx {
namespace {

constexpr const char* kMainThreadName = "Main";

}  // namespace

void NameCurrentThread(std::string_view name) {
  SetThreadName(name);
  char kernelName[16];
  // Cut here because pthread_setname_np refuses a longer name instead of shortening it: 20
  // characters copy 15, with the terminator at index 15.
  size_t length = std::min(name.size(), sizeof(kernelName) - 1);
  std::memcpy(kernelName, name.data(), length);
  kernelName[length] = '\0';
  pthread_setname_np(pthread_self(), kernelName);
}

void AdoptAsMainThread() {
  RecordMainThreadId();
  NameCurrentThread(kMainThreadName);
  EnsureAltSignalStack();
}

int64_t CurrentThreadId() { return GetThreadId(); }

bool OnMainThread() { return IsMainThread(); }

void RecordMainThread() { RecordMainThreadId(); }

// Null becomes an empty name, since a string_view cannot be built from null.
void SetCurrentThreadName(const char* name) { NameCurrentThread(name != nullptr ? name : ""); }

const char* CurrentThreadName() { return GetThreadName(); }

}  // namespace hlx
