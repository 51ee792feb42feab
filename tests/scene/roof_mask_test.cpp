// Roof hiding: the flood fill under roofs and the camera line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <utility>
#include <vector>
#include <tuple>

#include "scene/node/RoofMask.h"
#include "tests/scene/TiledSceneOwner.h"

namespace hlx {
namespace {

class TileWorld : public test::TiledSceneOwner {
 public:
  void Roof(int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
    for (int32_t x = x0; x <= x1; ++x)
      for (int32_t z = z0; z <= z1; ++z) flags[{0, x, z}] = RoofMask::kRoofFlag;
  }
};

TEST(RoofMaskTest, RoofedAreaAndItsRingAreHiddenAbove) {
  TileWorld w;
  w.Roof(100, 100, 102, 102);
  w.flags[{2, 101, 101}] = RoofMask::kKeepVisibleFlag;
  RoofMask mask;
  mask.centreSquareX = 1;
  mask.centreSquareZ = 1;
  mask.FloodFill(w, 7, RoofTile{0, 101, 101});
  struct Case {
    int32_t level, x, z;
    bool marked;
  };
  const Case cases[] = {{1, 101, 101, true}, {1, 99, 99, true},   {1, 103, 103, true}, {1, 104, 101, false},
                        {0, 101, 101, false}, {3, 100, 100, true}, {2, 100, 100, true}};
  for (const Case& c : cases) EXPECT_EQ(mask.IsTileMarked(w, c.level, c.x, c.z), c.marked) << c.level << " " << c.x << "," << c.z;
  // Level 2 keeps that tile: it reads the level-1 stamp through the keep flag,
  // and no stamp was written on level 2 itself.
  EXPECT_EQ(mask.dirtyRects[1].x, 100);
  EXPECT_EQ(mask.dirtyRects[1].width, 3);
  // A new generation starts a new mask.
  mask.FloodFill(w, 8, RoofTile{0, 50, 50});
  EXPECT_FALSE(mask.IsTileMarked(w, 1, 101, 101));
}

TEST(RoofMaskTest, CornerTouchingAreasFillAsOne) {
  TileWorld w;
  w.Roof(100, 100, 100, 100);
  w.Roof(101, 101, 101, 101);
  RoofMask mask;
  mask.centreSquareX = 1;
  mask.centreSquareZ = 1;
  mask.FloodFill(w, 3, RoofTile{0, 100, 100});
  EXPECT_TRUE(mask.IsTileMarked(w, 1, 102, 102));  // ring of the far roof
}

TEST(RoofMaskTest, CameraLineStopsAtTheFirstRoofWhenAsked) {
  for (bool stop : {true, false}) {
    TileWorld w;
    w.Roof(105, 100, 105, 100);
    w.Roof(110, 100, 110, 100);
    RoofMask mask;
    mask.centreSquareX = 1;
    mask.centreSquareZ = 1;
    RoofHiding::MarkCameraLine(mask, w, stop, 0, 100 * 512 + 256, 100 * 512 + 256, 100 * 512 + 256, 100 * 512 + 256,
                               120 * 512 + 256, 100 * 512 + 256, 5);
    EXPECT_TRUE(mask.IsTileMarked(w, 1, 105, 100));
    EXPECT_EQ(mask.IsTileMarked(w, 1, 110, 100), !stop);
  }
}

// Hostile camera points: whatever the look-at point and the camera are (far
// beyond the map, not numbers, negative, just past the fill's window), the
// line walk reads only the tiles round the window the frame's fill can
// reach, and a roof on the line inside it is still found.
TEST(RoofMaskTest, CameraLineWalksOnlyWhereTheFillReaches) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float centre = 100 * 512 + 256;
  struct Case {
    const char* name;
    float lookAtX, lookAtZ, cameraX, cameraZ;
    bool roofOnLineMarked;  // the roof at tile (105, 100), on the line to +x
  };
  const Case cases[] = {
      {"huge negative camera", centre, centre, -1.29e27f, centre, false},
      {"huge positive camera", centre, centre, 1.29e27f, centre, false},
      {"far camera", centre, centre, 1.0e9f, centre, true},
      {"far look-at", 1.0e9f, centre, centre, centre, true},
      {"infinite camera", centre, centre, inf, centre, false},
      {"camera not a number", centre, centre, centre, nan, false},
      {"look-at not a number", nan, centre, centre + 10 * 512, centre, false},
      {"negative camera", centre, centre, -70000.0f, centre - 3 * 512, false},
      {"just past the window", centre, centre, (100 + 129) * 512 + 256, centre, true},
      {"inside the window", centre, centre, 120 * 512 + 256, centre, true},
  };
  for (const Case& c : cases) {
    TileWorld w;
    w.Roof(105, 100, 105, 100);
    RoofMask mask;
    mask.centreSquareX = 1;
    mask.centreSquareZ = 1;
    RoofHiding::MarkCameraLine(mask, w, false, 0, centre, centre, c.lookAtX, c.lookAtZ, c.cameraX, c.cameraZ, 5);
    // The window of the fill is 256 tiles across: each step tests at most
    // four tiles, the fills a few more.
    EXPECT_LE(w.reads, 4 * 260 + 64) << c.name;
    EXPECT_EQ(mask.IsTileMarked(w, 1, 105, 100), c.roofOnLineMarked) << c.name;
  }
}

// A focus point off every map marks nothing and costs nothing; the camera
// line still marks the roofs it crosses. A far focus that is a tile holds
// the frame's window, where the line's roofs near the player cannot reach.
TEST(RoofMaskTest, FocusPointOffEveryMapMarksNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float centre = 100 * 512 + 256;
  const std::pair<float, bool> cases[] = {{-1.29e27f, true}, {1.29e27f, true}, {inf, true},
                                           {-inf, true},      {nan, true},      {-1.0e9f, false}};
  for (const auto& [focus, lineMarked] : cases) {
    TileWorld w;
    w.Roof(105, 100, 105, 100);
    RoofMask mask;
    mask.centreSquareX = 1;
    mask.centreSquareZ = 1;
    RoofHiding::MarkCameraLine(mask, w, false, 0, focus, centre, centre, centre, 120 * 512 + 256, centre, 5);
    EXPECT_LE(w.reads, 4 * 260 + 64) << focus;
    EXPECT_EQ(mask.IsTileMarked(w, 1, 105, 100), lineMarked) << focus;
  }
}

// The line walk as written, over every step from the look-at tile to the
// camera tile: the tiles it tests, in order.
std::vector<std::pair<int32_t, int32_t>> WholeLineTiles(int32_t cx, int32_t cz, int32_t dx, int32_t dz) {
  std::vector<std::pair<int32_t, int32_t>> out;
  const bool majorX = std::abs(dx - cx) > std::abs(dz - cz);
  int32_t major = majorX ? cx : cz, minor = majorX ? cz : cx;
  const int32_t majorEnd = majorX ? dx : dz, minorEnd = majorX ? dz : dx;
  const int32_t majorStep = majorEnd > major ? 1 : -1, minorStep = minorEnd > minor ? 1 : -1;
  const int32_t m = std::abs(minorEnd - minor) * 512 / std::abs(majorEnd - major);
  int32_t n = 256;
  auto test = [&](int32_t a, int32_t b) { out.emplace_back(majorX ? a : b, majorX ? b : a); };
  while (major != majorEnd) {
    major += majorStep;
    test(major, minor);
    test(major, minor + 1);
    test(major, minor - 1);
    n += m;
    if (n > 511) {
      n -= 512;
      test(major, minor + 2 * minorStep);
      if (minor != minorEnd) minor += minorStep;
    }
  }
  return out;
}

// A world that records the tiles of level 0 that are read.
class RecordingTiles : public TileWorld {
 public:
  int32_t GetTileFlags(int32_t level, int32_t x, int32_t z) override {
    if (level == 0) read.emplace_back(x, z);
    return TileWorld::GetTileFlags(level, x, z);
  }
  std::vector<std::pair<int32_t, int32_t>> read;
};

// Lines that start far outside the fill's window and end in it: the walk
// tests, inside the reach of the window, the same tiles in the same order as
// the walk over every step does.
TEST(RoofMaskTest, CameraLineSkipsOnlyTheStepsBeyondTheFillsReach) {
  const int32_t player = 1000;  // the first seed: the window is 872 .. 1126
  struct Line {
    int32_t cx, cz, dx, dz;
  };
  const Line lines[] = {{-4000, 990, 1010, 1003},  {1010, 1003, -4000, 990},  {990, -5000, 1020, 1010},
                        {1010, 1010, 1015, 9000},   {-3000, -2000, 1005, 1001}, {1100, 40000, 1000, 1000},
                        {-700, 1000, 3000, 1100}};
  for (const Line& l : lines) {
    RecordingTiles w;
    RoofMask mask;
    mask.centreSquareX = 15;
    mask.centreSquareZ = 15;
    const float t = 512.0f;
    RoofHiding::MarkCameraLine(mask, w, false, 0, player * t + 256, player * t + 256, l.cx * t + 256,
                               l.cz * t + 256, l.dx * t + 256, l.dz * t + 256, 4);
    int32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    mask.Reach(x0, z0, x1, z1);
    const bool majorX = std::abs(l.dx - l.cx) > std::abs(l.dz - l.cz);
    auto reached = [&](const std::pair<int32_t, int32_t>& p) {
      const int32_t major = majorX ? p.first : p.second;
      return major >= (majorX ? x0 : z0) && major < (majorX ? x1 : z1);
    };
    // The tiles of the points as the walk truncates them (toward 0).
    int32_t cx = 0, cz = 0, dx = 0, dz = 0;
    ASSERT_TRUE(RoofHiding::TileOf(l.cx * t + 256, cx) && RoofHiding::TileOf(l.cz * t + 256, cz));
    ASSERT_TRUE(RoofHiding::TileOf(l.dx * t + 256, dx) && RoofHiding::TileOf(l.dz * t + 256, dz));
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (const auto& p : WholeLineTiles(cx, cz, dx, dz)) {
      if (reached(p)) expected.push_back(p);
    }
    // The reads past the fills' own (three: the seeds' roof tests) are the walk's.
    std::vector<std::pair<int32_t, int32_t>> walked(w.read.begin() + 3, w.read.end());
    EXPECT_EQ(walked, expected) << l.cx << "," << l.cz << " -> " << l.dx << "," << l.dz;
    EXPECT_FALSE(expected.empty());
  }
}

TEST(RoofMaskTest, TilesOfCoordinatesOffEveryMapAreRefused) {
  struct Case {
    float value;
    bool valid;
    int32_t tile;
  };
  const Case cases[] = {{256.0f, true, 0},        {-1.0f, true, 0},     {-513.0f, true, -1},
                        {8388607.0f, true, 16383}, {1.29e27f, false, 0}, {-1.29e27f, false, 0},
                        {std::numeric_limits<float>::infinity(), false, 0},
                        {std::numeric_limits<float>::quiet_NaN(), false, 0}};
  for (const Case& c : cases) {
    int32_t tile = 0;
    EXPECT_EQ(RoofHiding::TileOf(c.value, tile), c.valid) << c.value;
    if (c.valid) { EXPECT_EQ(tile, c.tile) << c.value; }
  }
}

}  // namespace
}  // namespace hlx
