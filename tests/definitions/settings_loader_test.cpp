// The layouts of the settings archive's groups on hand-written files: the
// formats' edge cases, defaults, and files that must not decode.
#include <gtest/gtest.h>

#include <vector>

#include "definitions/loaders/SettingsArchiveLoader.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

// Decodes small hand-written byte streams with the settings archive's per-group decoders and
// compares the resulting fields. Each test wraps its bytes in a named buffer, passes that to a
// decoder and checks that the result is set before reading through it. Streams are opcodes with
// payloads, closed by a 0; a result that tests false means the stream was refused. The default
// threshold table is shared state: group 9 records without a table of their own point at it.
ByteBuffer Bytes(std::vector<uint8_t> bytes) { return test::ToBuffer(bytes); }

TEST(SettingsArchive, DefaultThresholdTable) {
  const std::vector<uint32_t>& table = DefaultThresholdTable();
  ASSERT_EQ(table.size(), 120u);
  EXPECT_EQ(std::vector<uint32_t>(table.begin(), table.begin() + 5), (std::vector<uint32_t>{83, 174, 276, 388, 512}));
}

TEST(SettingsArchive, Group3OffsetsAndDefaults) {
  ByteBuffer empty = Bytes({0});
  auto plain = DecodeSettingsGroup3(empty);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->slotCount, 4);
  EXPECT_EQ(plain->offsetsX, (std::vector<int32_t>{0, 0, 0, 0}));
  // The default Y offsets step by 20 per slot, while X stays at 0.
  EXPECT_EQ(plain->offsetsY, (std::vector<int32_t>{0, 20, 40, 60}));
  EXPECT_EQ(plain->valueP, 100);
  EXPECT_EQ(plain->colourK, 0xFFFF00u);
  // Opcode 3 with n = 2, then opcode 1 reads exactly two pairs (then opcode 21).
  ByteBuffer two = Bytes({3, 2, 1, 0xFF, 0xFF, 0, 1, 0, 2, 0, 3, 21, 7, 0});
  // The pairs are signed 16-bit x, y: (-1, 1) and (2, 3). Reading the default four pairs would
  // swallow opcode 21 and its value, so valueP shows that the count was respected.
  auto sized = DecodeSettingsGroup3(two);
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->offsetsX, (std::vector<int32_t>{-1, 2}));
  EXPECT_EQ(sized->offsetsY, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(sized->valueP, 7);
  // Opcode 22 in order; opcode 7's tables.
  std::vector<uint8_t> tables = {7};
  for (int cell = 0; cell < 40; ++cell) {
    // A cell is a 16-bit value, a 16-bit count and that many 16-bit entries. Cells run row by row,
    // four to a row, so cell 5 lands at [1][1] and cell 39 at [9][3].
    const std::vector<uint8_t> one = cell == 5 ? std::vector<uint8_t>{0, 9, 0, 2, 0, 1, 0, 2}
                                               : std::vector<uint8_t>{0, 1, 0, 0};
    tables.insert(tables.end(), one.begin(), one.end());
  }
  tables.insert(tables.end(), {22, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0xFE, 2, 0, 7, 0, 8, 0, 9, 0, 10, 0, 11, 0, 12,
                               0x7F, 0xFF, 0});
  ByteBuffer full = Bytes(tables);
  auto read = DecodeSettingsGroup3(full);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->firstValues[1][1], 9);
  EXPECT_EQ(read->firstLists[1][1], (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(read->firstValues[9][3], 1);
  EXPECT_EQ(read->signedBytes[0], -2);
  EXPECT_EQ(read->signedBytes[1], 2);
  EXPECT_EQ(read->smartsA[5], 6);
  // The two bytes 0x7F, 0xFF stand for -1 in this encoding, not 32767.
  EXPECT_EQ(read->smartsB[6], -1);
  // A cut stream decodes to nothing.
  ByteBuffer cut = Bytes({7, 0, 1, 0, 5, 0});
  EXPECT_FALSE(DecodeSettingsGroup3(cut));
}

TEST(SettingsArchive, Group6Lists) {
  // Opcode 1 counts the 0s and 2s among its four bytes 0, 2, 2, 5. Opcode 7's bytes 0, 3, 1, 2 are
  // each stored less one, which makes 0 into -1. Opcode 3 then sets valueQ, and valueR keeps its
  // default.
  ByteBuffer bytes = Bytes({1, 4, 0, 2, 2, 5, 7, 0, 3, 1, 2, 3, 9, 0});
  auto r = DecodeSettingsGroup6(bytes);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->zeros, 1);
  EXPECT_EQ(r->twos, 2);
  EXPECT_EQ(r->listB, (std::vector<int32_t>{-1, 2, 0, 1}));
  EXPECT_EQ(r->valueQ, 9);
  EXPECT_EQ(r->valueR, -1);
}

