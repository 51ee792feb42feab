#include "core/buffer/ByteBuffer.h"
#include "core/buffer/TextRecord.h"
#include "core/text/TextEncoding.h"

#include <gtest/gtest.h>

#include "tests/core/ThreadAllocationWatch.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hlx {
namespace {

std::vector<uint8_t> FromHex(const char* hex) {
  std::vector<uint8_t> out;
  for (const char* p = hex; *p != 0;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

void Fill(ByteBuffer& buffer, const std::vector<uint8_t>& bytes) {
  buffer.Resize(bytes.size());
  if (!bytes.empty()) std::memcpy(buffer.Data(), bytes.data(), bytes.size());
  buffer.SetPosition(0);
}

uint64_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

std::string Text(const StringBase& s) { return std::string(s.View()); }

struct ReadCase {
  const char* name;
  const char* hex;
  std::function<uint64_t(ByteBuffer&)> read;  // answers the value read (strings: its UTF-8 compared below)
  uint64_t value;
  uint64_t consumed;
  const char* text = nullptr;  // expected UTF-8 for string reads
};

String gText;  // target of the string reads

const uint8_t kCodes[] = {0, 1, 2, 3, 9};

std::vector<ReadCase> ReadCases() {
  auto u16 = [](uint16_t v) { return uint64_t{v}; };
  auto s16 = [](int16_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); };
  auto s32 = [](int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); };
  return {
      {"uint16", "12 34", [](ByteBuffer& b) { return uint64_t{b.ReadUInt16()}; }, 0x1234, 2},
      {"uint32", "12 34 56 78", [](ByteBuffer& b) { return uint64_t{b.ReadUInt32()}; }, 0x12345678, 4},
      {"mixed 2,3,0,1", "01 02 03 04", [](ByteBuffer& b) { return uint64_t{b.ReadUInt32Mixed()}; }, 0x03040102, 4},
      {"raw host order", "01 02 03 04", [](ByteBuffer& b) { return uint64_t{b.ReadRawUInt32()}; }, 0x04030201, 4},
      {"float 1.0", "3F 80 00 00", [](ByteBuffer& b) { return FloatBits(b.ReadFloat()); }, FloatBits(1.0f), 4},
      {"float -2.0", "C0 00 00 00", [](ByteBuffer& b) { return FloatBits(b.ReadFloat()); }, FloatBits(-2.0f), 4},
      {"int3", "00 00 00 01 FF FF FF FF 00 00 01 00",
       [](ByteBuffer& b) {
         int32_t v[3];
         b.ReadInt3(v);
         return static_cast<uint64_t>((v[0] == 1) + (v[1] == -1) * 2 + (v[2] == 256) * 4);
       },
       7, 12},
      {"smart 1 byte", "7F", [u16](ByteBuffer& b) { return u16(b.ReadSmart()); }, 127, 1},
      {"smart 2 bytes", "80 00", [u16](ByteBuffer& b) { return u16(b.ReadSmart()); }, 0, 2},
      {"smart 1 byte, more follow", "05 80 00", [u16](ByteBuffer& b) { return u16(b.ReadSmart()); }, 5, 1},
      {"signed smart 1 byte, more follow", "41 FF", [s16](ByteBuffer& b) { return s16(b.ReadSignedSmart()); }, 1, 1},
      {"smart max", "FF FF", [u16](ByteBuffer& b) { return u16(b.ReadSmart()); }, 32767, 2},
      {"signed smart 00", "00", [s16](ByteBuffer& b) { return s16(b.ReadSignedSmart()); }, s16(-64), 1},
      {"signed smart 40", "40", [s16](ByteBuffer& b) { return s16(b.ReadSignedSmart()); }, 0, 1},
      {"signed smart 80 00", "80 00", [s16](ByteBuffer& b) { return s16(b.ReadSignedSmart()); }, s16(-16384), 2},
      {"signed smart FF FF", "FF FF", [s16](ByteBuffer& b) { return s16(b.ReadSignedSmart()); }, 16383, 2},
      {"smart32 -1", "7F FF", [s32](ByteBuffer& b) { return s32(b.ReadSmart32()); }, s32(-1), 2},
      {"smart32 short", "7F FE", [s32](ByteBuffer& b) { return s32(b.ReadSmart32()); }, 32766, 2},
      {"smart32 long", "80 00 00 05", [s32](ByteBuffer& b) { return s32(b.ReadSmart32()); }, 5, 4},
      {"smart32 max", "FF FF FF FF", [s32](ByteBuffer& b) { return s32(b.ReadSmart32()); }, 2147483647, 4},
      {"bits across bytes", "A5 0F",
       [](ByteBuffer& b) {
         BitReader bits(b);
         uint64_t a = bits.ReadBits(1), c = bits.ReadBits(3), d = bits.ReadBits(8), e = bits.ReadBits(4);
         bits.EndBitAccess();
         return (a == 1 && c == 2 && d == 0x50 && e == 0xF) ? 1u : 0u;
       },
       1, 2},
      {"bits 32 aligned", "DE AD BE EF",
       [](ByteBuffer& b) {
         BitReader bits(b);
         uint64_t v = bits.ReadBits(32);
         bits.EndBitAccess();
         return v;
       },
       0xDEADBEEF, 4},
      {"coded 0,1,2,3 then 9", "12 34 12 34 12 34 12 34",
       [](ByteBuffer& b) {
         PacketReader reader(&b);
         Fill(reader, std::vector<uint8_t>(b.Data(), b.Data() + b.Capacity()));
         reader.SetTransformCodes(kCodes, sizeof kCodes);
         uint64_t r0 = reader.ReadUInt16Coded(), r1 = reader.ReadUInt16Coded();
         uint64_t r2 = reader.ReadUInt16Coded(), r3 = reader.ReadUInt16Coded();
         uint64_t r9 = reader.ReadUInt16Coded();  // unknown code: nothing consumed
         bool ok = r0 == 0x1234 && r1 == 0x3412 && r2 == 0x12B4 && r3 == 0x3492 && r9 == 0 &&
                   reader.Position() == 8;
         if (reader.Failed()) b.MarkFailed();
         b.SetPosition(reader.Position());
         return ok ? 1u : 0u;
       },
       1, 8},
      {"marked string skipped", "05 41 00", [](ByteBuffer& b) { return b.ReadString(gText, true); }, 0, 1, ""},
      {"marked string", "00 41 42 00", [](ByteBuffer& b) { return b.ReadString(gText, true); }, 2, 4, "AB"},
      {"marked empty", "00 00", [](ByteBuffer& b) { return b.ReadString(gText, true); }, 0, 2, ""},
      {"game string", "41 80 81 E9 00", [](ByteBuffer& b) { return b.ReadGameString(gText); }, 4, 5,
       "A\xE2\x82\xAC\xC3\xA9"},
      {"raw c string", "80 41 00", [](ByteBuffer& b) { return b.ReadRawCString(gText); }, 2, 3, "\x80" "A"},
  };
}

// A copy taken in for decoding reads from its first byte whatever the
// buffer held before; a failure stays until cleared.
TEST(ByteBuffer, AssignHoldsACopyFromTheStart) {
  const uint8_t bytes[] = {0x12, 0x34, 0x56};
  struct Case {
    const char* what;
    uint64_t capacityBefore;
    uint64_t positionBefore;
    bool failedBefore;
  };
  const Case cases[] = {{"fresh", 0, 0, false},
                        {"same size, moved", 3, 2, false},
                        {"larger, moved past the end", 8, 100, false},
                        {"failed", 3, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteBuffer buffer;
    buffer.Resize(c.capacityBefore);
    buffer.SetPosition(c.positionBefore);
    if (c.failedBefore) buffer.MarkFailed();
    buffer.Assign(bytes, sizeof bytes);
    EXPECT_EQ(buffer.Capacity(), 3u);
    EXPECT_EQ(buffer.Position(), 0u);
    EXPECT_EQ(buffer.Failed(), c.failedBefore);
    EXPECT_EQ(std::memcmp(buffer.Data(), bytes, sizeof bytes), 0);
    buffer.ClearFailure();
    EXPECT_EQ(buffer.ReadUInt16(), 0x1234);
    EXPECT_EQ(buffer.ReadUInt8(), 0x56);
    EXPECT_FALSE(buffer.Failed());
  }
  ByteBuffer empty;
  empty.Resize(4);
  empty.SetPosition(2);
  empty.Assign(nullptr, 0);
  EXPECT_EQ(empty.Capacity(), 0u);
  EXPECT_EQ(empty.Position(), 0u);
  empty.ReadUInt8();
  EXPECT_TRUE(empty.Failed()) << "nothing to read after an empty copy";
}

TEST(ByteBuffer, ReadVectors) {
  for (const ReadCase& c : ReadCases()) {
    ByteBuffer buffer;
    Fill(buffer, FromHex(c.hex));
    gText.AssignCString("previous");
    EXPECT_EQ(c.read(buffer), c.value) << c.name;
    EXPECT_EQ(buffer.Position(), c.consumed) << c.name;
    EXPECT_FALSE(buffer.Failed()) << c.name;
    if (c.text != nullptr) {
      EXPECT_EQ(Text(gText), c.text) << c.name;
    }
  }
}

// The same vectors one byte short: every read fails the buffer, answers 0
// and never reads past the end (the sanitizer build checks the last part).
TEST(ByteBuffer, TruncatedReadVectorsFail) {
  for (const ReadCase& c : ReadCases()) {
    std::vector<uint8_t> bytes = FromHex(c.hex);
    if (c.consumed == 1 && bytes.size() > 1) continue;  // the short form does not reach the last byte
    bytes.pop_back();
    ByteBuffer buffer;
    Fill(buffer, bytes);
    gText.AssignCString("previous");
    EXPECT_EQ(c.read(buffer), 0u) << c.name;
    EXPECT_TRUE(buffer.Failed()) << c.name;
    EXPECT_LE(buffer.Position(), bytes.size()) << c.name;
    if (c.text != nullptr) {
      EXPECT_EQ(Text(gText), "") << c.name;
    }
    EXPECT_EQ(buffer.ReadUInt8(), 0) << c.name << ": the failure is sticky";
  }
}

// The failure stays until cleared, whatever the position, and no position is
// so large that a read could pass the check.
TEST(ByteBuffer, FailureIsStickyUntilClearedAndHugePositionsReadNothing) {
  ByteBuffer buffer;
  Fill(buffer, FromHex("01 02 03 04 05 06 07 08"));
  buffer.SetPosition(8);
  EXPECT_EQ(buffer.ReadUInt8(), 0);
  ASSERT_TRUE(buffer.Failed());
  buffer.SetPosition(0);
  EXPECT_EQ(buffer.ReadUInt32(), 0u);
  EXPECT_EQ(buffer.ReadSmart(), 0);
  EXPECT_EQ(buffer.Position(), 0u);
  buffer.ClearFailure();
  EXPECT_EQ(buffer.ReadUInt32(), 0x01020304u);
  EXPECT_EQ(buffer.ReadSmart32(), 0x0506);  // the short form with the long one's room
  EXPECT_EQ(buffer.Position(), 6u);
  for (uint64_t position : {uint64_t{9}, ByteBuffer::kMaxPosition - 1, ~uint64_t{0}}) {
    buffer.ClearFailure();
    buffer.SetPosition(position);
    EXPECT_LE(buffer.Position(), ByteBuffer::kMaxPosition);
    EXPECT_EQ(buffer.Remaining(), 0u);
    EXPECT_EQ(buffer.ReadSmart32(), 0) << position;
    EXPECT_TRUE(buffer.Failed()) << position;
  }
}

// A decoder's loop that runs past the end: the reads that fit answer their
// values, the first that does not fit fails the buffer where it stands, and
// every later read, wide or narrow, answers 0 and consumes nothing.
TEST(ByteBuffer, LoopPastTheEndStopsAtTheLastReadThatFit) {
  ByteBuffer buffer;
  Fill(buffer, FromHex("01 02 03 04 05 06 07 08 09 0A"));
  uint32_t values[4];
  for (uint32_t& value : values) value = buffer.ReadUInt32();
  EXPECT_EQ(values[0], 0x01020304u);
  EXPECT_EQ(values[1], 0x05060708u);
  EXPECT_EQ(values[2], 0u);
  EXPECT_EQ(values[3], 0u);
  EXPECT_TRUE(buffer.Failed());
  EXPECT_EQ(buffer.Position(), 8u);
  EXPECT_EQ(buffer.Readable(), 0);
  EXPECT_EQ(buffer.Remaining(), 2u);
  EXPECT_EQ(buffer.ReadUInt8(), 0);
  EXPECT_EQ(buffer.ReadSmart(), 0);
  EXPECT_EQ(buffer.Position(), 8u);
  buffer.ClearFailure();
  EXPECT_EQ(buffer.ReadUInt16(), 0x090Au);
  EXPECT_EQ(buffer.Position(), 10u);
}

// A failed read leaves the position where it was, however many failed reads
// of any kind follow and wherever the buffer is moved before the failure is
// cleared; the cleared buffer reads on from there.
TEST(ByteBuffer, AFailedBufferKeepsItsPositionThroughLaterFailuresAndMoves) {
  ByteBuffer buffer;
  Fill(buffer, FromHex("01 02 03 04 80 06"));
  EXPECT_EQ(buffer.ReadUInt32(), 0x01020304u);
  EXPECT_EQ(buffer.ReadUInt32(), 0u);
  ASSERT_TRUE(buffer.Failed());
  EXPECT_EQ(buffer.Position(), 4u);
  EXPECT_EQ(buffer.Remaining(), 2u);
  EXPECT_EQ(buffer.ReadSmart(), 0);
  EXPECT_EQ(buffer.ReadSmart32(), 0);
  EXPECT_EQ(buffer.ReadUInt8(), 0);
  buffer.MarkFailed();
  EXPECT_EQ(buffer.Position(), 4u);
  ByteBuffer moved(std::move(buffer));
  EXPECT_TRUE(moved.Failed());
  EXPECT_EQ(moved.Position(), 4u);
  EXPECT_FALSE(buffer.Failed());
  EXPECT_EQ(buffer.Position(), 0u);
  moved.ClearFailure();
  EXPECT_EQ(moved.Position(), 4u);
  EXPECT_EQ(moved.ReadUInt16(), 0x8006u);
  EXPECT_EQ(moved.Position(), 6u);

  // The long smart form cut by the end of the storage fails where it starts.
  moved.SetPosition(3);
  EXPECT_EQ(moved.ReadUInt8(), 0x04);
  moved.SetPosition(5);
  EXPECT_EQ(moved.ReadSmart(), 6);  // the short form fits in the last byte
  moved.SetPosition(4);
  EXPECT_EQ(moved.ReadUInt16(), 0x8006u);
  moved.SetPosition(5);
  EXPECT_EQ(moved.ReadUInt8(), 6);
  moved.Data()[5] = 0x81;
  moved.SetPosition(5);
  EXPECT_EQ(moved.ReadSmart(), 0);
  EXPECT_TRUE(moved.Failed());
  EXPECT_EQ(moved.Position(), 5u);
  EXPECT_EQ(moved.ReadUInt32(), 0u);
  EXPECT_EQ(moved.Position(), 5u);
}

// What reads can still take follows every move of the position: reads,
// writes, strings, copies, records, SetPosition, Resize, failure and its
// clearing. Reads after writes without a SetPosition read the bytes after them.
TEST(ByteBuffer, ReadableFollowsEveryMove) {
  ByteBuffer buffer;
  Fill(buffer, FromHex("41 42 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D"));
  EXPECT_EQ(buffer.Readable(), 16);
  String text;
  EXPECT_EQ(buffer.ReadGameString(text), 2u);
  EXPECT_EQ(buffer.Readable(), 13);
  buffer.WriteUInt16(0x1122);  // over 01 02
  EXPECT_EQ(buffer.Readable(), 11);
  EXPECT_EQ(buffer.ReadUInt8(), 0x03);
  buffer.WriteBytes(nullptr, 2);  // skips 04 05
  EXPECT_EQ(buffer.ReadSmart(), 6);
  EXPECT_EQ(buffer.Readable(), 7);
  ByteBuffer copy;
  copy.Resize(4);
  copy.Resize(4);  // the same size again: zeroed
  copy.SetPosition(1);
  buffer.ReadBytes(copy, 3);  // 07 08 09
  EXPECT_EQ(buffer.Readable(), 4);
  EXPECT_EQ(copy.Readable(), 0);
  copy.SetPosition(0);
  EXPECT_EQ(copy.ReadUInt32(), 0x07080900u);
  ByteRecord record = buffer.OpenRecord(2);
  EXPECT_EQ(record.ReadUInt16(), 0x0A0B);
  buffer.CloseRecord(record);
  EXPECT_EQ(buffer.Readable(), 2);
  EXPECT_EQ(buffer.ReadUInt32(), 0u);  // two bytes left: fails, consumes nothing
  EXPECT_EQ(buffer.Position(), 14u);
  EXPECT_EQ(buffer.Readable(), 0);
  buffer.SetPosition(3);
  EXPECT_EQ(buffer.Readable(), 0);  // failed: nothing, wherever the position is
  buffer.ClearFailure();
  EXPECT_EQ(buffer.Readable(), 13);
  EXPECT_EQ(buffer.ReadUInt16(), 0x1122);
  buffer.Resize(8);  // new storage, position 5 kept
  EXPECT_EQ(buffer.Readable(), 3);
  buffer.SetPosition(20);
  EXPECT_EQ(buffer.Readable(), 0);
  EXPECT_EQ(buffer.ReadUInt8(), 0);
  EXPECT_TRUE(buffer.Failed());
  buffer.Reset();
  EXPECT_EQ(buffer.Readable(), 0);
  EXPECT_FALSE(buffer.Failed());
}

// Decoders check Readable() once for a record and then read its fields one
// by one, through the buffer or through a ByteRecord; the fields' own checks
// stay in force. For every length of the cut record at the end (none to a
// byte short of a whole one), both forms read the whole records exactly as
// the bytes give them and stop before the cut one; reading the cut record's
// fields anyway answers what fits, then zeros, and keeps the position at the
// first read that did not fit.
TEST(ByteBuffer, RecordLoopsAfterOneReadableCheckStopAtEveryCut) {
  struct Fields {
    uint32_t id;
    uint16_t model;
    uint8_t flags;
    uint16_t count;
    bool operator==(const Fields&) const = default;
  };
  // Record k: id, model, flags, then a smart in its short form for even k
  // (8 bytes) and its long form for odd k (9 bytes).
  auto bytesOf = [](uint32_t k, std::vector<uint8_t>& out) {
    const uint32_t id = 0x01020304u * (k + 1);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id >> (24 - 8 * i)));
    out.push_back(static_cast<uint8_t>(0xA0 + k));
    out.push_back(static_cast<uint8_t>(k));
    out.push_back(static_cast<uint8_t>(0xF0 | k));
    if (k % 2 == 0) {
      out.push_back(static_cast<uint8_t>(k + 5));
    } else {
      out.push_back(static_cast<uint8_t>(0x80 | k));
      out.push_back(0x34);
    }
  };
  auto fieldsOf = [](uint32_t k) {
    return Fields{0x01020304u * (k + 1), static_cast<uint16_t>(((0xA0 + k) << 8) | k), static_cast<uint8_t>(0xF0 | k),
                  static_cast<uint16_t>(k % 2 == 0 ? k + 5 : (k << 8) | 0x34)};
  };
  constexpr uint32_t kWhole = 6;
  for (uint32_t cut = 0; cut < 9; ++cut) {
    SCOPED_TRACE("cut record of " + std::to_string(cut) + " bytes");
    std::vector<uint8_t> bytes;
    for (uint32_t k = 0; k < kWhole; ++k) bytesOf(k, bytes);
    const uint64_t whole = bytes.size();
    std::vector<uint8_t> next;
    bytesOf(kWhole + 1, next);  // a long-form record: 9 bytes
    bytes.insert(bytes.end(), next.begin(), next.begin() + cut);
    for (const bool throughRecord : {false, true}) {
      SCOPED_TRACE(throughRecord ? "ByteRecord" : "buffer reads");
      ByteBuffer buffer;
      Fill(buffer, bytes);
      std::vector<Fields> read;
      // Every record of these is at least 8 bytes; the smart takes the 9th.
      while (buffer.Readable() >= 9 || (buffer.Readable() == 8 && buffer.Data()[buffer.Position() + 7] < 0x80)) {
        Fields f{};
        if (throughRecord) {
          ByteRecord record = buffer.OpenRecord(9);
          f.id = record.ReadUInt32();
          f.model = record.ReadUInt16();
          f.flags = record.ReadUInt8();
          f.count = record.ReadSmart();
          buffer.CloseRecord(record);
        } else {
          f.id = buffer.ReadUInt32();
          f.model = buffer.ReadUInt16();
          f.flags = buffer.ReadUInt8();
          f.count = buffer.ReadSmart();
        }
        read.push_back(f);
      }
      ASSERT_EQ(read.size(), kWhole);
      for (uint32_t k = 0; k < kWhole; ++k) EXPECT_EQ(read[k], fieldsOf(k)) << "record " << k;
      EXPECT_FALSE(buffer.Failed());
      EXPECT_EQ(buffer.Position(), whole);
      EXPECT_EQ(buffer.Readable(), static_cast<int64_t>(cut));
      // The cut record's fields read anyway: those that fit, then zeros.
      const Fields expect = fieldsOf(kWhole + 1);
      const uint32_t id = buffer.ReadUInt32();
      const uint16_t model = buffer.ReadUInt16();
      const uint8_t flags = buffer.ReadUInt8();
      const uint16_t count = buffer.ReadSmart();
      EXPECT_EQ(id, cut >= 4 ? expect.id : 0u);
      EXPECT_EQ(model, cut >= 6 ? expect.model : 0u);
      EXPECT_EQ(flags, cut >= 7 ? expect.flags : 0u);
      EXPECT_EQ(count, 0u);  // the long form needs all 9
      EXPECT_TRUE(buffer.Failed());
      const uint64_t stop = cut < 4 ? 0 : cut < 6 ? 4 : cut < 7 ? 6 : 7;
      EXPECT_EQ(buffer.Position(), whole + stop);
      EXPECT_EQ(buffer.Readable(), 0);
    }
  }
}

