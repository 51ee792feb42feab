// Tile shape builders: golden triangles per shape and rotation on flat
// ground, paint blending at shared corners, heights and normals at the edges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "world/mapsquare/TileShapeBuilder.h"

namespace hlx {
namespace {

constexpr int32_t kT = 512;
// Triangles() tells the paints apart by vertex colour, so the three must differ, and none may be
// 0, which counts as invisible.
constexpr uint32_t kBase = 0x333333FF;
constexpr uint32_t kFirst = 0x111111FF;
constexpr uint32_t kSecond = 0x222222FF;

TilePaint Paint(uint32_t colour, uint8_t blend = 0, int32_t priority = 0) {
  TilePaint p;
  p.colour = colour;
  p.secondColour = colour;
  p.blendFlag = blend;
  p.priority = priority;
  return p;
}

// A 4 x 4 grid of flat, present, invisible plain tiles with tile (1, 1) to test.
GroundBuildContext FlatContext() {
  // The grid is two tiles wider than n, so tile (1, 1) has a neighbour on each side.
  GroundBuildContext c;
  c.n = 2;
  c.tileSize = kT;
  c.grid.assign(4, std::vector<GroundTile>(4));
  for (auto& row : c.grid) {
    for (auto& t : row) {
      t.base.present = 1;
      t.base.paint = Paint(0);
      t.base.builder = &TileShapeFor(0);
    }
  }
  return c;
}

// Triangles as "paint:(x,z)(x,z)(x,z)" in half-tile units from the tile's corner 0.
std::vector<std::string> Triangles(const std::vector<GroundVertex>& v) {
  std::vector<std::string> out;
  for (size_t i = 0; i + 2 < v.size(); i += 3) {
    std::string s = v[i].colour == kFirst ? "F:" : (v[i].colour == kSecond ? "S:" : "B:");
    for (size_t k = 0; k < 3; ++k) {
      // Holds for tile (1, 1), whose corner 0 lies at x = z = 512: an x of 768 gives (768 - 512) /
      // 256 = 1, the middle of an edge, and 1024 gives 2, the far corner.
      const double hx = (v[i + k].x - kT) / (kT / 2.0);
      const double hz = (v[i + k].z - kT) / (kT / 2.0);
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "(%g,%g)", hx, hz);
      s += buffer;
    }
    out.push_back(s);
  }
  return out;
}

TEST(TileShape, GoldenTrianglesPerShapeAndRotation) {
  const struct {
    // Shape 2 at rotation 0 is a fan around (1,2), the middle of the high-z edge; rotation 1 moves
    // the centre to (2,1), the middle of the high-x edge. The order of the triangles and of the
    // vertices in them is compared too, so a change of winding fails the test.
    int32_t shape, rotation;
    std::vector<std::string> triangles;
  } cases[] = {
      {0, 0, {"B:(0,0)(2,0)(0,2)", "B:(2,0)(2,2)(0,2)"}},
      {0, 1, {"B:(0,2)(0,0)(2,2)", "B:(0,0)(2,0)(2,2)"}},
      {1, 0, {"F:(0,0)(2,0)(0,2)", "S:(2,0)(2,2)(0,2)"}},
      {6, 0, {"F:(1,2)(0,2)(0,0)", "F:(1,2)(0,0)(1,0)", "S:(1,2)(1,0)(2,0)", "S:(1,2)(2,0)(2,2)"}},
      {7, 0, {"F:(0,1)(0,0)(1,0)", "S:(0,1)(2,2)(0,2)", "S:(0,1)(1,0)(2,2)", "S:(1,0)(2,0)(2,2)"}},
      {8, 2, {"S:(2,1)(2,2)(1,2)", "F:(2,1)(0,0)(2,0)", "F:(2,1)(1,2)(0,0)", "F:(1,2)(0,2)(0,0)"}},
      {2, 0, {"S:(1,2)(0,0)(2,0)", "S:(1,2)(2,0)(2,2)", "F:(1,2)(0,2)(0,0)"}},
      {2, 1, {"S:(2,1)(0,0)(2,0)", "F:(2,1)(2,2)(0,2)", "S:(2,1)(0,2)(0,0)"}},
      {11, 0, {"F:(1,1)(0,0)(2,0)", "S:(1,1)(2,0)(2,2)", "S:(1,1)(2,2)(0,2)", "S:(1,1)(0,2)(0,0)"}},
      {9, 3, {"F:(0.5,0.5)(0,0)(2,0)", "S:(0.5,0.5)(2,0)(2,2)", "S:(0.5,0.5)(2,2)(0,2)", "F:(0.5,0.5)(0,2)(0,0)"}},
      {3, 0, {"S:(1,2)(0,0)(2,0)", "F:(1,2)(2,0)(2,2)", "S:(1,2)(0,2)(0,0)"}},
      {4, 0, {"F:(1,2)(0,0)(2,0)", "F:(1,2)(2,0)(2,2)", "S:(1,2)(0,2)(0,0)"}},
      {5, 0, {"F:(1,2)(0,0)(2,0)", "S:(1,2)(2,0)(2,2)", "F:(1,2)(0,2)(0,0)"}},
      {10, 0, {"F:(0.5,1.5)(0,0)(2,0)", "F:(0.5,1.5)(2,0)(2,2)", "S:(0.5,1.5)(2,2)(0,2)", "S:(0.5,1.5)(0,2)(0,0)"}},
      {6, 1, {"F:(2,1)(2,2)(0,2)", "F:(2,1)(0,2)(0,1)", "S:(2,1)(0,1)(0,0)", "S:(2,1)(0,0)(2,0)"}},
      {7, 3, {"F:(1,0)(2,0)(2,1)", "S:(1,0)(0,2)(0,0)", "S:(1,0)(2,1)(0,2)", "S:(2,1)(2,2)(0,2)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("shape " + std::to_string(c.shape) + " rotation " + std::to_string(c.rotation));
    GroundBuildContext context = FlatContext();
    GroundTile& tile = context.grid[1][1];
    tile.base.paint = Paint(kBase);
    tile.base.rotation = c.rotation;
    tile.base.builder = &TileShapeFor(c.shape);
    tile.first.paint = Paint(kFirst);
    tile.first.present = 1;
    tile.second.paint = Paint(kSecond);
    tile.second.present = 1;
    // Shape 0 draws with the base paint and the other shapes in the table with the two paints
    // passed in, so all three are set for each case.
    const auto& made = TileShapeFor(c.shape).Build(tile, &tile.first.paint, &tile.second.paint, 1, 1, context);
    EXPECT_EQ(Triangles(made), c.triangles);
    for (const auto& v : made) {
      EXPECT_FLOAT_EQ(v.y, 0.0f);
      EXPECT_FLOAT_EQ(v.ny, 1.0f);
    }
  }
}

TEST(TileShape, InvisibleAndMissingPaintsDrawNothing) {
  GroundBuildContext context = FlatContext();
  GroundTile& tile = context.grid[1][1];
  EXPECT_TRUE(TileShapeFor(0).Build(tile, nullptr, nullptr, 1, 1, context).empty());
  TilePaint second = Paint(kSecond);
  tile.base.builder = &TileShapeFor(1);
  EXPECT_EQ(Triangles(TileShapeFor(1).Build(tile, nullptr, &second, 1, 1, context)),
            std::vector<std::string>{"S:(2,0)(2,2)(0,2)"});
  // A fan edge that names a first paint the tile lacks draws nothing there.
  tile.base.builder = &TileShapeFor(2);
  // Shape 2 at rotation 0 has two S triangles and one F; without F, 2 x 3 = 6 vertices are left.
  EXPECT_EQ(TileShapeFor(2).Build(tile, nullptr, &second, 1, 1, context).size(), 6u);
}

TEST(TileShape, BlendingAtSharedCorners) {
  GroundBuildContext context = FlatContext();
  GroundTile& tile = context.grid[1][1];
  tile.base.paint = Paint(kBase, 1, 0);
  // The neighbour at (0, 0) shares corner (1, 1); a higher priority takes it.
  context.grid[0][0].base.paint = Paint(kSecond, 1, 5);
  const auto& made = TileShapeFor(0).Build(tile, nullptr, nullptr, 1, 1, context);
  ASSERT_EQ(made.size(), 6u);
  EXPECT_EQ(made[0].colour, kSecond);  // corner (1, 1)
  // Tile (0, 0) doesn't touch corner (2, 1), and the other tiles that do are invisible, so the
  // base paint stays.
  EXPECT_EQ(made[1].colour, kBase);    // corner (2, 1)
  // Without the blend flag the tile keeps its own paint everywhere.
  tile.base.paint.blendFlag = 0;
  for (const auto& v : TileShapeFor(0).Build(tile, nullptr, nullptr, 1, 1, context)) EXPECT_EQ(v.colour, kBase);
  // At equal priority the tile's own corner paint wins the first merge.
  tile.base.paint = Paint(kBase, 1, 5);
  EXPECT_EQ(TileShapeFor(0).Build(tile, nullptr, nullptr, 1, 1, context)[0].colour, kBase);
}

TEST(TileShape, PickDominantPaintRules) {
  const TilePaint low = Paint(kFirst, 1, 1);
  const TilePaint high = Paint(kSecond, 1, 2);
  const TilePaint highNoBlend = Paint(kSecond, 0, 9);
  const TilePaint same = Paint(kBase, 1, 1);
  const TilePaint hidden = Paint(0, 1, 50);
  const struct {
    bool laterWins;
    std::vector<const TilePaint*> list;
    const TilePaint* want;
  } cases[] = {
      {false, {&low, &high}, &high},      {false, {&high, &low}, &high},  {false, {&low, &highNoBlend}, &low},
      {false, {&low, &same}, &low},       {true, {&low, &same}, &same},   {false, {&low, &hidden}, &low},
      {false, {nullptr, &low}, &low},     {false, {&hidden, nullptr}, &hidden},
  };
  // Pointers are compared, so paints of equal priority can be told apart. low and same both have
  // 1: laterWins false keeps low, true takes same. Priority 9 without the blend flag and priority
  // 50 with colour 0 both lose to low, yet a hidden first entry is returned when nothing better
  // follows.
  for (const auto& c : cases) {
    EXPECT_EQ(PickDominantPaint(c.laterWins, c.list.data(), static_cast<int32_t>(c.list.size())), c.want);
  }
}

TEST(TileShape, HeightsAndNormalsAtTheGridEdges) {
  GroundBuildContext context = FlatContext();
  context.grid[0][1].base.firstHeight = 100;
  context.grid[2][1].base.firstHeight = 300;
  float n[3];
  // Heights 100 and 300 on either side would tilt the normal, but at this low edge the slope along
  // x counts as 0.
  context.CornerNormal(1, 1, n);  // x = 1: no slope along x
  EXPECT_FLOAT_EQ(n[0], 0.0f);
  context.grid[1][1].base.firstHeight = 0;
  context.grid[3][2].base.firstHeight = 0;
  context.grid[1][2].base.firstHeight = 200;
  // Along x the corner lies between 200 at x = 1 and 0 at x = 3. The 300 left at (2, 1) still
  // slopes the ground along z, so the length check covers more than the x component.
  context.CornerNormal(2, 2, n);
  EXPECT_GT(n[0], 0.0f);  // higher ground at lower x tilts the normal towards +x
  EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5);
  // A corner whose tile is missing stands at height 0.
  context.grid[3][3].base.present = 0;
  GroundVertex v;
  context.CornerVertex(v, 3, 3, Paint(kBase));
  EXPECT_FLOAT_EQ(v.y, 0.0f);
  // A low-x midpoint weighs only the tiles at (x, z) and (x, z + 1).
  context.grid[1][1].base.firstHeight = 40;
  context.grid[1][2].base.firstHeight = 80;
  context.grid[2][1].base.firstHeight = 1000;
  context.grid[2][2].base.firstHeight = 1000;
  // The average is (40 + 80) / 2 = 60; with the two 1000s it would be 530. Offsets count half
  // tiles from the tile's centre at 768, so -1 along x gives 768 - 256 = 512, and 0 along z stays
  // at 768.
  context.EdgeVertex(v, 1, 1, Paint(kBase), -1.0f, 0.0f);
  EXPECT_FLOAT_EQ(v.y, 60.0f);
  EXPECT_FLOAT_EQ(v.x, 512.0f);
  EXPECT_FLOAT_EQ(v.z, 768.0f);
}

}  // namespace
}  // namespace hlx
