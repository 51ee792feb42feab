// Location files of a map square: the format's examples, companions of types
// 2 and 8, the wall table and decoration list, and malformed files.
#include <gtest/gtest.h>

#include "world/mapsquare/LocationFile.h"

namespace hlx {
namespace {

struct Decoded {
  bool ok = false;
  LocationPlacementList list;
  WallTileTable walls;
  DecorationList decorations;
};

Decoded Decode(const std::vector<uint8_t>& bytes, int32_t fileFlag = 0) {
  Decoded d;
  d.ok = DecodeLocationFile(bytes.data(), bytes.size(), fileFlag, d.list, d.walls, d.decorations);
  return d;
}

// Packed position + 1 as a smart (placements start from packed 0).
std::vector<uint8_t> Smart(int32_t v) {
  if (v < 128) return {static_cast<uint8_t>(v)};
  return {static_cast<uint8_t>((v + 32768) >> 8), static_cast<uint8_t>(v + 32768)};
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

uint8_t Attr(int32_t type, int32_t rotation, bool block = false) {
  return static_cast<uint8_t>((block ? 0x80 : 0) | (type << 2) | rotation);
}

TEST(LocationFile, SingleZeroByteHasNoPlacements) {
  Decoded d = Decode({0});
  EXPECT_TRUE(d.ok);
  EXPECT_TRUE(d.list.empty());
}

TEST(LocationFile, IdsPositionsAndAttributes) {
  // Id delta 32767 then 5: id -1 + 32772 = 32771. Two placements of it, the
  // second at the same tile (position delta 1), then a second id group.
  const int32_t packed = (1 << 12) | (10 << 6) | 20;  // level 1, x 10, y 20
  const std::vector<uint8_t> file = Cat({Smart(32767), Smart(5), Smart(packed + 1), {Attr(10, 3)}, Smart(1),
                                         {Attr(11, 0, true), 0x10 | 0x20, 0x01, 0x00}, {0},
                                         Smart(1), Smart(1), {Attr(10, 1, true), 0x0F, 0x40, 0x00, 0x00, 0x00, 0xC0,
                                                              0x00, 0x7F, 0xFF, 0x00, 0x05, 0x00, 0x06, 0xFF, 0xFF},
                                         {0}, {0}});
  Decoded d = Decode(file, 1);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.list.size(), 3u);
  const LocationPlacement& a = *d.list[0];
  EXPECT_EQ(a.id, 32771);
  EXPECT_EQ(a.level, 1);
  EXPECT_EQ(a.x, 10);
  EXPECT_EQ(a.y, 20);
  EXPECT_EQ(a.type, 10);
  EXPECT_EQ(a.rotation, 3);
  EXPECT_EQ(a.isFromMainFile, 0);
  EXPECT_EQ(a.objectKind, 6);
  const LocationPlacement& b = *d.list[1];
  EXPECT_EQ(b.x, 10);
  EXPECT_EQ(b.y, 20);
  EXPECT_FLOAT_EQ(b.scale[0], 2.0f);  // uniform scale 256 / 128: exactly one value read
  EXPECT_FLOAT_EQ(b.scale[2], 2.0f);
  const LocationPlacement& c = *d.list[2];
  EXPECT_EQ(c.id, 32772);
  EXPECT_EQ(c.level, 0);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
  EXPECT_FLOAT_EQ(c.orientation[0], -0.5f);
  EXPECT_FLOAT_EQ(c.orientation[1], 0.0f);
  EXPECT_FLOAT_EQ(c.orientation[2], 0.5f);
  EXPECT_FLOAT_EQ(c.orientation[3], 32767.0f / 32768.0f);
  EXPECT_FLOAT_EQ(c.translation[0], 5.0f);
  EXPECT_FLOAT_EQ(c.translation[1], -6.0f);
  EXPECT_FLOAT_EQ(c.translation[2], -1.0f);
  EXPECT_FLOAT_EQ(c.scale[0], 1.0f);
}

TEST(LocationFile, CompanionsWallsAndDecorations) {
  const int32_t tile = (3 << 6) | 4;
  const std::vector<uint8_t> file =
      Cat({Smart(1), Smart(tile + 1), {Attr(2, 3)}, {0},                  // id 0: type 2 wall corner
           Smart(1), Smart(tile + 1), {Attr(0, 1)}, {0},                  // id 1: a second wall on the tile
           Smart(1), Smart(tile + 1), {Attr(8, 3)}, Smart(1), {Attr(5, 0)}, {0},  // id 2: decorations
           {0}});
  Decoded d = Decode(file);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.list.size(), 6u);
  EXPECT_EQ(d.list[0]->type, 2);
  EXPECT_EQ(d.list[0]->isType2Primary, 1);
  EXPECT_EQ(d.list[1]->type, 23);
  EXPECT_EQ(d.list[1]->rotation, 0);  // (3 + 1) & 3
  EXPECT_EQ(d.list[1]->isType2Primary, 0);
  EXPECT_EQ(d.list[2]->type, 0);
  EXPECT_EQ(d.list[3]->type, 8);
  EXPECT_EQ(d.list[3]->isType8Primary, 1);
  EXPECT_EQ(d.list[4]->type, 24);
  EXPECT_EQ(d.list[4]->rotation, 1);  // (3 + 2) & 3
  ASSERT_EQ(d.walls.size(), 1u);
  EXPECT_EQ(d.walls.at(WallTileKey(0, 3, 4)).get(), d.list[0].get());  // the first wall is kept
  ASSERT_EQ(d.decorations.size(), 2u);
  EXPECT_EQ(d.decorations[0]->type, 8);
  EXPECT_EQ(d.decorations[1]->type, 5);
  for (const auto& p : d.list) EXPECT_EQ(p->isFromMainFile, 1);
}

TEST(LocationFile, LevelsAboveThreeAreSkipped) {
  const int32_t packed = (5 << 12) | 1;
  const std::vector<uint8_t> file = Cat({Smart(1), Smart(packed + 1), {Attr(10, 0)}, {0}, {0}});
  Decoded d = Decode(file);
  EXPECT_TRUE(d.ok);
  EXPECT_TRUE(d.list.empty());
}

TEST(LocationFile, MalformedFilesAppendNothing) {
  const std::vector<std::vector<uint8_t>> files = {
      {},                                      // no closing id delta
      {1, 1, Attr(10, 0)},                     // ends inside the placements
      {1, 1, Attr(10, 0, true), 0x02, 0x00},   // ends inside the attribute block
      {1, 1, Attr(10, 0), 0},                  // no closing id delta
  };
  // Ids past the 32-bit range: the extended smart of 65540 x 32767.
  std::vector<uint8_t> hugeId;
  for (int32_t i = 0; i < 65540; ++i) hugeId.insert(hugeId.end(), {0xFF, 0xFF});
  hugeId.insert(hugeId.end(), {1, 1, Attr(10, 0), 0, 0});
  std::vector<std::vector<uint8_t>> all = files;
  all.push_back(hugeId);
  for (const auto& file : all) {
    LocationPlacementList list;
    WallTileTable walls;
    DecorationList decorations;
    list.push_back(CreateLocationPlacement(0, 0, 0, 7, LocationAttributes{}, 0, 1, 0));
    EXPECT_FALSE(DecodeLocationFile(file.data(), file.size(), 0, list, walls, decorations));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(walls.empty());
  }
}

}  // namespace
}  // namespace hlx
