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
#endif

int main(int argc, char** argv) { return hlx::RunClient(argc, argv); }
