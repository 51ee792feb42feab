/*
 * Runs the world map operations against a small map built in memory and reads the results from the
 * script stack or from the WorldMapState. TestWorldMap supplies the state and the area list and
 * records requests to open an area; WorldMapOps binds it for the length of one test. Three kinds
 * of coordinates meet here: world coordinates, map coordinates, and view positions, which are map
 * coordinates less the map's origin. The last test runs with no map bound.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ops/WorldMapOperations.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

// A map with the single area 3, which is also the current one. Its state is public so that tests
// can set it up and inspect it directly.
class TestWorldMap final : public WorldMapView {
 public:
  TestWorldMap() {
    auto area = std::make_shared<WorldMapArea>();
    area->id = 3;
    area->name = "Lowlands";
    area->listed = true;
    area->extra = 17;
    area->originLevel = 1, area->originFirst = 100, area->originSecond = 200;
    area->rectFirst = 10, area->rectSecond = 20, area->rectFirstSize = 30, area->rectSecondSize = 40;
    // World (level >= 0) 3000..3100 x 3200..3300 shows at map 50.., 60..
    area->regions.push_back({0, {3000, 3200, 100, 100}, {50, 60, 100, 100}});
    areas.push_back(area);
    map.currentArea = area;
    // The origin is taken off a map coordinate to get a view position: map (60, 80) is position
    // (20, 30).
    map.originFirst = 40, map.originSecond = 50;
    map.maximumFirst = 500, map.maximumSecond = 500;
  }
  WorldMapState& State() override { return map; }
  void OpenArea(int32_t id, int32_t first, int32_t second, bool flag) override {
    // The request is only noted, as id, first, second and flag; the current area does not change,
    // so area 3 is still reported after area 4 was asked for.
    opened.push_back({id, first, second, flag ? 1 : 0});
  }
  void Reset() override { map.loadingStage = 0; }
  bool Areas(std::vector<std::shared_ptr<const WorldMapArea>>& out) override {
    // False means that the list is not there yet. The operation that asked then suspends the
    // script, and out is left as it was.
    if (loading) return false;
    out = areas;
    return true;
  }
  WorldMapState map;
  std::vector<std::shared_ptr<const WorldMapArea>> areas;
  std::vector<std::vector<int32_t>> opened;
  bool loading = false;
};

// Packs a coordinate into one script integer: level from bit 28, first from bit 14, second in the
// low 14 bits. First and second must lie in 0 to 16383, or they spill into the next field.
// MapCoord(1, 100, 200) is 268435456 + 1638400 + 200 = 270074056.
int32_t MapCoord(int32_t level, int32_t first, int32_t second) { return (level << 28) | (first << 14) | second; }

struct WorldMapOps {
  WorldMapOps() {
    RegisterWorldMapOperations(const_cast<ScriptOpcodeTable&>(ops.Table()));
    BindWorldMapView(&view);
  }
  // The binding outlives the fixture unless it is undone, and the view dies with the fixture.
  // Clearing it here keeps later tests from reaching a destroyed map and gives the last test its
  // unbound state.
  ~WorldMapOps() { BindWorldMapView(nullptr); }
  std::vector<int32_t> Ints(const char* op, const std::vector<int32_t>& in) {
    // EXPECT and not ASSERT, because the fatal form can only be used in a function returning void.
    EXPECT_EQ(ops.Run(op, in), ScriptStatus::Continue) << op;
    return ops.Ints();
  }
  OpsMachine ops;
  TestWorldMap view;
};

TEST(WorldMapOperationsTest, ViewMovesAndCoordinateMapping) {
  WorldMapOps f;
  ASSERT_EQ(f.ops.Run("OpenWorldMapAreaAt", {3, MapCoord(0, 7, 8)}), ScriptStatus::Continue);
  ASSERT_EQ(f.ops.Run("OpenWorldMapArea", {4}), ScriptStatus::Continue);
  // The form with a coordinate passes it on with the flag set; the plain form passes -1, -1 and a
  // clear flag.
  EXPECT_EQ(f.view.opened, (std::vector<std::vector<int32_t>>{{3, 7, 8, 1}, {4, -1, -1, 0}}));
  EXPECT_EQ(f.ops.Int("GetWorldMapAreaId", {}), 3);
  // Left of the origin: the centre stops at 0; the scroll target does not.
  ASSERT_EQ(f.ops.Run("JumpWorldMapView", {MapCoord(0, 10, 60)}), ScriptStatus::Continue);
  // 10 - 40 = -30 is raised to 0, and 60 - 50 = 10 is kept. The scroll below stores the same -30
  // as its target.
  EXPECT_EQ(f.view.map.centreFirst, 0);
  EXPECT_EQ(f.view.map.centreSecond, 10);
  ASSERT_EQ(f.ops.Run("ScrollWorldMapView", {MapCoord(0, 10, 60)}), ScriptStatus::Continue);
  EXPECT_EQ(f.view.map.targetFirst, -30);
  // The centre plus the origin, 0 + 40 and 10 + 50. The scroll set only a target, so the centre
  // has not moved.
  EXPECT_EQ(f.Ints("GetWorldMapViewCentre", {}), (std::vector<int32_t>{40, 60}));
  // 3010 - 3000 + 50 = 60 and 3220 - 3200 + 60 = 80, by way of the area's region.
  EXPECT_EQ(f.Ints("MapWorldCoordToMap", {MapCoord(0, 3010, 3220)}), (std::vector<int32_t>{60, 80}));
  EXPECT_EQ(f.Ints("MapWorldCoordToMap", {-1}), (std::vector<int32_t>{-1, -1})) << "level -1: no zone";
  EXPECT_EQ(f.Ints("MapMapCoordToWorld", {MapCoord(0, 60, 80)}), (std::vector<int32_t>{3010, 3220}));
  ASSERT_EQ(f.ops.Run("JumpWorldMapViewToWorld", {MapCoord(0, 3010, 3220)}), ScriptStatus::Continue);
  EXPECT_EQ(f.view.map.centreFirst, 20);
  EXPECT_EQ(f.Ints("GetWorldCoordAtMapCentre", {}), (std::vector<int32_t>{3010, 3220}));
  EXPECT_EQ(f.ops.Int("GetWorldMapAreaAtCoord", {MapCoord(0, 3050, 3250)}), 3);
  // The region is given with level 0, yet a coordinate on level 2 belongs to it as well.
  EXPECT_EQ(f.ops.Int("IsCoordInWorldMapArea", {MapCoord(2, 3050, 3250), 3}), 1);
  EXPECT_EQ(f.ops.Int("IsCoordInWorldMapArea", {MapCoord(0, 50, 50), 3}), 0);
}

TEST(WorldMapOperationsTest, AreaPropertiesWaitForTheList) {
  WorldMapOps f;
  f.view.loading = true;
  EXPECT_EQ(f.ops.Run("GetWorldMapAreaBounds", {3}), ScriptStatus::Suspend);
  // The operand must survive the suspension, since the operation needs it again when the script is
  // resumed.
  EXPECT_EQ(f.ops.Ints(), std::vector<int32_t>{3}) << "the area id stays on the stack";
  f.view.loading = false;
  // Pushed as low first, high second, high first, low second: 10, 20 + 40 = 60, 10 + 30 = 40, 20.
  EXPECT_EQ(f.Ints("GetWorldMapAreaBounds", {3}), (std::vector<int32_t>{10, 60, 40, 20}));
  EXPECT_EQ(f.Ints("GetWorldMapAreaBounds", {9}), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(f.Ints("GetWorldMapAreaSize", {3}), (std::vector<int32_t>{30, 40}));
  EXPECT_EQ(f.ops.Int("GetWorldMapAreaValue", {9}), -1);
  EXPECT_EQ(f.ops.Int("GetWorldMapAreaOrigin", {3}), MapCoord(1, 100, 200));
  ASSERT_EQ(f.ops.Run("GetWorldMapAreaName", {3}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Strings(), std::vector<std::string>{"Lowlands"});
}

TEST(WorldMapOperationsTest, ZoomHidingFlashingAndSwitches) {
  WorldMapOps f;
  struct Case {
    int32_t percent;
    float zoom;
    // A zoom of 8.0 is 100 percent. 10 percent would be 0.8 and is raised to 2.0, read back as 25;
    // 1000 percent is cut to 16.0, read back as 200.
    int32_t back;
  } cases[] = {{10, 2.0f, 25}, {25, 2.0f, 25}, {100, 8.0f, 100}, {1000, 16.0f, 200}};
  for (const Case& c : cases) {
    ASSERT_EQ(f.ops.Run("SetWorldMapZoom", {c.percent}), ScriptStatus::Continue);
    EXPECT_FLOAT_EQ(f.view.map.targetZoom, c.zoom) << c.percent;
    EXPECT_EQ(f.ops.Int("GetWorldMapZoom", {}), c.back) << c.percent;
  }
  f.view.map.refreshTime = 99;
  ASSERT_EQ(f.ops.Run("SetWorldMapElementHidden", {5, 1}), ScriptStatus::Continue);
  // The refresh time is cleared even though the hidden flag itself had nowhere to go.
  EXPECT_EQ(f.view.map.refreshTime, 0);
  EXPECT_EQ(f.ops.Int("IsWorldMapElementHidden", {5}), 0) << "before the map loads there are no flags";
  // Gives the elements 0 to 9 a flag each. Categories need no such step, as 77 shows below.
  f.view.map.elementHidden.resize(10);
  ASSERT_EQ(f.ops.Run("SetWorldMapElementHidden", {5, 1}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Int("IsWorldMapElementHidden", {5}), 1);
  EXPECT_EQ(f.ops.Int("IsWorldMapCategoryHidden", {77}), 0);
  ASSERT_EQ(f.ops.Run("SetWorldMapCategoryHidden", {77, 1}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Int("IsWorldMapCategoryHidden", {77}), 1);

  ASSERT_EQ(f.ops.Run("SetWorldMapFlashCount", {6}), ScriptStatus::Continue);
  for (int32_t id : {9, 4, 9}) ASSERT_EQ(f.ops.Run("FlashWorldMapElement", {id}), ScriptStatus::Continue);
  // Element 9 was flashed twice but is held once, and the entries are ordered by id. Each takes
  // the flash count in force, here 6.
  ASSERT_EQ(f.view.map.elementFlashes.size(), 2u);
  EXPECT_EQ(f.view.map.elementFlashes[0].id, 4);
  EXPECT_EQ(f.view.map.elementFlashes[1].remaining, 6);
  EXPECT_EQ(f.view.map.elementFlashes[1].framesLeft, 50);
  ASSERT_EQ(f.ops.Run("ResetWorldMapFlashCount", {}), ScriptStatus::Continue);
  EXPECT_EQ(f.view.map.flashCount, 3);
  ASSERT_EQ(f.ops.Run("FlashWorldMapCategory", {1}), ScriptStatus::Continue);
  ASSERT_EQ(f.ops.Run("ClearWorldMapFlashes", {}), ScriptStatus::Continue);
  EXPECT_TRUE(f.view.map.elementFlashes.empty() && f.view.map.categoryFlashes.empty());

  ASSERT_EQ(f.ops.Run("SetWorldMapDrawingSwitch", {2, 1}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Int("GetWorldMapDrawingSwitch", {2}), 1);
  // Drawing and interaction switches are kept apart, so setting drawing switch 2 leaves
  // interaction switch 2 off.
  EXPECT_EQ(f.ops.Int("GetWorldMapInteractionSwitch", {2}), 0);
  EXPECT_EQ(f.ops.Run("SetWorldMapInteractionSwitch", {3, 1}), ScriptStatus::Error);
  EXPECT_EQ(f.ops.Run("GetWorldMapDrawingSwitch", {-1}), ScriptStatus::Error);
  ASSERT_EQ(f.ops.Run("SetWorldMapGeneralSwitch", {1}), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Int("GetWorldMapGeneralSwitch", {}), 1);

  f.view.map.loadingStage = 8;
  f.view.map.elements = {{0, 10, 10, 5}, {1, 30, 30, 5}, {0, 12, 12, 6}};
  EXPECT_EQ(f.ops.Int("IsWorldMapReady", {}), 1);
  // The asked map point less the origin is (29, 29). Of the two elements with id 5, the one at
  // (30, 30) is nearer than the one at (10, 10), and its own level and position are returned
  // without the origin added.
  EXPECT_EQ(f.ops.Int("FindNearestWorldMapElement", {5, MapCoord(0, 40 + 29, 50 + 29)}), MapCoord(1, 30, 30));
  EXPECT_EQ(f.ops.Int("FindNearestWorldMapElement", {8, MapCoord(0, 40, 50)}), -1);
}

// With no view bound, reads push the same values as for nothing found, and setting the zoom is
// passed over without a script error.
TEST(WorldMapOperationsTest, WithoutAMapReadsPushNone) {
  OpsMachine ops;
  RegisterWorldMapOperations(const_cast<ScriptOpcodeTable&>(ops.Table()));
  EXPECT_EQ(ops.Int("GetWorldMapAreaId", {}), -1);
  EXPECT_EQ(ops.Int("IsWorldMapReady", {}), 0);
  EXPECT_EQ(ops.Int("FindNearestWorldMapElement", {1, 0}), -1);
  EXPECT_EQ(ops.Run("SetWorldMapZoom", {50}), ScriptStatus::Continue);
}

}  // namespace
}  // namespace hlx::test
