// The map view's update: hover over elements with their menu entries and
// triggers, the press and drag rules, the position packet and the easing.
#include <gtest/gtest.h>

#include "interface/ComponentClasses.h"
#include "tests/interface/MapViewTestSupport.h"

namespace hlx {
namespace {

// Drives the map view and the overview frame by frame against a fake set of services, then checks
// the shared state both components work on and the calls the services recorded. SetUp binds a
// host, lets the component's constructor put a MapViewState into it and gives that state a small,
// fully loaded area. A test then sets the pointer or the state, calls Tick once per frame and
// reads the outcome from the host, the state and the recorded packets, clicks, menu entries and
// triggers. Frames build on each other: presses, hover and pending requests carry over from one
// Tick to the next, so their order matters.
class MapViewUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    host.services = &services;
    // The host must be bound before the component is constructed, because the constructor is what
    // fills host.state.
    BindMapViewHost(&host);
    component = std::make_unique<MapViewComponent>(nullptr, 1400);
    component->x = 0;
    component->y = 0;
    component->width = 64;
    component->height = 64;
    ASSERT_TRUE(host.state) << "a new map view makes its state";
    MapViewState& s = *host.state;
    auto area = std::make_shared<MapArea>(nullptr, 4);
    // Map coordinate 0 lies at world coordinate 3000 on both axes, so map position 100 is world
    // 3100.
    area->rectangles.push_back({0, {3000, 3000, 255, 255}, {0, 0, 255, 255}});
    s.currentArea = area;
    s.currentAreaId = 4;
    s.loadState = MapViewState::kReadyState;
    s.width = s.height = 256;
    s.originX = s.originY = 0;
    s.zoom = s.targetZoom = 2.0f;
    // View and target start equal, so nothing scrolls in a test that leaves them alone. The
    // pointer at (32, 32), the middle of the 64 by 64 component, therefore picks world tile (3100,
    // 3100).
    s.viewX = s.targetX = s.viewY = s.targetY = 100;
  }
  // Unbinds before the fixture's members die, so no binding to the destroyed host remains for the
  // next test.
  void TearDown() override { BindMapViewHost(nullptr); }
  MapViewState& State() { return *host.state; }
  void Tick(bool pressed, bool held) { component->Update(0, 0, pressed, held, true, true); }

  // Members are destroyed in reverse order: the component goes first, then the host, then the
  // services the host points to.
  test::TestMapServices services;
  MapViewHost host;
  std::unique_ptr<MapViewComponent> component;
};

// The drag distance is not divided by the zoom: 8 pixels move the view from 100 to 108 even at
// zoom 2. pointerState goes from 0 to 1 on the press, to 2 once the held pointer has moved, and
// back to 0 on release.
TEST_F(MapViewUpdate, AnEightPixelDragAtZoomTwoMovesEightTilesAndThePositionIsStillSent) {
  services.pointerX = services.pointerY = 32;
  Tick(true, false);
  EXPECT_EQ(host.pointerState, 1);
  EXPECT_EQ(host.sendPosition, 1) << "the press was on the area";
  EXPECT_EQ(component->pickedX, 3100);
  EXPECT_EQ(component->pickedY, 3100);
  Tick(false, true);
  EXPECT_EQ(host.pointerState, 1) << "not moved yet";
  services.pointerX = 24;  // left: the view moves right
  services.pointerY = 40;  // down: the view moves to larger y
  Tick(false, true);
  EXPECT_EQ(host.pointerState, 2);
  EXPECT_TRUE(component->dragging);
  EXPECT_EQ(State().viewX, 108);
  EXPECT_EQ(State().viewY, 108);
  EXPECT_EQ(State().targetX, 108);
  EXPECT_TRUE(services.packets.empty()) << "nothing is sent while the pointer is held";
  Tick(false, false);
  EXPECT_EQ(host.pointerState, 0);
  ASSERT_EQ(services.packets.size(), 1u);
  EXPECT_EQ(services.packets[0].opcode, 54);
  // The tile under the press is sent, not the one under the release: x in the bits from 14 up, y
  // below, lowest byte first. Here that is 0x03070C1C, sent as 1C 0C 07 03.
  const uint32_t packed = 3100u << 14 | 3100u;
  EXPECT_EQ(services.packets[0].body, (std::vector<uint8_t>{static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                                                             static_cast<uint8_t>(packed >> 16),
                                                             static_cast<uint8_t>(packed >> 24)}));
  EXPECT_EQ(host.sendPosition, 0);
  EXPECT_TRUE(services.clicks.empty()) << "a drag is no click";
}

