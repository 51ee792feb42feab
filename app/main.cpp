// Process entry point of the client.
#include "app/EventLoop.h"
#include "core/memory/SanitizerBuild.h"

#if HLX_ASAN
// In a sanitizer build the leak check runs when the process ends. A system
// graphics or audio driver that SDL or the GL library unloads before then
// leaves its lasting allocations without a module name, so they could no
// longer be told apart from the client's own leaks by library. The client
// never unloads a library in such a build: every module stays loaded, and
// named, until exit. Leaks of the client's own code are reported as before.
extern "C" __attribute__((visibility("default"), used)) int dlclose(void*) { return 0; }

// The leak check at exit scans each thread's dynamically loaded
// thread-local blocks as the sanitizer learns them from __tls_get_addr.
// Under this C library it now and again takes a bogus block start from the
// GL driver's blocks and its tracer faults ("Tracer caught signal 11"): the
// process then ends with status 1 although it shut down cleanly. Only the
// modules loaded at run time (the GL driver, whose allocations are not
// ours) keep blocks there. The client's own thread-local data lies in the
// program's static block and is still scanned; leaving the driver's blocks
// out can only add reports, never hide a leak of ours. An ASAN_OPTIONS
// given at start still overrides this.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char** argv) { return hlx::RunClient(argc, argv); }
