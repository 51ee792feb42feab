// Naming the calling thread, and short names for who the calling thread is.
//
// The thread's id and name live in its per-thread runtime state (where the
// crash handler and the log tags read them). Naming a thread also hands the
// name to the kernel, truncated to the kernel's 15 characters, so it shows in
// /proc and in debuggers. The other functions forward to the runtime state.
#pragma once

#include <cstdint>
#include <string_view>

namespace hlx {

void NameCurrentThread(std::string_view name);

// The first frame's set-up of the main thread: records the calling thread as
// the main thread, names it "Main" and gives it its alternate signal stack
// (which it keeps for the life of the process).
void AdoptAsMainThread();

int64_t CurrentThreadId();                    // kernel thread id, cached per thread
bool OnMainThread();                          // true on the recorded main thread
void RecordMainThread();                      // makes the calling thread the main thread
void SetCurrentThreadName(const char* name);  // NameCurrentThread for a C string
const char* CurrentThreadName();              // "" while the thread has no name

}  // namespace hlx
