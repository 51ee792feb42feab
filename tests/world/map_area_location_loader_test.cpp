// The map-area location loader over the real cache (mapgen's map archive):
// a plain square and a region of rotated chunks, definitions that arrive
// late, decorations on walls, supporting levels and bridges.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <set>
#include <string>

#include "tests/support/CacheSession.h"
#include "tests/support/TestLocationDefinitions.h"
#include "world/mapsquare/MapAreaLocationLoader.h"

namespace hlx {
namespace {

// The world's tile flags over a few marked tiles.
class TestTiles final : public MapAreaTileFlags {
 public:
  bool IsBridgeTile(int32_t x, int32_t y) const override { return bridges.count({x, y}) != 0; }
  bool IsRoofTile(int32_t level, int32_t x, int32_t y) const override { return roofs.count({level, x, y}) != 0; }
  int32_t GetTileFlags(int32_t level, int32_t x, int32_t y) const override {
    return level == 1 && bridges.count({x, y}) ? 0x2 : 0;
  }
  std::set<std::pair<int32_t, int32_t>> bridges;
  std::set<std::tuple<int32_t, int32_t, int32_t>> roofs;
};

struct Session {
  test::ScratchFolder folder;
  std::unique_ptr<test::UpdateServer> server = std::make_unique<test::UpdateServer>();
  std::unique_ptr<test::CacheSession> session;
  const ArchiveInfo* archive = nullptr;
  std::unique_ptr<ArchiveSet> cache;
  bool Start() {
    const std::string dir = folder / "mapcache";
    const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/defgen/mapgen.py cache --out " +
                                dir + " > " + folder.Path() + "/mapgen.log 2>&1";
    if (std::system(command.c_str()) != 0 || !server->Start(dir)) return false;
    session = std::make_unique<test::CacheSession>(*server);
    archive = session->manager->DeclareArchive(5, kPriorityLevels[1], kArchiveKinds[0], false, 1);
    session->Start();
    cache = std::make_unique<ArchiveSet>(*session->manager);
    return true;
  }
};

const LocationPlacement* Find(const LocationPlacementList& list, int32_t id, int32_t type) {
  for (const auto& p : list) {
    if (p->id == id && p->type == type) return p.get();
  }
  return nullptr;
}

TEST(MapAreaLocationLoader, PlainSquareAndRegion) {
  Session s;
  ASSERT_TRUE(s.Start());
  // Definition 100 is two tiles wide, drawn 16 units in; the rest one tile.
  test::TestLocationDefinitions definitions;
  definitions.ready = false;
  definitions.footprints[100] = {2, 1, 16};
  TestTiles tiles;
  // Roofed tiles under the level-1 decoration (world 3200 + 42, 3200 + 12).
  tiles.roofs.insert({0, 3242, 3212});

  // Plain square 50, 50; definitions are not ready in the first attempts.
  LocationPlacementList plain;
  int32_t attempts = 0;
  ASSERT_TRUE(s.session->RunUntil([&] {
    MapAreaLocationLoader loader(50, 50, nullptr);
    if (++attempts == 50) definitions.ready = true;
    return loader.Build(plain, *s.cache, *s.archive, definitions, tiles);
  }));
  EXPECT_GE(attempts, 50);
  // Five placements, two companions of the walls, the crate, the emitter's
  // scenery, the scenery cube, the house's roof, the location of variants,
  // the rocking cube, the billboard, the tower and the figure; the house's
  // walls (16 on the ground floor, 18 upstairs) and its 30 roof slabs; the
  // bridge's 12 rails; the 4 trees.
  ASSERT_EQ(plain.size(), 16u + 16u + 18u + 30u + 12u + 4u);
  ASSERT_NE(Find(plain, 111, 10), nullptr);
  for (const auto& p : plain) EXPECT_TRUE(p->definition);
  EXPECT_EQ(Find(plain, 103, 5)->decorationOffset, 16);   // on wall 100's tile
  EXPECT_EQ(Find(plain, 40000, 8)->decorationOffset, 0);  // no wall on its tile
  EXPECT_EQ(Find(plain, 40000, 8)->flaggedLevelBelow, 0);  // stands on roofed level 0
  EXPECT_EQ(Find(plain, 100, 0)->flaggedLevelBelow, 255);
  ASSERT_NE(Find(plain, 107, 12), nullptr);  // the roof over the roofed floor
  EXPECT_EQ(Find(plain, 107, 12)->level, 1);

  // A square without any files: empty and done.
  LocationPlacementList nothing;
  ASSERT_TRUE(s.session->RunUntil([&] {
    MapAreaLocationLoader loader(3, 3, nullptr);
    return loader.Build(nothing, *s.cache, *s.archive, definitions, tiles);
  }));
  EXPECT_TRUE(nothing.empty());

  // A region: chunk (0, 0) of level 0 from chunk (5, 1) of square 50, 50
  // turned once; chunk (0, 1) of level 1 from the same chunk unturned, on a bridge.
  TerrainRegionLayout layout;
  layout.squares = {{50, 50}};
  layout.levels[0][1][1] = TerrainChunkCell{0, 5, 1, 1, 0};
  layout.levels[1][1][2] = TerrainChunkCell{1, 5, 1, 0, 0};
  layout.levels[2][1][3] = TerrainChunkCell{0, 5, 1, 0, 7};  // a square the layout lacks
  tiles.bridges.insert({3200 + 2, 3200 + 12});
  LocationPlacementList region;
  ASSERT_TRUE(s.session->RunUntil([&] {
    MapAreaLocationLoader loader(50, 50, &layout);
    return loader.Build(region, *s.cache, *s.archive, definitions, tiles);
  }));
  // Wall 100 (2 x 1, rotation 1) at chunk tile (0, 2): turned to (2, 7).
  const LocationPlacement* wall = Find(region, 100, 0);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->x, 2);
  EXPECT_EQ(wall->y, 7);
  EXPECT_EQ(wall->rotation, 2);
  // Corner 101 (1 x 1) at (5, 2): to (2, 2); its companion comes along.
  const LocationPlacement* corner = Find(region, 101, 2);
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->x, 2);
  EXPECT_EQ(corner->y, 2);
  EXPECT_EQ(corner->rotation, 0);
  ASSERT_NE(Find(region, 101, 23), nullptr);
  // The level-1 decoration at (2, 4) of its chunk lands on (2, 12), a bridge: level 0.
  const LocationPlacement* decoration = Find(region, 40000, 8);
  ASSERT_NE(decoration, nullptr);
  EXPECT_EQ(decoration->x, 2);
  EXPECT_EQ(decoration->y, 12);
  EXPECT_EQ(decoration->level, 0);
  for (const auto& p : region) {
    EXPECT_LE(p->x, 63);
    EXPECT_LE(p->y, 63);
    EXPECT_TRUE(p->definition);
  }
}

}  // namespace
}  // namespace hlx
