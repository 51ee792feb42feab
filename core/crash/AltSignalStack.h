// Alternate signal stacks: every thread gets its own 64 KiB stack on which the
// crash handler runs, so that a thread whose own stack is exhausted can still
// be reported.
//
// With HLX_PROCESS_HOOKS the program defines pthread_create itself and gives
// every new thread its stack in a start trampoline, unmapped when the thread's
// start routine returns. Without it (sanitizer builds, where the sanitizer
// owns pthread_create) the threads the program starts itself ask for one with
// EnsureAltSignalStack; the main thread asks for its own on its first frame.
#pragma once

#include <cstddef>

namespace hlx {

inline constexpr size_t kAltSignalStackSize = 65536;

// Gives the calling thread an alternate signal stack unless it already has
// one. A stack made here is released when the thread ends (never for the main
// thread). Answers whether the thread now has a stack.
bool EnsureAltSignalStack();

// The pieces of a stack's life: map 64 KiB (null on failure), make it the
// calling thread's stack, and disable and unmap it.
void* MapAltSignalStack();
bool InstallAltSignalStack(void* stack);
void RemoveAltSignalStack(void* stack);

// The size of the calling thread's alternate signal stack, 0 when it has none.
size_t CurrentAltSignalStackSize();

}  // namespace hlx
