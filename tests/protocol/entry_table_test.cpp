// Entry-table snapshots: the wire form as written, updates in place, and
// malformed payloads rejected with the table unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "protocol/EntryTable.h"

namespace hlx {
namespace {

// Chained calls append to bytes and return the same object, so the order of the calls is the order
// on the wire.
struct SnapshotBytes {
  std::vector<uint8_t> bytes;
  // Values below 128 take one byte; larger ones take two, high byte first, with the top bit
  // marking the long form. 300 is 0x012C, plus 0x8000 gives 0x812C, so 0x81 0x2C is written. The
  // argument must not exceed 32767: at 32768 the sum wraps to 0 in 16 bits and the mark is lost.
  SnapshotBytes& Smart(uint16_t v) {
    if (v < 128) {
      bytes.push_back(static_cast<uint8_t>(v));
    } else {
      const uint16_t w = static_cast<uint16_t>(v + 0x8000);
      bytes.push_back(static_cast<uint8_t>(w >> 8));
      bytes.push_back(static_cast<uint8_t>(w));
    }
    return *this;
  }
  SnapshotBytes& Byte(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  SnapshotBytes& U32(uint32_t v) {
    for (int i = 3; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  SnapshotBytes& Text(const char* text) {  // flag 0, then the terminated text
    bytes.push_back(0);
    for (const char* p = text; *p != 0; ++p) bytes.push_back(static_cast<uint8_t>(*p));
    bytes.push_back(0);
    return *this;
  }
  // An absent text is one nonzero flag with nothing after it. Passing 0 would announce a text, and
  // the bytes that follow would be taken as its characters.
  SnapshotBytes& NoText(uint8_t flag = 1) { return Byte(flag); }
};

// Rewinds after writing so that decoding starts at the first field. An empty payload skips the
// write and gives the decoder nothing to read.
bool Decode(EntryTable& table, const std::vector<uint8_t>& bytes) {
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  if (!bytes.empty()) buffer.WriteBytes(bytes.data(), bytes.size());
  buffer.SetPosition(0);
  return table.DecodeSnapshot(buffer);
}

TEST(EntryTableTest, SnapshotFillsGroupsAndEntries) {
  SnapshotBytes s;
  s.Smart(2).Smart(7).Text("Officers").Smart(300).NoText();
  // Base 10, second value 4, two entries. The base is added to the entry's key to give displayKey:
  // 10 + 5 = 15 and 10 + 200 = 210 below.
  s.Smart(10).Smart(4).Smart(2);
  // Byte(0) is an index into this snapshot's group list, not a group id: it resolves to id 7 and
  // "Officers". NoText(7) checks that a flag other than 1 also means no text.
  s.Smart(5).Byte(0).U32(0xDEADBEEF).Smart(3).Text("one").Text("two").NoText(7);
  s.Smart(200).Byte(1).U32(9).Smart(0).Text("b").Text("c");  // kind 0: no text 1 on the wire
  s.U32(0x01020304);
  EntryTable table;
  ASSERT_TRUE(Decode(table, s.bytes));
  ASSERT_EQ(table.groups.size(), 2u);
  EXPECT_EQ(table.groups[0].id, 7);
  EXPECT_EQ(table.groups[0].name, "Officers");
  EXPECT_EQ(table.groups[1].id, 300);
  EXPECT_EQ(table.groups[1].name, "");
  EXPECT_EQ(table.base, 10);
  EXPECT_EQ(table.secondValue, 4);
  EXPECT_EQ(table.entryCount, 2);
  EXPECT_EQ(table.trailer, 0x01020304u);
  EXPECT_TRUE(table.decoded);
  const EntryRecord* a = table.Find(5);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->groupId, 7);
  EXPECT_EQ(a->groupName, "Officers");
  EXPECT_EQ(a->value, 0xDEADBEEFu);
  EXPECT_EQ(a->kind, 3);
  EXPECT_EQ(a->text1, "one");
  EXPECT_EQ(a->text2, "two");
  EXPECT_EQ(a->text3, "");
  EXPECT_EQ(a->displayKey, 15);
  EXPECT_EQ(a->reserved1, -1);
  EXPECT_EQ(a->reserved2, 0);
  const EntryRecord* b = table.Find(200);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->groupId, 300);
  EXPECT_EQ(b->kind, 0);
  EXPECT_EQ(b->text1, "");
  EXPECT_EQ(b->text2, "b");
  EXPECT_EQ(b->text3, "c");
  EXPECT_EQ(b->displayKey, 210);
}

TEST(EntryTableTest, EmptySnapshotKeepsEntriesAndUpdatesInPlace) {
  EntryTable table;
  SnapshotBytes first;
  first.Smart(1).Smart(1).Text("g").Smart(0).Smart(0).Smart(1);
  first.Smart(42).Byte(0).U32(1).Smart(1).Text("old").Text("old2").Text("old3").U32(0);
  ASSERT_TRUE(Decode(table, first.bytes));
  SnapshotBytes empty;
  // No groups and no entries: the group list becomes empty, while entry 42 stays from the first
  // snapshot.
  empty.Smart(0).Smart(3).Smart(4).Smart(0).U32(99);
  ASSERT_TRUE(Decode(table, empty.bytes));
  EXPECT_TRUE(table.groups.empty());
  EXPECT_EQ(table.base, 3);
  EXPECT_EQ(table.secondValue, 4);
  EXPECT_EQ(table.trailer, 99u);
  ASSERT_NE(table.Find(42), nullptr);
  EXPECT_EQ(table.Find(42)->text1, "old");

  SnapshotBytes again;
  again.Smart(1).Smart(2).NoText().Smart(1).Smart(0).Smart(1);
  // Key 42 is already stored, so its record is overwritten: the absent texts clear "old2" and
  // "old3", and the new base 1 makes displayKey 43.
  again.Smart(42).Byte(0).U32(2).Smart(1).Text("new").NoText().NoText().U32(0);
  ASSERT_TRUE(Decode(table, again.bytes));
  EXPECT_EQ(table.entries.size(), 1u);
  EXPECT_EQ(table.Find(42)->text1, "new");
  EXPECT_EQ(table.Find(42)->text2, "");
  EXPECT_EQ(table.Find(42)->groupId, 2);
  EXPECT_EQ(table.Find(42)->displayKey, 43);
}

TEST(EntryTableTest, GroupCountOf200TakesTwoBytes) {
  SnapshotBytes s;
  s.Smart(200);
  ASSERT_EQ(s.bytes.size(), 2u);
  EXPECT_EQ(s.bytes[0], 0x80);
  EXPECT_EQ(s.bytes[1], 0xC8);
  for (int i = 0; i < 200; ++i) s.Smart(static_cast<uint16_t>(i)).NoText();
  s.Smart(0).Smart(0).Smart(0).U32(5);
  EntryTable table;
  ASSERT_TRUE(Decode(table, s.bytes));
  EXPECT_EQ(table.groups.size(), 200u);
  EXPECT_EQ(table.groups[199].id, 199);
}

TEST(EntryTableTest, MalformedSnapshotsLeaveTheTableAsItWas) {
  SnapshotBytes good;
  good.Smart(1).Smart(1).Text("g").Smart(0).Smart(0).Smart(1);
  good.Smart(1).Byte(0).U32(1).Smart(1).Text("x").NoText().NoText().U32(0);
  SnapshotBytes badGroup;  // group index 3 of a snapshot with one group
  badGroup.Smart(1).Smart(1).NoText().Smart(0).Smart(0).Smart(1);
  // Only the group index is wrong. Key 2 is absent from the good snapshot, so the Find(2) check
  // would reveal an entry stored before the failure.
  badGroup.Smart(2).Byte(3).U32(1).Smart(1).Text("x").NoText().NoText().U32(0);
  SnapshotBytes hugeCount;  // 30000 groups announced, four bytes present
  hugeCount.Smart(30000).Smart(1).NoText();
  SnapshotBytes cut = good;
  cut.bytes.resize(cut.bytes.size() - 2);  // the trailer cut short
  SnapshotBytes unterminated;
  unterminated.Smart(1).Smart(1).Byte(0).Byte('a');
  const std::vector<uint8_t> cases[] = {badGroup.bytes, hugeCount.bytes, cut.bytes, unterminated.bytes, {}};
  for (const std::vector<uint8_t>& bytes : cases) {
    // A new table filled from the good snapshot for each case keeps one rejected payload from
    // influencing the next.
    EntryTable table;
    ASSERT_TRUE(Decode(table, good.bytes));
    EXPECT_FALSE(Decode(table, bytes));
    EXPECT_EQ(table.groups.size(), 1u);
    EXPECT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.Find(2), nullptr);
  }
}

}  // namespace
}  // namespace hlx
