// Shared parts of the world-kind decoder fuzz targets: the input's first
// byte picks the content flag and the display language of the kind's
// provider, the rest is the definition file. The decode must read only
// inside the buffer and answer Done, Pending or Failed; a decoded definition
// then runs its post-decode step and the kind's follow-up operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "definitions/Definition.h"
#include "definitions/types/ModelDecoding.h"

namespace hlx::fuzz {

inline bool ContentOf(const uint8_t* data) { return (data[0] & 1) != 0; }
inline int32_t LanguageOf(const uint8_t* data) { return (data[0] >> 1) % 8; }  // one past the table too

// The file part of the input in a buffer of its own.
inline void FileOf(const uint8_t* data, size_t size, ByteBuffer& buffer) {
  buffer.Resize(size - 1);
  if (size > 1) std::memcpy(buffer.Data(), data + 1, size - 1);
  buffer.SetPosition(0);
}

// Decode and post-decode; true when the definition decoded.
inline bool DecodeWhole(Definition& definition, ByteBuffer& buffer) {
  if (!IsDone(definition.Decode(buffer))) return false;
  definition.PostDecode();
  return true;
}

// A new definition of the provider's kind decoded from the input's file
// part; empty when the decode did not answer Done.
template <typename Provider>
DefinitionRef<Definition> DecodeInput(Provider& provider, const uint8_t* data, size_t size) {
  ByteBuffer buffer;
  FileOf(data, size, buffer);
  DefinitionRef<Definition> made = provider.MakeDefinition(data[0]);
  if (!made || !DecodeWhole(*made, buffer)) return DefinitionRef<Definition>();
  return made;
}

// Reads of the player's state drawn from a running seed.
struct FuzzState final : PlayerStateReader {
  explicit FuzzState(uint32_t s) : seed(s) {}
  uint32_t seed;
  int32_t Next(int32_t id) {
    seed = seed * 1664525u + 1013904223u + static_cast<uint32_t>(id);
    return static_cast<int32_t>(seed >> 7) - (1 << 23);
  }
  int32_t StatLevel(int32_t stat) override { return Next(stat) & 127; }
  int32_t VariableValue(int32_t id) override { return Next(id); }
  int32_t VarBitValue(int32_t id) override { return Next(id) & 7; }
  bool AnyThresholdMet(int32_t id) override { return (Next(id) & 1) != 0; }
};

}  // namespace hlx::fuzz
