/*
 * Moves text values between KindedValue and wire bytes: both readers decode into a local String,
 * set the kind and hand the String over through TakeString, while Write puts out an empty string
 * when the value holds no text.
 */
#include "core/containers/ValueKind.h"

#include <cstring>

#include "core/buffer/ByteBuffer.h"
#include "core/containers/TypedValue.h"
#include "core/text/TextEncoding.h"

namespace hlx {

void TextValueKind::Read(ByteBuffer& buffer, KindedValue& target) const {
  String text;
  buffer.ReadGameString(text);
  target.kind = this;
  target.value.TakeString(text);
}

bool TextValueKind::ReadRaw(const uint8_t*& cursor, const uint8_t* end, KindedValue& target) const {
  const void* zero = std::memchr(cursor, 0, static_cast<uint64_t>(end - cursor));
  if (zero == nullptr) return false;
  const uint64_t length = static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - cursor);
  String text;
  GameCharsetToUtf8(cursor, length, text);
  target.kind = this;
  target.value.TakeString(text);
  // Steps over the text and its terminator: three bytes and a zero advance the cursor by 4.
  cursor += length + 1;
  return true;
}

void TextValueKind::Write(const KindedValue& value, ByteBuffer& buffer) const {
  const String* text = value.value.GetString();
  if (text != nullptr) {
    buffer.WriteMarkedGameString(text->Data(), text->Length());
  } else {
    buffer.WriteMarkedGameString("", 0);
  }
}

const ValueKind& GetTextValueKind() {
  static const TextValueKind kind;
  return kind;
}

}  // namespace hlx
