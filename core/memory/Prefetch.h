// Asking the memory for whole objects ahead of their use, without waiting:
// for what a thread reaches next that another core wrote last.
#pragma once

#include <atomic>
#include <cstddef>

namespace hlx {

inline constexpr size_t kPrefetchLineBytes = 64;

// Whether the processor has PREFETCHW, read once at start (false before):
// the build targets x86-64 as a whole, where older processors lack it.
// Atomic for a thread that static initialisation starts early; a relaxed
// load is a plain one.
extern std::atomic<bool> gPrefetchWriteInstruction;

// One line, to be written (it comes to this core for its own), or only
// read. On x86 the instruction is written out: GCC deletes a loop whose
// body is nothing but __builtin_prefetch calls, as if it did nothing, and
// drops a write hint the target cannot express, which left the build users
// make without any of the spans below. Where the processor has no
// PREFETCHW a line to be written is asked for as a read; the write hint
// took about a quarter off the main thread's share of a model build request.
#if defined(__x86_64__) || defined(__i386__)
inline void PrefetchLineForRead(const void* at) { asm volatile("prefetcht0 (%0)" : : "r"(at)); }
// `writeHint`: gPrefetchWriteInstruction, read by the caller once for a span.
inline void PrefetchLineForWrite(const void* at, bool writeHint) {
  if (writeHint) {
    asm volatile("prefetchw (%0)" : : "r"(at));
  } else {
    PrefetchLineForRead(at);
  }
}
#else
inline void PrefetchLineForRead(const void* at) {
  __builtin_prefetch(at, 0);
  asm volatile("" : : "r"(at));  // the loop around it stays
}
inline void PrefetchLineForWrite(const void* at, bool) {
  __builtin_prefetch(at, 1);
  asm volatile("" : : "r"(at));
}
#endif
inline void PrefetchLineForWrite(const void* at) {
  PrefetchLineForWrite(at, gPrefetchWriteInstruction.load(std::memory_order_relaxed));
}

// Every line of the `bytes` bytes from `at`, to be written (they come to
// this core for its own) or only read; nothing for a null address. An
// address no longer in use is only asked for in vain.
inline void PrefetchForWrite(const void* at, size_t bytes) {
  if (at == nullptr) return;
  const auto* p = static_cast<const char*>(at);
  const bool writeHint = gPrefetchWriteInstruction.load(std::memory_order_relaxed);
  for (size_t offset = 0; offset < bytes; offset += kPrefetchLineBytes) PrefetchLineForWrite(p + offset, writeHint);
}
inline void PrefetchForRead(const void* at, size_t bytes) {
  if (at == nullptr) return;
  const auto* p = static_cast<const char*>(at);
  for (size_t offset = 0; offset < bytes; offset += kPrefetchLineBytes) PrefetchLineForRead(p + offset);
}

}  // namespace hlx
