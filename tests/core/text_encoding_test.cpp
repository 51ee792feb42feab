#include "core/text/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace hlx {
namespace {

std::string Bytes(const StringBase& s) { return std::string(s.View()); }

TEST(GameCharset, DecodesToUtf8) {
  struct Case {
    std::string gameBytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"\x41\x80\x81\xE9", "A\xE2\x82\xAC\xC3\xA9"},  // A, euro sign, nothing, e acute
      {"\x8D\x8F\x90\x9D", ""},                       // the other undefined bytes vanish too
      {"\x99\x9F\xA0", "\xE2\x84\xA2\xC5\xB8\xC2\xA0"},
      {"", ""},
  };
  for (const Case& c : cases) {
    String target("old contents");
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.gameBytes.data());
    EXPECT_EQ(GameCharsetToUtf8(bytes, c.gameBytes.size(), target), c.gameBytes.size());
    EXPECT_EQ(Bytes(target), c.utf8);
  }
  EXPECT_EQ(kGameCharsetToCodePoint[0x80], 0x20AC);
  EXPECT_EQ(kGameCharsetToCodePoint[0x81], 0);
  EXPECT_EQ(kGameCharsetToCodePoint[0xFF], 0xFF);
}

TEST(Utf8, AppendCodePointAndLength) {
  struct Case {
    uint32_t codePoint;
    std::string bytes;
  };
  const Case cases[] = {{0, ""}, {0x41, "A"}, {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"},
                        {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, ""}};
  for (const Case& c : cases) {
    HeapString s;
    AppendUtf8CodePoint(c.codePoint, s);
    EXPECT_EQ(Bytes(s), c.bytes) << c.codePoint;
  }
  EXPECT_EQ(Utf8Length("", 0), 1u);
  EXPECT_EQ(Utf8Length("n\xC3\xA9", 3), 3u);
}

TEST(Base64, BothAlphabets) {
  const Base64Table& table = GetBase64Alphabet();
  EXPECT_EQ(&table, &GetBase64Alphabet());
  struct Case {
    std::string bytes;
    const char* standard;
    const char* variant;
  };
  const Case cases[] = {{"", "", ""},
                        {"f", "Zg==", "Zg=="},
                        {"fo", "Zm8=", "Zm8="},
                        {"foo", "Zm9v", "Zm9v"},
                        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
                        {"\xFB\xFF", "+/8=", "*-8="},
                        {"\xFB\xEF\xBE", "++++", "****"}};
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    HeapString standard("data=");
    Base64Encode(bytes, c.bytes.size(), table.standard, standard);
    EXPECT_EQ(Bytes(standard), std::string("data=") + c.standard);
    String variant;
    Base64Encode(bytes, c.bytes.size(), table.variant, variant);
    EXPECT_EQ(Bytes(variant), c.variant);
  }
  EXPECT_EQ(table.decode[static_cast<unsigned char>('+')], 62);
  EXPECT_EQ(table.decode[static_cast<unsigned char>('*')], 62);
  EXPECT_EQ(table.decode[static_cast<unsigned char>('/')], 63);
  EXPECT_EQ(table.decode[static_cast<unsigned char>('-')], 63);
  EXPECT_EQ(table.decode[static_cast<unsigned char>('A')], 0);
  EXPECT_EQ(table.decode[static_cast<unsigned char>('9')], 61);
  EXPECT_EQ(table.decode[static_cast<unsigned char>('=')], -1);
}

TEST(Hex, TwoUpperCaseDigits) {
  HeapString s;
  for (uint8_t b : {uint8_t{10}, uint8_t{0}, uint8_t{0xFF}, uint8_t{0x7C}}) AppendHex(s, b);
  EXPECT_EQ(Bytes(s), "0A00FF7C");
}

TEST(NormaliseName, KeyForm) {
  struct Case {
    std::string name;
    int mode;
    std::string key;
  };
  const Case cases[] = {
      {" Z\xC3\xA9z\xC3\xA9-Top ", 1, "zeze_top"},
      {"Abcdefghijklm", 1, ""},  // 13 code points: too long for mode 1
      {"Abcdefghijklm", 2, "abcdefghijklm"},
      {"___", 1, ""},
      {"", 1, ""},
      {"Dor\xC3\xA0", 1, "dor"},  // the trailing byte A0 is trimmed; the lone C3 adds nothing
      {"[Mod] #1", 1, "[mod]_#1"},
      {"\xC3\x86sir \xC3\xAC", 1, "\xC3\x86sir_\xC3\xAC"},  // not folded; the C locale lowers only A to Z
      {"\xC5\x92uvre", 1, "suvre"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(NormaliseName(c.name.data(), c.name.size(), c.mode)), c.key) << c.name;
  }
}

TEST(Rot13, RotatesLettersOnly) {
  HeapString once = Rot13Copy(String("Hello, World 9"));
  EXPECT_EQ(Bytes(once), "Uryyb, Jbeyq 9");
  EXPECT_EQ(Bytes(Rot13Copy(once)), "Hello, World 9");
}

}  // namespace
}  // namespace hlx
