// Decoders of the manager's own kinds and loaders on hand-written files:
// message templates and pair lists, coordinate maps, fonts; the kind table.
#include <gtest/gtest.h>

#include <vector>

#include "definitions/DefinitionKinds.h"
#include "definitions/loaders/FontLoader.h"
#include "definitions/types/CoordinateMapDefinition.h"
#include "definitions/types/MessageTemplateDefinition.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

// Decodes small files built byte by byte and checks the lists, tables and metrics they produce,
// then holds the kind table against StartupPolicy. TextOp yields opcode 1 with its zero-terminated
// text but not the stream's end byte, which the caller appends. Message templates and pair lists
// need PostDecode after Decode, because the id shift happens there. Fonts use a fixed layout
// instead of opcodes, so their tests depend on exact table sizes and order.
std::vector<uint8_t> TextOp(const char* text) {
  std::vector<uint8_t> op = {1};
  for (const char* c = text; *c != 0; ++c) op.push_back(static_cast<uint8_t>(*c));
  op.push_back(0);
  return op;
}

TEST(MessageTemplate, TextPartsAndParameters) {
  // An empty piece at either end of the text is kept, one between two adjacent '<' is dropped, and
  // an empty text gives no parts rather than one empty part.
  const struct {
    const char* text;
    std::vector<std::string> parts;
  } cases[] = {
      {"a<<b", {"a", "b"}}, {"<x<", {"", "x", ""}}, {"<", {"", ""}}, {"", {}}, {"one<two<three", {"one", "two", "three"}},
  };
  for (const auto& c : cases) {
    MessageTemplateDefinition d(nullptr, 1);
    std::vector<uint8_t> stream = TextOp(c.text);
    stream.push_back(0);
    ByteBuffer buffer = test::ToBuffer(stream);
    ASSERT_TRUE(IsDone(d.Decode(buffer))) << c.text;
    EXPECT_EQ(d.textParts, c.parts) << c.text;
    EXPECT_TRUE(d.flag4);
  }
  // Type 6 carries two extras, type 1 none; a type above 16 is malformed.
  MessageTemplateDefinition d(nullptr, 1);
  // Opcode 3 with two types: 6 followed by the two-byte extras 1 and 2, then 1 with nothing after
  // it. The 4 is the next opcode, and it turns flag4 off.
  ByteBuffer params = test::ToBuffer({3, 2, 6, 0, 1, 0, 2, 1, 4, 0});
  ASSERT_TRUE(IsDone(d.Decode(params)));
  EXPECT_EQ(d.paramTypes, (std::vector<int32_t>{6, 1}));
  EXPECT_EQ(d.paramExtras, (std::vector<std::vector<int32_t>>{{1, 2}, {}}));
  EXPECT_FALSE(d.flag4);
  MessageTemplateDefinition bad(nullptr, 1);
  ByteBuffer type17 = test::ToBuffer({3, 1, 17, 0});
  EXPECT_TRUE(IsFailed(bad.Decode(type17)));
  // References shift above 32768 only; opcode 2 twice keeps the second list.
  for (const auto& [id, want] : std::vector<std::pair<int32_t, int32_t>>{{32769, 32773}, {32768, 5}, {100, 5}}) {
    MessageTemplateDefinition t(nullptr, id);
    // Opcode 2 lists 1 and 2, then a second opcode 2 lists only 5. For id 32769 PostDecode makes
    // that 5 + 32768 = 32773.
    ByteBuffer refs = test::ToBuffer({2, 2, 0, 1, 0, 2, 2, 1, 0, 5, 0});
    ASSERT_TRUE(IsDone(t.Decode(refs)));
    t.PostDecode();
    EXPECT_EQ(t.references, (std::vector<int32_t>{want})) << id;
  }
}

