/*
 * Builds text one byte at a time through the target's PushBack, so String and HeapString share the
 * same template bodies. Game-charset bytes are looked up as code points and then encoded by
 * AppendUtf8CodePoint, which drops 0. Name keys run through that same function after each code
 * point has been decoded from UTF-8 and folded. Base64 and hex turn bits straight into digits, and
 * the letter rotation edits its own copy in place.
 */
#include "core/text/TextEncoding.h"

#include <cctype>

#include "core/text/CharacterEncoding.h"

namespace hlx {
namespace {

constexpr uint16_t kHighHalf[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};

// A struct because a function cannot return a bare array.
struct GameCharsetTable {
  uint16_t codePoints[256];
};

constexpr GameCharsetTable MakeGameCharsetTable() {
  GameCharsetTable t{};
  for (int i = 0; i < 256; ++i) t.codePoints[i] = static_cast<uint16_t>(i);
  // Must follow the identity fill: only 0x80 to 0x9F differ from their own code point, so 0xE9
  // stays U+00E9 while 0x80 becomes U+20AC.
  for (int i = 0; i < 32; ++i) t.codePoints[0x80 + i] = kHighHalf[i];
  return t;
}

constexpr GameCharsetTable kGameCharset = MakeGameCharsetTable();

Base64Table MakeBase64Table() {
  Base64Table t{};
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < 62; ++i) t.standard[i] = t.variant[i] = letters[i];
  t.standard[62] = '+';
  t.standard[63] = '/';
  t.variant[62] = '*';
  t.variant[63] = '-';
  // Cleared to -1 first because 0 is a real index, that of "A"; "=" therefore stays -1.
  for (int i = 0; i < 128; ++i) t.decode[i] = -1;
  // One decode table serves both alphabets: "+" and "*" give 62, "/" and "-" give 63.
  for (int i = 0; i < 64; ++i) {
    t.decode[static_cast<uint8_t>(t.standard[i])] = i;
    t.decode[static_cast<uint8_t>(t.variant[i])] = i;
  }
  return t;
}

bool IsNameSeparator(uint8_t b) { return (b & 0x7F) == 32 || b == '_' || b == '-'; }

// The folded form of one code point of a name; 0 means nothing is appended.
uint32_t FoldNameCodePoint(uint32_t c) {
  switch (c) {
    // These separators all become "_", so "A-b" and "a b" share the key "a_b".
    case 32: case 45: case 95: case 160: return '_';
    case 35: case 91: case 93: return c;
    case 170: case 186: case 338: case 339: case 352: case 353: return 's';
    case 199: case 231: return 'c';
    case 209: case 241: return 'n';
    case 221: case 253: return 'y';
    case 223: return 'b';
    default: break;
  }
  if ((c >= 192 && c <= 196) || (c >= 224 && c <= 228)) return 'a';
  if ((c >= 200 && c <= 203) || (c >= 232 && c <= 235)) return 'e';
  if ((c >= 205 && c <= 207) || (c >= 237 && c <= 239)) return 'i';
  if ((c >= 210 && c <= 214) || (c >= 242 && c <= 246)) return 'o';
  if ((c >= 217 && c <= 220) || (c >= 249 && c <= 252)) return 'u';
  // The bound keeps the argument within what tolower accepts; above 127 the result depends on the
  // C locale.
  if (c < 256) return static_cast<uint32_t>(std::tolower(static_cast<int>(c)));
  return c;
}

}  // namespace

const uint16_t (&kGameCharsetToCodePoint)[256] = kGameCharset.codePoints;

const Base64Table& GetBase64Alphabet() {
  static const Base64Table table = MakeBase64Table();
  return table;
}