// A record reads like the buffer inside its window; what it reads moves the
// buffer on, and a read past the window fails the buffer.
TEST(ByteRecord, ReadsInsideItsWindowAndHandsBackPositionAndFailure) {
  ByteBuffer buffer;
  Fill(buffer, FromHex("01 02 03 04 05 06 07 80 09 0A 0B 0C 0D 0E 0F 10"));
  buffer.SetPosition(1);
  ByteRecord record = buffer.OpenRecord(9);
  EXPECT_EQ(record.ReadUInt32(), 0x02030405u);
  EXPECT_EQ(record.ReadUInt16(), 0x0607);
  EXPECT_EQ(record.ReadSmart(), 9);  // 80 09
  EXPECT_EQ(record.ReadUInt8(), 0x0A);
  EXPECT_EQ(record.Remaining(), 0u);
  EXPECT_EQ(record.ReadUInt8(), 0);  // past the window
  EXPECT_TRUE(record.Failed());
  EXPECT_EQ(record.Consumed(), 9u);
  buffer.CloseRecord(record);
  EXPECT_EQ(buffer.Position(), 10u);
  EXPECT_TRUE(buffer.Failed());
  // A failed buffer opens an empty window.
  ByteRecord empty = buffer.OpenRecord(4);
  EXPECT_EQ(empty.ReadUInt8(), 0);
  EXPECT_TRUE(empty.Failed());

  buffer.ClearFailure();
  buffer.SetPosition(8);
  uint32_t values[3] = {7, 7, 7};
  ByteRecord arrays = buffer.OpenRecord(100);  // only 8 bytes remain
  EXPECT_EQ(arrays.Remaining(), 8u);
  arrays.ReadUInt32s(values, 2);
  EXPECT_EQ(values[0], 0x090A0B0Cu);
  EXPECT_EQ(values[1], 0x0D0E0F10u);
  arrays.ReadUInt32s(values, 1);  // nothing left: zeros, failed
  EXPECT_EQ(values[0], 0u);
  EXPECT_TRUE(arrays.Failed());
  buffer.CloseRecord(arrays);
  EXPECT_EQ(buffer.Position(), 16u);
  EXPECT_TRUE(buffer.Failed());
  // A short smart at the window's end fails without consuming.
  buffer.ClearFailure();
  buffer.SetPosition(7);
  ByteRecord cut = buffer.OpenRecord(1);
  EXPECT_EQ(cut.ReadSmart(), 0);
  EXPECT_TRUE(cut.Failed());
  EXPECT_EQ(cut.Consumed(), 0u);
}

