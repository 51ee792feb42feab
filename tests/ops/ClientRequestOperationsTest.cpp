/*
 * Runs script operations that send client requests and compares what reaches the recording sender:
 * number, size kind and payload bytes. A table of cases drives the byte-for-byte test, with a new
 * machine for each row so that sent[0] belongs to that row. The later tests cover text limits,
 * refused tiles, a context with no sender, and ClientRequest used directly up to and past its
 * payload limit. An operation that sends nothing can still answer Continue, so the tests look at
 * the sent list and the operand stacks as well as the status.
 */
#include <gtest/gtest.h>

#include "ops/ClientRequest.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

// A sizeKind of 1 or 5 is the exact payload size; -1 puts one length byte in front and -2 puts
// two, high byte first. The length leaves itself out: in {4, 128, 'a', 'b', 0} four bytes follow
// the 4.
struct RequestCase {
  const char* name;
  std::vector<int32_t> ints;
  std::vector<std::string> strings;
  int32_t number;
  int32_t sizeKind;
  std::vector<uint8_t> payload;
};

TEST(ClientRequestOperationsTest, RequestsAreBuiltByteForByte) {
  // The coded text sends its operand as 128 minus the value in eight bits: 200 gives -72, which is
  // 184. In the tile request y = 0x2A5 becomes 0x02, then 0xA5 + 0x80 cut to 0x25; mode 1 becomes
  // 0xFF and x goes low byte first. Two operations share request 41 and differ in the last byte: 0
  // or 1 for two texts, 2 or 3 for the flagged three.
  const std::vector<RequestCase> cases = {
      {"SendByteRequest", {0x1FF}, {}, 34, 1, {0xFF}},
      {"SendCodedTextRequest", {0}, {"ab"}, 67, -1, {4, 128, 'a', 'b', 0}},
      {"SendCodedTextRequest", {200}, {""}, 67, -1, {2, 184, 0}},
      // x = 0x123, y = 0x2A5, mode 1
      {"SendTileRequest", {1, (0x2A5 << 14) | 0x123}, {}, 7, 5, {0x02, 0x25, 0xFF, 0x23, 0x01}},
      {"SendTileRequest", {0, 0}, {}, 7, 5, {0, 128, 0, 0, 0}},
      {"SendNameCodeAndTextRequest", {0, 1}, {"Al", "hi"}, 116, -1, {8, 'A', 'l', 0, 0xFF, 1, 'h', 'i', 0}},
      {"SendNameCodeAndTextRequest", {3, 2}, {"", "\xC3\xA9"}, 116, -1, {5, 0, 2, 0, 0xE9, 0}},
      {"SendShortTextAndNameRequest", {}, {"Al", "hi"}, 16, -1, {6, 'h', 'i', 0, 'A', 'l', 0}},
      {"SendNameAndShortTextRequest", {}, {"Al", "hi"}, 1, -1, {6, 'A', 'l', 0, 'h', 'i', 0}},
      {"SendTwoLongTextsRequest", {1}, {"", ""}, 88, -2, {0, 5, 0, 0, 0, 0, 0xFF}},
      {"SendTwoLongTextsRequest", {0}, {"a", "b"}, 88, -2, {0, 7, 0, 'a', 0, 0, 'b', 0, 0}},
      {"SendThreeTextRequestFlagged", {0}, {"a", "b", "c"}, 41, -2, {0, 7, 'a', 0, 'b', 0, 'c', 0, 2}},
      {"SendThreeTextRequestFlagged", {1}, {"a", "", ""}, 41, -2, {0, 5, 'a', 0, 0, 0, 3}},
      {"SendTwoTextRequest", {1}, {"a", "b"}, 41, -2, {0, 6, 'a', 0, 'b', 0, 0, 1}},
      {"SendTwoTextRequest", {7}, {"", ""}, 41, -2, {0, 4, 0, 0, 0, 0}},
  };
  for (const RequestCase& c : cases) {
    OpsMachine ops;
    ASSERT_EQ(ops.Run(c.name, c.ints, c.strings), ScriptStatus::Continue) << c.name;
    EXPECT_TRUE(ops.Ints().empty() && ops.Strings().empty()) << c.name;
    ASSERT_EQ(ops.requests.sent.size(), 1u) << c.name;
    const SentRequest& sent = ops.requests.sent[0];
    EXPECT_EQ(sent.connection, ScriptConnection::Active) << c.name;
    EXPECT_EQ(sent.number, c.number) << c.name;
    EXPECT_EQ(sent.sizeKind, c.sizeKind) << c.name;
    EXPECT_EQ(sent.payload, c.payload) << c.name;
  }
}

