/*
 * Checks the typed value codecs and the small packet readers byte for byte, against buffers built
 * by hand with BufferOf. Each codec is looked up by its kind number, writes a value, reads it
 * back, and is then given one byte too few in both directions. The readers move the buffer's own
 * position, and running out of bytes is reported through Failed() on that buffer, so the tests ask
 * the buffer after the call. A failed fixed-width read returns 0, which by itself looks the same
 * as a real zero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/containers/TypedValue.h"
#include "net/IsaacRandom.h"
#include "protocol/ProtocolReaders.h"
#include "protocol/TypedValueCodec.h"

namespace hlx {
namespace {

// The bytes are copied in through Data(), so the position stays at the start and the buffer is
// ready to read. An empty vector skips the copy and gives an unsized buffer.
ByteBuffer BufferOf(const std::vector<uint8_t>& bytes) {
  ByteBuffer buffer;
  if (!bytes.empty()) {
    buffer.Resize(bytes.size());
    std::memcpy(buffer.Data(), bytes.data(), bytes.size());
  }
  return buffer;
}

TEST(TypedValueCodec, EachCodecWritesAndReadsItsBytesAndRefusesOneByteShort) {
  struct Case {
    int32_t kind;
    TypedValue value;
    std::vector<uint8_t> bytes;       // what Write produces
    std::vector<uint8_t> readBytes;   // what Read takes for the same value
  };
  std::vector<Case> cases(4);
  cases[0].kind = 0;
  cases[0].value.SetInt(-2);
  cases[0].bytes = {0xFF, 0xFF, 0xFF, 0xFE};
  cases[1].kind = 1;
  cases[1].value.SetInt64(0x0102030405060708LL);
  cases[1].bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  cases[2].kind = 2;
  // Writing puts a zero before the text and another after it, while reading starts at the first
  // character, so the two directions need separate byte lists.
  cases[2].value.SetString(String("ab"));
  cases[2].bytes = {0, 'a', 'b', 0};
  cases[2].readBytes = {'a', 'b', 0};
  cases[3].kind = 3;
  // One byte for w, then x, y and z as four-byte integers with the fraction cut towards zero: 2.9
  // becomes 2, -2.9 becomes -2 (FF FF FF FE) and 0.4 becomes 0.
  cases[3].value.SetPoint(ValuePoint{1, 2.9f, -2.9f, 0.4f});
  cases[3].bytes = {1, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0};
  for (Case& c : cases) {
    const TypedValueCodec* codec = GetTypedValueCodec(c.kind);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->Kind(), c.kind);
    ByteBuffer out;
    // The room is exact, so a codec that wrote one byte too many would fail here.
    out.Resize(c.bytes.size());
    codec->Write(c.value, out);
    EXPECT_FALSE(out.Failed()) << c.kind;
    EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + out.Capacity()), c.bytes) << c.kind;

    const std::vector<uint8_t> readBytes = c.readBytes.empty() ? c.bytes : c.readBytes;
    ByteBuffer in = BufferOf(readBytes);
    TypedValue back;
    codec->Read(back, in);
    EXPECT_FALSE(in.Failed()) << c.kind;
    EXPECT_EQ(in.Position(), readBytes.size()) << c.kind;
    EXPECT_EQ(back.TypeId(), c.value.TypeId()) << c.kind;

    ByteBuffer cut = BufferOf(std::vector<uint8_t>(readBytes.begin(), readBytes.end() - 1));
    TypedValue untouched;
    // The 77 must survive the failed read, also for kind 0, which reads into the same type.
    untouched.SetInt(77);
    codec->Read(untouched, cut);
    EXPECT_TRUE(cut.Failed()) << c.kind;
    EXPECT_EQ(*untouched.Get<int32_t>(), 77) << c.kind;

    ByteBuffer small;
    small.Resize(c.bytes.size() - 1);
    codec->Write(c.value, small);
    EXPECT_TRUE(small.Failed()) << c.kind;
  }
  ByteBuffer coord = BufferOf(cases[3].bytes);
  TypedValue point;
  GetTypedValueCodec(3)->Read(point, coord);
  const ValuePoint* p = point.Get<ValuePoint>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->w, 1);
  EXPECT_EQ(p->x, 2.0f);
  EXPECT_EQ(p->y, -2.0f);
  EXPECT_EQ(p->z, 0.0f);
  // The written string reads back empty from its start: the leading zero.
  ByteBuffer text = BufferOf(cases[2].bytes);
  TypedValue first;
  GetTypedValueCodec(2)->Read(first, text);
  EXPECT_TRUE(first.GetString()->IsEmpty());
  EXPECT_EQ(GetTypedValueCodec(4), nullptr);
  // A value of another type is not written.
  ByteBuffer wrong;
  // Eight bytes are more than kind 0 needs, so the failure comes from the int64 value and not from
  // a lack of room.
  wrong.Resize(8);
  GetTypedValueCodec(0)->Write(cases[1].value, wrong);
  EXPECT_TRUE(wrong.Failed());
}

TEST(ProtocolReaders, VarWidthFields) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t value;
    uint32_t bits;
  };
  // Two prefix bits choose how many value bits follow: 00 none, 01 five, 10 eight, 11 eleven. 0x6A
  // is 01 10101 0, which gives 21 after 7 bits.
  const std::vector<Case> cases = {
      {{0x00}, 0, 2},
      {{0x6A, 0x00}, 21, 7},            // 01 10101
      {{0xFF, 0xFE}, 2047, 13},         // 11 then eleven 1-bits
      {{0x80, 0x40}, 1, 10},            // 10 then 00000001
  };
  for (const Case& c : cases) {
    ByteBuffer buffer = BufferOf(c.bytes);
    BitReader reader(buffer);
    EXPECT_EQ(ReadVarWidth(reader), c.value);
    EXPECT_EQ(reader.BitPosition(), c.bits);
  }
  // The prefix 11 asks for eleven more bits, but six are left.
  ByteBuffer shortBuffer = BufferOf({0xC0});
  BitReader reader(shortBuffer);
  ReadVarWidth(reader);
  EXPECT_TRUE(shortBuffer.Failed());
}

TEST(ProtocolReaders, FixedWidthReadsAndWrites) {
  ByteBuffer mixed = BufferOf({1, 2, 3, 4});
  // The bytes are swapped within each half: 1, 2, 3, 4 reads as 02 01 04 03.
  EXPECT_EQ(ReadUInt32MixedAlt(mixed), 0x02010403u);
  ByteBuffer mixedShort = BufferOf({1, 2, 3});
  EXPECT_EQ(ReadUInt32MixedAlt(mixedShort), 0u);
  EXPECT_TRUE(mixedShort.Failed());

  ByteBuffer wide = BufferOf({1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(ReadUInt64(wide), 0x0102030405060708ull);
  ByteBuffer wideShort = BufferOf({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(ReadUInt64(wideShort), 0u);
  EXPECT_TRUE(wideShort.Failed());

  ByteBuffer zero = BufferOf({9, 9, 9, 9, 9, 9, 9, 9});
  zero.SetPosition(5);
  WriteZero16(zero);
  EXPECT_EQ(zero.Position(), 7u);
  EXPECT_EQ(zero.Data()[5], 0);
  EXPECT_EQ(zero.Data()[6], 0);
  EXPECT_EQ(zero.Data()[7], 9);
}

TEST(ProtocolReaders, SmallLookups) {
  std::vector<int32_t> three = {1, 2, 3};
  ResizeToEightSlots(three);
  EXPECT_EQ(three, (std::vector<int32_t>{1, 2, 3, 0, 0, 0, 0, 0}));
  std::vector<int32_t> twelve(12, 7);
  // Index 8 is the first slot to be cut off, so a result of eight sevens shows that the front is
  // kept.
  twelve[8] = 1;
  ResizeToEightSlots(twelve);
  EXPECT_EQ(twelve, std::vector<int32_t>(8, 7));

  const std::vector<ReportedDisplayMode> modes = {{800, 600}, {1920, 1080}, {1920, 1080}};
  EXPECT_EQ(FindDisplayModeIndex(modes, 1920, 1080), 1);
  EXPECT_EQ(FindDisplayModeIndex(modes, 1, 1), -1);
  EXPECT_EQ(FindDisplayModeIndex({}, 800, 600), -1);
  // Starting at 1 proves that an index outside the list writes zeros and does not leave the old
  // size.
  int32_t w = 1;
  int32_t h = 1;
  for (int32_t index : {-1, 3}) {
    GetDisplayModeSize(modes, index, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
  GetDisplayModeSize(modes, 0, w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);

  const std::set<std::pair<int32_t, int32_t>> pairs = {{3, 4}};
  EXPECT_TRUE(PairSetContains(pairs, 3, 4));
  EXPECT_FALSE(PairSetContains(pairs, 4, 3));
}

TEST(ProtocolReaders, AccountValueIsDecipheredInPlace) {
  IsaacRandom server;
  server.Seed(5, 6, 7, 8);
  const uint32_t value = 0xCAFEBABEu;
  std::vector<uint8_t> wire;
  // The top byte goes first, each one plus the next generator output, cut to 8 bits. Both sides
  // must draw once per byte from the same seed, or every later byte is wrong.
  for (int i = 0; i < 4; ++i) wire.push_back(static_cast<uint8_t>((value >> (24 - 8 * i)) + server.Next()));
  wire.push_back(0x77);
  ByteBuffer buffer = BufferOf(wire);
  IsaacRandom client;
  client.Seed(5, 6, 7, 8);
  EXPECT_EQ(DecipherAccountValue(buffer, client), value);
  EXPECT_EQ(buffer.Position(), 4u);
  // The plain byte has replaced the enciphered one in the buffer itself.
  EXPECT_EQ(buffer.Data()[0], 0xCA);
  ByteBuffer shortBuffer = BufferOf({1, 2, 3});
  EXPECT_EQ(DecipherAccountValue(shortBuffer, client), 0u);
  EXPECT_TRUE(shortBuffer.Failed());
}

}  // namespace
}  // namespace hlx
