// Map-square tile data: the ids each plane collects, exact block ends, and
// refused data (plane bytes of 4 or more, truncation, a zero second-level id).
#include <gtest/gtest.h>

#include <vector>

#include "assets/scene/MapSquareTiles.h"

namespace hlx {
namespace {

constexpr int kTiles = kMapSquareTileSide * kMapSquareTileSide;

// A plane block whose first tile is `first` and every other tile is empty.
std::vector<uint8_t> Block(uint8_t plane, const std::vector<uint8_t>& first = {0, 0}) {
  std::vector<uint8_t> out = {plane};
  out.insert(out.end(), first.begin(), first.end());
  for (int t = 1; t < kTiles; ++t) {
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// flags 1, one byte, a = 5 (+ two bytes), b = 3 (+ one byte): first id 4, second id 2.
const std::vector<uint8_t> kSimpleTile = {1, 9, 5, 7, 7, 3, 9};
// flags 0x10, two bytes, a = 0, b = 0x8010 (16), c = 2, d = 8: second ids 15 and 1, first id 7.
const std::vector<uint8_t> kExtendedTile = {0x10, 9, 9, 0, 0x80, 0x10, 2, 8};

TEST(MapSquareTiles, CollectsIdsPerPlane) {
  MapSquareTileIds ids;
  ASSERT_TRUE(DecodeMapSquareTiles(Block(0), ids));  // flags 0: two bytes a tile, ends exactly
  for (int p = 0; p < kMapSquarePlanes; ++p) EXPECT_TRUE(ids.firstIds[p].empty() && ids.secondIds[p].empty());

  ASSERT_TRUE(DecodeMapSquareTiles(Join(Block(1, kSimpleTile), Block(3, kExtendedTile)), ids));
  EXPECT_EQ(ids.firstIds[1], (std::set<int32_t>{4}));
  EXPECT_EQ(ids.secondIds[1], (std::set<int32_t>{2}));
  EXPECT_EQ(ids.firstIds[3], (std::set<int32_t>{7}));
  EXPECT_EQ(ids.secondIds[3], (std::set<int32_t>{1, 15}));
  EXPECT_TRUE(ids.firstIds[0].empty() && ids.secondIds[2].empty());
}

TEST(MapSquareTiles, RefusesDataOutsideTheFormat) {
  std::vector<uint8_t> truncated = Block(0, kSimpleTile);
  truncated.pop_back();
  std::vector<uint8_t> zeroD = kExtendedTile;
  zeroD.back() = 0;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"plane 4", Block(4, kSimpleTile)},
      {"plane 255", Block(255)},
      {"good block, then plane 4", Join(Block(2, kSimpleTile), Block(4))},
      {"ends inside a block", truncated},
      {"second-level id 0", Block(0, zeroD)},
      {"plane byte alone", {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MapSquareTileIds ids;
    ids.firstIds[0].insert(99);
    EXPECT_FALSE(DecodeMapSquareTiles(c.bytes, ids));
    EXPECT_EQ(ids.firstIds[0], (std::set<int32_t>{99}));
    EXPECT_TRUE(ids.secondIds[0].empty() && ids.firstIds[2].empty() && ids.secondIds[2].empty());
  }
}

}  // namespace
}  // namespace hlx
