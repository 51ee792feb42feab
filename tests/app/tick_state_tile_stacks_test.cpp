// The tile stack registry: what UpdateRegion keeps and drops in each region
// mode, and the emptying on client-state changes and destruction.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/tick/TileStackRegistry.h"

namespace hlx {
namespace {

// Feeds a TileStackRegistry a movable square region and checks which stacks it keeps, in what
// order it lets the others go and which release calls they get. Each stack appends its name to a
// log shared with the fixture, so the log shows both the calls and their order. Tests set the
// region, call UpdateRegion, put stacks in, then update again, since a stack outside the region is
// dropped by the update and not by Put.
class Region final : public LoadedRegionSource {
 public:
  void GetLoadedRegion(int32_t& x, int32_t& y, int32_t& s) const override { x = baseX, y = baseY, s = size; }
  int32_t baseX = 0, baseY = 0, size = 0;
};

class Stack final : public TileStackObject {
 public:
  Stack(std::string name, std::string& log) : name(std::move(name)), log(log) {}
  void ReleaseFromScene() override { log += name + ";"; }
  void ReleaseAttachment() override { log += name + "-detached;"; }
  std::string name;
  std::string& log;
};

class TileStacksTest : public ::testing::Test {
 protected:
  void Put(int32_t level, int32_t x, int32_t y, const char* name) {
    registry.Put({level, x, y}, std::make_shared<Stack>(name, log));
  }
  bool Has(int32_t level, int32_t x, int32_t y) const { return registry.Find({level, x, y}) != nullptr; }

  // The log and the world are declared before the registry and so outlive it: stacks still held at
  // the end of a test write to the log while the registry is destroyed.
  std::string log;
  Region world;
  TileStackRegistry registry{world};
};

TEST_F(TileStacksTest, RegionBoundsAreInclusive) {
  world.baseX = 100, world.baseY = 200, world.size = 104;
  registry.UpdateRegion();
  // The fields run min x, max x, min y, max y, each maximum being base plus size: 100 + 104 = 204.
  EXPECT_EQ(registry.KeptRegion(), (TileRegion{100, 204, 200, 304}));
  Put(1, 204, 250, "maxX");
  Put(0, 205, 250, "pastX");
  Put(2, 100, 200, "corner");
  // Its y of 304 is exactly on the edge, so x alone gets this one dropped.
  Put(0, 99, 304, "beforeX");
  Put(0, 150, 305, "pastY");
  registry.UpdateRegion();
  // Dropped in key order: level, then x, then y.
  EXPECT_EQ(log, "beforeX;pastY;pastX;");
  EXPECT_TRUE(Has(1, 204, 250));
  EXPECT_TRUE(Has(2, 100, 200));
  EXPECT_EQ(registry.Size(), 2u);
}

TEST_F(TileStacksTest, ModeSevenOnlyGrowsAndModeSixDropsNothing) {
  world.baseX = 0, world.baseY = 0, world.size = 10;
  registry.UpdateRegion();
  Put(0, 2, 2, "west");
  registry.regionMode = TileStackRegistry::kModeGrow;
  world.baseX = 8, world.baseY = 4;
  registry.UpdateRegion();
  world.baseX = 6, world.baseY = -3;
  registry.UpdateRegion();
  // The union of three squares: 0..10 by 0..10, then 8..18 by 4..14, then 6..16 by -3..7.
  EXPECT_EQ(registry.KeptRegion(), (TileRegion{0, 18, -3, 14}));
  Put(0, 17, 13, "east");
  world.baseX = 100;  // once more: still only growth, nothing dropped
  registry.UpdateRegion();
  EXPECT_EQ(registry.KeptRegion(), (TileRegion{0, 110, -3, 14}));
  EXPECT_EQ(log, "");
  EXPECT_EQ(registry.Size(), 2u);

  registry.regionMode = TileStackRegistry::kModeKeepAll;
  world.baseX = 50, world.baseY = 50, world.size = 4;
  registry.UpdateRegion();
  EXPECT_EQ(registry.KeptRegion(), (TileRegion{50, 54, 50, 54})) << "mode 6 replaces the region";
  EXPECT_EQ(registry.Size(), 2u) << "but drops nothing";

  // The region stays at 50..54 from the previous update, yet both stacks go, so an update drops
  // outsiders even when the region has not moved.
  registry.regionMode = 0;
  registry.UpdateRegion();
  EXPECT_EQ(log, "west;east;");
  EXPECT_EQ(registry.Size(), 0u);
}

TEST_F(TileStacksTest, ModeSevenFromAnEmptyRegionSetsIt) {
  registry.regionMode = TileStackRegistry::kModeGrow;
  world.baseX = 5, world.baseY = 6, world.size = 3;
  registry.UpdateRegion();
  // A plain union with the all-zero start would give {0, 8, 0, 9}; the zero region counts as not
  // set.
  EXPECT_EQ(registry.KeptRegion(), (TileRegion{5, 8, 6, 9}));
}

TEST_F(TileStacksTest, StateChangesAndDestructionEmptyIt) {
  world.baseX = 0, world.baseY = 0, world.size = 64;
  registry.UpdateRegion();
  Put(0, 1, 1, "a");
  Put(0, 2, 2, "b");
  registry.OnStateChange(30, 30);  // the same region, the same state: still emptied
  EXPECT_EQ(log, "a;b;");
  EXPECT_EQ(registry.Size(), 0u);
  EXPECT_TRUE(registry.KeptRegion().IsZero());

  log.clear();
  Put(0, 3, 3, "c");
  Put(0, 3, 3, "d");  // replaces c, which leaves the scene
  EXPECT_EQ(log, "c;");
  EXPECT_TRUE(registry.Remove({0, 3, 3}));
  // The second Remove finds nothing and answers false, and the log below shows that d was released
  // once.
  EXPECT_FALSE(registry.Remove({0, 3, 3}));
  EXPECT_EQ(log, "c;d;");

  log.clear();
  {
    // Its own scope ends the registry while `world` and `log` are still alive. Destruction also
    // calls ReleaseAttachment, which the state change, replacement and Remove above did not.
    TileStackRegistry doomed(world);
    doomed.Put({1, 0, 0}, std::make_shared<Stack>("e", log));
  }
  EXPECT_EQ(log, "e;e-detached;");
}

}  // namespace
}  // namespace hlx