TEST(ByteBuffer, Writes) {
  ByteBuffer buffer;
  buffer.Resize(2 + 300 + 13);
  buffer.SetPosition(0);
  buffer.WriteUInt16(0);  // placeholder
  std::vector<uint8_t> block(300, 0xAB);
  buffer.WriteBytes(block.data(), block.size());
  buffer.PatchSize16(300);
  EXPECT_EQ(buffer.Data()[0], 0x01);
  EXPECT_EQ(buffer.Data()[1], 0x2C);
  EXPECT_EQ(buffer.Position(), 302u);
  buffer.WriteUInt8(0x1FF);
  buffer.WriteUInt64(0x0102030405060708ull);
  buffer.WriteZero32();
  EXPECT_EQ(buffer.Position(), 315u);
  EXPECT_EQ(buffer.Data()[302], 0xFF);
  EXPECT_EQ(buffer.Data()[303], 0x01);
  EXPECT_EQ(buffer.Data()[310], 0x08);
  EXPECT_FALSE(buffer.Failed());
  buffer.WriteUInt8(1);  // full: nothing written, the buffer fails
  EXPECT_TRUE(buffer.Failed());
  EXPECT_EQ(buffer.Position(), 315u);

  ByteBuffer small;
  small.Resize(4);
  small.SetPosition(0);
  small.PatchSize16(1);  // nothing precedes the position
  EXPECT_TRUE(small.Failed());

  ByteBuffer little;
  little.Resize(8);
  little.Resize(8);  // the same size again: zeroed
  little.SetPosition(1);
  little.WriteUInt32LE(0x01020304u);
  EXPECT_EQ(std::vector<uint8_t>(little.Data() + 1, little.Data() + 5), (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_EQ(little.Position(), 5u);
  little.WriteUInt32LE(1);  // three bytes of room: nothing written, the buffer fails
  EXPECT_TRUE(little.Failed());
  EXPECT_EQ(little.Position(), 5u);
  EXPECT_EQ(little.Data()[5], 0);
}

TEST(ByteBuffer, PatchSize16RefusesSizesBeyondTheWrittenBytes) {
  struct Case {
    const char* name;
    uint64_t n;
  };
  const Case cases[] = {
      {"one more than written", 7},
      {"wraps n + 2 to zero", UINT64_MAX - 1},
      {"wraps n + 2 to one", UINT64_MAX},
      {"does not fit 16 bits", 0x10000},
  };
  for (const Case& c : cases) {
    ByteBuffer buffer;
    buffer.Resize(8);
    std::memset(buffer.Data(), 0x5A, 8);
    buffer.SetPosition(8);
    buffer.PatchSize16(c.n);
    EXPECT_TRUE(buffer.Failed()) << c.name;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer.Data()[i], 0x5A) << c.name << " byte " << i;
  }
}

TEST(ByteBuffer, WriteBytesSkipsAndClamps) {
  ByteBuffer buffer;
  buffer.Resize(5);
  std::memset(buffer.Data(), 0x11, 5);
  buffer.SetPosition(0);
  buffer.WriteBytes(nullptr, 3);
  EXPECT_EQ(buffer.Position(), 3u);
  EXPECT_EQ(buffer.Data()[0], 0x11);
  const uint8_t source[4] = {1, 2, 3, 4};
  buffer.WriteBytes(source, 4);  // 2 bytes of room
  EXPECT_EQ(buffer.Position(), 5u);
  EXPECT_EQ(buffer.Data()[3], 1);
  EXPECT_EQ(buffer.Data()[4], 2);
  EXPECT_TRUE(buffer.Failed());  // the cut is reported
}

TEST(ByteBuffer, GameStringWrites) {
  struct Case {
    const char* utf8;
    const char* hex;
  };
  const Case cases[] = {{"\xE2\x82\xAC", "80 00"}, {"\xE4\xB8\xAD", "3F 00"}, {"", "00"}, {"A\xC3\xA9", "41 E9 00"}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> expected = FromHex(c.hex);
    ByteBuffer buffer;
    buffer.Resize(Utf8Length(c.utf8, std::strlen(c.utf8)));
    buffer.SetPosition(0);
    buffer.WriteGameString(c.utf8, std::strlen(c.utf8));
    EXPECT_FALSE(buffer.Failed());
    EXPECT_EQ(std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Position()), expected) << c.hex;
  }
  ByteBuffer tight;
  tight.Resize(2);
  tight.SetPosition(0);
  tight.WriteGameString("abc", 3);
  EXPECT_TRUE(tight.Failed());
  EXPECT_EQ(tight.Position(), 0u);
}

