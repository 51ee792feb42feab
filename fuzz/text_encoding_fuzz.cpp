// Feeds arbitrary bytes to the game-string, UTF-8, base64 and name decoders
// and checks the round trips that must hold for any input.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/buffer/ByteBuffer.h"
#include "core/text/TextEncoding.h"
#include "core/text/UrlEncode.h"
#include "core/text/CharacterEncoding.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);

  // Game charset to UTF-8 and back: every defined byte comes back as itself.
  hlx::String utf8;
  Check(hlx::GameCharsetToUtf8(data, size, utf8) == size);
  const uint64_t gameBytes = hlx::Utf8Length(utf8.Data(), utf8.Length());
  hlx::ByteBuffer buffer;
  buffer.Resize(gameBytes);
  buffer.SetPosition(0);
  buffer.WriteGameString(utf8.Data(), utf8.Length());
  Check(!buffer.Failed() && buffer.Position() == gameBytes);
  uint64_t kept = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != 0 && hlx::kGameCharsetToCodePoint[data[i]] != 0) Check(buffer.Data()[kept++] == data[i]);
  }
  Check(kept + 1 == gameBytes);

  // Arbitrary bytes taken as UTF-8.
  uint64_t position = 0;
  uint64_t steps = 0;
  while (position < size) {
    const uint64_t before = position;
    const uint32_t codePoint = hlx::DecodeUtf8Char(text, position, size);
    Check(position > before && position <= size && codePoint <= 0xFFFF);
    ++steps;
  }
  Check(steps == hlx::CountUtf8CodePoints(text, text + size));
  hlx::ByteBuffer marked;
  marked.Resize(steps + 2);
  marked.SetPosition(0);
  marked.WriteMarkedGameString(text, size);
  Check(!marked.Failed() && marked.Position() == steps + 2);

  // Base64 in both alphabets: length, padding, and every character decodes
  // through the table back to the bytes.
  const hlx::Base64Table& table = hlx::GetBase64Alphabet();
  for (const char* alphabet : {table.standard, table.variant}) {
    hlx::HeapString encoded;
    hlx::Base64Encode(data, size, alphabet, encoded);
    Check(encoded.Length() == (size + 2) / 3 * 4);
    uint64_t out = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    for (char c : encoded.View()) {
      if (c == '=') break;
      Check(static_cast<uint8_t>(c) < 128);
      const int32_t value = table.decode[static_cast<uint8_t>(c)];
      Check(value >= 0);
      bits = (bits << 6) | static_cast<uint32_t>(value);
      bitCount += 6;
      if (bitCount >= 8) {
        bitCount -= 8;
        Check(out < size && static_cast<uint8_t>(bits >> bitCount) == data[out]);
        ++out;
      }
    }
    Check(out == size);
  }

  hlx::NormaliseName(text, size, data[0 % (size + 1)] == 2 ? 2 : 1);
  hlx::UrlEncodeCp1252(hlx::String(text, size));
  hlx::HeapString rotated = hlx::Rot13Copy(hlx::Rot13Copy(hlx::String(text, size)));
  Check(rotated.Length() == size && (size == 0 || std::memcmp(rotated.Data(), data, size) == 0));
  return 0;
}