TEST(PairList, ListsAndShift) {
  PairListDefinition d(nullptr, 40000);
  // Name "n", then one pair for each list: a two-byte id and a one-byte code, 3 with 9 and 4 with
  // 7. The owner's id 40000 is above 32768, so both pair ids get shifted.
  ByteBuffer buffer = test::ToBuffer({1, 'n', 0, 2, 1, 0, 3, 9, 3, 1, 0, 4, 7, 4, 0});
  ASSERT_TRUE(IsDone(d.Decode(buffer)));
  d.PostDecode();
  EXPECT_EQ(d.name, "n");
  ASSERT_EQ(d.firstList.size(), 1u);
  EXPECT_EQ(d.firstList[0].id, 3 + 32768);
  EXPECT_EQ(d.firstList[0].code, 9);
  EXPECT_EQ(d.secondList[0].id, 4 + 32768);
  // Opcode 4 leaves this flag true, the reverse of message templates.
  EXPECT_TRUE(d.flag4);
  PairListDefinition cut(nullptr, 1);
  // Three pairs are announced, but the bytes end inside the second.
  ByteBuffer short_ = test::ToBuffer({2, 3, 0, 1, 2, 0});
  EXPECT_TRUE(IsFailed(cut.Decode(short_)));
}

TEST(CoordinateMap, KeyTablesAndSquares) {
  CoordinateMapDefinition d(nullptr, 0);
  // Key 12 34 56; two pairs on one coordinate (the second wins); a value at -1.
  const std::vector<uint8_t> stream = {2, 0x12, 0x34, 0x56,
                                       3, 0x00, 0x00, 0x00, 0x45, 0x00, 0x00, 0x00, 0x01,
                                       3, 0x00, 0x00, 0x00, 0x45, 0x00, 0x00, 0x00, 0x02,
                                       4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0,
                                       0};
  ByteBuffer buffer = test::ToBuffer(stream);
  ASSERT_TRUE(IsDone(d.Decode(buffer)));
  // 0x123456, read with the high byte first.
  EXPECT_EQ(d.key, 1193046);
  ASSERT_EQ(d.coordinateTable.size(), 1u);
  EXPECT_EQ(d.coordinateTable.begin()->second.x, 2);
  ASSERT_EQ(d.valueTable.size(), 1u);
  EXPECT_EQ(d.valueTable.begin()->first.level, -1);
  EXPECT_EQ(d.valueTable.begin()->second, -16);
  // x 0x45 = 69 is square 1 of row 0; the none coordinate is square (0, 0).
  EXPECT_EQ(d.touchedSquares, (std::set<std::pair<int32_t, int32_t>>{{0, 0}, {0, 1}}));
  for (size_t n = 0; n + 1 < stream.size(); ++n) {
    CoordinateMapDefinition cut(nullptr, 0);
    ByteBuffer part = test::ToBuffer(std::vector<uint8_t>(stream.begin(), stream.begin() + n));
    EXPECT_TRUE(IsFailed(cut.Decode(part))) << n;
  }
}

// Two header bytes, three tables of 256 (the first all 255), 1028 zero bytes, the line height,
// four metrics and the divisor as the last byte. The truncation test relies on the divisor being
// last.
std::vector<uint8_t> PlainFont(uint8_t divisor) {
  std::vector<uint8_t> f = {0, 0};
  for (int t = 0; t < 3; ++t) {
    for (int k = 0; k < 256; ++k) f.push_back(t == 0 ? 255 : 0);
  }
  f.insert(f.end(), 4 + 1024, 0);
  f.push_back(9);  // line height
  f.insert(f.end(), {4, 5, 11, 3, divisor});
  return f;
}

