/*
 * Checks what public and private chat messages look like when sent, by decoding the compressed
 * text back out of the request. Public messages have leading effect words turned into a colour and
 * a motion byte, while private ones carry the recipient's name. Sender and Decoded build their
 * codecs from the same code lengths, so they agree on the codes. Without usable codec tables the
 * operation suspends and sends nothing.
 */
#include <gtest/gtest.h>

#include "core/buffer/ByteBuffer.h"
#include "protocol/HuffmanCodec.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

// Every byte with an 8-bit code.
void ReadyCodec(HuffmanCodec& codec) {
  // 256 codes of 8 bits fill the code space exactly, and text keeps its length when compressed.
  const std::vector<uint8_t> lengths(256, 8);
  ASSERT_TRUE(codec.Build(lengths.data(), lengths.size()));
}

std::string Decoded(const std::vector<uint8_t>& payload, size_t offset) {
  HuffmanCodec codec;
  ReadyCodec(codec);
  ByteBuffer buffer;
  // The header before offset is skipped, and the position goes back to 0 after writing so that
  // decoding starts at the first byte.
  buffer.Resize(payload.size() - offset);
  buffer.WriteBytes(payload.data() + offset, payload.size() - offset);
  buffer.SetPosition(0);
  String text;
  EXPECT_TRUE(codec.Decompress(text, buffer));
  return std::string(text.View());
}

struct EffectCase {
  int32_t language;
  const char* text;
  int32_t colour, motion;
  const char* message;
};

TEST(ChatSendOperationsTest, EffectWordsChooseColourAndMotion) {
  // One colour and one motion word are taken, in either order and ignoring case, but only at the
  // start and in the display language. Yellow leaves the colour at 0, so a Red after it still
  // counts, while after red the word green stays in the message.
  const std::vector<EffectCase> cases = {
      {0, "red:wave:Hello", 1, 1, "Hello"},   {0, "wave:red:Hello", 1, 1, "Hello"},
      {0, "Yellow:Red:Hi", 1, 0, "Hi"},       {0, "red:green:Hi", 1, 0, "green:Hi"},
      {0, "note: red:Hi", 0, 0, "note: red:Hi"}, {0, "red:", 1, 0, ""},
      {1, "rot:Hallo", 1, 0, "Hallo"},        {1, "red:Hallo", 0, 0, "red:Hallo"},
      {0, "glow3:slide:x", 11, 5, "x"},
  };
  for (const EffectCase& c : cases) {
    // A new machine for each case keeps the sent list to this one message.
    OpsMachine ops;
    HuffmanCodec codec;
    ReadyCodec(codec);
    ops.game.huffman = &codec;
    ops.context.displayLanguage = c.language;
    ASSERT_EQ(ops.Run("SendPublicChatMessage", {}, {c.text}), ScriptStatus::Continue) << c.text;
    ASSERT_EQ(ops.requests.sent.size(), 1u) << c.text;
    const std::vector<uint8_t>& payload = ops.requests.sent[0].payload;
    EXPECT_EQ(ops.requests.sent[0].number, 87);
    ASSERT_GE(payload.size(), 4u);
    // The size byte does not count itself.
    EXPECT_EQ(payload[0], payload.size() - 1) << c.text;
    EXPECT_EQ(payload[1], c.colour) << c.text;
    EXPECT_EQ(payload[2], c.motion) << c.text;
    EXPECT_EQ(Decoded(payload, 3), c.message) << c.text;
  }
}

TEST(ChatSendOperationsTest, PrivateMessagesCarryTheRecipient) {
  OpsMachine ops;
  HuffmanCodec codec;
  ReadyCodec(codec);
  ops.game.huffman = &codec;
  ASSERT_EQ(ops.Run("SendPrivateChatMessage", {}, {"Bob", "hi there"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.requests.sent.size(), 1u);
  const std::vector<uint8_t>& payload = ops.requests.sent[0].payload;
  EXPECT_EQ(ops.requests.sent[0].number, 111);
  EXPECT_EQ(ops.requests.sent[0].sizeKind, -2);
  // The size takes two bytes here, high byte first, and leaves both out of the count.
  EXPECT_EQ((payload[0] << 8) | payload[1], static_cast<int>(payload.size()) - 2);
  EXPECT_EQ(std::vector<uint8_t>(payload.begin() + 2, payload.begin() + 6), (std::vector<uint8_t>{'B', 'o', 'b', 0}));
  EXPECT_EQ(Decoded(payload, 6), "hi there");
  // A public text whose compressed form passes the length byte is dropped.
  ASSERT_EQ(ops.Run("SendPublicChatMessage", {}, {std::string(300, 'a')}), ScriptStatus::Continue);
  // 300 letters take at least 300 bytes, more than the 255 one byte can hold, so the count stays
  // at the private message alone.
  EXPECT_EQ(ops.requests.sent.size(), 1u);
}

TEST(ChatSendOperationsTest, WithoutCodecTablesTheScriptWaits) {
  OpsMachine ops;
  HuffmanCodec empty;  // no source: its tables cannot load
  ops.game.huffman = &empty;
  EXPECT_EQ(ops.Run("SendPublicChatMessage", {}, {"hello"}), ScriptStatus::Suspend);
  // The text stays on the string stack, so a later try can still send it.
  EXPECT_EQ(ops.Strings(), std::vector<std::string>{"hello"});
  EXPECT_TRUE(ops.requests.sent.empty());
}

}  // namespace
}  // namespace hlx::test