// Only the first Tick has a press, so the packet in the last frame can come only from the
// sendPosition flag kept through the frames before it.
TEST_F(MapViewUpdate, WithoutConnectionOrPlayerThePositionWaits) {
  services.pointerX = services.pointerY = 32;
  services.connected = false;
  Tick(true, false);
  Tick(false, false);
  EXPECT_TRUE(services.packets.empty());
  EXPECT_EQ(host.sendPosition, 1) << "kept until a connection exists";
  services.connected = true;
  services.hasPlayer = false;
  Tick(false, false);
  EXPECT_TRUE(services.packets.empty()) << "no player entity: the update stops before the packet";
  services.hasPlayer = true;
  Tick(false, false);
  EXPECT_EQ(services.packets.size(), 1u);
}

TEST_F(MapViewUpdate, APressWithTheModifierTeleportsAPrivilegedPlayer) {
  services.pointerX = services.pointerY = 32;
  services.modifiers = 4;
  Tick(true, false);
  EXPECT_TRUE(services.teleports.empty()) << "rights 0";
  EXPECT_EQ(host.sendPosition, 1);
  // Clears the request left by the first press; otherwise the final check could not show that a
  // teleporting press makes none of its own.
  host.sendPosition = 0;
  services.rights = 2;
  Tick(true, false);
  ASSERT_EQ(services.teleports.size(), 1u);
  EXPECT_EQ(services.teleports[0], (std::vector<int32_t>{0, 3100, 3100}));
  EXPECT_EQ(host.sendPosition, 0);
}

TEST_F(MapViewUpdate, AClickWithoutDragProcessesTheMenuAtTheAnchor) {
  services.pointerX = 5;
  services.pointerY = 6;
  Tick(true, false);
  services.menu.push_back({"Walk", "", 0, 0, 0});
  Tick(false, false);
  ASSERT_EQ(services.clicks.size(), 1u);
  EXPECT_EQ(services.clicks[0], (std::vector<int32_t>{5, 6}));
}

TEST_F(MapViewUpdate, ScrollAndZoomEaseTowardsTheirTargets) {
  MapViewState& s = State();
  s.viewX = 0;
  s.targetX = 100;
  s.viewY = s.targetY = 0;
  std::vector<int32_t> steps;
  for (int i = 0; i < 5; ++i) {
    const int32_t before = s.viewX;
    Tick(false, false);
    steps.push_back(s.viewX - before);
  }
  // The steps fit an eighth of the remaining distance, rounded down: 100 gives 12, 88 gives 11, 77
  // gives 9, 68 gives 8 and 60 gives 7.
  EXPECT_EQ(steps, (std::vector<int32_t>{12, 11, 9, 8, 7}));
  while (s.targetX - s.viewX >= 16) Tick(false, false);
  const int32_t before = s.viewX;
  Tick(false, false);
  EXPECT_EQ(s.viewX - before, 1) << "fewer than 16 tiles left: one per frame";

  s.zoom = 2.0f;
  s.targetZoom = 4.0f;
  int frames = 0;
  // The loop ends only on exact equality, so the last step has to land on the target and not pass
  // it. The limit of 20 keeps a zoom that never arrives from hanging the test.
  while (s.zoom != s.targetZoom && frames < 20) {
    Tick(false, false);
    ++frames;
  }
  // Eight frames fit a step of a tenth of the current zoom, cut off at the target: seven steps
  // from 2.0 reach about 3.90. The way down agrees, with 4.0 going to 3.6.
  EXPECT_EQ(frames, 8);
  s.targetZoom = 2.0f;
  Tick(false, false);
  EXPECT_FLOAT_EQ(s.zoom, 3.6f);
}

