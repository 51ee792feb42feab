// Who the calling thread is: its kernel id, whether it is the main thread, and
// its name.
//
// The per-thread runtime state of the memory layer keeps the authoritative
// copy of these values; this file is the narrow door through which the thread,
// crash and diagnostic code reach them, so that those modules do not depend on
// the layout of that state. The name is also given to the kernel (truncated to
// its 15-character limit) so that it shows in /proc and in debuggers.
#pragma once

#include <cstdint>

namespace hlx {

int64_t CurrentThreadId();                 // kernel thread id, cached per thread
bool OnMainThread();                       // true on the recorded main thread
void RecordMainThread();                   // makes the calling thread the main thread
void SetCurrentThreadName(const char* name);
const char* CurrentThreadName();           // "" while the thread has no name

}  // namespace hlx