TEST(ByteBuffer, ResizeZeroesOrReplaces) {
  ByteBuffer buffer;
  buffer.Resize(8);
  std::memset(buffer.Data(), 0x5A, 8);
  buffer.SetPosition(3);
  buffer.Resize(8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer.Data()[i], 0);
  buffer.Resize(16);
  EXPECT_EQ(buffer.Capacity(), 16u);
  EXPECT_EQ(buffer.Position(), 3u);
  buffer.Resize(0);
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Capacity(), 0u);

  ByteBuffer source;
  Fill(source, FromHex("01 02 03"));
  ByteBuffer destination;
  destination.Resize(3);
  destination.SetPosition(0);
  source.ReadBytes(destination, 3);
  EXPECT_EQ(destination.Position(), 3u);
  EXPECT_EQ(destination.Data()[2], 0x03);
  source.SetPosition(1);
  source.ReadBytes(destination, 3);
  EXPECT_TRUE(source.Failed());
}

// A buffer refilled with records of many sizes keeps the storage of the
// largest, and each record's bounds are its own size: nothing reads, writes
// or reports a byte past it, and no refill within the storage takes a block.
TEST(ByteBuffer, FitKeepsLargerStorageAndBoundsEveryAccessByTheNewCapacity) {
  ByteBuffer buffer;
  buffer.Fit(40);
  ASSERT_EQ(buffer.Capacity(), 40u);
  for (int i = 0; i < 40; ++i) buffer.Data()[i] = static_cast<uint8_t>(i + 1);
  const uint8_t* storage = buffer.Data();
  struct Case {
    uint64_t size;
    bool sameStorage;
  };
  const Case cases[] = {{10, true}, {1, true}, {40, true}, {0, true}, {25, true}, {64, false}, {3, true}};
  uint64_t stored = 40;  // what the buffer's storage holds
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    buffer.SetPosition(0);
    buffer.ClearFailure();
    buffer.Fit(c.size);
    if (!c.sameStorage) {
      stored = std::max(stored, c.size);
      storage = buffer.Data();
      for (uint64_t i = 0; i < c.size; ++i) buffer.Data()[i] = static_cast<uint8_t>(i + 1);
    }
    EXPECT_EQ(buffer.Data(), storage) << "a size within the storage keeps it";
    EXPECT_EQ(buffer.Capacity(), c.size);
    EXPECT_EQ(buffer.Remaining(), c.size);
    EXPECT_EQ(buffer.Readable(), static_cast<int64_t>(c.size));
    // Reads take exactly the record's bytes, as they were (not cleared)...
    for (uint64_t i = 0; i < c.size; ++i) EXPECT_EQ(buffer.ReadUInt8(), static_cast<uint8_t>(i + 1));
    EXPECT_FALSE(buffer.Failed());
    // ...and the byte past it is out of reach, though the storage holds it.
    EXPECT_EQ(buffer.ReadUInt8(), 0u);
    EXPECT_TRUE(buffer.Failed()) << "a read past the capacity fails";
    EXPECT_EQ(buffer.Position(), c.size);
    buffer.ClearFailure();
    buffer.WriteUInt8(0xEE);
    EXPECT_TRUE(buffer.Failed()) << "a write past the capacity fails";
    if (stored > c.size) {
      EXPECT_EQ(buffer.Data()[c.size], static_cast<uint8_t>(c.size + 1)) << "and writes nothing";
    }
    // A text read stops at the capacity too: no terminator lies inside.
    buffer.SetPosition(0);
    buffer.ClearFailure();
    if (stored > c.size) {
      const uint8_t kept = buffer.Data()[c.size];
      buffer.Data()[c.size] = 0;
      HeapString text;
      buffer.ReadGameStringInto(text);
      EXPECT_TRUE(buffer.Failed()) << "the terminator past the capacity is not seen";
      buffer.Data()[c.size] = kept;
    }
  }
  // Resize to the capacity zeroes exactly the capacity's bytes.
  buffer.Fit(2);
  buffer.Resize(2);
  EXPECT_EQ(buffer.Capacity(), 2u);
  EXPECT_EQ(buffer.Data()[0], 0);
  EXPECT_EQ(buffer.Data()[1], 0);
  EXPECT_EQ(buffer.Data()[2], 3) << "the bytes past the capacity are not the buffer's";
  // A copy into a fitted destination stops at its capacity.
  ByteBuffer source;
  Fill(source, FromHex("01 02 03 04"));
  source.ReadBytes(buffer, 3);
  EXPECT_TRUE(source.Failed());
  // Swap carries the capacity with the storage.
  ByteBuffer other;
  other.Swap(buffer);
  EXPECT_EQ(other.Capacity(), 2u);
  EXPECT_EQ(buffer.Capacity(), 0u);
  other.Reset();
  EXPECT_EQ(other.Data(), nullptr);
}

