#include "core/text/CharacterEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace hlx {
namespace {

TEST(DecodeUtf8Char, OneStepPerForm) {
  struct Case {
    std::string bytes;
    uint32_t codePoint;
    uint64_t advance;
  };
  const Case cases[] = {
      {"A", 0x41, 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xC3", 0, 1},                   // cut short: 0, one byte consumed
      {"\xE2\x82", 0, 1},
      {"\xF0\x9F\x98\x80", 0x07D8, 3},  // four-byte forms read as three-byte forms
      {"\x80", 0, 1},                   // stray continuation byte gives its low 7 bits
      {"\xBF", 0x3F, 1},
  };
  for (const Case& c : cases) {
    uint64_t position = 0;
    EXPECT_EQ(DecodeUtf8Char(c.bytes.data(), position, c.bytes.size()), c.codePoint) << c.bytes;
    EXPECT_EQ(position, c.advance) << c.bytes;
  }
  uint64_t position = 0;
  EXPECT_EQ(DecodeUtf8Char(nullptr, position, 4), 0u);
  EXPECT_EQ(position, 0u);
  position = 2;
  EXPECT_EQ(DecodeUtf8Char("ab", position, 2), 0u);
  EXPECT_EQ(position, 2u);
}

TEST(CountUtf8CodePoints, CountsDecodingSteps) {
  const std::string ae = "a\xC3\xA9";
  const std::string cut = "\xE2\x82";
  EXPECT_EQ(CountUtf8CodePoints(ae.data(), ae.data() + ae.size()), 2u);
  EXPECT_EQ(CountUtf8CodePoints(cut.data(), cut.data() + cut.size()), 2u);
  EXPECT_EQ(CountUtf8CodePoints(ae.data(), ae.data()), 0u);
}

TEST(CodePointToGameChar, Windows1252) {
  struct Case {
    uint16_t codePoint;
    uint8_t gameChar;
  };
  const Case cases[] = {{0x41, 0x41}, {0x00, 0x00}, {0xE9, 0xE9}, {0xA0, 0xA0}, {0x20AC, 0x80},
                        {0x2122, 0x99}, {0x2019, 0x92}, {0x0178, 0x9F}, {0x80, 63}, {0x9D, 63},
                        {0x0100, 63}, {0x4E2D, 63}};
  for (const Case& c : cases) EXPECT_EQ(CodePointToGameChar(c.codePoint), c.gameChar) << c.codePoint;
  EXPECT_EQ(CodePointToCp1252Char(0x2019), -110);
  EXPECT_EQ(CodePointToCp1252Char(0x0100), 63);
  EXPECT_EQ(CodePointToCp1252(0x00A0), 63);
  EXPECT_EQ(CodePointToCp1252(0x20AC), 0x80);
}

}  // namespace
}  // namespace hlx
