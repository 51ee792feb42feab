// The first static initialiser of the process and its exit handler.
//
// InstallCrashHandlers runs before any other static object of the program is
// constructed (it has the highest initialisation priority the toolchain offers
// to programs): it creates the AllocatorStack, records the main thread's id,
// installs the fatal-signal handlers and registers ProcessExitHandler with
// atexit. Registered before every other exit-time destructor, that handler
// runs after all of them: it resets the signal actions, destroys the shared
// and main-thread block pools and tears the context down, after which the
// allocation entry points fall back to the C library.
//
// The two signal functions below belong to the crash-handling code. The
// definitions here are weak and install nothing; the crash code replaces them
// with strong definitions, which must sit in a *ProcessHooks.cpp file so that
// they are linked whole into every program (a strong definition left inside a
// static library is never pulled in to override a weak one).
#pragma once

namespace hlx {

void InstallCrashHandlers();
void ProcessExitHandler();

// Large blocks (update containers, decoded groups, store rows) come and go
// by the hundred per second while the cache downloads. The C library's
// defaults give each one back to the kernel (its own mapping, or a trim of
// the heap's top), so the next is faulted in and cleared anew; this keeps
// them for reuse while warm: blocks up to kLargeMapThreshold come from the
// heap, and free memory at its top is returned only beyond kTrimThreshold.
// Called once by the first static initialiser (Allocator.cpp).
inline constexpr int kLargeMapThreshold = 32 << 20;  // the C library's own ceiling for its moving threshold
inline constexpr int kTrimThreshold = 64 << 20;
void KeepLargeBlocksForReuse();

// Installs the handlers of the fatal signals; called once, before main.
void InstallFatalSignalHandlers();
// Puts the fatal signals back to their default action; called by the exit
// handler before the allocator context goes.
void ResetFatalSignalHandlers();

}  // namespace hlx
