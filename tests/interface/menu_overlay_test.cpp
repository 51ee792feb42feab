// Entity overlays and value popups: the anchor at the view's edge, marker
// placement, bar fills and fades, overhead text placement, popup texts,
// layout, movement and fading, and the variant lookup.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "interface/menu/EntityOverlay.h"
#include "interface/menu/MiniMenu.h"
#include "tests/interface/MenuTestSupport.h"
#include "tests/text/FontFixture.h"
#include "text/Font.h"

namespace hlx {
namespace {

struct OverlayHost : EntityOverlayHost {
  uint32_t TickCount() const override { return tick; }
  uint64_t FrameTimeMs() const override { return nowMs; }
  bool OverheadEffects() const override { return effects; }
  int32_t OverheadFontId() const override { return overheadFont; }
  int32_t DefaultOverlayFontId() const override { return 7; }
  text::Font* FindFont(int32_t) override { return &font; }
  SharedRef<MenuSprite> FindSprite(int32_t id) override {
    auto found = sprites.find(id);
    return found != sprites.end() ? found->second : SharedRef<MenuSprite>();
  }
  SharedRef<MenuSprite> FindMarkSprite(int32_t, int32_t id) override { return FindSprite(id); }
  SharedRef<MenuSprite> FindBarSprite(int32_t, int32_t id) override { return FindSprite(id); }
  const PopupDefinition* FindPopupDefinition(int32_t id) const override {
    auto found = popups.find(id);
    return found != popups.end() ? &found->second : nullptr;
  }
  int32_t VariableBitValue(int32_t) const override { return bitValue; }
  bool VariableValue(int32_t, int32_t&) const override { return false; }
  void PopupOffsets(std::vector<int32_t>& x, std::vector<int32_t>& y) const override {
    x = offsetsX;
    y = offsetsY;
  }
  void PointerPosition(float& x, float& y) const override {
    x = px;
    y = py;
  }
  bool LocalPlayerPlane(int32_t& plane) const override {
    plane = 0;
    return true;
  }

