// Allocations that the system libraries under SDL and OpenGL keep for the
// life of the process (per-thread SDL state, the D-Bus connection, the GL
// driver's tables, the TLS library's per-thread state under the HTTP client)
// are not leaks of ours; the leak checker is told so here.
// Include from exactly one source file of a test program.
#pragma once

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