// The ready view's element walk caches only the elements whose definition
// is ready and whose display condition holds; a definition store that is
// not ready walks none.
TEST_F(MapViewUpdate, TheElementWalkKeepsElementsWhoseConditionHolds) {
  MapElementInfo info;
  info.name = "Bank";
  services.elementDefs[3] = info;
  services.elementDefs[5] = info;
  services.conditionFails = {5};
  MapViewState& s = State();
  // These arrays are indexed by the definition id, the last value of each element below, so eight
  // slots cover ids 3, 5 and 6.
  s.hiddenElements.assign(8, 0);
  s.elementCache.assign(8, MapElementInfo{});
  s.elementCached.assign(8, 0);
  s.elements.push_back({10, 10, 8, 8, 0, 0, 0, 1, 1, 3});
  s.elements.push_back({14, 14, 8, 8, 0, 0, 0, 2, 2, 5});
  s.elements.push_back({18, 18, 8, 8, 0, 0, 0, 3, 3, 6});  // no definition
  services.ready = false;
  s.ReadyWork();
  EXPECT_EQ(s.elementCached, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
  services.ready = true;
  s.ReadyWork();
  EXPECT_EQ(s.elementCached, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(s.elementCache[3].name, "Bank");
}

TEST_F(MapViewUpdate, HoverEdgesMenuEntriesAndTriggers) {
  MapElementInfo info;
  info.name = "Bank";
  info.category = 9;
  info.options[0] = "First";
  info.options[4] = "Fifth";
  services.elementDefs[3] = info;
  services.elementDefs[5] = info;
  MapViewState& s = State();
  // The first element's hover box runs from 10 to 18 and the second's from 14 to 22, far edges
  // included, so they overlap between 14 and 18.
  s.elements.push_back({10, 10, 8, 8, 0, 0, 0, 1, 1, 3});
  s.elements.push_back({14, 14, 8, 8, 0, 0, 0, 2, 2, 5});
  s.elements.push_back({14, 14, 8, 8, 0, 1, 0, 3, 3, 6});  // placed this frame: no hover

  struct Case {
    float x, y;
    std::vector<test::MapTrigger> triggers;
    size_t menuEntries;
  };
  // The rows must run in this order, since each starts from the hover left by the one before. A
  // trigger holds its code, element id, category and pointer position: 15 comes on entering, 17
  // while over and 16 on leaving. At 18 both elements add their two options, but only the later
  // one gets 17.
  const Case cases[] = {
      {12, 12, {{15, 3, 9, 12, 12}, {17, 3, 9, 12, 12}}, 2},
      {18, 18, {{15, 5, 9, 18, 18}, {17, 5, 9, 18, 18}}, 4},  // the first's far edges still count; over: the later
      {22, 22, {{16, 3, 9, 22, 22}, {17, 5, 9, 22, 22}}, 2},  // the second's far corner
      {40, 40, {{16, 5, 9, 40, 40}}, 0},
  };
  for (const Case& c : cases) {
    services.triggers.clear();
    services.menu.clear();
    services.pointerX = c.x;
    services.pointerY = c.y;
    Tick(false, false);
    EXPECT_EQ(services.triggers, c.triggers) << c.x;
    EXPECT_EQ(services.menu.size(), c.menuEntries) << c.x;
  }
  services.menu.clear();
  services.pointerX = services.pointerY = 12;
  Tick(false, false);
  ASSERT_EQ(services.menu.size(), 2u);
  // Options are added from last to first, and the action is 1008 plus the option's index, so index
  // 4 gives 1012.
  EXPECT_EQ(services.menu[0].verb, "Fifth");
  EXPECT_EQ(services.menu[0].action, 1012);
  EXPECT_EQ(services.menu[1].verb, "First");
  EXPECT_EQ(services.menu[1].action, 1008);
  EXPECT_EQ(services.menu[1].target, "Bank");
  EXPECT_EQ(services.menu[1].elementId, 3);
}

TEST_F(MapViewUpdate, SelectAreaKeepsOrResetsTheDerivedData) {
  MapAreaList list(nullptr);
  list.areas.push_back(std::make_shared<MapArea>(nullptr, 4));
  list.areas.push_back(nullptr);
  list.areas.push_back(std::make_shared<MapArea>(nullptr, 9));
  MapViewState& s = State();
  // The state holds a plain pointer, so the list must outlive its use there. Its null entry checks
  // that the search copes with an empty slot.
  s.areaList = &list;
  s.currentArea = list.areas[0];
  s.elements.push_back({});
  s.mapSpritesTaken[0] = 1;
  s.SelectArea(4, 10, 20, true);
  EXPECT_EQ(s.loadState, MapViewState::kReadyState) << "the same area keeps everything";
  EXPECT_EQ(s.elements.size(), 1u);
  EXPECT_EQ(s.requestedX, 10);
  EXPECT_EQ(s.centreRequest, 1);
  // The requested position and centre flag are stored even though area 77 is not found.
  s.SelectArea(77, -1, -1, false);
  EXPECT_EQ(s.currentAreaId, 4) << "an unknown area changes nothing";
  EXPECT_EQ(s.centreRequest, 0);
  EXPECT_EQ(s.requestedX, -1);
  s.SelectArea(9, -1, -1, false);
  EXPECT_EQ(s.currentAreaId, 9);
  EXPECT_EQ(s.loadState, 0);
  EXPECT_TRUE(s.elements.empty());
  EXPECT_EQ(s.mapSpritesTaken[0], 1) << "a partial reset keeps the map sprites";
  s.Reset(true);
  EXPECT_EQ(s.mapSpritesTaken[0], 0);

  // The replaced state may reuse the freed one's memory: a fresh state is
  // told by its contents, not its address.
  ASSERT_EQ(s.currentAreaId, 9);
  // This constructor replaces the host's state, so s must not be used from here on; the checks go
  // through host.state.
  MapViewComponent second(nullptr, 1400);
  ASSERT_NE(host.state, nullptr);
  EXPECT_EQ(host.state->currentAreaId, -1) << "a second map view replaces the state";
}

TEST_F(MapViewUpdate, AFocusRequestCentresTheReadyView) {
  MapViewState& s = State();
  s.requestedX = 3050;
  s.requestedY = 3060;
  s.centreRequest = 1;
  Tick(false, false);
  // The world position is turned into map coordinates, 3050 - 3000 = 50, and the request is then
  // cleared so that it acts only once.
  EXPECT_EQ(s.targetX, 50);
  EXPECT_EQ(s.targetY, 60);
  EXPECT_EQ(s.centreRequest, 0);
  EXPECT_EQ(s.requestedX, -1);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// Holding the pointer on the overview moves the view there, letterboxed by
// the map's aspect.
TEST(MapOverviewUpdate, PressPositionsOnLetterboxedMaps) {
  test::TestMapServices services;
  MapViewHost host;
  host.services = &services;
  BindMapViewHost(&host);
  MapOverviewComponent overview(nullptr, 1401);
  overview.width = overview.height = 100;
  MapViewState& s = host.Create();
  struct Case {
    int32_t w, h;
    float px, py;
    int32_t x, y;
    const char* what;
  };
  // A 200 by 100 map is drawn at half size, 100 by 50, with bars of 25 above and below. Pointer y
  // runs down and map y up, so y is (75 - py) * 2, clamped to 0..100: 50 gives 50, and 5 gives
  // 140, clamped to 100. The tall map has its bars left and right, so x is (px - 25) * 2.
  const Case cases[] = {
      {200, 100, 50, 50, 100, 50, "centre of a wide map: h / 2"},
      {200, 100, 10, 25, 20, 100, "a quarter down (the image's top): h"},
      {200, 100, 10, 5, 20, 100, "above it: h"},
      {200, 100, 10, 75, 20, 0, "three quarters down: 0"},
      {200, 100, 10, 95, 20, 0, "below it: 0"},
      {100, 200, 0, 50, 0, 100, "left edge of a tall map: x 0"},
      {100, 200, 75, 50, 100, 100, "three quarters across: w"},
  };
  for (const Case& c : cases) {
    s.width = c.w;
    s.height = c.h;
    services.pointerX = c.px;
    services.pointerY = c.py;
    // A released frame first, so that each row begins with a fresh press instead of continuing the
    // last row's hold.
    overview.Update(0, 0, false, false, false, true);
    overview.Update(0, 0, true, true, true, true);
    EXPECT_EQ(s.targetX, c.x) << c.what;
    // The view itself jumps along with the target, without the easing of a normal scroll.
    EXPECT_EQ(s.viewX, c.x) << c.what;
    EXPECT_EQ(s.targetY, c.y) << c.what;
  }
  // The pointer still rests where the last row would give 100, so a 7 that survives shows that a
  // press without hold moves nothing.
  s.targetX = 7;
  overview.Update(0, 0, true, false, true, true);
  EXPECT_EQ(s.targetX, 7) << "only while held";
  BindMapViewHost(nullptr);
}

}  // namespace
}  // namespace hlx
