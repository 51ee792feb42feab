// Crash-handling definitions every program needs whole although no code names
// them: the installation of the fatal-signal handlers (called by the first
// static initialiser) and their reset (called by the exit handler), and, in
// builds with process hooks, the program's own pthread_create, which gives
// every new thread its alternate signal stack.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "core/crash/AltSignalStack.h"
#include "core/crash/CrashHandler.h"
#include "core/memory/ProcessStart.h"

namespace hlx {
namespace {

constexpr int kFatalSignals[] = {SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGHUP, SIGSYS};

}  // namespace

void InstallFatalSignalHandlers() {
  // Load and prime the unwinder now, so the handler never does it first.
  uint64_t warm[4];
  CaptureBacktrace(0, 4, warm);
  struct sigaction action = {};
  action.sa_handler = &OnCrashSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_NODEFER;
  for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}

void ResetFatalSignalHandlers() {
  struct sigaction action = {};
  for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}

}  // namespace hlx

#if defined(HLX_PROCESS_HOOKS) && HLX_PROCESS_HOOKS

namespace {

using PthreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct ThreadStart {
  void* (*routine)(void*);
  void* argument;
};

// Every racing thread stores the same pointer, so the lookup needs no lock.
PthreadCreateFn gRealPthreadCreate = nullptr;

// Runs on the new thread: its alternate stack lives exactly as long as its
// start routine.
void* ThreadStartTrampoline(void* record) {
  ThreadStart start = *static_cast<ThreadStart*>(record);
  std::free(record);
  void* stack = hlx::MapAltSignalStack();
  if (stack != nullptr && !hlx::InstallAltSignalStack(stack)) {
    munmap(stack, hlx::kAltSignalStackSize);
    stack = nullptr;
  }
  void* result = start.routine(start.argument);
  if (stack != nullptr) hlx::RemoveAltSignalStack(stack);
  return result;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) {
  if (gRealPthreadCreate == nullptr) {
    gRealPthreadCreate = reinterpret_cast<PthreadCreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  }
  auto* record = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
  if (record == nullptr) return EAGAIN;
  record->routine = routine;
  record->argument = argument;
  int result = gRealPthreadCreate(thread, attributes, &ThreadStartTrampoline, record);
  if (result != 0) std::free(record);
  return result;
}

#endif
