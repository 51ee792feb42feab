// Definitions that every program of the client needs whole even though no
// code names them: the first static initialiser and, in builds with process
// hooks, the replaced global operator new and delete. This file is compiled
// into an object library that CMake links into every executable directly.
#include "core/memory/ProcessStart.h"

#include "core/memory/Allocator.h"
#include "core/memory/AllocatorStack.h"
#include "core/memory/BlockAllocator.h"
#include "core/memory/ThreadState.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace hlx {

__attribute__((weak)) void InstallFatalSignalHandlers() {}
__attribute__((weak)) void ResetFatalSignalHandlers() {}

void ProcessExitHandler() {
  ResetFatalSignalHandlers();
  DestroyProcessBlockPools();
  AllocatorStack::Destroy();
}

void InstallCrashHandlers() {
  KeepLargeBlocksForReuse();
  AllocatorStack::Create();
  RecordMainThreadId();
  InstallFatalSignalHandlers();
  std::atexit(ProcessExitHandler);
}

namespace {

// Priority 101 is the first one open to programs: this runs before every
// static constructor of default priority in the executable.
__attribute__((constructor(101))) void FirstStaticInitialiser() { InstallCrashHandlers(); }

}  // namespace
}  // namespace hlx

#if HLX_PROCESS_HOOKS

namespace {

constexpr std::size_t kTopBit = std::size_t{1} << 63;

// Aligned forms never go below the 16 bytes every plain allocation gets.
inline uint64_t NewAlignment(std::align_val_t alignment) {
  const auto a = static_cast<uint64_t>(alignment);
  return a < 16 ? 16 : a;
}

}  // namespace

// No form throws: a failed request answers null. A size with its top bit set
// can only be a corrupted computation, so the plain form stops the process.
void* operator new(std::size_t size) {
  if (size & kTopBit) std::abort();
  return hlx::Allocate(size);
}
void* operator new[](std::size_t size) { return hlx::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return hlx::Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return hlx::Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (size & kTopBit) std::abort();
  return hlx::AllocateAligned(size, NewAlignment(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return hlx::AllocateAligned(size, NewAlignment(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return hlx::AllocateAligned(size, NewAlignment(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return hlx::AllocateAligned(size, NewAlignment(alignment));
}

void operator delete(void* address) noexcept { hlx::Free(address); }
void operator delete[](void* address) noexcept { hlx::Free(address); }
void operator delete(void* address, std::size_t) noexcept { hlx::Free(address); }
void operator delete[](void* address, std::size_t) noexcept { hlx::Free(address); }
void operator delete(void* address, const std::nothrow_t&) noexcept { hlx::Free(address); }
void operator delete[](void* address, const std::nothrow_t&) noexcept { hlx::Free(address); }
void operator delete(void* address, std::align_val_t) noexcept { hlx::Free(address); }
void operator delete[](void* address, std::align_val_t) noexcept { hlx::Free(address); }
void operator delete(void* address, std::size_t, std::align_val_t) noexcept { hlx::Free(address); }
void operator delete[](void* address, std::size_t, std::align_val_t) noexcept { hlx::Free(address); }
void operator delete(void* address, std::align_val_t, const std::nothrow_t&) noexcept { hlx::Free(address); }
void operator delete[](void* address, std::align_val_t, const std::nothrow_t&) noexcept { hlx::Free(address); }

#endif  // HLX_PROCESS_HOOKS
