// ValueKind: what reads and writes one kind of KindedValue on the wire.
//
// Each kind is one object created once and kept for the whole run; values
// point at their kind without owning it. The base class answers kind 0 and
// reads and writes nothing; the text kind (number 2) carries its value as a
// marked game-charset string.
#pragma once

#include <cstdint>

namespace hlx {

class ByteBuffer;
struct KindedValue;

class ValueKind {
 public:
  virtual ~ValueKind() = default;
  virtual int32_t KindNumber() const { return 0; }
  // Reads a value of this kind at the buffer's position into the target; a
  // short buffer fails as every buffer read does.
  virtual void Read(ByteBuffer& buffer, KindedValue& target) const {}
  // Reads from raw zero-terminated bytes at the cursor, advancing it past the
  // terminator; false (cursor unchanged) when no terminator lies before `end`.
  virtual bool ReadRaw(const uint8_t*& cursor, const uint8_t* end, KindedValue& target) const { return false; }
  virtual void Write(const KindedValue& value, ByteBuffer& buffer) const {}
};

class TextValueKind final : public ValueKind {
 public:
  static constexpr int32_t kKindNumber = 2;
  int32_t KindNumber() const override { return kKindNumber; }
  void Read(ByteBuffer& buffer, KindedValue& target) const override;
  bool ReadRaw(const uint8_t*& cursor, const uint8_t* end, KindedValue& target) const override;
  // A zero marker byte, the text in the game character set, a zero byte.
  void Write(const KindedValue& value, ByteBuffer& buffer) const override;
};

// The process-wide text kind.
const ValueKind& GetTextValueKind();

}  // namespace hlx
