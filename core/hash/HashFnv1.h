// HashFnv1: the one 32-bit string hash of the client.
//
// Every named key (settings, console commands, render targets, uniform
// blocks, text payloads of typed values) is hashed with this function, so a
// name hashed anywhere meets the same name hashed anywhere else. It is FNV-1:
// multiply first, then exclusive-or the byte. Stateless and reentrant.
#pragma once

#include <cstdint>

namespace hlx {

inline constexpr uint32_t kFnv1OffsetBasis = 0x811c9dc5u;
inline constexpr uint32_t kFnv1Prime = 16777619u;

// Hash of the bytes of a zero-terminated text, the terminator excluded. The
// text is read once, without measuring it first.
constexpr uint32_t HashFnv1(const char* text) {
  uint32_t hash = kFnv1OffsetBasis;
  for (; *text != 0; ++text) {
    hash *= kFnv1Prime;
    hash ^= static_cast<uint8_t>(*text);
  }
  return hash;
}

}  // namespace hlx
