// A client around the right-click menu for its tests: a host whose input,
// selection, fonts, sprites and definitions the test sets, and which keeps
// every packet sent, trigger run and indicator change.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "interface/menu/MiniMenu.h"
#include "tests/text/FontFixture.h"
#include "text/Font.h"

namespace hlx::test {

// Stands in for the client around the menu: queries are answered from fields the test sets, and
// requests such as packets, triggers and destination marks are kept for it to check. TestEntity
// does the same for one pickable entity, whose kind decides which of its info queries answer, and
// NoGroundScene supplies a scene without terrain. A test sets up the host and its entities, runs
// the menu or the picking, then compares the records, using Codes to reduce an entry list to its
// action codes. The records and counters grow until the test resets them.
struct MenuHost : MiniMenuHost {
  int32_t DisplayLanguage() const override { return language; }
  int32_t ClientState() const override { return state; }
  int32_t TickCount() const override { return tick; }
  int32_t ScreenWidth() const override { return width; }
  int32_t ScreenHeight() const override { return height; }
  void PointerPosition(float& x, float& y) const override {
    x = px;
    y = py;
  }
  // The press is not consumed: the same one is reported on every call until the test resets or
  // replaces it. Without one, out stays untouched.
  bool OldestPress(MenuPress& out) const override {
    if (!press) return false;
    out = *press;
    return true;
  }
  // Without a press no binding fires. A press of button 0 fires both kSelect and kChoose, and
  // button 2 fires kOpen; other buttons fire nothing.
  bool BindingFired(int32_t binding, const MenuPress* p) const override {
    if (p == nullptr) return false;
    switch (binding) {
      case kSelect: return p->button == 0;
      case kChoose: return p->button == 0;
      case kOpen: return p->button == 2;
      default: return false;
    }
  }
  void InputRectangle(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const override {
    x = inputRect[0];
    y = inputRect[1];
    w = inputRect[2];
    h = inputRect[3];
  }
  bool OpenOnSelect() const override { return openOnSelect; }
  bool AlwaysOpen() const override { return alwaysOpen; }
  bool ClickDeferred() const override { return deferred; }
  MenuSelection Selection() const override { return selection; }
  // This and RunFocusedComponentHook() both end the selection, so the separate counters are what
  // tells a test which of the two was called.
  void CancelSelection() override {
    selection.active = false;
    ++cancels;
  }
  void RunFocusedComponentHook() override {
    selection.active = false;
    ++focusedHooks;
  }
  bool SelectedComponentExists() const override { return selectedExists; }
  int32_t DefaultCursor() const override { return defaultCursor; }
  int32_t DefaultOptionCursor() const override { return defaultOptionCursor; }
  void SetMenuIndicator(bool open) override { indicator = open; }
  bool RunTrigger(int32_t type, int32_t key, const std::vector<int32_t>& arguments) override {
    triggers.emplace_back(type, key, arguments);
    return true;
  }
  // Any id finds the one font, since FindFont() ignores its argument. Before UseFont() the answers
  // are -1 and null.
  int32_t DefaultFontId() const override { return font ? 7 : -1; }
  text::Font* FindFont(int32_t id) override { return font.get(); }
  SharedRef<MenuSprite> FindSprite(int32_t id) override {
    // Counted before the lookup, so requests for sprites that are not in the map count too.
    ++spriteRequests;
    auto found = sprites.find(id);
    return found != sprites.end() ? found->second : SharedRef<MenuSprite>();
  }
  SharedRef<MenuSprite> MarkerSprite() override { return marker; }
  // Icon 5 becomes sprite id 1005 and a negative icon becomes -1. A test that wants an icon's
  // sprite found puts it in sprites under the shifted id.
  int32_t IconSprite(int32_t iconId) const override { return iconId >= 0 ? iconId + 1000 : -1; }
  std::vector<int32_t> ItemIcons(int32_t item) const override {
    auto found = itemIcons.find(item);
    return found != itemIcons.end() ? found->second : std::vector<int32_t>();
  }
  // The pointer leads into the map itself. It survives later insertions but not the removal of its
  // entry.
  const KeyValueDefinition* TargetRule(int32_t id) const override {
    auto found = rules.find(id);
    return found != rules.end() ? &found->second : nullptr;
  }
  const MenuItemDefinition* ItemDefinition(int32_t item) const override {
    auto found = items.find(item);
    return found != items.end() ? &found->second : nullptr;
  }
  bool SendClientPacket(int32_t opcode, const std::vector<uint8_t>& payload) override {
    sent.emplace_back(opcode, payload);
    return true;
  }
  bool ModifierFlag() const override { return modifier; }
  void MarkDestinationAtTile(int32_t x, int32_t z) override { marks.push_back({0, x, z}); }
  // The node is dropped and only the sprite mode is kept, so a mark does not tell which entity was
  // asked for.
  void MarkDestinationAtEntity(const SharedRef<SceneNode>&, int32_t spriteMode) override {
    marks.push_back({1, spriteMode, 0});
  }
  void MarkDestinationAtPlayer(int32_t index) override { marks.push_back({2, index, 0}); }

  // A font of row height ascent + descent (glyphs 6 wide, no glyph texture).
  void UseFont(int32_t ascent = 8, int32_t descent = 2, int32_t advance = 6) {
    SharedRef<FontMetrics> metrics = MakeMetrics(advance);
    // The metrics hold single bytes, so ascent and descent must lie in 0 to 255: 300 would be
    // stored as 44.
    metrics->ascent = static_cast<uint8_t>(ascent);
    metrics->descent = static_cast<uint8_t>(descent);
    // Replaces and destroys the previous font, so a pointer obtained earlier from FindFont() must
    // not be used after this.
    font = std::make_unique<text::Font>(nullptr, metrics);
  }
  // Moves the pointer along with the press so that the two agree. To move the pointer away
  // afterwards, a test writes px and py.
  void Press(float x, float y, int32_t button) {
    press = MenuPress{x, y, button};
    px = x;
    py = y;
  }

  int32_t language = 0, state = 30, tick = 1, width = 200, height = 200;
  int32_t inputRect[4] = {0, 0, 0, 0};
  int32_t defaultCursor = -1, defaultOptionCursor = -1;
  SharedRef<MenuSprite> marker;
  std::map<int32_t, std::vector<int32_t>> itemIcons;
  // The destination marks asked for: {0 tile, x, z}, {1 entity, sprite mode, 0}, {2 player, index, 0}.
  std::vector<std::array<int32_t, 3>> marks;
  float px = 0.0f, py = 0.0f;
  std::optional<MenuPress> press;
  bool openOnSelect = false, alwaysOpen = false, deferred = false, selectedExists = true, modifier = false;
  bool indicator = false;
  MenuSelection selection;
  int32_t cancels = 0, focusedHooks = 0, spriteRequests = 0;
  std::unique_ptr<text::Font> font;
  std::map<int32_t, SharedRef<MenuSprite>> sprites;
  std::map<int32_t, KeyValueDefinition> rules;
  std::map<int32_t, MenuItemDefinition> items;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> sent;
  std::vector<std::tuple<int32_t, int32_t, std::vector<int32_t>>> triggers;
};

// A scene view without loaded ground: no height anywhere, no tile raises
// the level (the picking and overlays read only its matrices and lists).
struct NoGroundScene : MenuSceneView {
  // The height output is left unwritten, so only the false result may be relied on.
  bool GroundHeight(int32_t, float, float, float&) const override { return false; }
  bool RaisesLevel(int32_t, int32_t) const override { return false; }
};

// A pickable world entity with fixed answers.
struct TestEntity : MenuWorldEntity {
  int32_t GetKind() const override { return kind; }
  SharedRef<SceneNode> Node() const override { return node; }
  // With no bounds set this returns false and leaves centre as it was.
  bool BoundsCentre(Vector3& centre) const override {
    if (!bounds) return false;
    centre = *bounds;
    return true;
  }
  Vector3 WorldPosition() const override { return position; }
  int32_t Plane() const override { return plane; }
  int32_t Size() const override { return size; }
  bool Stacked() const override { return stacked; }
  // The footprint takes on shape only when this is called, so changing shape alone has no effect
  // until the next update.
  void UpdateFootprint(int32_t) override {
    ++footprintCalls;
    footprint = shape;
  }
  bool QuickTest(int32_t x, int32_t y) const override {
    ++quickCalls;
    return quickHit;
  }
  // A point probe returns preciseAtPoint whatever its coordinates; only segment probes look at the
  // record's x range.
  bool PreciseTest(const PickTestRecord& r) const override {
    ++preciseCalls;
    if (!r.segment) return preciseAtPoint;
    // A thin vertical line at x = lineX crossing the probe segment.
    const int32_t lo = std::min(r.x0, r.x1), hi = std::max(r.x0, r.x1);
    // The ends count as hits and y is ignored. With lineX = 50, a segment from x 60 to 40 gives lo
    // 40 and hi 60 and hits, while one with both ends at 50 misses because it has no width.
    return lineX >= lo && lineX <= hi && lo != hi;
  }
  bool NpcInfo(MenuNpcInfo& out) const override {
    if (kind != kNpc) return false;
    out = npc;
    return true;
  }
  bool PlayerInfo(MenuPlayerInfo& out) const override {
    if (kind != kPlayer) return false;
    out = player;
    return true;
  }
  bool PileItems(std::vector<int32_t>& out) const override {
    if (kind != kPile) return false;
    out = pile;
    return true;
  }
  // Other kinds return null and leave the outputs alone. A location kind fills in id and tile even
  // when location is still null.
  const MenuLocationDefinition* Location(int32_t& id, int32_t& tileX, int32_t& tileZ) const override {
    if (kind != kLocation && kind != kLocationOther) return nullptr;
    id = locationId;
    tileX = locationTile[0];
    tileZ = locationTile[1];
    return location;
  }