  uint32_t tick = 0;
  uint64_t nowMs = 0;
  bool effects = true;
  int32_t overheadFont = -1;
  std::vector<int32_t> offsetsX, offsetsY;
  int32_t bitValue = 0;
  float px = -100.0f, py = -100.0f;
  text::Font font{nullptr, test::MakeMetrics()};  // glyphs 6 wide
  std::map<int32_t, SharedRef<MenuSprite>> sprites;
  std::map<int32_t, PopupDefinition> popups;
};

TEST(EntityOverlay, AnchorAtTheTopEdgeIsKeptAndBeyondIsNot) {
  OverlayHost host;
  EntityOverlay overlay(host, nullptr);
  test::NoGroundScene view;  // identity matrices
  overlay.view = &view;
  overlay.viewWidth = 200;
  overlay.viewHeight = 100;
  OverlayEntity e;
  e.anchor = {0.5f, 1.0f, 0.0f};
  ASSERT_TRUE(overlay.ComputeAnchor(e));
  EXPECT_EQ(overlay.anchorX, 150);
  EXPECT_EQ(overlay.anchorY, 0);
  e.anchor.y = 1.01f;
  EXPECT_FALSE(overlay.ComputeAnchor(e));
  e.anchor = {0.0f, 0.0f, -1.0f};
  EXPECT_FALSE(overlay.ComputeAnchor(e)) << "behind the view";
}

TEST(EntityOverlay, MarkersOfOneTileStackInColumnsOfFour) {
  OverlayHost host;
  host.sprites[9] = MakeShared<MenuSprite>();
  EntityOverlay overlay(host, nullptr);
  test::NoGroundScene view;
  overlay.view = &view;
  overlay.viewWidth = 200;
  overlay.viewHeight = 200;
  overlay.BeginMarkerPass();
  std::vector<OverlayEntity> npcs(5);
  for (OverlayEntity& n : npcs) {
    n.isNpc = true;
    n.hasNpcDefinition = true;
    n.npcMarkerSprite = 9;
    n.tileX = 3;
    n.tileZ = 4;
    overlay.CollectNpcMarker(n, 1);
  }
  const int32_t x = npcs[0].marker->x, y = npcs[0].marker->y;
  EXPECT_EQ(npcs[1].marker->x, x);
  EXPECT_EQ(npcs[1].marker->y, y + 20);
  EXPECT_EQ(npcs[4].marker->x, x + 20);
  EXPECT_EQ(npcs[4].marker->y, y);
  EXPECT_EQ(overlay.markers.size(), 5u);
  overlay.BeginMarkerPass();
  EXPECT_TRUE(overlay.markers.empty()) << "the list keeps one tick's records";
}

TEST(EntityOverlay, HoveringAMarkerPutsTheNpcsOptionsInTheOverrideList) {
  OverlayHost host;
  host.sprites[9] = MakeShared<MenuSprite>();
  test::MenuHost menuHost;
  MiniMenu menu(menuHost);
  menu.Clear(true);
  EntityOverlay overlay(host, &menu);
  test::NoGroundScene view;
  overlay.view = &view;
  overlay.viewWidth = 200;
  overlay.viewHeight = 200;
  MenuNpcDefinition definition;
  definition.ops = {"Talk-to", "", "", "", "", ""};
  test::TestEntity goblin;
  goblin.npc.index = 3;
  goblin.npc.name = "Goblin";
  goblin.npc.definition = &definition;
  OverlayEntity npc;
  npc.isNpc = true;
  npc.hasNpcDefinition = true;
  npc.baseMarkerSprite = 9;
  npc.menuEntity = &goblin;
  overlay.BeginMarkerPass();
  overlay.CollectNpcMarker(npc, 1);
  EXPECT_TRUE(menu.OverrideList().empty()) << "the pointer is elsewhere";
  host.px = static_cast<float>(npc.marker->x + 18);
  host.py = static_cast<float>(npc.marker->y);
  overlay.BeginMarkerPass();
  overlay.CollectNpcMarker(npc, 2);
  ASSERT_EQ(menu.OverrideList().size(), 1u);
  EXPECT_EQ(menu.OverrideList()[0]->verb, "Talk-to");
  EXPECT_EQ(menu.OverrideList()[0]->action->Code, 9);
}

// A bar entry: its definition, start tick, start fill (byte A), end fill
// (byte B) and duration (value).
BarEntry Bar(const HitBarDefinition& d, uint32_t start, int32_t from, int32_t to, int32_t duration) {
  return BarEntry{d, start, from, to, duration};
}

TEST(EntityOverlay, BarFillsStepAndFade) {
  HitBarDefinition d;
  d.step = 3;
  const BarEntry u = Bar(d, 0, 255, 0, 10);
  int32_t tint = 0;
  const std::vector<std::pair<uint32_t, int32_t>> rows = {{0, 30}, {2, 30}, {3, 21}, {6, 12}, {9, 3}, {10, 0}};
  for (auto [elapsed, fill] : rows) EXPECT_EQ(EntityOverlay::BarFill(u, 30, elapsed, tint), fill) << elapsed;
  EXPECT_EQ(tint, -1);
  EXPECT_EQ(EntityOverlay::BarFill(Bar(d, 0, 0, 1, 10), 30, 20, tint), 2);
  // Fading after the end: (duration + display duration - e) * 256 / (display duration - fade start).
  d.displayDuration = 20;
  d.fadeStart = 10;
  const BarEntry fade = Bar(d, 0, 0, 255, 10);
  EntityOverlay::BarFill(fade, 30, 15, tint);
  EXPECT_EQ(tint, -1) << "a = 15 * 256 / 10 = 384";
  EntityOverlay::BarFill(fade, 30, 25, tint);
  EXPECT_EQ(tint, 128 - 256);
  EntityOverlay::BarFill(fade, 30, 30, tint);
  EXPECT_EQ(tint, -256);
}

// The pass draws the bars of the entity's own hit display, each from its
// earliest started entry, and takes out of the store the entries whose time
// is over; a bucket left empty leaves the store and the bars after it move
// up, as a bar the server removes would.
TEST(EntityOverlay, BarsAreTheHitDisplaysOwnAndExpireFromIt) {
  OverlayHost host;
  auto sprite = MakeShared<MenuSprite>();
  sprite->width = 30;
  sprite->height = 5;
  sprite->texture = reinterpret_cast<GlTexture*>(&host);  // any texture: nothing is drawn without a renderer
  host.sprites[20] = sprite;
  host.sprites[21] = sprite;
  EntityOverlay overlay(host, nullptr);
  test::NoGroundScene view;
  overlay.view = &view;
  overlay.viewWidth = 200;
  overlay.viewHeight = 200;
  overlay.active = true;
  HitBarDefinition health;
  health.id = 1;
  health.displayDuration = 30;
  health.fillSprite[0] = 20;
  health.backgroundSprite[0] = 21;
  HitBarDefinition shield = health;
  shield.id = 2;
  shield.displayDuration = 60;
  EntityHitDisplay display(0, 4, 4);
  // The store keeps a bar's newest entry first.
  display.bars[0] = {Bar(health, 120, 255, 100, 10), Bar(health, 100, 255, 255, 0)};
  display.bars[1] = {Bar(shield, 100, 255, 255, 10)};
  OverlayEntity e;
  e.hitDisplay = &display;

  struct Row {
    uint32_t tick;
    int32_t drawn;  // bars drawn
    size_t firstBucket;  // entries left in the first bucket
    int32_t firstId;  // the first bucket's bar (-1: empty)
  };
  const Row rows[] = {
      {99, 0, 2, 1},    // nothing has started
      {110, 2, 2, 1},   // both bars, the health bar from its entry at 100
      {125, 2, 1, 1},   // the health entry at 120 took over; the one before it is gone
      {160, 2, 1, 1},   // 120 + 10 + 30 is not yet past
      {161, 1, 1, 2},   // the health bar is over: the shield bar moves up
      {171, 0, 0, -1},  // and 100 + 10 + 60 is past too
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tick);
    host.tick = r.tick;
    overlay.BeginFrame();
    overlay.DrawEntity(nullptr, e);
    EXPECT_EQ(overlay.barsDrawn, r.drawn);
    ASSERT_EQ(display.bars.size(), 4u) << "the store keeps its number of buckets";
    EXPECT_EQ(display.bars[0].size(), r.firstBucket);
    EXPECT_EQ(display.bars[0].empty() ? -1 : display.bars[0].front().definition.id, r.firstId);
  }
  EXPECT_TRUE(display.bars[1].empty());

