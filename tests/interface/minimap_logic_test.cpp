// The minimap without GL: the dot each player gets, the marker order, the
// hint blink and the destination flag; the wheel zoom and a point on the
// minimap turned into a tile of the option menu; the sizes and coordinates
// of the two targets, the zoom animation, the window's re-centring tiles,
// chunk rotations and the icons of placed objects.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "interface/ComponentClasses.h"
#include "interface/ComponentClientServices.h"
#include "interface/ComponentFactory.h"
#include "interface/InterfaceSet.h"
#include "interface/minimap/MinimapMarkers.h"
#include "interface/minimap/MinimapServices.h"
#include "renderer/minimap/MinimapView.h"
#include "render/targets/GlobalRTManager.h"
#include "tests/interface/ComponentServicesStub.h"
#include "tests/interface/MenuTestSupport.h"
#include "tests/interface/MinimapWorldStub.h"

namespace hlx {
namespace {

struct RecordedMark {
  std::string what;
  int32_t element;
  float x, z;
};

class RecordingCanvas final : public MinimapMarkerCanvas {
 public:
  void DrawSpriteAt(int32_t group, int32_t element, float x, float z) override {
    marks.push_back({group == kDots ? "dot" : group == kHintIcons ? "hint" : "sprite", element, x, z});
  }
  void DrawMapIcon(int32_t icon, float x, float z) override { marks.push_back({"icon", icon, x, z}); }
  void DrawEdgeArrow(int32_t element, float x, float z, float) override { marks.push_back({"arrow", element, x, z}); }
  void DrawFlagSprite(int32_t element, float x, float z, int32_t, int32_t) override {
    marks.push_back({"flag", element, x, z});
  }
  void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rgba) override {
    marks.push_back({"square", w, static_cast<float>(x), static_cast<float>(y)});
    EXPECT_EQ(w, h);
    EXPECT_EQ(rgba, 0xFFFFFFFFu);
  }
  bool MapElementsLoaded() override { return elementsLoaded; }
  int32_t ViewSize() const override { return 256; }
  int32_t WidthValue() const override { return 200; }
  int32_t HeightValue() const override { return 200; }
  float CameraAngle() const override { return 0.0f; }
  float CentreX() const override { return 0.0f; }
  float CentreZ() const override { return 0.0f; }
  std::vector<RecordedMark> marks;
  bool elementsLoaded = true;
};

class ListSource final : public MinimapMarkerSource {
 public:
  void Objects(std::vector<MinimapObjectEntry>& out) override { out = objects; }
  void Characters(std::vector<MinimapCharacterEntry>& out) override { out = characters; }
  void Players(std::vector<MinimapPlayerEntry>& out) override { out = players; }
  void Hints(std::vector<MinimapHintEntry>& out) override { out = hints; }
  bool IsFriend(const std::string& name) override { return name == "pal"; }
  uint32_t Tick() override { return tick; }
  void FlagOffsets(int32_t& first, int32_t& second) override {
    first = flagFirst;
    second = flagSecond;
  }
  void OnFlagReached() override { ++flagReached; }
  std::vector<MinimapObjectEntry> objects;
  std::vector<MinimapCharacterEntry> characters;
  std::vector<MinimapPlayerEntry> players;
  std::vector<MinimapHintEntry> hints;
  uint32_t tick = 0;
  int32_t flagFirst = 0, flagSecond = 0;
  int32_t flagReached = 0;
};

MinimapPlayerEntry Player(const std::string& name, float x = 0, float z = 0) {
  MinimapPlayerEntry p;
  p.displayName = name;
  p.x = x;
  p.z = z;
  return p;
}

TEST(MinimapMarkers, EachPlayerGetsTheDotOfTheFirstRowThatHolds) {
  MinimapPlayerEntry local = Player("me");
  local.isLocal = true;
  local.teamValue = 9;
  struct Case {
    const char* name;
    MinimapPlayerEntry q;
    bool isFriend;
    int32_t sprite, priority;
  };
  auto with = [](auto change) {
    MinimapPlayerEntry q = Player("q");
    change(q);
    return q;
  };
  const Case cases[] = {
      {"local", local, false, 2, 8},
      {"transformed", with([](auto& q) { q.transformedWithMinimapFlag = true; q.groupValue = 1; }), true, 1, 1},
      {"group 1", with([](auto& q) { q.groupValue = 1; q.teamValue = 9; }), false, 8, 4},
      {"group 2", with([](auto& q) { q.groupValue = 2; }), false, 6, 3},
      {"friend in the team", with([](auto& q) { q.teamValue = 9; }), true, 4, 2},
      {"other team", with([](auto& q) { q.teamValue = 3; }), false, 2, 0},
      {"first flag", with([](auto& q) { q.firstFlag = true; q.secondFlag = true; }), true, 3, 7},
      {"second flag", with([](auto& q) { q.secondFlag = true; }), true, 7, 5},
      {"friend", Player("pal"), true, 5, 6},
      {"stranger", Player("x"), false, 2, 0},
  };
  for (const Case& c : cases) {
    const MinimapDot dot = MinimapMarkers::ChoosePlayerDot(c.q, &local, c.isFriend);
    EXPECT_EQ(dot.spriteIndex, c.sprite) << c.name;
    EXPECT_EQ(dot.priority, c.priority) << c.name;
  }
}

TEST(MinimapMarkers, DrawOrderPutsTheLocalPlayerLastAsTheCentreSquare) {
  MinimapMarkers markers;
  markers.zoom = 4.0f;  // f = 2: a square of 8 at 128 - 4
  ListSource source;
  MinimapPlayerEntry local = Player("me", 100, 100);
  local.isLocal = true;
  local.teamValue = 5;
  MinimapPlayerEntry teamFriend = Player("pal", 200, 300);
  teamFriend.teamValue = 5;
  MinimapPlayerEntry other = Player("x", 50, 60);
  MinimapPlayerEntry elsewhere = Player("y");
  elsewhere.level = 1;
  source.players = {local, teamFriend, other, elsewhere};
  source.objects = {{0, 1, 0, 2}, {1, 5, 0, 5}};
  MinimapCharacterEntry plain{0, 7, 0, 8, true, true, true, -1};
  MinimapCharacterEntry iconic{0, 9, 0, 9, true, true, true, 44};
  MinimapCharacterEntry inactive{0, 9, 0, 9, true, true, false, -1};
  source.characters = {plain, iconic, inactive};
  RecordingCanvas canvas;
  markers.Draw(canvas, {0, 0, 0, 0}, source);
  ASSERT_EQ(canvas.marks.size(), 6u);
  EXPECT_EQ(canvas.marks[0].what, "dot");
  EXPECT_EQ(canvas.marks[0].element, kMinimapDotObject);
  EXPECT_EQ(canvas.marks[1].element, kMinimapDotCharacter);
  EXPECT_EQ(canvas.marks[2].what, "icon");
  EXPECT_EQ(canvas.marks[2].element, 44);
  EXPECT_EQ(canvas.marks[3].element, 2) << "priority 0 first";
  EXPECT_EQ(canvas.marks[4].element, 4) << "then the team dot";
  EXPECT_EQ(canvas.marks[4].x, 200.0f);
  EXPECT_EQ(canvas.marks[5].what, "square");
  EXPECT_EQ(canvas.marks[5].element, 8);
  EXPECT_EQ(canvas.marks[5].x, 124.0f);
}

// A character with a map icon of its own shows it only once the map-element
// definitions are loaded; its plain neighbour's dot does not wait for them.
TEST(MinimapMarkers, ACharactersMapIconWaitsForTheMapElements) {
  MinimapMarkers markers;
  ListSource source;
  MinimapCharacterEntry plain{0, 7, 0, 8, true, true, true, -1};
  MinimapCharacterEntry iconic{0, 9, 0, 9, true, true, true, 44};
  source.characters = {plain, iconic};
  RecordingCanvas canvas;
  canvas.elementsLoaded = false;
  markers.Draw(canvas, {0, 0, 0, 0}, source);
  ASSERT_EQ(canvas.marks.size(), 1u);
  EXPECT_EQ(canvas.marks[0].what, "dot");
  canvas.marks.clear();
  canvas.elementsLoaded = true;
  markers.Draw(canvas, {0, 0, 0, 0}, source);
  ASSERT_EQ(canvas.marks.size(), 2u);
  EXPECT_EQ(canvas.marks[1].what, "icon");
  EXPECT_EQ(canvas.marks[1].element, 44);
}

TEST(MinimapMarkers, HintsBlinkAndAMissingTargetHidesTheHint) {
  MinimapMarkers markers;
  ListSource source;
  MinimapHintEntry near;
  near.type = 2;
  near.x = 100;
  near.spriteIndex = 3;
  MinimapHintEntry far = near;
  far.x = 100000;
  MinimapHintEntry gone = near;
  gone.type = 1;
  gone.targetIndex = 12;
  gone.targetExists = false;
  source.hints = {near, far, gone};
  for (uint32_t tick : {0u, 10u, 11u, 19u, 20u}) {
    RecordingCanvas canvas;
    source.tick = tick;
    markers.Draw(canvas, {}, source);
    const bool shown = tick % 20 <= 10;
    ASSERT_EQ(canvas.marks.size(), shown ? 2u : 0u) << tick;
    if (shown) {
      EXPECT_EQ(canvas.marks[0].what, "hint");
      EXPECT_EQ(canvas.marks[1].what, "arrow");
    }
  }
}

TEST(MinimapMarkers, TheFlagGoesWithin511UnitsOnBothAxes) {
  struct Case {
    float dx, dz;
    bool kept;
  };
  for (const Case c : {Case{511, 511, false}, Case{512, 0, true}, Case{0, -512, true}, Case{-511, 0, false}}) {
    MinimapMarkers markers;
    markers.SetDestination(10000, 20000, 1);
    ListSource source;
    MinimapPlayerEntry local = Player("me", 10000 + c.dx, 20000 + c.dz);
    local.isLocal = true;
    source.players = {local};
    RecordingCanvas canvas;
    markers.Draw(canvas, {}, source);
    EXPECT_EQ(markers.flagX != -1, c.kept) << c.dx << "," << c.dz;
    EXPECT_EQ(source.flagReached, c.kept ? 0 : 1);
    const bool drawn = !canvas.marks.empty() && canvas.marks.back().what == "flag";
    EXPECT_EQ(drawn, c.kept);
    if (drawn) { EXPECT_EQ(canvas.marks.back().element, 1) << "the style byte picks the second flag"; }
  }
}

TEST(MinimapMarkers, TheWheelZoomsBySteps) {
  MinimapMarkers markers;
  markers.zoom = 3.0f;
  markers.ApplyWheel(2);
  EXPECT_FLOAT_EQ(markers.zoom, 2.6f);
  for (int i = 0; i < 10; ++i) markers.ApplyWheel(2);
  EXPECT_FLOAT_EQ(markers.zoom, 1.0f);
  markers.ApplyWheel(-50);
  EXPECT_FLOAT_EQ(markers.zoom, 7.0f);
}

// Location changes wait for the minimap's next draw; with no minimap to
// take them the list stops at 64 and gives way to one refresh of every square.
TEST(MinimapMarkers, LocationChangesWaitAndTooManyBecomeOneRefresh) {
  MinimapMarkers markers;
  markers.LocationChanged(3200, 3201);
  ASSERT_EQ(markers.changedTiles.size(), 1u);
  EXPECT_EQ(markers.changedTiles[0].x, 3200);
  EXPECT_EQ(markers.changedTiles[0].y, 3201);
  for (int i = 1; i < 64; ++i) markers.LocationChanged(i, i);
  EXPECT_EQ(markers.changedTiles.size(), 64u);
  EXPECT_FALSE(markers.refreshRequest);
  markers.LocationChanged(7, 7);
  EXPECT_TRUE(markers.changedTiles.empty());
  EXPECT_TRUE(markers.refreshRequest);
  markers.LocationChanged(8, 8);
  EXPECT_TRUE(markers.changedTiles.empty()) << "a refresh already draws every square again";
}

TEST(MinimapView, TargetSizesAndTheShownPartOfTheComposite) {
  struct Case {
    int32_t w, h, k, n, r;
    float u0, v0, u1, v1;
  };
  const Case cases[] = {
      {200, 200, 2048, 4, 256, 28 / 256.0f, 1 - 28 / 256.0f, 1 - 28 / 256.0f, 28 / 256.0f},
      {300, 200, 2048, 4, 512, 0.20703125f, 0.6953125f, 0.79296875f, 0.3046875f},
      {300, 300, 2048, 4, 512, 106 / 512.0f, 1 - 106 / 512.0f, 1 - 106 / 512.0f, 106 / 512.0f},
      {0, 0, 512, 1, 1, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    int32_t n = 0, k = 0;
    MinimapView::BaseSize(c.w, c.h, n, k);
    EXPECT_EQ(k, c.k) << c.w << "x" << c.h;
    EXPECT_EQ(n, c.n);
    const int32_t r = MinimapView::CompositeSize(c.w, c.h, 0);
    EXPECT_EQ(r, c.r);
    float u0, v0, u1, v1;
    MinimapView::CompositeCoords(c.w, c.h, r, u0, v0, u1, v1);
    EXPECT_FLOAT_EQ(u0, c.u0);
    EXPECT_FLOAT_EQ(v0, c.v0);
    EXPECT_FLOAT_EQ(u1, c.u1);
    EXPECT_FLOAT_EQ(v1, c.v1);
  }
}

TEST(MinimapView, TheCompositeStaysWithinTheLargestTexture) {
  struct Case {
    int32_t w, h, largest, r;
  } const cases[] = {
      {300, 200, 256, 256},      {300, 200, 512, 512},       {100, 100, 100, 64},
      {20000, 10, 16384, 16384}, {INT32_MAX, 1, 8192, 8192}, {20000, 10, 0, 32768},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MinimapView::CompositeSize(c.w, c.h, c.largest), c.r) << c.w << " " << c.largest;
  }
}

TEST(MinimapView, TheZoomScaleMovesLinearlyOver200Milliseconds) {
  MinimapView view(nullptr, 200, 200, 4);
  EXPECT_FLOAT_EQ(view.UpdateZoom(2.0f, 1000), 1.0f);
  EXPECT_FLOAT_EQ(view.UpdateZoom(2.0f, 1300), 1.0f);
  EXPECT_FLOAT_EQ(view.UpdateZoom(4.0f, 2000), 1.0f);
  EXPECT_FLOAT_EQ(view.UpdateZoom(4.0f, 2050), 1.25f);
  EXPECT_FLOAT_EQ(view.UpdateZoom(4.0f, 2100), 1.5f);
  EXPECT_FLOAT_EQ(view.UpdateZoom(4.0f, 2200), 2.0f);
  // A new target mid-way starts from the value reached.
  view.UpdateZoom(2.0f, 3000);
  EXPECT_FLOAT_EQ(view.UpdateZoom(6.0f, 3100), 1.5f);
  EXPECT_FLOAT_EQ(view.UpdateZoom(6.0f, 3200), 2.25f);
}

TEST(MinimapView, TheBaseIsRenderedAgainInTheOuterHalfOfAnEdgeCell) {
  MinimapView view(nullptr, 200, 200, 4);
  view.regionLevel = 0;
  view.level = 0;
  view.window[0] = 10;
  view.window[1] = 14;
  view.window[2] = 20;
  view.window[3] = 24;
  struct Case {
    int32_t cellX, tileX, cellZ, tileZ;
    bool rerender;
  };
  const Case cases[] = {
      {10, 31, 22, 0, true},  {10, 32, 22, 0, false}, {13, 33, 22, 0, true},  {13, 32, 22, 0, false},
      {12, 0, 20, 31, true},  {12, 0, 23, 33, true},  {12, 63, 21, 5, false}, {14, 0, 22, 0, true},
      {9, 63, 22, 0, true},
  };
  for (const Case& c : cases) {
    view.baseReset = false;
    const float x = static_cast<float>(c.cellX * 32768 + c.tileX * 512 + 100);
    const float z = static_cast<float>(c.cellZ * 32768 + c.tileZ * 512 + 100);
    view.CheckRegion(0, x, 77.0f, z);
    EXPECT_EQ(view.baseReset, c.rerender) << c.cellX << ":" << c.tileX << " " << c.cellZ << ":" << c.tileZ;
  }
  view.baseReset = false;
  view.CheckRegion(1, 12 * 32768.0f + 100, 0, 22 * 32768.0f + 100);
  EXPECT_TRUE(view.baseReset) << "a new level";
  EXPECT_TRUE(view.levelChanged);
}

TEST(MinimapView, TrimQueuesAboutHalfTheDrawnCellsEvery250Ticks) {
  MinimapView view(nullptr, 200, 200, 4);
  view.regionLevel = 0;
  for (int i = 0; i < 5; ++i) {
    MinimapCell* cell = view.finished.AddBlank();
    ASSERT_NE(cell, nullptr);
    cell->cellX = i;
  }
  view.Trim(250);
  EXPECT_EQ(view.pending.size(), 0u) << "250 ticks are not more than 250";
  view.Trim(251);
  EXPECT_EQ(view.pending.size(), 3u);
  EXPECT_EQ(view.pending.front()->cellX, 0);
  EXPECT_EQ(view.finished.size(), 2u);
  EXPECT_TRUE(view.cellsPending);
}

TEST(MinimapView, ChunkRotationsAndTheShownPlane) {
  struct Case {
    int32_t rotation, dx, dy;
  };
  for (const Case c : {Case{0, 1, 2}, Case{1, 2, 7}, Case{2, 7, 6}, Case{3, 6, 1}}) {
    int32_t dx = 0, dy = 0;
    RotateChunkPoint(c.rotation, 1, 2, dx, dy);
    EXPECT_EQ(dx, c.dx) << c.rotation;
    EXPECT_EQ(dy, c.dy) << c.rotation;
  }
  EXPECT_TRUE(IsShownOnPlane(-1, 2, 0));
  EXPECT_TRUE(IsShownOnPlane(8, 0, 3));
  EXPECT_FALSE(IsShownOnPlane(8, 1, 1));
  EXPECT_TRUE(IsShownOnPlane(2, 0, 1));
  EXPECT_FALSE(IsShownOnPlane(2, 1, 1));
  EXPECT_TRUE(IsShownOnPlane(0, 1, 1));
  EXPECT_FALSE(IsShownOnPlane(0, 1, 2));
}

// Square (3, 5) holds chunk column 2, row 3 copied from source chunk (40, 50);
// square (4, 5) has no chunk placements and its own region.
class IconWorld final : public test::MinimapWorldStub {
 public:
  MinimapSquareInfo Square(int32_t x, int32_t y) override {
    MinimapSquareInfo info;
    info.hasData = (x == 3 || x == 4) && y == 5;
    info.insideLoadedArea = pendingSquare && x == 5;
    return info;
  }
  bool ChunkPlacements(int32_t x, int32_t y, std::vector<MinimapChunkPlacement>& out) override {
    if (x != 3 || y != 5) return false;
    out.assign(64, MinimapChunkPlacement{});
    out[2 * 8 + 3] = {1, 40, 50, 0};
    return true;
  }
  MinimapLoad FindRegionAt(int32_t x, int32_t y, MinimapRegion& out) override {
    out.objects.clear();
    if (x == 320 && y == 400) {
      out.level = 0;
      out.objects = {{1, 321, 402, 7}, {0, 321, 402, 8}, {1, 330, 402, 9}};
      return MinimapLoad::Done;
    }
    if (x == 256 && y == 320) {
      out.level = 2;
      out.objects = {{2, 260, 330, 11}, {2, 200, 330, 12}, {1, 261, 330, 13}, {2, 262, 331, 99}};
      return MinimapLoad::Done;
    }
    return MinimapLoad::Failed;
  }
  bool ElementBounds(int32_t id, MinimapElementBounds& out) override {
    if (id == 99) return false;
    out = {};
    if (id == 11) out = {true, 0, 0, 1, 1};
    return true;
  }
  bool pendingSquare = false;
};

TEST(MinimapView, PlacedObjectsBecomeIconsAtTheirDestinationTiles) {
  MinimapView view(nullptr, 200, 200, 4);
  IconWorld world;
  view.window[0] = 3;
  view.window[1] = 6;
  view.window[2] = 5;
  view.window[3] = 6;
  world.pendingSquare = true;
  view.CollectIcons(&world, true);
  EXPECT_TRUE(view.staticIcons.records.empty()) << "a pending square keeps the collection open";
  EXPECT_EQ(view.collectedWindow[0], -1);
  world.pendingSquare = false;
  view.CollectIcons(&world, true);
  ASSERT_EQ(view.staticIcons.records.size(), 2u);
  EXPECT_EQ(view.staticIcons.records[0].x, 209 * 512);
  EXPECT_EQ(view.staticIcons.records[0].z, 346 * 512);
  EXPECT_EQ(view.staticIcons.records[0].elementId, 7);
  EXPECT_EQ(view.staticIcons.records[1].x, 260 * 512);
  EXPECT_EQ(view.staticIcons.records[1].elementId, 11);
  EXPECT_EQ(view.collectedWindow[1], 6);

  // Bounds wholly outside the window leave the icon out but answer true.
  MinimapView other(nullptr, 200, 200, 4);
  EXPECT_TRUE(other.AddIcon(&world, 100, 100, 11, 3, 4, 5, 6, other.collectedIcons.records));
  EXPECT_TRUE(other.collectedIcons.records.empty());
  EXPECT_TRUE(other.AddIcon(&world, 192, 320, 11, 3, 4, 5, 6, other.collectedIcons.records));
  EXPECT_EQ(other.collectedIcons.records.size(), 1u);
  EXPECT_FALSE(other.AddIcon(&world, 192, 320, 99, 3, 4, 5, 6, other.collectedIcons.records)) << "no definition";
}

// A map element's sprite grows with the zoom, (0.5 + zoom) x percent / 100
// times its size, and is placed by its alignments: the offset back from its
// projected place and the drawn size of each side, products truncated.
TEST(MinimapView, AnElementsSpriteIsScaledByTheZoomAndPlacedByItsAlignments) {
  struct Case {
    int32_t width, height, horizontal, vertical;
    float zoom;
    int32_t percent;
    MinimapView::ElementBox expected;
  };
  const Case cases[] = {
      // Centred, odd width 7 at q = 1: offset 3, width 7.
      {7, 7, 1, 1, 0.5f, 100, {3, 3, 7, 7}},
      // 150 percent at zoom 1.0: 2.25 times the size, from the start.
      {8, 4, 0, 0, 1.0f, 150, {0, 0, 18, 9}},
      // The end: the whole scaled size back from the place.
      {8, 6, 2, 2, 1.0f, 100, {12, 9, 12, 9}},
      // Centred at q = 1.5: floor(5 / 2) x 1.5 and 3 + floor(3 x 1.5).
      {5, 5, 1, 1, 1.0f, 100, {3, 3, 7, 7}},
      // Mixed sides; an alignment outside 0 to 2 gives nothing on its side.
      {10, 10, 0, 3, 0.5f, 100, {0, 0, 10, 0}},
      {10, 10, -1, 2, 0.5f, 100, {0, 10, 0, 10}},
  };
  for (const Case& c : cases) {
    const MinimapView::ElementBox box =
        MinimapView::PlaceElement(c.width, c.height, c.horizontal, c.vertical, c.zoom, c.percent);
    EXPECT_EQ(box.offsetX, c.expected.offsetX) << c.width << " aligned " << c.horizontal << " at " << c.zoom;
    EXPECT_EQ(box.width, c.expected.width) << c.width << " aligned " << c.horizontal << " at " << c.zoom;
    EXPECT_EQ(box.offsetY, c.expected.offsetY) << c.height << " aligned " << c.vertical << " at " << c.zoom;
    EXPECT_EQ(box.height, c.expected.height) << c.height << " aligned " << c.vertical << " at " << c.zoom;
  }
}

TEST(MinimapIconList, FitCapacityKeepsAtMostFifty) {
  MinimapIconList list;
  list.records.resize(70);
  list.records[49].elementId = 49;
  list.FitCapacity();
  EXPECT_EQ(list.records.size(), 50u);
  EXPECT_EQ(list.records.capacity(), 50u);
  EXPECT_EQ(list.records.back().elementId, 49);
  list.records.resize(3);
  list.FitCapacity();
  EXPECT_EQ(list.records.size(), 3u);
  EXPECT_EQ(list.records.capacity(), 50u);
}

// Services of a minimap input test: the player at tile (100, 200), the
// pointer where the test puts it, the menu of the menu tests.
class InputServices final : public test::ComponentServicesStub, public MinimapServices {
 public:
  MinimapServices* Minimap() override { return this; }
  MinimapMarkers* Markers() override { return &markers; }
  // Input only: nothing is drawn.
  MinimapMarkerSource* MarkerSource() override { return nullptr; }
  MinimapWorld* World() override { return nullptr; }
  Renderer2D* Renderer() override { return nullptr; }
  RenderContext* Context() override { return nullptr; }
  std::shared_ptr<GlobalRTManager> Targets() override { return nullptr; }
  SceneRenderer* SquareRenderer() override { return nullptr; }
  int32_t CapabilityLevel() override { return 3; }
  float GroundHeight(int32_t, int32_t, int32_t) override { return ground; }
  bool HasWorld() override { return true; }
  bool SceneReady() override { return true; }
  bool LocalPlayer(MinimapPlayerPlace& place) override {
    place.x = 100 * 512;
    place.z = 200 * 512;
    place.size = 1;
    return true;
  }
  bool CameraFocus(float& x, float& y, float& z) override { return false; }
  bool CameraYaw(float& value) override {
    value = yaw;
    return true;
  }
  uint64_t FrameTimeMs() override { return 0; }
  uint32_t TickCount() override { return 0; }
  MiniMenu* Menu() override { return &menu; }
  void PointerPosition(float& x, float& y) override {
    x = px;
    y = py;
  }
  int32_t WheelSteps() override { return wheel; }
  MenuSelection Selection() override { return host.selection; }
  bool SelectedComponentObject(int32_t& object) override {
    object = 555;
    return host.selectedExists;
  }
  void CancelSelection() override { host.CancelSelection(); }

