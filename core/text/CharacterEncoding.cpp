/*
 * Decodes UTF-8 one step at a time and maps code points to the 8-bit game character set.
 * DecodeUtf8Char moves the caller's position, and both the counting and the markup escaping loop
 * on it until the input is used up. The mapping functions share one table, so they agree on the
 * byte for a code point.
 */
#include "core/text/CharacterEncoding.h"

namespace hlx {

uint32_t DecodeUtf8Char(const char* text, uint64_t& position, uint64_t length) {
  if (text == nullptr || position >= length) return 0;
  const uint64_t p = position;
  const uint8_t b = static_cast<uint8_t>(text[p]);
  position = p + 1;
  // The wider form is tested first, since its leads would also pass the 0xC0 test. The bytes E2 82
  // AC give 0x2000 | 0x80 | 0x2C, which is 0x20AC.
  if (b >= 0xE0) {
    if (p + 3 > length) return 0;
    position = p + 3;
    return (static_cast<uint32_t>(b & 0x0F) << 12) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[p + 1]) & 0x3F) << 6) |
           (static_cast<uint8_t>(text[p + 2]) & 0x3F);
  }
  if (b >= 0xC0) {
    if (p + 2 > length) return 0;
    position = p + 2;
    return (static_cast<uint32_t>(b & 0x1F) << 6) | (static_cast<uint8_t>(text[p + 1]) & 0x3F);
  }
  return b & 0x7F;
}

uint64_t CountUtf8CodePoints(const char* first, const char* last) {
  const uint64_t length = static_cast<uint64_t>(last - first);
  uint64_t position = 0;
  uint64_t count = 0;
  // Ends because a step that starts inside the length moves at least one byte. A cut-off E2 82
  // counts as two: the lead, then the byte left over.
  while (position < length) {
    DecodeUtf8Char(first, position, length);
    ++count;
  }
  return count;
}

int32_t CodePointToCp1252(int32_t codePoint) {
  switch (codePoint) {
    case 0x20AC: return 0x80;
    case 0x201A: return 0x82;
    case 0x0192: return 0x83;
    case 0x201E: return 0x84;
    case 0x2026: return 0x85;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x02C6: return 0x88;
    case 0x2030: return 0x89;
    case 0x0160: return 0x8A;
    case 0x2039: return 0x8B;
    case 0x0152: return 0x8C;
    case 0x017D: return 0x8E;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x02DC: return 0x98;
    case 0x2122: return 0x99;
    case 0x0161: return 0x9A;
    case 0x203A: return 0x9B;
    case 0x0153: return 0x9C;
    case 0x017E: return 0x9E;
    case 0x0178: return 0x9F;
    default: return kGameCharUnknown;
  }
}

uint8_t CodePointToGameChar(uint16_t codePoint) {
  // Units 128 to 159 go to the table as well and, having no case there, come out as 63.
  if (codePoint < 128 || (codePoint >= 160 && codePoint <= 255)) return static_cast<uint8_t>(codePoint);
  return static_cast<uint8_t>(CodePointToCp1252(codePoint));
}

int8_t CodePointToCp1252Char(uint16_t codePoint) {
  // Bytes from 128 up turn negative: 0x20AC maps to 0x80 and is returned as -128.
  return static_cast<int8_t>(CodePointToGameChar(codePoint));
}

void EscapeMarkup(std::string& output, std::string_view input) {
  // The input must not point into output, whose storage may move here.
  output.reserve(output.size() + input.size());
  uint64_t position = 0;
  while (position < input.size()) {
    const uint32_t cp = DecodeUtf8Char(input.data(), position, input.size());
    if (cp == 0) continue;
    if (cp == '<') {
      output += "<lt>";
    } else if (cp == '>') {
      output += "<gt>";
    } else if (cp < 0x80) {
      output.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // For example, 0xE9 is written as C3 A9.
      output.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      output.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      output.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      output.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      output.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
}

std::string EscapeMarkup(std::string_view input) {
  std::string output;
  EscapeMarkup(output, input);
  return output;
}

}  // namespace hlx
