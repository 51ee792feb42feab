// The opcode-stream protocol, the parameter map and the environment decoder,
// on hand-written streams: edge values, truncation at every byte, repeated
// opcodes and unknown ones.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "definitions/Definition.h"
#include "definitions/types/EnvironmentDefinition.h"

namespace hlx {
namespace {

// Builds opcode streams as byte vectors, decodes them, and checks the fields, the parameter map or
// the failure that results. Bytes copies a vector into a ByteBuffer and rewinds it to position 0;
// DecodeEnvironment adds the decode call. A stream is a run of opcodes, each followed by its
// operands, closed by a 0 byte. Each decode starts from a fresh definition, so a value left by one
// stream cannot satisfy the check of another.
ByteBuffer Bytes(const std::vector<uint8_t>& bytes) {
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  if (!bytes.empty()) std::memcpy(buffer.Data(), bytes.data(), bytes.size());
  buffer.SetPosition(0);
  return buffer;
}

// The status comes back by reference while the buffer is a local that ends with this call, so the
// reference must not depend on the buffer.
const AssetStatus& DecodeEnvironment(EnvironmentDefinition& d, const std::vector<uint8_t>& bytes) {
  ByteBuffer buffer = Bytes(bytes);
  return d.Decode(buffer);
}

TEST(EnvironmentDecoder, EmptyStreamKeepsEveryDefault) {
  EnvironmentDefinition d(nullptr, 4);
  ASSERT_TRUE(IsDone(DecodeEnvironment(d, {0})));
  EXPECT_EQ(d.value1, -1);
  EXPECT_EQ(d.value21, 0);
  EXPECT_FLOAT_EQ(d.scale5, 0.7f);
  EXPECT_FLOAT_EQ(d.scale20, 0.17f);
  EXPECT_EQ(d.colour6, 0xFFFFFF);
  EXPECT_EQ(d.word12, 0x5168CCDDu);
  EXPECT_EQ(d.word15, 0xFFFFFF03u);
  EXPECT_EQ(d.value13, 128);
  EXPECT_EQ(d.value17, 256);
  EXPECT_EQ(d.value27, 800);
  EXPECT_EQ(d.Id(), 4);
  EXPECT_FALSE(d.Params());
}

TEST(EnvironmentDecoder, EdgeValues) {
  // Each row fills one of the two member pointers and leaves the other null, which selects the
  // comparison below. A double holds the fractions and the integers up to 65534 exactly.
  struct Case {
    std::vector<uint8_t> stream;
    float EnvironmentDefinition::*scale;
    int32_t EnvironmentDefinition::*value;
    double expected;
  };
  // Operand widths and scales differ by opcode: 0x0200 = 512 gives 2.0 in 256ths for opcode 2, 50
  // gives 0.5 in hundredths for 24, and 16 gives 0.5 in 32nds for 18. The same bytes FF FE are
  // signed for opcode 28 (-2) and unsigned for 21 (65534).
  const Case cases[] = {
      {{2, 0x02, 0x00, 0}, &EnvironmentDefinition::scale2, nullptr, 2.0},
      {{2, 0x00, 0x00, 0}, &EnvironmentDefinition::scale2, nullptr, 0.0},
      {{23, 200, 0}, &EnvironmentDefinition::scale23, nullptr, 200.0},
      {{24, 50, 0}, &EnvironmentDefinition::scale24, nullptr, 0.5},
      {{18, 16, 0}, &EnvironmentDefinition::scale18, nullptr, 0.5},
      {{28, 0xFF, 0xFE, 0}, nullptr, &EnvironmentDefinition::value28, -2},
      {{21, 0xFF, 0xFE, 0}, nullptr, &EnvironmentDefinition::value21, 65534},
      {{6, 0x12, 0x34, 0x56, 0}, nullptr, &EnvironmentDefinition::colour6, 0x123456},
      // Unknown opcodes read nothing: 31 and 249 hand the next bytes on as opcodes.
      {{31, 1, 0x00, 0x05, 0}, nullptr, &EnvironmentDefinition::value1, 5},
      {{249, 3, 0x00, 0x07, 0}, nullptr, &EnvironmentDefinition::value3, 7},
      // A repeated opcode keeps the last value.
      {{1, 0x00, 0x01, 1, 0x00, 0x02, 0}, nullptr, &EnvironmentDefinition::value1, 2},
  };
  for (const Case& c : cases) {
    EnvironmentDefinition d(nullptr, 0);
    ASSERT_TRUE(IsDone(DecodeEnvironment(d, c.stream))) << int(c.stream[0]);
    if (c.scale != nullptr) {
      EXPECT_FLOAT_EQ(d.*c.scale, static_cast<float>(c.expected)) << int(c.stream[0]);
    }
    if (c.value != nullptr) {
      EXPECT_EQ(d.*c.value, static_cast<int32_t>(c.expected)) << int(c.stream[0]);
    }
  }
}

// Opcode 7 reads two values and 26 three; every prefix of a stream without
// its end byte is refused.
TEST(EnvironmentDecoder, EveryTruncationFails) {
  // The zeros before the last byte are operands, so no cut leaves one where an opcode is expected.
  // Keep that when editing the stream, or a shortened copy would end normally and decode.
  const std::vector<uint8_t> full = {7, 0, 1, 0, 2, 26, 1, 0, 2, 0, 3, 0, 12, 1, 2, 3, 4, 6, 9, 8, 7, 0};
  EnvironmentDefinition whole(nullptr, 0);
  ASSERT_TRUE(IsDone(DecodeEnvironment(whole, full)));
  EXPECT_EQ(whole.value7b, 2);
  EXPECT_FLOAT_EQ(whole.vector26[2], 3.0f);
  EXPECT_EQ(whole.word12, 0x01020304u);
  // Runs from the empty stream up to the one that lacks only the closing 0.
  for (size_t n = 0; n < full.size(); ++n) {
    EnvironmentDefinition d(nullptr, 0);
    EXPECT_TRUE(IsFailed(DecodeEnvironment(d, std::vector<uint8_t>(full.begin(), full.begin() + n)))) << n;
  }
}

TEST(ParamMap, OpcodeTwoFortyNine) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    size_t entries;
    int32_t key;
    int32_t intValue;      // when the value is an integer
    const char* text;      // when it is a string
  };
  // After the count, an entry is a flag, a three-byte key with the high byte first, then a
  // four-byte integer or a zero-terminated string. Key 01 02 03 is 65536 + 512 + 3 = 66051. In the
  // merge row key 8 keeps 3 although the second map offers 4, and key 2 is added, hence two
  // entries.
  const Case cases[] = {
      {"count 0 still makes a map", {249, 0, 0}, 0, 0, 0, nullptr},
      {"key bytes 01 02 03", {249, 1, 0, 1, 2, 3, 0, 0, 0, 9, 0}, 1, 66051, 9, nullptr},
      {"flag 2 reads an integer", {249, 1, 2, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFE, 0}, 1, 5, -2, nullptr},
      {"flag 255 reads an integer", {249, 1, 255, 0, 0, 5, 0, 0, 1, 0, 0}, 1, 5, 256, nullptr},
      {"flag 1 reads a string", {249, 1, 1, 0, 0, 6, 'a', 'b', 0, 0}, 1, 6, 0, "ab"},
      {"the first value of a key wins", {249, 2, 0, 0, 0, 4, 0, 0, 0, 1, 1, 0, 0, 4, 'x', 0, 0}, 1, 4, 1, nullptr},
      {"a second 249 merges", {249, 1, 0, 0, 0, 8, 0, 0, 0, 3, 249, 2, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 5, 0},
       2, 8, 3, nullptr},
  };
  for (const Case& c : cases) {
    ParamOnlyDefinition d(nullptr, 0);
    ByteBuffer buffer = Bytes(c.stream);
    ASSERT_TRUE(IsDone(d.Decode(buffer))) << c.what;
    // The map exists only once opcode 249 has been read, so a count of 0 differs from a stream
    // without the opcode.
    ASSERT_TRUE(d.Params()) << c.what;
    EXPECT_EQ(d.Params()->Size(), c.entries) << c.what;
    if (c.entries == 0) continue;
    if (c.text != nullptr) {
      ASSERT_NE(d.StringParam(c.key), nullptr) << c.what;
      EXPECT_EQ(d.StringParam(c.key)->View(), c.text) << c.what;
    } else {
      // -77 is no row's expected value, so a missing key cannot pass by way of the default.
      EXPECT_EQ(d.IntParam(c.key, -77), c.intValue) << c.what;
    }
  }
  // Keys stay sorted; an absent key answers the caller's default.
  ParamOnlyDefinition d(nullptr, 0);
  // The keys arrive as 9, 2, 5 with the values 1, 2, 3, so stream order would not pass the check
  // on entries.
  ByteBuffer buffer = Bytes({249, 3, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 3, 0});
  ASSERT_TRUE(IsDone(d.Decode(buffer)));
  const auto& entries = d.Params()->Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0].key == 2 && entries[1].key == 5 && entries[2].key == 9);
  EXPECT_EQ(d.IntParam(3, -9), -9);
  // Never decoded, so there is no map at all and the default still comes back.
  ParamOnlyDefinition none(nullptr, 0);
  EXPECT_EQ(none.IntParam(3, 11), 11);
}

TEST(ParamMap, TruncatedEntriesFail) {
  const std::vector<uint8_t> full = {249, 2, 1, 0, 0, 1, 'h', 'i', 0, 0, 0, 0, 2, 0, 0, 0, 7, 0};
  for (size_t n = 0; n < full.size(); ++n) {
    ParamOnlyDefinition d(nullptr, 0);
    ByteBuffer buffer = Bytes(std::vector<uint8_t>(full.begin(), full.begin() + n));
    EXPECT_TRUE(IsFailed(d.Decode(buffer))) << n;
  }
  // A count far beyond the bytes reserves nothing and fails.
  ParamOnlyDefinition d(nullptr, 0);
  // The count says 255 but one entry follows; the last 0 is taken as the second entry's flag, and
  // its key is then missing.
  ByteBuffer buffer = Bytes({249, 255, 0, 0, 0, 1, 0, 0, 0, 1, 0});
  EXPECT_TRUE(IsFailed(d.Decode(buffer)));
}

}  // namespace
}  // namespace hlx
