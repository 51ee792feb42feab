// Thread tags of log lines, and the process logger that carries the formatter.
//
// A tag names the calling thread: "[MAIN]" on the main thread, "[name]" for a
// named thread, else "[%04X]" with the low 32 bits of its kernel id. The
// process logger is one static object set up once by the entry point; it has
// no output attached in this program, only the formatter and its level.
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

void FormatThreadTag(std::string& out);
// The same rule for given facts, so callers and tests need no real thread.
std::string ThreadTagFor(bool isMainThread, const char* name, int64_t threadId);

struct ProcessLogger {
  void (*threadTagFormatter)(std::string& out) = nullptr;
  int32_t level = 0;
};

// Sets the logger up once (thread-safe) and registers its teardown at exit.
ProcessLogger& InitProcessLogger();

}  // namespace hlx