TEST(Font, Decoding) {
  std::vector<uint8_t> plain = PlainFont(2);
  EXPECT_EQ(plain.size(), 2u + 256 * 3 + 4 + 1024 + 1 + 4 + 1);
  Font halved;
  ByteBuffer a = test::ToBuffer(plain);
  ASSERT_TRUE(halved.Decode(a));
  // Division drops the remainder: 255 / 2 = 127, and the line height 9 / 2 = 4.
  EXPECT_EQ(halved.advance[7], 127);
  EXPECT_EQ(halved.lineHeight, 4);
  EXPECT_EQ(halved.glyphs[7][2], 255);  // glyph entries keep the values as read
  Font empty;
  ByteBuffer b = test::ToBuffer({1, 0, 0});
  EXPECT_TRUE(empty.Decode(b));
  EXPECT_EQ(empty.advance[7], 0);
  Font zero;
  ByteBuffer c = test::ToBuffer(PlainFont(0));
  EXPECT_FALSE(zero.Decode(c));  // divisor 0
  // Cuts inside the header, inside the first table, and just before the divisor.
  for (size_t n : {size_t{1}, size_t{100}, plain.size() - 1}) {
    Font cut;
    ByteBuffer d = test::ToBuffer(std::vector<uint8_t>(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_FALSE(cut.Decode(d)) << n;
  }
  // Kerning: glyph 1 rows 0-1 (right profile 10, 20), glyph 2 rows 1-2 (left 3, 4).
  std::vector<uint8_t> k = {0, 1};
  std::vector<uint8_t> adv(256, 60), rows(256, 0), first(256, 0);
  adv[1] = adv[2] = 50;
  rows[1] = 2, first[1] = 0, rows[2] = 2, first[2] = 1, rows[32] = 9, first[32] = 3;
  // The file holds advances, row counts and first rows in this order; the profile loop below must
  // emit exactly rows[g] bytes per glyph or all later fields move.
  for (auto* t : {&adv, &rows, &first}) k.insert(k.end(), t->begin(), t->end());
  k.insert(k.end(), 4 + 1024, 0);
  for (int side = 0; side < 2; ++side) {
    for (int g = 0; g < 256; ++g) {
      for (int r = 0; r < rows[g]; ++r) {
        const bool left = side == 0;
        uint8_t v = 0;
        // Profile bytes are differences that add up along a glyph: 3, 1 becomes 3, 4, and 10, 10
        // becomes 10, 20.
        if (left && g == 2) v = r == 0 ? 3 : 1;
        if (!left && g == 1) v = 10;
        k.push_back(v);
      }
    }
  }
  k.insert(k.end(), {4, 5, 11, 3, 1});
  Font kerned;
  ByteBuffer e = test::ToBuffer(k);
  ASSERT_TRUE(kerned.Decode(e));
  // Only row 1 is shared. Glyph 1 has 20 there on its right and glyph 2 has 3 on its left, so the
  // pair moves together by 23.
  EXPECT_EQ(kerned.Kerning(1, 2), -23);
  EXPECT_EQ(kerned.Kerning(2, 1), 0);    // row 1 shared, both profiles 0 there
  EXPECT_EQ(kerned.Kerning(3, 4), -60);  // no rows at all: -min(A, A)
  // Glyph 32, the space, covers rows 3 to 11 and shares none with glyph 1. The rule above would
  // give -min(50, 60) = -50, so the 0 pins its exemption from kerning.
  EXPECT_EQ(kerned.Kerning(1, 32), 0);
  // This layout carries no line-height byte; the height is glyph 32's first row plus its row
  // count, 3 + 9.
  EXPECT_EQ(kerned.lineHeight, 12);
}

TEST(DefinitionKinds, TableAndPolicies) {
  uint32_t count = 0;
  const DefinitionKind* kinds = DefinitionKinds(count);
  EXPECT_EQ(count, 37u);
  // This loop would still pass if table and function changed together, so the literal policies
  // below pin three kinds.
  for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(StartupPolicy(kinds[i].key.index), kinds[i].policy) << kinds[i].key.index;
  EXPECT_EQ(StartupPolicy(34), CachePolicy::kLru);
  EXPECT_EQ(StartupPolicy(83), CachePolicy::kPreloaded);
  EXPECT_EQ(StartupPolicy(5), CachePolicy::kPaged);
  EXPECT_EQ(FindDefinitionKind(10)->key.shift, 8u);
  EXPECT_EQ(FindDefinitionKind(85)->archive, 57u);
  EXPECT_EQ(FindDefinitionKind(27)->secondArchive, 25u);
  EXPECT_EQ(FindDefinitionKind(36)->capacity, 0u);
}

}  // namespace
}  // namespace hlx
