#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "interface/mapview/MapAreaList.h"
#include "interface/mapview/MapViewState.h"
#include "ops/MapViewScriptBridge.h"
#include "tests/interface/MapViewTestSupport.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

int32_t BridgeCoord(int32_t level, int32_t x, int32_t y) { return (level << 28) | (x << 14) | y; }

// A map view host as the client keeps it, with one area in its list whose
// single region shows world 3000..3100 x 3200..3300 at map 50.., 60.., and a
// shown state that finished loading it.
struct BridgeWorld {
  BridgeWorld() : areas(nullptr) {
    for (int32_t id : {3, 4}) {
      auto area = std::make_shared<MapArea>(nullptr, id);
      area->name = id == 3 ? "Lowlands" : "Highlands";
      area->rectangles.push_back({0, {3000, 3200, 100, 100}, {50, 60, 100, 100}});
      area->tileBounds = {0, 0, 256, 192};
      area->positionLevel = 0, area->positionX = 3050, area->positionY = 3250;
      area->value = 17;
      areas.areas.push_back(area);
    }
    host.services = &services;
    host.areaList = &areas;
    BindMapViewHost(&host);
    MapViewState& s = host.Create();
    s.SelectArea(3, -1, -1, false);
    s.loadState = MapViewState::kReadyState;
    s.width = 256, s.height = 192;
    s.originX = 0, s.originY = 0;
    s.viewX = s.targetX = 100, s.viewY = s.targetY = 90;
    s.zoom = s.targetZoom = 4.0f;
    s.lastFlushMs = 5000;
    s.hiddenElements.assign(64, 0);
    s.elementCache.assign(64, MapElementInfo{});
    s.elementCached.assign(64, 0);
    s.AddMarker(7, 0, 60, 70, false);
    s.AddMarker(9, 0, 20, 30, false);
    MapElementInfo seven;
    seven.id = 7;
    services.elementDefs[7] = seven;
    RegisterWorldMapOperations(const_cast<ScriptOpcodeTable&>(ops.Table()));
    BindWorldMapView(&bridge);
  }
  ~BridgeWorld() {
    BindWorldMapView(nullptr);
    BindMapViewHost(nullptr);
    host.Destroy();
  }
  MapViewState& Shown() { return *host.state; }

  TestMapServices services;
  MapAreaList areas;
  MapViewHost host;
  MapViewScriptBridge bridge;
  OpsMachine ops;
};

TEST(MapViewScriptBridgeTest, ScriptsMoveAndZoomTheShownView) {
  BridgeWorld w;
  // A jump moves the centre and the target the view draws from.
  ASSERT_EQ(w.ops.Run("JumpWorldMapView", {BridgeCoord(0, 40, 50)}), ScriptStatus::Continue);
  w.bridge.Apply();
  EXPECT_EQ(w.Shown().viewX, 40);
  EXPECT_EQ(w.Shown().viewY, 50);
  EXPECT_EQ(w.Shown().targetX, 40);
  // A scroll sets the target only; the view eases there on its own updates.
  ASSERT_EQ(w.ops.Run("ScrollWorldMapViewToWorld", {BridgeCoord(0, 3020, 3230)}), ScriptStatus::Continue);
  w.bridge.Apply();
  EXPECT_EQ(w.Shown().viewX, 40);
  EXPECT_EQ(w.Shown().targetX, 70);
  EXPECT_EQ(w.Shown().targetY, 90);
  w.Shown().ReadyWork();
  EXPECT_EQ(w.Shown().viewX, 43) << "one easing step: (70 - 40) / 8";
  EXPECT_EQ(w.Shown().viewY, 55);
  // Zoom 100 % is 8.0; the shown view eases towards it and a script reads the target back.
  ASSERT_EQ(w.ops.Run("SetWorldMapZoom", {100}), ScriptStatus::Continue);
  w.bridge.Apply();
  EXPECT_FLOAT_EQ(w.Shown().targetZoom, 8.0f);
  w.Shown().ReadyWork();
  EXPECT_FLOAT_EQ(w.Shown().zoom, 4.4f);
  EXPECT_EQ(w.ops.Int("GetWorldMapZoom", {}), 100);
  // Reads see the view as it is now, with the origin added.
  EXPECT_EQ(w.ops.Pushed("GetWorldMapViewCentre", {}), (std::vector<int32_t>{w.Shown().viewX, w.Shown().viewY}));
  EXPECT_EQ(w.ops.Int("GetWorldMapAreaId", {}), 3);
  EXPECT_EQ(w.ops.Int("IsWorldMapReady", {}), 1);
  EXPECT_EQ(w.ops.Pushed("MapWorldCoordToMap", {BridgeCoord(0, 3010, 3220)}), (std::vector<int32_t>{60, 80}));
  EXPECT_EQ(w.ops.Int("FindNearestWorldMapElement", {7, BridgeCoord(0, 0, 0)}), BridgeCoord(0, 60, 70));
}