template <class Target>
void AppendUtf8CodePoint(uint32_t codePoint, Target& target) {
  // Table entries of 0 vanish here, and the 16-bit bound means three bytes are always enough.
  if (codePoint == 0 || codePoint > 0xFFFF) return;
  if (codePoint < 0x80) {
    target.PushBack(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    target.PushBack(static_cast<char>(0xC0 | (codePoint >> 6)));
    target.PushBack(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    // U+20AC becomes E2 82 AC: the top 4 bits, then 6, then 6.
    target.PushBack(static_cast<char>(0xE0 | (codePoint >> 12)));
    target.PushBack(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    target.PushBack(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

uint64_t Utf8Length(const char* text, uint64_t length) {
  return CountUtf8CodePoints(text, text + length) + 1;
}

// The bytes must not lie in the target's own storage, which is overwritten while they are still
// being read.
template <class Target>
uint64_t GameCharsetToUtf8(const uint8_t* bytes, uint64_t count, Target& target) {
  // Written over the target's text, in its storage when it has room: a
  // text read again and again (a name in each record) keeps its room.
  target.Clear();
  // One byte per character suffices for ASCII; longer forms make PushBack grow the storage.
  if (target.Capacity() < count) target.Grow(count);
  for (uint64_t i = 0; i < count; ++i) {
    AppendUtf8CodePoint(kGameCharset.codePoints[bytes[i]], target);
  }
  // Input bytes consumed, not the length written: a lone 0x80 returns 1 but writes three bytes.
  return count;
}

template <class Target>
void Base64Encode(const uint8_t* bytes, uint64_t count, const char* alphabet, Target& target) {
  const uint64_t want = (4 * count + 4) / 3;
  if (target.Capacity() < want) target.Grow(want);
  uint64_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const uint8_t b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
    // Three bytes make four 6-bit indexes: 4D 61 6E gives 19, 22, 5, 46, "TWFu" in the standard
    // alphabet.
    target.PushBack(alphabet[b0 >> 2]);
    target.PushBack(alphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    target.PushBack(alphabet[((b1 & 15) << 2) | (b2 >> 6)]);
    target.PushBack(alphabet[b2 & 63]);
  }
  // Leftover bits are padded with zeros on the right: 4D 61 gives "TWE=", 4D alone "TQ==".
  if (count - i == 2) {
    const uint8_t b0 = bytes[i], b1 = bytes[i + 1];
    target.PushBack(alphabet[b0 >> 2]);
    target.PushBack(alphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    target.PushBack(alphabet[(b1 & 15) << 2]);
    target.PushBack('=');
  } else if (count - i == 1) {
    const uint8_t b0 = bytes[i];
    target.PushBack(alphabet[b0 >> 2]);
    target.PushBack(alphabet[(b0 & 3) << 4]);
    target.PushBack('=');
    target.PushBack('=');
  }
}

template <class Target>
void AppendHex(Target& target, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  target.PushBack(kDigits[byte >> 4]);
  target.PushBack(kDigits[byte & 15]);
}

String NormaliseName(const char* name, uint64_t length, int32_t mode) {
  String result;
  uint64_t first = 0;
  uint64_t last = length;
  while (first < last && IsNameSeparator(static_cast<uint8_t>(name[first]))) ++first;
  while (last > first && IsNameSeparator(static_cast<uint8_t>(name[last - 1]))) --last;
  if (first == last) return result;
  const uint64_t limit = mode == 2 ? 20 : 12;
  const char* text = name + first;
  const uint64_t size = last - first;
  uint64_t position = 0;
  uint64_t count = 0;
  while (position < size) {
    // The loop ends only because the decoder advances position.
    uint32_t folded = FoldNameCodePoint(DecodeUtf8Char(text, position, size));
    // Counts code points read, so an accented letter counts once although it takes two bytes.
    ++count;
    AppendUtf8CodePoint(folded, result);
  }
  // An overlong name loses its whole key instead of being cut: 13 code points give empty text
  // unless the mode is 2.
  if (count == 0 || count > limit) result.Free();
  return result;
}

HeapString Rot13Copy(const StringBase& source) {
  HeapString copy(source.begin(), source.end());
  char* p = copy.MutableData();
  // An empty copy points at the shared static byte, which stays unwritten because the loop does
  // not run.
  for (uint64_t i = 0; i < copy.Length(); ++i) {
    char c = p[i];
    if (c >= 'a' && c <= 'z') p[i] = static_cast<char>('a' + (c - 'a' + 13) % 26);
    else if (c >= 'A' && c <= 'Z') p[i] = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
  return copy;
}

// The template bodies live here, so another target type needs its own line below to link.
template void AppendUtf8CodePoint(uint32_t, String&);
template void AppendUtf8CodePoint(uint32_t, HeapString&);
template uint64_t GameCharsetToUtf8(const uint8_t*, uint64_t, String&);
template uint64_t GameCharsetToUtf8(const uint8_t*, uint64_t, HeapString&);
template void Base64Encode(const uint8_t*, uint64_t, const char*, String&);
template void Base64Encode(const uint8_t*, uint64_t, const char*, HeapString&);
template void AppendHex(String&, uint8_t);
template void AppendHex(HeapString&, uint8_t);

}  // namespace hlx
