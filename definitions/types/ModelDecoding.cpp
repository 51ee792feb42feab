/*
 * Shared readers and lookups for several definition decoders. List readers take a one-byte count
 * and test it through HasBytes or ByteList before they replace the output, so a failed test leaves
 * the caller's list unchanged. The provider helpers find the content flag and language through
 * ContentSettingsOf and fall back to defaults when there is no holder.
 */
#include "definitions/types/ModelDecoding.h"

#include <typeinfo>

#include "core/containers/ByteList.h"
#include "definitions/stores/DefinitionProvider.h"

namespace hlx {

namespace {
// Indexed by language. If kLanguageCount grows without new texts here, the added entries are null
// pointers rather than empty strings.
const char* const kExamine[kLanguageCount] = {"Examine", "Untersuchen", "Examiner", "Examinar", "", "", "Examinar"};
const char* const kAttack[kLanguageCount] = {"Attack", "Angreifen", "Attaquer", "Atacar", "", "", "Atacar"};

template <typename T>
void SlotMap(uint16_t mask, T clear, std::vector<T>& out) {
  out.clear();
  // Must come first, because __builtin_clz is undefined for 0.
  if (mask == 0) return;
  const int length = 32 - __builtin_clz(uint32_t{mask});
  out.resize(static_cast<size_t>(length), clear);
  T running = 0;
  for (int i = 0; i < length; ++i) {
    // Mask 13 (binary 1101) has length 4 and gives {0, clear, 1, 2}.
    if (mask & (1u << i)) out[static_cast<size_t>(i)] = running++;
  }
}
}  // namespace

void DecodeSlotMap(uint16_t mask, int32_t clear, std::vector<int32_t>& out) { SlotMap(mask, clear, out); }
void DecodeSlotMap(uint16_t mask, uint8_t clear, std::vector<uint8_t>& out) { SlotMap(mask, clear, out); }

// Also false when the buffer had failed earlier, so callers need just this one test.
bool HasBytes(ByteBuffer& buffer, uint64_t n) {
  if (buffer.Remaining() >= n && !buffer.Failed()) return true;
  buffer.MarkFailed();
  return false;
}

void ReadU16Pairs(ByteBuffer& buffer, std::vector<uint16_t>& from, std::vector<uint16_t>& to) {
  const uint32_t n = buffer.ReadUInt8();
  // Four bytes per pair: a count of 3 needs 12. Both arrays are sized together and stay equal in
  // length.
  if (!HasBytes(buffer, uint64_t{n} * 4)) return;
  from.assign(n, 0);
  to.assign(n, 0);
  for (uint32_t i = 0; i < n; ++i) {
    from[i] = buffer.ReadUInt16();
    to[i] = buffer.ReadUInt16();
  }
}

void ReadByteList(ByteBuffer& buffer, std::vector<uint8_t>& out) {
  ByteList list;
  if (!list.Decode(buffer)) return;
  out.resize(list.values.count());
  for (uint64_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(list.values[i]);
}

void ReadU16List(ByteBuffer& buffer, std::vector<int32_t>& out) {
  const uint32_t n = buffer.ReadUInt8();
  if (!HasBytes(buffer, uint64_t{n} * 2)) return;
  out.assign(n, 0);
  for (uint32_t i = 0; i < n; ++i) out[i] = buffer.ReadUInt16();
}

void ReadSmart32List(ByteBuffer& buffer, std::vector<int32_t>& out) {
  const uint32_t n = buffer.ReadUInt8();
  // Two bytes per value is a lower bound here, not the exact size as in ReadU16List; longer values
  // can still run out during the loop.
  if (!HasBytes(buffer, uint64_t{n} * 2)) return;
  out.assign(n, 0);
  for (uint32_t i = 0; i < n; ++i) out[i] = buffer.ReadSmart32();
}

BoundingBox ReadBoundingBox(ByteBuffer& buffer) {
  const float a = buffer.ReadSignedSmart();
  const float b = buffer.ReadSignedSmart();
  const float c = buffer.ReadSignedSmart();
  const float d = buffer.ReadSignedSmart();
  const float e = buffer.ReadSignedSmart();
  const float f = buffer.ReadSignedSmart();
  // Negating y reverses its order, so e supplies the minimum and b the maximum. Reads of 1 to 6
  // give {1, -5, 3, 0, 4, -2, 6, -1}.
  return BoundingBox{a, -e, c, 0.0f, d, -b, f, -1.0f};
}

const char* ExamineText(int32_t language) {
  return language >= 0 && language < kLanguageCount ? kExamine[language] : "";
}
const char* AttackText(int32_t language) {
  return language >= 0 && language < kLanguageCount ? kAttack[language] : "";
}

const ContentFlagHolder* ContentSettingsOf(const DefinitionProvider* provider) {
  // Casts across to a separate base class, which works only at run time and needs the provider's
  // full type. A null provider gives null.
  return dynamic_cast<const ContentFlagHolder*>(provider);
}

bool ContentAllowed(const DefinitionProvider* provider) {
  const ContentFlagHolder* settings = ContentSettingsOf(provider);
  return settings == nullptr || settings->ContentFlag();
}

String ExamineTextOf(const DefinitionProvider* provider) {
  const ContentFlagHolder* settings = ContentSettingsOf(provider);
  return String(ExamineText(settings != nullptr ? settings->Language() : 0));
}

}  // namespace hlx
