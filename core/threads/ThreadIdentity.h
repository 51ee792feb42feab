// Naming the calling thread.
//
// The thread's name lives in its per-thread runtime state (where the crash
// handler and the log tags read it); it is also handed to the kernel,
// truncated to the kernel's 15 characters, so it shows in /proc and debuggers.
#pragma once

#include <string_view>

namespace hlx {

void NameCurrentThread(std::string_view name);

}  // namespace hlx
