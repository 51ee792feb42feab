// PayloadBuilder: writes server payloads for the protocol tests, field by
// field in the wire forms the packets use (big-endian unless named).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hlx::test {

class PayloadBuilder {
 public:
  PayloadBuilder& U8(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  PayloadBuilder& U16(uint32_t v) { return U8(v >> 8).U8(v); }
  PayloadBuilder& U32(uint32_t v) { return U16(v >> 16).U16(v); }
  PayloadBuilder& U64(uint64_t v) { return U32(static_cast<uint32_t>(v >> 32)).U32(static_cast<uint32_t>(v)); }
  PayloadBuilder& Str(const std::string& s) {
    for (char c : s) U8(static_cast<uint8_t>(c));
    return U8(0);
  }
  PayloadBuilder& Smart(uint32_t v) { return v < 128 ? U8(v) : U16(v + 0x8000); }
  // A chat text under a code where every character's code is its own byte.
  PayloadBuilder& Huff(const std::string& s) {
    Smart(static_cast<uint32_t>(s.size()));
    for (char c : s) U8(static_cast<uint8_t>(c));
    return *this;
  }
  PayloadBuilder& Uid(uint32_t h, uint32_t l) { return U16(h).U8(l >> 16).U8(l >> 8).U8(l); }
  PayloadBuilder& Raw(std::initializer_list<int> values) {
    for (int v : values) U8(static_cast<uint32_t>(v));
    return *this;
  }
  operator std::vector<uint8_t>() const { return bytes; }

  std::vector<uint8_t> bytes;
};

}  // namespace hlx::test
