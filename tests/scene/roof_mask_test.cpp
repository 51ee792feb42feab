// Roof hiding: the flood fill under roofs and the camera line.
#include <gtest/gtest.h>

#include <map>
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

}  // namespace
}  // namespace hlx
