/*
 * Builds the tag of the calling thread and puts the function that does so into one process-wide
 * logger record, filled on first use and reset at exit.
 */
#include "core/diag/ThreadTag.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/memory/ThreadState.h"

namespace hlx {
namespace {

constexpr int32_t kProcessLoggerLevel = 6;

ProcessLogger gLogger;
std::once_flag gLoggerOnce;

}  // namespace

std::string ThreadTagFor(bool isMainThread, const char* name, int64_t threadId) {
  if (isMainThread) return "[MAIN]";
  if (name != nullptr && name[0] != '\0') return std::string("[") + name + "]";
  char text[16];
  // The width is a minimum: id 42 gives "[002A]", while a full 32-bit id takes eight digits, 11
  // bytes with brackets and terminator.
  std::snprintf(text, sizeof(text), "[%04X]", static_cast<uint32_t>(threadId));
  return text;
}

void FormatThreadTag(std::string& out) {
  out = ThreadTagFor(IsMainThread(), GetThreadName(), GetThreadId());
}

ProcessLogger& InitProcessLogger() {
  std::call_once(gLoggerOnce, [] {
    gLogger.threadTagFormatter = &FormatThreadTag;
    gLogger.level = kProcessLoggerLevel;
    std::atexit([] { gLogger = ProcessLogger{}; });
  });
  return gLogger;
}

}  // namespace hlx