TEST(MapViewScriptBridgeTest, TheViewsOwnChangesSurviveAScriptWrite) {
  BridgeWorld w;
  EXPECT_EQ(w.ops.Pushed("GetWorldMapViewCentre", {}), (std::vector<int32_t>{100, 90}));
  // The user drags the map after the script read it ...
  w.Shown().viewX = w.Shown().targetX = 120;
  // ... then a script changes only the flash settings and hides a category.
  ASSERT_EQ(w.ops.Run("SetWorldMapFlashPeriod", {20}), ScriptStatus::Continue);
  ASSERT_EQ(w.ops.Run("SetWorldMapCategoryHidden", {5, 1}), ScriptStatus::Continue);
  w.bridge.Apply();
  EXPECT_EQ(w.Shown().viewX, 120) << "the drag is kept";
  EXPECT_EQ(w.Shown().framesPerPhase, 20);
  EXPECT_EQ(w.Shown().categoryHidden.at(5), 1);
  EXPECT_EQ(w.Shown().lastFlushMs, 0) << "the next update refreshes the elements";
}

TEST(MapViewScriptBridgeTest, FlashesHiddenElementsAndSwitchesReachTheView) {
  BridgeWorld w;
  ASSERT_EQ(w.ops.Run("SetWorldMapFlashCount", {2}), ScriptStatus::Continue);
  ASSERT_EQ(w.ops.Run("FlashWorldMapElement", {9}), ScriptStatus::Continue);
  ASSERT_EQ(w.ops.Run("FlashWorldMapCategory", {4}), ScriptStatus::Continue);
  ASSERT_EQ(w.ops.Run("SetWorldMapElementHidden", {7, 1}), ScriptStatus::Continue);
  ASSERT_EQ(w.ops.Run("SetWorldMapDrawingSwitch", {1, 1}), ScriptStatus::Continue);
  ASSERT_EQ(w.ops.Run("SetWorldMapInteractionSwitch", {2, 1}), ScriptStatus::Continue);
  ASSERT_EQ(w.ops.Run("SetWorldMapGeneralSwitch", {1}), ScriptStatus::Continue);
  w.bridge.Apply();
  const MapViewState& s = w.Shown();
  ASSERT_NE(FlashingListFind(s.elementFlashes, 9), nullptr);
  EXPECT_EQ(FlashingListFind(s.elementFlashes, 9)->remaining, 2);
  EXPECT_EQ(FlashingListFind(s.elementFlashes, 9)->framesLeft, 50);
  EXPECT_NE(FlashingListFind(s.categoryFlashes, 4), nullptr);
  EXPECT_EQ(s.hiddenElements[7], 1);
  EXPECT_TRUE(s.hideLines);
  EXPECT_FALSE(s.hideElements);
  EXPECT_EQ(s.hiddenKinds[2], 1);
  EXPECT_TRUE(s.hideUnrevealed);
  EXPECT_EQ(w.ops.Int("IsWorldMapElementHidden", {7}), 1);
  ASSERT_EQ(w.ops.Run("ClearWorldMapFlashes", {}), ScriptStatus::Continue);
  w.bridge.Apply();
  EXPECT_TRUE(w.Shown().elementFlashes.empty());
}

TEST(MapViewScriptBridgeTest, OpeningResettingAndTheElementWalk) {
  BridgeWorld w;
  // The walk sees the shown elements; only those whose definition is ready are visible.
  WorldMapElementWalk* walk = w.bridge.Walk();
  ASSERT_NE(walk, nullptr);
  ASSERT_EQ(walk->elements.size(), 2u);
  EXPECT_TRUE(w.bridge.IsElementVisible(7));
  EXPECT_FALSE(w.bridge.IsElementVisible(9));
  // Another area: a partial reset of the shown state, with the focus request kept.
  ASSERT_EQ(w.ops.Run("OpenWorldMapAreaAt", {4, BridgeCoord(0, 3010, 3220)}), ScriptStatus::Continue);
  EXPECT_EQ(w.Shown().currentAreaId, 4);
  EXPECT_EQ(w.Shown().loadState, 0);
  EXPECT_EQ(w.Shown().requestedX, 3010);
  EXPECT_EQ(w.Shown().centreRequest, 1);
  EXPECT_EQ(w.ops.Pushed("GetWorldMapAreaSize", {4}), (std::vector<int32_t>{256, 192}));
  ASSERT_EQ(w.ops.Run("GetWorldMapAreaName", {4}), ScriptStatus::Continue);
  EXPECT_EQ(w.ops.Strings().back(), "Highlands");
  ASSERT_EQ(w.ops.Run("FlashWorldMapElement", {9}), ScriptStatus::Continue);
  ASSERT_EQ(w.ops.Run("ResetWorldMap", {}), ScriptStatus::Continue);
  EXPECT_TRUE(w.Shown().elementFlashes.empty());
  EXPECT_TRUE(w.Shown().elements.empty());
  // Without a shown state the reads answer nothing and the writes go nowhere.
  w.host.Destroy();
  EXPECT_EQ(w.ops.Int("GetWorldMapAreaId", {}), -1);
  EXPECT_EQ(w.ops.Run("JumpWorldMapView", {BridgeCoord(0, 1, 1)}), ScriptStatus::Continue);
  w.bridge.Apply();
  EXPECT_EQ(w.bridge.Walk(), nullptr);
}

}  // namespace
}  // namespace hlx::test
