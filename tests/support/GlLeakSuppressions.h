// Allocations that the system libraries under SDL and OpenGL keep for the
// life of the process (per-thread SDL state, the D-Bus connection, the GL
// driver's tables, the TLS library's per-thread state under the HTTP client)
// are not leaks of ours; the leak checker is told so here.
// Include from exactly one source file of a test program.
#pragma once

#include <gtest/gtest.h>

#include "core/memory/SanitizerBuild.h"

#if HLX_ASAN
#include <sanitizer/lsan_interface.h>
#endif

#if HLX_ASAN
// A driver that SDL or the GL library unloads before the leak check leaves its
// lasting allocations without a module name, and the suppressions below could
// no longer match them. As in the client itself, nothing is unloaded in a
// sanitizer build: every module stays loaded, and named, until exit.
extern "C" __attribute__((visibility("default"), used)) int dlclose(void*) { return 0; }

// The leak check runs once every test has finished, not at exit: at exit the
// GL driver's worker threads are being torn down while the checker suspends
// and scans them, and the checker's own thread then faults now and again
// ("Tracer caught signal 11") on a thread-local block that is going away.
// Everything the tests made is released by then; what the process still
// holds is reachable from its globals either way. A leak still fails the
// program with the checker's report.
namespace hlx_leak_check {
class LeakCheckAfterTests final : public ::testing::Environment {
 public:
  void TearDown() override { __lsan_do_leak_check(); }
};
inline ::testing::Environment* const kLeakCheckAfterTests =
    ::testing::AddGlobalTestEnvironment(new LeakCheckAfterTests);
}  // namespace hlx_leak_check
#endif

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2\n"
         "leak:libdbus\n"
         "leak:libGLX\n"
         "leak:libGL.so\n"
         "leak:_dri.so\n"
         "leak:libLLVM\n"
         "leak:libX11\n"
         "leak:libasound\n"
         "leak:libpulse\n"
         "leak:libGLdispatch\n"
         "leak:libgallium\n"
         "leak:libcrypto\n"
         "leak:libssl\n";
}
