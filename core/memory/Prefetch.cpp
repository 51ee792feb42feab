/*
 * Asks CPUID once, during static initialisation, for write-prefetch support and keeps the answer
 * for the inline helpers.
 */
#include "core/memory/Prefetch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace hlx {
namespace {

bool HasPrefetchWrite() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Extended leaf 1, ECX bit 8: PREFETCHW (3DNowPrefetch).
  if (__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ecx & (1u << 8)) != 0;
#else
  // The value changes nothing here: PrefetchLineForWrite ignores its hint on these targets.
  return false;
#endif
}

}  // namespace

std::atomic<bool> gPrefetchWriteInstruction{HasPrefetchWrite()};

}  // namespace hlx