TEST(ByteBuffer, AFitWithinTheStorageTakesNothingFromTheHeap) {
  ByteBuffer buffer;
  buffer.Fit(5000);
  const uint64_t sizes[] = {17, 4999, 1, 0, 5000, 260, 33};
  if (!test::ThreadAllocationWatch::Supported()) GTEST_SKIP() << "this build cannot see operator new";
  test::ThreadAllocationWatch watch;
  watch.PrintStacks(4);
  watch.Start();
  for (int round = 0; round < 20; ++round) {
    for (uint64_t size : sizes) {
      buffer.Fit(size);
      buffer.SetPosition(0);
      buffer.WriteBytes(nullptr, size);
    }
  }
  EXPECT_EQ(watch.Stop(), 0u);
  EXPECT_FALSE(buffer.Failed());
}

TEST(EncodeTextRecord, EmptyTextsGive55Bytes) {
  ClientInfoRecord record;
  record.number1 = 7;
  record.number2 = 99;
  record.number3 = 0x0102;
  record.number4 = 0xAABBCCDD;
  record.number12 = 0x01020304;
  ByteBuffer buffer;
  EncodeTextRecord(record, buffer);
  ASSERT_EQ(buffer.Capacity(), 55u);
  EXPECT_EQ(buffer.Position(), 55u);
  EXPECT_FALSE(buffer.Failed());
  const uint8_t* d = buffer.Data();
  EXPECT_EQ(d[0], 9);
  EXPECT_EQ(d[1], 7);
  EXPECT_EQ(d[2], 1);
  EXPECT_EQ(d[3], 0x01);
  EXPECT_EQ(d[4], 0x02);
  EXPECT_EQ(d[12], 1);
  EXPECT_EQ(d[13], 0xBB);
  EXPECT_EQ(d[14], 0xCC);
  EXPECT_EQ(d[15], 0xDD);
  for (int i = 18; i < 22; ++i) EXPECT_EQ(d[i], 0) << i;  // marker and terminator of texts 1 and 2
  EXPECT_EQ(d[50], 0x04);  // the last byte of number 12, before texts 7 and 8

  record.texts[0].AssignCString("n\xC3\xA9");
  record.texts[7].AssignCString("\xE2\x82\xAC");
  EncodeTextRecord(record, buffer);
  ASSERT_EQ(buffer.Capacity(), 58u);
  EXPECT_EQ(buffer.Position(), 58u);
  EXPECT_FALSE(buffer.Failed());
  d = buffer.Data();
  EXPECT_EQ(d[19], 'n');
  EXPECT_EQ(d[20], 0xE9);
  EXPECT_EQ(d[56], 0x80);
}

}  // namespace
}  // namespace hlx
