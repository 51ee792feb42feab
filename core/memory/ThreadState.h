// Per-thread runtime state: the cached kernel thread id, the thread's name and
// a map of keyed values whose cleanups run when the thread exits; plus the
// process-wide main thread id.
//
// All per-thread state belongs to its own thread and is used without locks.
// The state block is set up on first use (InitThreadState) and torn down at
// thread exit: first the name is dropped, then every stored cleanup runs in
// increasing key order, then the map's nodes (from Allocate) are freed. The main
// thread id is written before other threads start (static initialisation, and
// again by the first frame) and read without synchronisation afterwards.
#pragma once

#include <cstdint>
#include <string_view>

namespace hlx {

using ThreadExitCleanup = void (*)(void* value);

// Kernel id of the calling thread (gettid), asked once per thread and cached.
int64_t GetThreadId();
// True when the calling thread's id is the recorded main thread id.
bool IsMainThread();
// Records the calling thread as the main thread.
void RecordMainThreadId();

void InitThreadState();

// Sets the calling thread's value for `key`. On an existing entry the given
// cleanup (not the stored one) is first called on the old value; a null value
// then removes the entry, a non-null one replaces value and cleanup. Without
// an entry a null value does nothing.
void AddThreadExitHook(const void* key, void* value, ThreadExitCleanup cleanup);
// The calling thread's value for `key`, or null.
void* FindThreadEntry(const void* key);
// Drops the entry for `key` without calling its cleanup.
void RemoveThreadExitHook(const void* key);

// The calling thread's name; "" until set. The text stays valid and
// NUL-terminated until the next SetThreadName on this thread. GetThreadName,
// GetThreadId and IsMainThread set nothing up, so the crash handler may call
// them.
const char* GetThreadName();
void SetThreadName(std::string_view name);

}  // namespace hlx