  MinimapMarkers markers;
  test::MenuHost host;
  MiniMenu menu{host};
  float px = 0, py = 0, yaw = 0;
  float ground = 0;
  int32_t wheel = 0;
};

// The last entry added after the menu's own cancel entry.
const MiniMenuEntry* LastEntry(const MiniMenu& menu) {
  const auto& list = menu.MainList();
  return list.size() > 1 ? list.back().get() : nullptr;
}

TEST(MinimapInput, APointOnTheMinimapOffersAWalkToItsTile) {
  InputServices services;
  InterfaceSet set(nullptr, &CreateComponent);
  set.services = &services;
  MinimapComponent minimap(&set, 1338);
  minimap.width = 100;
  minimap.height = 80;
  minimap.view = std::make_unique<MinimapView>(nullptr, 100, 80, 4);
  minimap.view->zoomScale = 1.0f;
  struct Case {
    float px, py, yaw;
    bool offered;
    int32_t tileX, tileY;
  };
  const Case cases[] = {
      {10 + 50, 20 + 40, 0.0f, true, 100, 200},                // the centre: the player's tile
      {10 + 90, 20 + 40, 0.0f, true, 105, 200},                // 40 pixels right: 5 tiles east
      {10 + 50, 20 + 0, 0.0f, true, 100, 205},                 // the top: north
      {10 + 100, 20 + 80, 0.0f, true, 106, 195},               // the right edge is inside
      {10 + 101, 20 + 40, 0.0f, false, 0, 0},                  // one pixel further is not
      {9, 20 + 40, 0.0f, false, 0, 0},
      {10 + 90, 20 + 40, static_cast<float>(M_PI / 2), true, 100, 205},  // turned a quarter
  };
  for (const Case& c : cases) {
    services.menu.Clear(true);
    services.px = c.px;
    services.py = c.py;
    services.yaw = c.yaw;
    minimap.Update(10, 20, false, false, true, true);
    const MiniMenuEntry* entry = LastEntry(services.menu);
    ASSERT_EQ(entry != nullptr, c.offered) << c.px << "," << c.py;
    if (entry == nullptr) continue;
    EXPECT_EQ(entry->args[2], c.tileX) << c.px << "," << c.py;
    EXPECT_EQ(entry->args[3], c.tileY) << c.px << "," << c.py;
    EXPECT_EQ(entry->args[1], 1);
  }

  // Targeting tiles: a use-on-tile entry with the selected component's object.
  services.menu.Clear(true);
  services.px = 60;
  services.py = 60;
  services.yaw = 0;
  services.host.selection.active = true;
  services.host.selection.targetMask = 0x40;
  services.host.selection.targetVerb = "Cast";
  services.host.selection.selectedUid = 5 << 16 | 3;
  services.host.selection.selectedChild = 2;
  services.host.selectedExists = true;
  minimap.Update(10, 20, false, false, true, true);
  const MiniMenuEntry* use = LastEntry(services.menu);
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->verb, "Cast");
  EXPECT_EQ(use->Code(), 59);
  EXPECT_EQ(use->args[0], 555);
  EXPECT_EQ(use->args[2], 100);
  // A selection that is gone is cancelled.
  services.menu.Clear(true);
  services.host.selectedExists = false;
  minimap.Update(10, 20, false, false, true, true);
  EXPECT_EQ(LastEntry(services.menu), nullptr);
  EXPECT_FALSE(services.host.selection.active);

