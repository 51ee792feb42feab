#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "protocol/HuffmanCodec.h"

namespace hlx {
namespace {

// A complete code: lowercase and a few others take 6 bits, 32-95 take 8,
// the upper half 9; control characters have no code.
std::vector<uint8_t> MixedLengths() {
  std::vector<uint8_t> lengths(256, 0);
  for (int i = 96; i < 128; ++i) lengths[i] = 6;
  for (int i = 32; i < 96; ++i) lengths[i] = 8;
  for (int i = 128; i < 256; ++i) lengths[i] = 9;
  return lengths;
}

HuffmanCodec MixedCodec() {
  HuffmanCodec codec;
  const std::vector<uint8_t> lengths = MixedLengths();
  EXPECT_TRUE(codec.Build(lengths.data(), lengths.size()));
  return codec;
}

std::string Text(size_t n) {
  const std::string alphabet = "the quick brown fox JUMPS over 13 lazy dogs! ";
  std::string out;
  for (size_t i = 0; i < n; ++i) out += alphabet[i % alphabet.size()];
  return out;
}

TEST(HuffmanCodec, RoundTripsTextsOfEveryLengthForm) {
  HuffmanCodec codec = MixedCodec();
  for (size_t n : {0, 1, 127, 128, 300, 500}) {
    ByteBuffer buffer;
    buffer.Resize(2000);
    const std::string text = Text(n);
    const uint64_t written = codec.Compress(buffer, String(text));
    EXPECT_EQ(written, buffer.Position()) << n;
    if (n < 128) {
      EXPECT_EQ(buffer.Data()[0], n);
    } else {
      EXPECT_EQ(buffer.Data()[0], 0x80 | (n >> 8));
      EXPECT_EQ(buffer.Data()[1], n & 0xFF);
    }
    buffer.WriteUInt8(0x5A);  // the packet's next field
    buffer.SetPosition(0);
    String back("old");
    ASSERT_TRUE(codec.Decompress(back, buffer)) << n;
    EXPECT_EQ(std::string(back.View()), text) << n;
    EXPECT_EQ(buffer.ReadUInt8(), 0x5A) << n;
  }
  // An empty text is the single byte 0.
  ByteBuffer empty;
  empty.Resize(4);
  EXPECT_EQ(codec.Compress(empty, String("")), 1u);
}

TEST(HuffmanCodec, EightBitCodesAreThePlainBytesAndEndOnAByteBoundary) {
  HuffmanCodec codec;
  const std::vector<uint8_t> lengths(256, 8);
  ASSERT_TRUE(codec.Build(lengths.data(), lengths.size()));
  EXPECT_EQ(codec.Codes()[65], 65u << 24);
  ByteBuffer buffer;
  buffer.Resize(16);
  EXPECT_EQ(codec.Compress(buffer, String("AB")), 3u);
  EXPECT_EQ(buffer.Data()[1], 'A');
  EXPECT_EQ(buffer.Data()[2], 'B');
}

TEST(HuffmanCodec, CharactersWithoutACodeAreCountedButAddNoBits) {
  HuffmanCodec codec = MixedCodec();
  ByteBuffer buffer;
  buffer.Resize(16);
  // 'a' (6 bits), a tab (no code), 'b' (6 bits): count 3, 12 bits.
  EXPECT_EQ(codec.Compress(buffer, String("a\tb")), 3u);
  EXPECT_EQ(buffer.Data()[0], 3);
}

TEST(HuffmanCodec, BadLengthTablesAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> lengths;
  };
  std::vector<uint8_t> tooMany(257, 9);
  const std::vector<Case> cases = {
      {"a length above 32", {1, 33}},
      {"over-full code space", {1, 1, 1}},
      {"no code at all", {0, 0, 0}},
      {"more than 256 symbols", tooMany},
      {"empty file", {}},
  };
  for (const Case& c : cases) {
    HuffmanCodec codec;
    EXPECT_FALSE(codec.Build(c.lengths.data(), c.lengths.size())) << c.name;
    EXPECT_FALSE(codec.Ready()) << c.name;
    ByteBuffer buffer;
    buffer.Resize(8);
    EXPECT_EQ(codec.Compress(buffer, String("a")), 0u) << c.name;
  }
  HuffmanCodec full;
  const std::vector<uint8_t> thirtyTwo = {1, 2, 2, 32};
  EXPECT_FALSE(full.Build(thirtyTwo.data(), thirtyTwo.size())) << "over-full by the 32-bit codes";
}

TEST(HuffmanCodec, ATruncatedTextFailsWithoutTouchingTextOrPosition) {
  HuffmanCodec codec = MixedCodec();
  ByteBuffer full;
  full.Resize(64);
  const uint64_t written = codec.Compress(full, String("hello world"));
  for (uint64_t cut = 0; cut < written; ++cut) {
    ByteBuffer shortBuffer;
    shortBuffer.Resize(cut == 0 ? 0 : cut);
    if (cut > 0) std::memcpy(shortBuffer.Data(), full.Data(), cut);
    String text("kept");
    EXPECT_FALSE(codec.Decompress(text, shortBuffer)) << cut;
    EXPECT_EQ(std::string(text.View()), "kept") << cut;
  }
}

TEST(HuffmanCodec, LongTextsAreCutAtTheLengthFieldsLimit) {
  HuffmanCodec codec = MixedCodec();
  ByteBuffer buffer;
  buffer.Resize(40000);
  const std::string text(40000, 'e');
  EXPECT_GT(codec.Compress(buffer, String(text)), 0u);
  buffer.SetPosition(0);
  EXPECT_EQ(buffer.ReadSmart(), HuffmanCodec::kMaxTextLength);
  ByteBuffer tiny;
  tiny.Resize(3);
  EXPECT_EQ(codec.Compress(tiny, String(Text(50))), 0u) << "no room: nothing written";
  EXPECT_EQ(tiny.Position(), 0u);
  EXPECT_TRUE(tiny.Failed());
}

}  // namespace
}  // namespace hlx