TEST(SettingsArchive, Group7Conditions) {
  // Slot 5 gets a flag condition of two flags; opcode 8's condition is read and dropped.
  ByteBuffer bytes = Bytes({5, 2, 3, 4, 8, 2, 1, 6, 13, 0, 0, 1, 0, 0});
  auto r = DecodeSettingsGroup7(bytes);
  ASSERT_TRUE(r);
  // Opcode 5 fills index 4. The dropped condition must still be consumed in full, or its bytes
  // would be taken for opcodes and the 256 of opcode 13 would be lost.
  ASSERT_TRUE(r->conditions[4]);
  EXPECT_EQ(r->conditions[4]->Type(), 2);
  EXPECT_FALSE(r->conditions[0]);
  EXPECT_EQ(r->secondValue, 256);
}

TEST(SettingsArchive, Group9ProgressionRecords) {
  // Tables: one, replaced by (10, 20); a record: slot 0, limit 9, flags 7, cap 5, table 0, last 1.
  ByteBuffer bytes = Bytes({2, 1, 0, 0, 2, 0, 0, 0, 10, 0, 0, 0, 20, 255, 1, 1, 0, 0, 9, 7, 5, 0, 1, 0});
  auto r = DecodeSettingsGroup9(bytes);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->records.size(), 1u);
  EXPECT_EQ(r->records[0].capThreshold, 200);
  EXPECT_EQ(r->records[0].cap, 5);
  EXPECT_EQ(r->records[0].marked, 1);
  // The record holds an address inside the result's own tables, so that vector must not reallocate
  // once records are linked to it.
  EXPECT_EQ(r->records[0].table, &r->tables[0]);
  // Cap equal to the base, limit not below: threshold 0. Not capped: -1, -1.
  ByteBuffer equal = Bytes({1, 2, 1, 0, 9, 0x0B, 3, 3, 0, 0, 0, 4, 0, 0, 0});
  auto e = DecodeSettingsGroup9(equal);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->records[1].capThreshold, 0);
  EXPECT_EQ(e->records[0].capThreshold, -1);
  EXPECT_EQ(e->records[0].table, &DefaultThresholdTable());
  // A slot or a table outside its array.
  ByteBuffer slot = Bytes({1, 1, 1, 0, 9, 0, 0, 0});
  EXPECT_FALSE(DecodeSettingsGroup9(slot));
  // Flag 4 asks for table 0, but the stream defines no tables.
  ByteBuffer table = Bytes({1, 1, 0, 0, 9, 4, 0, 0, 0});
  EXPECT_FALSE(DecodeSettingsGroup9(table));
}

TEST(SettingsArchive, Group10CellsAndColours) {
  ByteBuffer bytes = Bytes({2, 0x80, 0x11, 0x22, 0x33, 108, 0, 1, 140, 0, 5, 101, 0, 6, 50, 0});
  auto r = DecodeSettingsGroup10(bytes);
  ASSERT_TRUE(r);
  // The first byte, 0x80, moves to the low end and the other three shift up.
  EXPECT_EQ(r->colourT, 0x11223380u);
  EXPECT_EQ(r->cells[1], 1);
  // The later opcode wins: 101 writes 6 over the 5 from 140.
  EXPECT_EQ(r->cells[5], 6) << "opcodes 140 and 101 share cell 5";
  ByteBuffer outside = Bytes({105, 0, 1, 0});
  EXPECT_FALSE(DecodeSettingsGroup10(outside)) << "cell 25";
}

TEST(SettingsArchive, SmallGroups) {
  ByteBuffer one = Bytes({1, 0, 5, 10, 0xFF, 0xFF, 3, 0});
  auto g1 = DecodeSettingsGroup1(one);
  ASSERT_TRUE(g1);
  EXPECT_EQ(g1->firstValue, 5);
  // Here 0xFFFF is a plain unsigned value and does not turn into -1.
  EXPECT_EQ(g1->secondValue, 65535);
  // Both widths of the variable-size number: 0x7F, 0xFF is the two-byte form of -1, and a set top
  // bit marks the four-byte form, whose remaining bits give 9.
  ByteBuffer twelve = Bytes({1, 0x7F, 0xFF, 0x80, 0, 0, 9, 0});
  auto g12 = DecodeSettingsGroup12(twelve);
  ASSERT_TRUE(g12);
  EXPECT_EQ(g12->firstValue, -1);
  EXPECT_EQ(g12->secondValue, 9);
  // The payload is complete, but no closing 0 follows.
  ByteBuffer unterminated = Bytes({1, 0, 0, 0, 1});
  EXPECT_FALSE(DecodeSettingsGroup4(unterminated));
}

}  // namespace
}  // namespace hlx
