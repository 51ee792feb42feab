// ThreadAllocationWatch: counts the heap allocations one thread makes
// between Start and Stop, whatever they come from (operator new, the C
// library, the client's own allocation entry points), while every other
// thread of the process allocates freely.
//
// A sanitizer build has no replaced operator new (its allocator would fight
// the sanitizer's), so there the sanitizer runtime's allocation hooks count;
// a build with the process hooks counts through an allocator pushed on the
// allocator stack. A build with neither cannot see operator new: Supported()
// answers false and a test skips. PrintStacks has a sanitizer build print
// the call stacks of the first allocations it counts, so that a failing
// count names where the allocations were made.
//
// With `skipLibraries` set, an allocation made while a shared library other
// than the C and C++ runtimes is on the call stack (the GL driver drawing
// what the client asked for, on its own heap) is not counted but tallied in
// Skipped(): it is the library's memory, not the caller's.
#pragma once

#include <execinfo.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory/AllocatorStack.h"
#include "core/memory/SanitizerBuild.h"

#if HLX_ASAN
// Declared here: the compiler's own sanitizer headers are not always installed.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                          void (*free_hook)(const volatile void*));
extern "C" void __sanitizer_print_stack_trace();
#endif

namespace hlx {
namespace test {

class ThreadAllocationWatch {
 public:
  static bool Supported() {
#if HLX_ASAN || (defined(HLX_PROCESS_HOOKS) && HLX_PROCESS_HOOKS)
    return true;
#else
    return false;
#endif
  }

  // Counts the calling thread's allocations from now on (the counts start at 0).
  void Start() {
    State& state = Shared();
    state.count.store(0, std::memory_order_relaxed);
    state.skipped.store(0, std::memory_order_relaxed);
    state.skipLibraries = skipLibraries;
    if (skipLibraries) {
      // The libraries' code as it is mapped now; the first unwind loads the
      // unwinder, outside the watch.
      NoteLibraries(state);
      void* frames[4];
      backtrace(frames, 4);
    }
    state.thread = pthread_self();
#if HLX_ASAN
    static const int installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
    (void)installed;
#elif defined(HLX_PROCESS_HOOKS) && HLX_PROCESS_HOOKS
    AllocatorStack::Current()->PushAllocator(&counter_);
#endif
    state.watching.store(true, std::memory_order_release);
  }

  // Stops counting; answers the allocations counted since Start.
  uint64_t Stop() {
    State& state = Shared();
    state.watching.store(false, std::memory_order_release);
#if !HLX_ASAN && defined(HLX_PROCESS_HOOKS) && HLX_PROCESS_HOOKS
    AllocatorStack::Current()->PopAllocator();
#endif
    return state.count.load(std::memory_order_relaxed);
  }

  // The allocations inside the libraries left out since Start.
  uint64_t Skipped() const { return Shared().skipped.load(std::memory_order_relaxed); }

  // Prints the call stacks of the next `count` allocations counted (a
  // sanitizer build only), over however many Start/Stop rounds follow.
  void PrintStacks(int32_t count) { Shared().stacksLeft.store(count, std::memory_order_relaxed); }

  bool skipLibraries = false;

 private:
  static constexpr int32_t kLibraries = 256;
  static constexpr int kFrames = 64;

  struct State {
    std::atomic<bool> watching{false};
    std::atomic<uint64_t> count{0};
    std::atomic<uint64_t> skipped{0};
    std::atomic<int32_t> stacksLeft{0};
    pthread_t thread{};
    bool skipLibraries = false;
    // The code segments of the libraries whose allocations are skipped.
    uintptr_t libraryStart[kLibraries] = {};
    uintptr_t libraryEnd[kLibraries] = {};
    int32_t libraryCount = 0;
  };
  static State& Shared() {
    static State state;
    return state;
  }
  static bool IsRuntime(const char* name) {
    for (const char* runtime : {"/libc.so", "/libstdc++.so", "/libm.so", "/libgcc_s.so", "/ld-linux", "linux-vdso",
                                "/libpthread.so"}) {
      if (std::strstr(name, runtime) != nullptr) return true;
    }
    return false;
  }
  // The executable mappings of shared libraries (the process's map), the
  // runtimes left out.
  static void NoteLibraries(State& state) {
    state.libraryCount = 0;
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return;
    char line[4096];
    while (state.libraryCount < kLibraries && std::fgets(line, sizeof line, maps) != nullptr) {
      unsigned long start = 0, end = 0;
      char perms[8] = {};
      int pathAt = 0;
      if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &start, &end, perms, &pathAt) < 3) continue;
      const char* path = line + pathAt;
      if (perms[2] != 'x' || std::strstr(path, ".so") == nullptr || IsRuntime(path)) continue;
      state.libraryStart[state.libraryCount] = start;
      state.libraryEnd[state.libraryCount] = end;
      state.libraryCount += 1;
    }
    std::fclose(maps);
  }
  static bool InsideALibrary(const State& state) {
    void* frames[kFrames];
    const int depth = backtrace(frames, kFrames);
    for (int f = 0; f < depth; ++f) {
      const auto pc = reinterpret_cast<uintptr_t>(frames[f]);
      for (int32_t i = 0; i < state.libraryCount; ++i) {
        if (pc >= state.libraryStart[i] && pc < state.libraryEnd[i]) return true;
      }
    }
    return false;
  }
  static void Note() {
    State& state = Shared();
    if (!state.watching.load(std::memory_order_acquire) || !pthread_equal(pthread_self(), state.thread)) return;
    // What the unwind itself may allocate is not looked at.
    static thread_local bool unwinding = false;
    if (unwinding) return;
    if (state.skipLibraries) {
      unwinding = true;
      const bool inside = InsideALibrary(state);
      unwinding = false;
      if (inside) {
        state.skipped.fetch_add(1, std::memory_order_relaxed);
        return;
      }
    }
    state.count.fetch_add(1, std::memory_order_relaxed);
#if HLX_ASAN
    // The stack printer allocates from the sanitizer's own heap, which the
    // hooks do not see.
    if (state.stacksLeft.fetch_sub(1, std::memory_order_relaxed) > 0) __sanitizer_print_stack_trace();
#endif
  }
#if HLX_ASAN
  static void OnMalloc(const volatile void*, size_t) { Note(); }
  static void OnFree(const volatile void*) {}
#endif

  // The allocator stack's side: every request is counted and served by the
  // C library, as the default allocator serves it.
  class Counter final : public MemoryAllocator {
   public:
    void* AllocateBytes(uint64_t size, uint32_t, uint32_t) override {
      Note();
      return std::malloc(size);
    }
    void* AllocateBytesAligned(uint64_t size, uint32_t, uint64_t alignment, uint32_t) override {
      Note();
      return memalign(alignment, size);
    }
    void FreeBytes(void* address, uint32_t) override { std::free(address); }
    void FreeBytesAligned(void* address, uint32_t) override { std::free(address); }
  };
  Counter counter_;
};

}  // namespace test
}  // namespace hlx
