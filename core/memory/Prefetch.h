// Asking the memory for whole objects ahead of their use, without waiting:
// for what a thread reaches next that another core wrote last.
#pragma once

#include <cstddef>

namespace hlx {

inline constexpr size_t kPrefetchLineBytes = 64;

// Every line of the `bytes` bytes from `at`, to be written (they come to
// this core for its own) or only read; nothing for a null address. An
// address no longer in use is only asked for in vain.
inline void PrefetchForWrite(const void* at, size_t bytes) {
  if (at == nullptr) return;
  const auto* p = static_cast<const char*>(at);
  for (size_t offset = 0; offset < bytes; offset += kPrefetchLineBytes) __builtin_prefetch(p + offset, 1);
}
inline void PrefetchForRead(const void* at, size_t bytes) {
  if (at == nullptr) return;
  const auto* p = static_cast<const char*>(at);
  for (size_t offset = 0; offset < bytes; offset += kPrefetchLineBytes) __builtin_prefetch(p + offset, 0);
}

}  // namespace hlx
