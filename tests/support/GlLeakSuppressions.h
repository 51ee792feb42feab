// Allocations that the system libraries under SDL and OpenGL keep for the
// life of the process (per-thread SDL state, the D-Bus connection, the GL
// driver's tables, the TLS library's per-thread state under the HTTP client)
// are not leaks of ours; the leak checker is told so here.
// Include from exactly one source file of a test program.
#pragma once

#include "core/memory/SanitizerBuild.h"

#if HLX_ASAN
// A driver that SDL or the GL library unloads before the leak check leaves its
// lasting allocations without a module name, and the suppressions below could
// no longer match them. As in the client itself, nothing is unloaded in a
// sanitizer build: every module stays loaded, and named, until exit.
extern "C" __attribute__((visibility("default"), used)) int dlclose(void*) { return 0; }

// The leak checker's tracer scans each thread's dynamically loaded
// thread-local blocks as it learns them from __tls_get_addr; under this
// C library it now and again takes a bogus block start from the GL driver's
// threads and faults ("Tracer caught signal 11"), which fails a test program
// whose tests all passed. Only modules loaded at run time (the GL driver,
// whose allocations are not ours) keep blocks there; the program's own
// thread-local data is still scanned, and a leak of ours is still reported.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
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