  // The wheel zooms and offers nothing; mode 1 takes no input.
  services.wheel = 2;
  services.markers.zoom = 3.0f;
  minimap.Update(10, 20, false, false, true, true);
  EXPECT_FLOAT_EQ(services.markers.zoom, 2.6f);
  EXPECT_EQ(LastEntry(services.menu), nullptr);
  services.markers.mode = 1;
  minimap.Update(10, 20, false, false, true, true);
  EXPECT_FLOAT_EQ(services.markers.zoom, 2.6f);
}

TEST(MinimapView, TheCameraLooksStraightDownWithTheOrthographicExtent) {
  const MinimapCamera c = MinimapView::MakeCamera(1000, 2000, 0.0f, 256, 2.0f);
  EXPECT_FLOAT_EQ(c.orientation[0], -0.70710677f);
  EXPECT_FLOAT_EQ(c.orientation[3], 0.70710677f);
  EXPECT_FLOAT_EQ(c.position[1], 16384.0f);
  EXPECT_FLOAT_EQ(c.halfExtent, 8192.0f);
  EXPECT_FLOAT_EQ(c.projection[0], 1.0f / 8192.0f);
  EXPECT_FLOAT_EQ(c.projection[5], 1.0f / 8192.0f);
  EXPECT_FLOAT_EQ(c.projection[10], 1.0f / -32256.0f);
  EXPECT_FLOAT_EQ(c.projection[14], -512.0f / 32256.0f);
  EXPECT_FLOAT_EQ(c.projection[15], 1.0f);
}

}  // namespace
}  // namespace hlx
