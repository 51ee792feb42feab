// Ground-item piles, square heights, contouring, roof levels, decoration
// offsets, cell tables and the entity utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "core/math/InterfaceScale.h"
#include "scene/ground/Contour.h"
#include "scene/ground/EntityUtilities.h"
#include "scene/ground/MultiModelNode.h"
#include "scene/ground/SquareHeights.h"
#include "scene/locations/LocationPlacementMath.h"
#include "scene/node/ModelHandle.h"
#include "tests/scene/TiledSceneOwner.h"

namespace hlx {
namespace {

class GroundTestItems : public ItemWorthLookup {
 public:
  bool Lookup(int32_t id, bool& stackable, int32_t& value) override {
    auto it = items.find(id);
    if (it == items.end()) return false;
    stackable = it->second.first;
    value = it->second.second;
    return true;
  }
  std::map<int32_t, std::pair<bool, int32_t>> items;
};

using GroundTestTiles = test::TiledSceneOwner;

std::vector<int32_t> GroundTestDrawnIds(const MultiModelNode& n) {
  std::vector<int32_t> ids;
  for (const auto& e : n.drawnEntries) ids.push_back(e.definitionId);
  return ids;
}

TEST(GroundItemsTest, MostValuableFirstAndThreeDrawnKinds) {
  GroundTestItems defs;
  defs.items = {{1, {false, 100}}, {2, {true, 30}}, {3, {false, 50}}, {4, {false, 10}}, {5, {false, 5}},
                {6, {false, 1}}};
  SharedRef<SceneOwner> world = MakeShared<GroundTestTiles>();
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> items;  // id, count
    std::vector<int32_t> drawn;
  };
  const Case cases[] = {
      {{{1, 1}, {2, 3}, {3, 1}}, {2, 1, 3}},                        // worths 100, 120, 50
      {{{3, 1}, {3, 1}, {3, 1}, {3, 1}, {3, 1}}, {3}},                // one kind
      {{{3, 1}, {3, 1}, {4, 1}, {4, 1}, {5, 1}, {6, 1}}, {3, 4, 6}},  // A A B B C D: the last of a third kind
  };
  for (const Case& c : cases) {
    MultiModelNode node(world, 0, 10, 10, &defs);
    for (auto [id, count] : c.items) node.AddItem(id, count);
    EXPECT_EQ(GroundTestDrawnIds(node), c.drawn);
    EXPECT_EQ(node.entriesChanged, 1);
    EXPECT_FLOAT_EQ(node.groundHeight, -1.0f);
  }
}

TEST(GroundItemsTest, UnknownItemsFirstAndDetachedNodesKeepTheirList) {
  GroundTestItems defs;
  defs.items = {{1, {false, 100}}};
  SharedRef<SceneOwner> world = MakeShared<GroundTestTiles>();
  MultiModelNode node(world, 0, 1, 1, &defs);
  node.AddItem(99, 1);
  EXPECT_EQ(node.entriesChanged, 0);  // no entry has a definition yet
  node.AddItem(1, 1);
  EXPECT_EQ(node.entries.front().definitionId, 99);
  EXPECT_EQ(node.entriesChanged, 1);
  node.owner.Reset();
  node.RemoveItem(99);
  EXPECT_EQ(GroundTestDrawnIds(node), (std::vector<int32_t>{99, 1}));
}

TEST(GroundItemsTest, DrawingNeedsPlacementAndRespectsUpperLevels) {
  SharedRef<SceneOwner> world = MakeShared<GroundTestTiles>();
  MultiModelNode node(world, 1, 1, 1, nullptr);
  node.AddItem(5, 1);
  node.placed = 1;
  EXPECT_FALSE(node.IsDrawable());
  EXPECT_FALSE(node.HasModelFlag());
  node.SetModelFlag(true);
  EXPECT_FALSE(node.HasModelFlag());  // no models, no flag
  node.drawnEntries[0].model = CreateRenderModel();
  LevelVisibility view;
  EXPECT_TRUE(node.EntriesToDraw(0, view).empty());  // built but not placed
  node.drawnEntries[0].placement[12] = 768.0f;
  node.drawnEntries[0].placement[14] = 768.0f;
  EXPECT_EQ(node.EntriesToDraw(0, view).size(), 1u);
  EXPECT_TRUE(node.EntriesToDraw(2, view).empty());
  node.roofLevel = 1;
  view.visibleLevel = 0;
  EXPECT_TRUE(node.EntriesToDraw(0, view).empty());
  // Highlight: frame + 2 keeps the cycle, the value is still stored.
  node.UpdateHighlight(1, false, 0.5f, 2, 0);
  EXPECT_EQ(node.lastHighlightCycle, 1);
  node.UpdateHighlight(3, false, 0.7f, 2, 0);
  EXPECT_EQ(node.lastHighlightCycle, 1);
  EXPECT_FLOAT_EQ(node.highlightIntensity, 0.7f);
}

std::shared_ptr<HeightSet> GroundTestHeightSet() {
  auto set = std::make_shared<HeightSet>();
  auto table = std::make_shared<HeightSet::CornerTable>(66, std::vector<int32_t>(66, 0));
  // Corner of tile (tx, tz) at [tx + 1][tz + 1]: 100 per tile in x, 200 per tile in z.
  for (int32_t i = 0; i < 66; ++i)
    for (int32_t j = 0; j < 66; ++j) (*table)[i][j] = (i - 1) * 100 + (j - 1) * 200;
  set->corners = {table};
  set->tileHeight.assign(1, std::vector<int16_t>(64 * 64, 0));
  set->tileOffset.assign(1, std::vector<int16_t>(64 * 64, 0));
  set->tileHeight[0][3 * 64 + 4] = -10;
  set->tileOffset[0][3 * 64 + 4] = 120;
  return set;
}

TEST(SquareHeightsTest, BilinearLookupWithMarginsAndGroundValues) {
  SquareHeights q;
  q.primary = GroundTestHeightSet();
  struct Case {
    int32_t x, z, kind, expected;
  };
  const Case cases[] = {
      {1024, 512, 0, 400},       // corner of tile (2, 1)
      {256, 0, 0, 50},           // half-way between 0 and 100
      {256, 256, 0, 150},        // the average of 0, 100, 200, 300
      {-1, 0, 0, 0},             // tile -1 at fraction 511: (-100 + 511 * 0) / 512 truncates to 0
      {32768, 32768, 0, 19200},  // the far corner without reading past the table
      {3 * 512, 4 * 512, 2, 300 + 800 + 120},
      {3 * 512, 4 * 512, 1, 300 + 800 - 10},
  };
  for (const Case& c : cases) {
    int32_t h = 0;
    EXPECT_EQ(q.SampleHeight(h, 0, c.x, c.z, false, c.kind), SceneStatus::Done) << c.x;
    EXPECT_EQ(h, c.expected) << c.x << "," << c.z;
  }
  int32_t h = 0;
  EXPECT_EQ(q.SampleHeight(h, 2, 0, 0, false, 0), SceneStatus::Failed);
  EXPECT_EQ(q.primary->GetTileGroundValue(5, 0, 0, 1), 0);
  // While rebuilding, a fallback whose height is exactly -1 is still pending.
  q.BeginRebuild();
  (*q.fallback->corners[0])[1][1] = -1;
  EXPECT_EQ(q.SampleHeight(h, 0, 0, 0, false, 0), SceneStatus::Pending);
  EXPECT_EQ(q.SampleHeight(h, 0, 512, 0, false, 0), SceneStatus::Done);
  q.fallback.reset();
  EXPECT_EQ(q.SampleHeight(h, 0, 0, 0, false, 0), SceneStatus::Pending);
  EXPECT_EQ(h, -1);
}

// A world map of squares (0, 0) and (1, 0): square 0 holds the test height
// set (tile corner (tx, tz) at tx x 100 + tz x 200), square 1 is given the
// status of each case (still loading, or without ground).
struct ContourTestMap {
  explicit ContourTestMap(SceneStatus second, std::shared_ptr<HeightSet> set = GroundTestHeightSet()) {
    map.SetRange(0, 1, 0, 0);
    auto first = std::make_shared<SquareHeights>();
    first->primary = std::move(set);
    map.At(0, 0)->data = first;
    map.At(0, 0)->status = SceneStatus::Done;
    map.At(1, 0)->status = second;
  }
  WorldMap map;
};

std::shared_ptr<HeightSet> ContourFlatHeightSet(int32_t height) {
  auto set = GroundTestHeightSet();
  set->corners = {std::make_shared<HeightSet::CornerTable>(66, std::vector<int32_t>(66, height))};
  return set;
}

TEST(ContourTest, CornerAverageFlatnessAndGrids) {
  ContourTestMap world(SceneStatus::Pending);
  const ContourFootprint one{1, 1, 1};
  // Tile (10, 20): the corners (5120, 10240), (5632, 10240), (5632, 10752), (5120, 10752).
  EXPECT_EQ(AverageCornerHeight(one, world.map, 0, 10, 20, 0, false), (5000 + 5100 + 5300 + 5200) / 4);
  // A 2 x 3 at rotation 1 spans 3 along x and 2 along z: centre (11.5, 21).
  const ContourFootprint wide{2, 3, 5};
  EXPECT_EQ(AverageCornerHeight(wide, world.map, 0, 10, 20, 1, false), (5300 + 5400 + 5400 + 5300) / 4);
  EXPECT_EQ(AverageCornerHeight(wide, world.map, 0, 10, 20, 0, false), (5300 + 5300 + 5500 + 5500) / 4);
  // Tile 64 lies in square 1: its near corners answer from square 0's margin,
  // its far ones wait for square 1 (-1) or are left out when it has no ground.
  EXPECT_EQ(AverageCornerHeight(one, world.map, 0, 64, 20, 0, false), -1);
  ContourTestMap sea(SceneStatus::Failed);
  EXPECT_EQ(AverageCornerHeight(one, sea.map, 0, 64, 20, 0, false), (10400 + 10600) / 2);
  EXPECT_EQ(AverageCornerHeight(one, sea.map, 0, 70, 20, 0, false), 0);  // every corner failed

  // Flatness: every ready sample equal to the height, or at or below 0.
  ContourTestMap level(SceneStatus::Failed, ContourFlatHeightSet(50));
  EXPECT_TRUE(IsGroundFlat(one, 50, level.map, 0, 10, 20, 0, false));
  EXPECT_FALSE(IsGroundFlat(one, 60, level.map, 0, 10, 20, 0, false));
  ContourTestMap low(SceneStatus::Failed, ContourFlatHeightSet(-30));
  EXPECT_TRUE(IsGroundFlat(one, 60, low.map, 0, 10, 20, 0, false));
  EXPECT_FALSE(IsGroundFlat(one, 5000, world.map, 0, 10, 20, 0, false));

  // Grids: (extent + 3) rows of (extent + 3) heights from tile - 1.
  ContourGrid ground, upper;
  ASSERT_TRUE(SampleContourGrids(wide, ground, upper, world.map, 0, 10, 20, 1, false));
  ASSERT_EQ(ground.rows.size(), 6u);
  EXPECT_EQ(ground.rows[0].size(), 5u);
  EXPECT_EQ(ground.rows[0][0], 900 + 3800);
  EXPECT_EQ(ground.rows[5][4], 1400 + 4600);
  EXPECT_FALSE(upper.Empty());
  ContourGrid g3, u3;
  EXPECT_TRUE(SampleContourGrids(wide, g3, u3, world.map, 3, 10, 20, 1, true));
  EXPECT_TRUE(u3.Empty());  // no upper grid on level 3
  ContourGrid plainGround, noUpper;
  EXPECT_TRUE(SampleContourGrids(one, plainGround, noUpper, world.map, 0, 10, 20, 0, false));
  EXPECT_FALSE(plainGround.Empty());
  EXPECT_TRUE(noUpper.Empty());  // type 1 follows the ground only
  // A footprint reaching into the loading square: nothing is kept.
  ContourGrid waiting = ground, waitingUpper;
  EXPECT_FALSE(SampleContourGrids(wide, waiting, waitingUpper, world.map, 0, 62, 20, 1, true));
  EXPECT_TRUE(waiting.Empty());
  EXPECT_TRUE(waitingUpper.Empty());
}

TEST(LocationPlacementTest, RoofLevelsAndDecorationOffsets) {
  GroundTestTiles tiles;
  EXPECT_EQ(FindRoofLevel(1, 1, tiles, 0, 10, 10, 0), kNoRoofLevel);
  tiles.flags[{0, 11, 12}] = kLocationRoofFlag;  // inside the 3 x 4 block of a 2 x 1 at rotation 1
  EXPECT_EQ(FindRoofLevel(2, 1, tiles, 2, 10, 10, 1), 0);
  EXPECT_EQ(FindRoofLevel(2, 1, tiles, 2, 10, 10, 0), kNoRoofLevel);
  tiles.flags[{1, 11, 12}] = kLocationBridgeFlag;
  EXPECT_EQ(FindRoofLevel(2, 1, tiles, 2, 10, 10, 1), 1);
  struct Case {
    uint8_t shape, rotation;
    float angle;
    int32_t x, z;
  };
  const float pi = 3.1415927f;
  const Case cases[] = {{5, 0, 0.0f, 65, 0},
                        {5, 1, pi / 2, 0, -65},
                        {6, 0, pi / 4, 213, -213},
                        {11, 2, pi + pi / 4, 0, 0},
                        {4, 0, 0.0f, 0, 0}};
  for (const Case& c : cases) {
    const DecorationPlacement p = ComputeDecorationPlacement(c.shape, c.rotation, 0, false, 1.0f, 1.0f);
    EXPECT_NEAR(p.angle, c.angle, 1e-5) << int(c.shape);
    EXPECT_EQ(p.offsetX, c.x) << int(c.shape);
    EXPECT_EQ(p.offsetZ, c.z) << int(c.shape);
  }
}

TEST(LocationPlacementTest, CellTableEntries) {
  CellTable x, y;
  x.levels.resize(1);
  y.levels.resize(1);
  x.levels[0].resize(2);
  y.levels[0].resize(3);
  x.levels[0][1] = {CellTableEntry{-1, 1, 2, 3, 0}, CellTableEntry{5, 1, 2, 3, 9}};
  y.levels[0][1] = {CellTableEntry{-1, 7, 7, 7, 0}, CellTableEntry{5, 1, 2, 3, 4}};
  EXPECT_TRUE(CellTable::EntriesEqual(x, y, 0, 1, 0));   // both none
  EXPECT_TRUE(CellTable::EntriesEqual(x, y, 0, 1, 1));   // spare ignored
  EXPECT_FALSE(CellTable::EntriesEqual(x, y, 0, 2, 0));  // row only in y
  EXPECT_TRUE(CellTable::EntriesEqual(x, y, 0, 5, 0));   // missing in both
  EXPECT_TRUE(CellTable::EntriesEqual(x, y, 3, 1, 0));
}

TEST(EntityUtilitiesTest, ScaleBasisAndListDecoder) {
  EXPECT_EQ(ScaleToInterface(2.0f, 5), 3);
  EXPECT_EQ(ScaleToInterface(2.0f, -5), -3);
  EXPECT_EQ(ScaleToInterface(2.0f, 4), 2);
  EXPECT_EQ(ScaleToInterface(0.0f, 5), 5) << "an unknown scale stands for 1";
  EXPECT_EQ(ScaleToInterface(1e-6f, 2000000000), INT32_MAX) << "saturates";
  Matrix a, b, out;
  b.At(3, 0) = 7.0f;
  a.At(0, 3) = 2.0f;
  MultiplyBasis(out, a, b);
  EXPECT_FLOAT_EQ(out.At(3, 0), 7.0f);
  EXPECT_FLOAT_EQ(out.At(0, 0), 1.0f);
  const uint8_t data[] = {2, 0, 1, 0, 9, 2, 200};
  ByteBuffer buffer;
  buffer.Resize(sizeof(data));
  std::memcpy(buffer.Data(), data, sizeof(data));
  ListDefinition d;
  EXPECT_TRUE(DecodeListDefinition(d, buffer, 2));
  EXPECT_EQ(d.list, (std::vector<uint16_t>{1, 9}));
  EXPECT_FALSE(DecodeListDefinition(d, buffer, 2));  // two values announced, one byte left
}

}  // namespace
}  // namespace hlx