  // A stacked entity shows no bars, and without a store there is nothing to draw.
  display.bars[0] = {Bar(health, 200, 255, 255, 10)};
  host.tick = 201;
  e.stacked = true;
  overlay.BeginFrame();
  overlay.DrawEntity(nullptr, e);
  EXPECT_EQ(overlay.barsDrawn, 0);
  e.stacked = false;
  e.hitDisplay = nullptr;
  overlay.BeginFrame();
  overlay.DrawEntity(nullptr, e);
  EXPECT_EQ(overlay.barsDrawn, 0);
}

TEST(EntityOverlay, OverlappingOverheadTextsMoveDownByTheirHeightPlusTwo) {
  OverlayHost host;
  EntityOverlay overlay(host, nullptr);
  overlay.viewHeight = 200;
  overlay.anchorX = 100;
  overlay.anchorY = 100;
  EntityOverlay::PlacedText first{}, second{};
  ASSERT_TRUE(overlay.PlaceOverheadText(30, 8, 2, first));
  overlay.placedTexts.push_back(first);
  ASSERT_TRUE(overlay.PlaceOverheadText(30, 8, 2, second));
  EXPECT_EQ(first.y, 102);
  EXPECT_EQ(second.y, first.y + 8 + 2);
  overlay.viewHeight = 105;
  EXPECT_FALSE(overlay.PlaceOverheadText(30, 8, 2, second)) << "no room above the view's bottom";
}

TEST(ValuePopups, TextsLayoutMovementAndFade) {
  PopupDefinition d;
  d.textTemplate = "%1";
  EXPECT_EQ(EntityOverlay::PopupText(d, 37), "37");
  d.multiplier = 10;
  d.divisor = 3;
  EXPECT_EQ(EntityOverlay::PopupText(d, 37), "123");
  d.textTemplate = "-%1 hp %1";
  EXPECT_EQ(EntityOverlay::PopupText(d, 3), "-10 hp 10");

  OverlayHost host;
  EntityOverlay overlay(host, nullptr);
  host.sprites[1] = MakeShared<MenuSprite>();
  host.sprites[1]->width = 10;
  host.sprites[1]->height = 10;
  PopupDefinition a;
  a.textTemplate = "%1";
  a.sprites[0] = 1;  // an icon 10 wide
  PopupLayout first, second;
  int32_t running = 0;
  overlay.LayoutValuePopup(running, a, first, 37);  // icon 10 + 2 + "37" (12)
  EXPECT_EQ(first.textWidth, 12);
  EXPECT_EQ(running, 24);
  overlay.LayoutValuePopup(running, a, second, 5);
  EXPECT_EQ(second.iconX, 24) << "the second starts where the first ended";
  EXPECT_EQ(running, 24 + 10 + 2 + 6);

  PopupDefinition m;
  m.movementX = 20;
  m.movementY = 30;
  int32_t x, y, alpha, tint;
  EntityOverlay::PopupPosition(m, 100, 100, 42, 50, 50, x, y, alpha, tint);
  EXPECT_EQ(x, 100 - 21);
  EXPECT_EQ(y, 100 - 12);
  EntityOverlay::PopupPosition(m, 100, 100, 42, 0, 50, x, y, alpha, tint);
  EXPECT_EQ(x, 100 + 20 - 21);
  EXPECT_EQ(y, 100 - 30 - 12);
  m.fadeStart = 25;
  for (auto [r, expected] : {std::pair{50u, 255}, std::pair{25u, 255}, std::pair{20u, 204}, std::pair{0u, 0}}) {
    EntityOverlay::PopupPosition(m, 0, 0, 0, r, 50, x, y, alpha, tint);
    EXPECT_EQ(alpha, expected) << r;
    EXPECT_EQ(tint, expected - 256);
  }
}

TEST(ValuePopups, VariantIndexPastTheLastSelectsTheDefault) {
  OverlayHost host;
  EntityOverlay overlay(host, nullptr);
  PopupDefinition base;
  base.variants = {11, 12, 13};
  base.variableBit = 4;
  host.popups[10] = base;
  for (int32_t id : {11, 12, 13}) host.popups[id] = PopupDefinition{};
  host.popups[11].textTemplate = "a";
  host.popups[12].textTemplate = "b";
  host.popups[13].textTemplate = "c";
  const PopupDefinition* found = nullptr;
  for (auto [value, text] : {std::pair{0, "a"}, std::pair{1, "b"}, std::pair{2, "c"}, std::pair{7, "c"},
                             std::pair{-1, "c"}}) {
    host.bitValue = value;
    ASSERT_TRUE(overlay.LookupPopupDefinition(10, found));
    EXPECT_EQ(found->textTemplate, text) << value;
  }
  host.popups[10].variants = {-1};
  EXPECT_FALSE(overlay.LookupPopupDefinition(10, found));
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// A texture the overlay only compares with null (nothing is drawn without a
// renderer).
GlTexture* OverlayTestTexture() {
  static int stand;
  return reinterpret_cast<GlTexture*>(&stand);
}

TEST(EntityOverlay, HeadIconsStackUpwardAndEntriesWithoutSpriteAreSkipped) {
  OverlayHost host;
  EntityOverlay overlay(host, nullptr);
  test::NoGroundScene view;
  overlay.view = &view;
  overlay.viewWidth = 200;
  overlay.viewHeight = 200;
  overlay.active = true;
  OverlayEntity e;
  auto drawn = MakeShared<MenuSprite>();
  drawn->width = 10;
  drawn->height = 8;
  drawn->texture = OverlayTestTexture();
  auto loading = MakeShared<MenuSprite>();  // its texture not there yet
  loading->width = 30;
  loading->height = 30;
  e.headIcons = {drawn, SharedRef<MenuSprite>(), loading, drawn};
  overlay.BeginFrame();
  overlay.anchorCached = false;
  ASSERT_TRUE(overlay.ComputeAnchor(e));
  const int32_t top = overlay.anchorY;
  overlay.DrawHeadIcons(nullptr, e);
  EXPECT_EQ(overlay.headIconsDrawn, 2);
  EXPECT_EQ(overlay.anchorY, top - (8 + 2) - 2 - (8 + 2)) << "a sprite without texture keeps 2 pixels";

  // A stacked entity draws none; an entity without icons none either.
  e.stacked = true;
  overlay.BeginFrame();
  overlay.DrawEntity(nullptr, e);
  EXPECT_EQ(overlay.headIconsDrawn, 0);
  e.stacked = false;
  overlay.DrawEntity(nullptr, e);
  EXPECT_EQ(overlay.headIconsDrawn, 2);
}

// The hit-mark records of an entity: live ones are drawn, expired, empty,
// not yet started and unknown ones are not.
TEST(ValuePopups, OnlyLiveRecordsWithADefinitionAreDrawn) {
  OverlayHost host;
  host.popups[9].textTemplate = "%1";
  host.tick = 100;
  EntityOverlay overlay(host, nullptr);
  test::NoGroundScene view;
  overlay.view = &view;
  overlay.viewWidth = 200;
  overlay.viewHeight = 200;
  overlay.active = true;
  EntityHitDisplay display(6, 0, 0);
  // Slots: type, value, end tick, extra A and B (the second mark), duration.
  display.slots = {
      {9, 37, 130, -1, 0, 30},  // live: started at 100
      {9, 5, 100, -1, 0, 30},   // ended at this tick
      {-1, 5, 150, -1, 0, 30},  // an empty slot
      {9, 5, 150, -1, 0, 30},   // starts at 120
      {4, 5, 130, -1, 0, 30},   // no definition
      {9, 6, 140, 9, 7, 70},    // live, with a second popup
  };
  OverlayEntity e;
  e.hitDisplay = &display;
  overlay.BeginFrame();
  overlay.DrawEntity(nullptr, e);
  EXPECT_EQ(overlay.popupsDrawn, 2);
  e.hitDisplay = nullptr;
  overlay.BeginFrame();
  overlay.DrawEntity(nullptr, e);
  EXPECT_EQ(overlay.popupsDrawn, 0) << "no hit display, no popups";
}

}  // namespace
}  // namespace hlx
