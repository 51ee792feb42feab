// Roof hiding: the flood fill under roofs and the camera line.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <utility>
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
    if (c.valid) EXPECT_EQ(tile, c.tile) << c.value;
  }
}

}  // namespace
}  // namespace hlx