TEST(ClientRequestOperationsTest, ShortTextsAreCutAndLongTextsRefused) {
  OpsMachine ops;
  const std::string longText(40, 'x');
  ASSERT_EQ(ops.Run("SendNameAndShortTextRequest", {}, {"A", longText}), ScriptStatus::Continue);
  ASSERT_EQ(ops.requests.sent.size(), 1u);
  EXPECT_EQ(ops.requests.sent[0].payload.size(), 1u + 2 + 31);  // 30 bytes kept, then the zero
  ASSERT_EQ(ops.Run("SendNameCodeAndTextRequest", {1, 1}, {"A", std::string(100, 'y')}), ScriptStatus::Continue);
  // Length byte, "A" with its zero, two code bytes, then 80 bytes of text and a zero make 86.
  EXPECT_EQ(ops.requests.sent[1].payload.size(), 1u + 2 + 2 + 81);
  // Over 500 code points: operands gone, nothing sent.
  ASSERT_EQ(ops.Run("SendTwoLongTextsRequest", {1}, {std::string(501, 'a'), ""}), ScriptStatus::Continue);
  // The limit holds for either text, so the long one is tried in second place too.
  ASSERT_EQ(ops.Run("SendTwoLongTextsRequest", {1}, {"", std::string(501, 'a')}), ScriptStatus::Continue);
  EXPECT_EQ(ops.requests.sent.size(), 2u);
  EXPECT_TRUE(ops.Ints().empty() && ops.Strings().empty());
  // A text whose length would not fit the length byte is refused, not wrapped.
  ASSERT_EQ(ops.Run("SendCodedTextRequest", {0}, {std::string(300, 'z')}), ScriptStatus::Continue);
  // The coding byte, 300 characters and the zero make 302, which a single length byte would hold
  // as 46.
  EXPECT_EQ(ops.requests.sent.size(), 2u);
}

TEST(ClientRequestOperationsTest, BadTilesAreScriptErrors) {
  OpsMachine ops;
  // Operands are the mode, then the packed tile. A tile of -1 fails with a valid mode, and modes 3
  // and -1 fail with a valid tile.
  EXPECT_EQ(ops.Run("SendTileRequest", {0, -1}), ScriptStatus::Error);
  EXPECT_EQ(ops.Run("SendTileRequest", {3, 5}), ScriptStatus::Error);
  EXPECT_EQ(ops.Run("SendTileRequest", {-1, 5}), ScriptStatus::Error);
  EXPECT_TRUE(ops.requests.sent.empty());
}

TEST(ClientRequestOperationsTest, WithoutSenderNothingIsSentAndOperandsLeave) {
  OpsMachine ops;
  ops.context.requests = nullptr;
  ASSERT_EQ(ops.Run("SendByteRequest", {5}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendNameAndShortTextRequest", {}, {"a", "b"}), ScriptStatus::Continue);
  EXPECT_TRUE(ops.Ints().empty() && ops.Strings().empty());
}

TEST(ClientRequestOperationsTest, PooledBufferSizesBoundThePayload) {
  ClientRequest small(60, ClientRequest::kByteLength);
  EXPECT_EQ(small.PayloadLimit(), 255u);
  for (int i = 0; i < 255; ++i) small.Payload().WriteUInt8(1);
  RecordingRequests requests;
  ScriptContext context;
  context.requests = &requests;
  EXPECT_TRUE(small.Send(context));
  ClientRequest tooMany(60, ClientRequest::kByteLength);
  // Writing the 256th byte raises nothing here; the excess shows when Send returns false.
  for (int i = 0; i < 256; ++i) tooMany.Payload().WriteUInt8(1);
  EXPECT_FALSE(tooMany.Send(context));
  ClientRequest large(88, ClientRequest::kShortLength);
  EXPECT_EQ(large.PayloadLimit(), ClientRequest::kLargeBuffer - 3);
  for (uint32_t i = 0; i < ClientRequest::kLargeBuffer - 3; ++i) large.Payload().WriteUInt8(2);
  EXPECT_TRUE(large.Send(context));
  ClientRequest overflow(88, ClientRequest::kShortLength);
  for (uint32_t i = 0; i < ClientRequest::kLargeBuffer; ++i) overflow.Payload().WriteUInt8(2);
  EXPECT_FALSE(overflow.Send(context));
  ClientRequest fixed(34, 1);
  EXPECT_FALSE(fixed.Send(context));  // short of its fixed size
  // Five requests were tried, and the three refused ones left no record, so index 1 is the large
  // one.
  ASSERT_EQ(requests.sent.size(), 2u);
  EXPECT_EQ(requests.sent[1].payload[0], (ClientRequest::kLargeBuffer - 3) >> 8);
  EXPECT_EQ(requests.sent[1].payload[1], (ClientRequest::kLargeBuffer - 3) & 0xFF);
}

}  // namespace
}  // namespace hlx::test
