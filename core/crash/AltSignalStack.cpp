#include "core/crash/AltSignalStack.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>

#include "core/threads/ThreadIdentity.h"

namespace hlx {
namespace {

void* MapStack() {
  void* stack = mmap(nullptr, kAltSignalStackSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return stack == MAP_FAILED ? nullptr : stack;
}

bool InstallStack(void* stack) {
  stack_t desc = {};
  desc.ss_sp = stack;
  desc.ss_size = kAltSignalStackSize;
  desc.ss_flags = 0;
  return sigaltstack(&desc, nullptr) == 0;
}

void RemoveStack(void* stack) {
  stack_t disable = {};
  disable.ss_flags = SS_DISABLE;
  sigaltstack(&disable, nullptr);
  munmap(stack, kAltSignalStackSize);
}

// Owns a stack installed by EnsureAltSignalStack on a thread other than main.
// A smaller stack that was there before (a sanitizer runtime gives threads its
// own) is put back at thread end, so its owner releases what it mapped.
struct OwnedStack {
  void* stack = nullptr;
  stack_t previous = {};
  ~OwnedStack() {
    if (stack == nullptr) return;
    if ((previous.ss_flags & SS_DISABLE) == 0 && previous.ss_sp != nullptr) {
      sigaltstack(&previous, nullptr);
      munmap(stack, kAltSignalStackSize);
    } else {
      RemoveStack(stack);
    }
  }
};
thread_local OwnedStack tOwnedStack;

}  // namespace

size_t CurrentAltSignalStackSize() {
  stack_t current = {};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) != 0) return 0;
  return current.ss_size;
}

bool EnsureAltSignalStack() {
  stack_t previous = {};
  if (sigaltstack(nullptr, &previous) != 0) previous.ss_flags = SS_DISABLE;
  bool hasOne = (previous.ss_flags & SS_DISABLE) == 0;
  if (hasOne && previous.ss_size >= kAltSignalStackSize) return true;
  if (tOwnedStack.stack != nullptr) return hasOne;
  void* stack = MapStack();
  if (stack == nullptr) return hasOne;
  if (!InstallStack(stack)) {
    munmap(stack, kAltSignalStackSize);
    return hasOne;
  }
  if (!OnMainThread()) {
    tOwnedStack.stack = stack;
    tOwnedStack.previous = previous;
  }
  return true;
}

}  // namespace hlx

#if defined(HLX_PROCESS_HOOKS) && HLX_PROCESS_HOOKS

namespace {

using PthreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct ThreadStart {
  void* (*routine)(void*);
  void* argument;
};

// Every racing thread stores the same pointer, so the lookup needs no lock.
PthreadCreateFn gRealPthreadCreate = nullptr;

// Runs on the new thread: its alternate stack lives exactly as long as its
// start routine.
void* InstallAltSignalStack(void* record) {
  ThreadStart start = *static_cast<ThreadStart*>(record);
  std::free(record);
  void* stack = hlx::MapStack();
  if (stack != nullptr && !hlx::InstallStack(stack)) {
    munmap(stack, hlx::kAltSignalStackSize);
    stack = nullptr;
  }
  void* result = start.routine(start.argument);
  if (stack != nullptr) hlx::RemoveStack(stack);
  return result;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) {
  if (gRealPthreadCreate == nullptr) {
    gRealPthreadCreate = reinterpret_cast<PthreadCreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  }
  auto* record = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
  if (record == nullptr) return EAGAIN;
  record->routine = routine;
  record->argument = argument;
  int result = gRealPthreadCreate(thread, attributes, &InstallAltSignalStack, record);
  if (result != 0) std::free(record);
  return result;
}

#endif