  int32_t kind = kNpc;
  SharedRef<SceneNode> node;  // the target of its entries (empty: none)
  Vector3 position;
  int32_t plane = 0, size = 1;
  bool stacked = false;
  MenuFootprint shape;
  bool quickHit = false, preciseAtPoint = false;
  // Far to the left, so segment probes miss unless the test moves the line or probes that far.
  int32_t lineX = -1000;
  MenuNpcInfo npc;
  MenuPlayerInfo player;
  std::vector<int32_t> pile;
  std::optional<Vector3> bounds;  // the bounding box's centre, when it keeps one
  const MenuLocationDefinition* location = nullptr;
  int32_t locationId = 0, locationTile[2] = {0, 0};
  // Mutable because the const tests count their own calls, and atomic so that calls from several
  // threads are all counted.
  mutable std::atomic<int32_t> footprintCalls{0}, quickCalls{0}, preciseCalls{0};
  // The picking's highlight stamps (one worker stamps an entity per pick).
  void StampHighlight(int32_t stamp, double distanceSquared) override {
    ++stampCalls;
    lastStampTick = stamp;
    lastStampDistance = distanceSquared;
  }
  std::atomic<int32_t> stampCalls{0};
  // Plain fields, unlike the counter: they rely on a single worker stamping the entity, and should
  // be read once the pick has finished.
  int32_t lastStampTick = -1;
  double lastStampDistance = -1.0;
};

// Keeps the list's order, so tests can compare whole sequences. Each entry must have an action, as
// it is dereferenced unchecked.
inline std::vector<int32_t> Codes(const MiniMenu::EntryList& list) {
  std::vector<int32_t> out;
  for (const auto& e : list) out.push_back(e->action->Code);
  return out;
}

}  // namespace hlx::test
