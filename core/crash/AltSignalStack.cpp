#include "core/crash/AltSignalStack.h"

#include <signal.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>

#include "core/memory/ThreadState.h"

namespace hlx {

void* MapAltSignalStack() {
  void* stack = mmap(nullptr, kAltSignalStackSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return stack == MAP_FAILED ? nullptr : stack;
}

bool InstallAltSignalStack(void* stack) {
  stack_t desc = {};
  desc.ss_sp = stack;
  desc.ss_size = kAltSignalStackSize;
  desc.ss_flags = 0;
  return sigaltstack(&desc, nullptr) == 0;
}

void RemoveAltSignalStack(void* stack) {
  stack_t disable = {};
  disable.ss_flags = SS_DISABLE;
  sigaltstack(&disable, nullptr);
  munmap(stack, kAltSignalStackSize);
}

namespace {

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
      RemoveAltSignalStack(stack);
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
  void* stack = MapAltSignalStack();
  if (stack == nullptr) return hasOne;
  if (!InstallAltSignalStack(stack)) {
    munmap(stack, kAltSignalStackSize);
    return hasOne;
  }
  if (!IsMainThread()) {
    tOwnedStack.stack = stack;
    tOwnedStack.previous = previous;
  }
  return true;
}

}  // namespace hlx

