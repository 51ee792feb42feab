// The right-click menu's object: its action and event tables, adding,
// grouping and ranking entries, the update's clicks, opening and closing,
// the scripted mode and the sprite cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "interface/menu/MiniMenu.h"
#include "tests/core/ThreadAllocationWatch.h"
#include "tests/interface/MenuTestSupport.h"

namespace hlx {
namespace {

using test::Codes;
using test::MenuHost;

// Gives null for a code the action table lacks, which ActionsAndEventKinds checks for; the other
// tests pass codes the table holds, because they read action->Code back from the entries they add.
const MiniMenuAction* A(int32_t code) { return FindMiniMenuAction(code); }

TEST(MiniMenuTables, ActionsAndEventKinds) {
  EXPECT_EQ(MiniMenuActions().size(), 63u);
  EXPECT_EQ(A(7), nullptr);
  for (int32_t missing : {0, 1, 14, 24, 26, 43, 54, 1005, 2014, 2043}) EXPECT_EQ(A(missing), nullptr) << missing;
  // This stops the test before the next line reads Kind through a null pointer. The loop over
  // kinds further down has no such guard, so a code taken out of the table has to leave that list
  // too.
  ASSERT_NE(A(1008), nullptr);
  EXPECT_EQ(A(1008)->Kind, 9);
  const std::vector<std::pair<int32_t, int32_t>> kinds = {{2, 3}, {8, 4}, {15, 7}, {16, 8}, {17, 2}, {23, 0},
                                                          {25, 1}, {58, 1}, {1006, 0}, {3003, 4}, {2053, 7}};
  for (auto [code, kind] : kinds) EXPECT_EQ(A(code)->Kind, kind) << code;
  EXPECT_EQ(MiniMenuActions().front().Code, 2);
  EXPECT_EQ(MiniMenuActions().back().Code, 2053);

  struct Row {
    int32_t position, hook, flag;
  };
  // The positions stand on both sides of the points where the answer changes: 9 and 10, 14 and 15,
  // 17 and 18, 27 and 28, 72 and 73. Where there is a hook it equals the position, otherwise it is
  // -1. A position without a hook still has a record, so 28 gives a record with -1, while 77 and
  // -1 give null.
  for (const Row& r : {Row{0, -1, 0}, Row{9, -1, 0}, Row{10, 10, 0}, Row{14, 14, 0}, Row{15, 15, 1}, Row{17, 17, 1},
                       Row{18, 18, 0}, Row{27, 27, 0}, Row{28, -1, 0}, Row{29, -1, 0}, Row{30, 30, 0},
                       Row{31, -1, 0}, Row{72, -1, 0}, Row{73, 73, 0}, Row{75, -1, 0}, Row{76, 76, 0}}) {
    const InterfaceEventKind* k = GetInterfaceEventKind(r.position);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->HookIndex, r.hook) << r.position;
    EXPECT_EQ(k->Flag, r.flag) << r.position;
  }
  EXPECT_EQ(GetInterfaceEventKind(77), nullptr);
  EXPECT_EQ(GetInterfaceEventKind(-1), nullptr);
}

TEST(MiniMenuEntries, ClearLeavesCancelAndCategoriesFollowTheLanguage) {
  MenuHost host;
  MiniMenu menu(host);
  menu.Clear(true);
  ASSERT_EQ(menu.MainList().size(), 1u);
  EXPECT_EQ(menu.MainList()[0]->verb, "Cancel");
  ASSERT_EQ(menu.GroupOrder().size(), 1u);
  EXPECT_EQ(menu.GroupOrder()[0]->name, "");

  menu.AddEntry("Attack", "Goblin", -1, A(9), {}, -1, 1, 0, 0, 1, false, false);
  menu.AddEntry("Examine", "Goblin", -1, A(10), {}, -1, 1, 0, 0, 1, false, false);
  // The lower-case verb ends in category 2, the same as the empty verb below, while "Attack" gets
  // 0: the verb has to match in case as well. The German menu shows that the word compared is the
  // one of the host's language, as "Angreifen" gets 0 there.
  menu.AddEntry("attack", "Goblin", -1, A(11), {}, -1, 1, 0, 0, 1, false, false);
  menu.AddEntry("", "Goblin", -1, A(12), {}, -1, 1, 0, 0, 1, false, false);
  EXPECT_EQ(menu.MainList()[1]->category, 0);
  EXPECT_EQ(menu.MainList()[2]->category, 1);
  EXPECT_EQ(menu.MainList()[3]->category, 2);
  EXPECT_EQ(menu.MainList()[4]->category, 2);

  MenuHost german;
  german.language = 1;
  MiniMenu menu2(german);
  menu2.Clear(true);
  menu2.AddEntry("Angreifen", "x", -1, A(9), {}, 0, 0, 0, 0, 1, false, false);
  EXPECT_EQ(menu2.MainList()[1]->category, 0);
  EXPECT_EQ(menu2.MainList()[0]->verb, "Abbrechen");
  EXPECT_EQ(MiniMenuTextsFor(6).continueWord, std::string("Continuar"));
  EXPECT_EQ(MiniMenuTextsFor(4).title, std::string(""));
}

TEST(MiniMenuEntries, GroupsShareByKeyAndTextAndRankTheirEntries) {
  MenuHost host;
  MiniMenu menu(host);
  menu.Clear(true);
  // The tenth argument is the group's key. Two entries share a group when both key and text agree:
  // Talk and Trade land in Bob/7, the next Talk in Bob/8 because its key differs, and Walk stays
  // out of Bob/7 although its key is 7, because its text is empty.
  menu.AddEntry("Talk", "Bob", -1, A(9), {}, -1, 1, 0, 0, 7, false, false);
  menu.AddEntry("Trade", "Bob", -1, A(10), {}, -1, 1, 0, 0, 7, false, false);
  menu.AddEntry("Talk", "Bob", -1, A(9), {}, -1, 1, 0, 0, 8, false, false);
  menu.AddEntry("Walk", "", -1, A(23), {}, -1, 0, 0, 0, 7, false, false);
  // Cancel's group, Bob/7, Bob/8, the unnamed walk group.
  EXPECT_EQ(menu.GroupOrder().size(), 4u);
  // Bob/7 is the one group with two entries at this point, so the size is enough to find it.
  const auto found = std::find_if(menu.GroupOrder().begin(), menu.GroupOrder().end(),
                                  [](const auto& g) { return g->entries.size() == 2; });
  ASSERT_NE(found, menu.GroupOrder().end());
  // The reference is copied out of the list because the adds below reorder the groups, after which
  // the iterator could no longer be relied on to name this one.
  const SharedRef<MiniMenuGroup> bob = *found;
  // A deprioritised entry lands after the normal ones; a selection entry
  // lands first and moves its group to the top.
  menu.AddEntry("Nothing", "Bob", -1, A(1006), {}, -1, 1, 0, 0, 7, false, false);
  EXPECT_EQ(bob->entries.back()->action->Code, 1006);
  menu.AddEntry("Use", "Bob", -1, A(8), {}, -1, 1, 0, 0, 7, false, false);
  EXPECT_EQ(bob->entries.front()->action->Code, 8);
  EXPECT_EQ(menu.GroupOrder().front(), bob);
  std::vector<int32_t> order;
  for (const auto& e : bob->entries) order.push_back(e->action->Code);
  // Among the normal entries the later one stands in front: Talk (9) came before Trade (10), so 10
  // leads 9. The selection entry 8 goes ahead of both and the deprioritised 1006 behind them.
  EXPECT_EQ(order, (std::vector<int32_t>{8, 10, 9, 1006}));
}

// The menu is built again every tick: once its lists and groups have their
// room, a build of named groups (shared by key and text), unnamed and
// ungrouped entries and the walk option takes nothing from the heap, and
// every build groups and ranks as the first did.
TEST(MiniMenuEntries, AWarmBuildTakesNothingFromTheHeapAndGroupsAsTheFirst) {
  // Without a view of operator new the count would stay at zero whatever the menu did, and the
  // test would pass without having measured anything.
  if (!test::ThreadAllocationWatch::Supported()) GTEST_SKIP() << "this build cannot see operator new";
  MenuHost host;
  MiniMenu menu(host);
  menu.playerContext.hasLocalPlayer = true;
  using Shape = std::vector<std::pair<std::string, std::vector<int32_t>>>;  // group name, entry codes
  // Kept apart from build, which fills vectors and strings of its own to describe the groups.
  // Those take heap memory, so the counted loop has to run add alone.
  const auto add = [&] {
    menu.Clear(true);
    menu.AddEntry("Attack", "Goblin", -1, A(9), {}, -1, 1, 0, 0, 7, false, false);
    menu.AddEntry("Examine", "Goblin", -1, A(1006), {}, -1, 1, 0, 0, 7, false, false);
    menu.AddEntry("Talk", "Guard", -1, A(10), {}, -1, 2, 0, 0, 8, false, false);
    menu.AddEntry("Use", "Guard", -1, A(8), {}, -1, 2, 0, 0, 8, false, false);
    menu.AddEntry("Talk", "Goblin", -1, A(10), {}, -1, 3, 0, 0, 9, false, false);
    menu.AddEntry("Take", "Coins", -1, A(18), {}, -1, 4, 0, 0, 9, true, false);
    menu.AddWalkHere(3, 4, 0);
  };
  const auto build = [&] {
    add();
    Shape shape;
    for (const SharedRef<MiniMenuGroup>& group : menu.GroupOrder()) {
      std::vector<int32_t> codes;
      for (const SharedRef<MiniMenuEntry>& entry : group->entries) codes.push_back(entry->action->Code);
      shape.emplace_back(group->name, codes);
    }
    return shape;
  };
  const Shape first = build();
  // Guard was given 10 and then 8, and the selection entry 8 moved to the front. The two Goblin
  // groups have the same text but the keys 7 and 9, so they stay apart. The groups named "" are
  // Cancel's and the walk option's.
  const Shape expected = {{"Guard", {8, 10}},  {"", {1006}},    {"Goblin", {9, 1006}},
                          {"Goblin", {10}},    {"Coins", {18}}, {"", {23}}};
  ASSERT_EQ(first.size(), expected.size());
  // This looks for each expected group anywhere in the result, so the order of the groups is not
  // fixed here. The comparisons with first do cover it: a later build that gave the same groups in
  // another order would fail them.
  for (const auto& group : expected) {
    EXPECT_NE(std::find(first.begin(), first.end(), group), first.end()) << "a group " << group.first;
  }
  // These builds come before the counting, so that the room the menu's lists and groups need is
  // already there when the watch starts.
  for (int warm = 0; warm < 3; ++warm) EXPECT_EQ(build(), first);
  constexpr int kBuilds = 50;
  test::ThreadAllocationWatch watch;
  watch.PrintStacks(8);
  uint64_t allocations = 0;
  for (int i = 0; i < kBuilds; ++i) {
    // The watch is started and stopped round a single add, which keeps the loop and the test's own
    // checks out of the sum.
    watch.Start();
    add();
    allocations += watch.Stop();
  }
  EXPECT_EQ(allocations, 0u) << "heap allocations over " << kBuilds << " warm builds of the menu";
  EXPECT_EQ(build(), first) << "the builds after the counted ones";
}

// A group the scripts' view (or anyone else) still holds is left as it is
// by the next builds, which make their own; a group only the menu holds
// lets go of its entries when the menu is cleared.
TEST(MiniMenuEntries, AGroupHeldOutsideTheMenuOutlivesItsBuildUnchanged) {
  MenuHost host;
  MiniMenu menu(host);
  menu.Clear(false);
  menu.AddEntry("Attack", "Goblin", -1, A(9), {}, -1, 1, 0, 0, 7, false, false);
  menu.AddEntry("Examine", "Goblin", -1, A(1006), {}, -1, 1, 0, 0, 7, false, false);
  menu.AddEntry("Talk", "Guard", -1, A(10), {}, -1, 2, 0, 0, 8, false, false);
  // Returns the first group of that name, or an empty reference if there is none. The result is a
  // strong reference, so a caller that keeps it becomes a holder of the group outside the menu.
  const auto named = [&](const std::string& name) {
    const auto found = std::find_if(menu.GroupOrder().begin(), menu.GroupOrder().end(),
                                    [&](const SharedRef<MiniMenuGroup>& g) { return g->name == name; });
    return found != menu.GroupOrder().end() ? *found : SharedRef<MiniMenuGroup>();
  };
  const SharedRef<MiniMenuGroup> held = named("Goblin");
  ASSERT_TRUE(held);
  ASSERT_EQ(held->entries.size(), 2u);
  // A weak reference watches the entry without keeping it alive. The strong reference that named
  // returned ends with this statement, so from here on the Guard group is held by the menu alone,
  // unlike Goblin, which held keeps.
  const WeakRef<MiniMenuEntry> guardTalk(named("Guard")->entries.front());
  for (int build = 0; build < 3; ++build) {
    menu.Clear(false);
    // Checked straight after the clear and before anything is added: the entries have to go at the
    // clear itself, not when their group is next put to use.
    EXPECT_TRUE(guardTalk.Expired()) << "an entry of a group only the menu held is let go of at the clear";
    menu.AddEntry("Trade", "Merchant", -1, A(10), {}, -1, 5, 0, 0, 7, false, false);
    menu.AddEntry("Take", "Coins", -1, A(18), {}, -1, 4, 0, 0, 9, true, false);
    // The same text and key as the held group, so a menu that reused groups without looking at who
    // holds them would write into held here. The seventh argument, read back as args[1], tells the
    // builds apart: 6 for the new entry, 1 for the old one.
    menu.AddEntry("Attack", "Goblin", -1, A(9), {}, -1, 6, 0, 0, 7, false, false);
    for (const SharedRef<MiniMenuGroup>& group : menu.GroupOrder()) EXPECT_NE(group, held) << build;
    const SharedRef<MiniMenuGroup> goblin = named("Goblin");
    ASSERT_TRUE(goblin);
    ASSERT_EQ(goblin->entries.size(), 1u);
    EXPECT_EQ(goblin->entries.front()->args[1], 6);
    EXPECT_EQ(held->name, "Goblin");
    ASSERT_EQ(held->entries.size(), 2u);
    EXPECT_EQ(held->entries.front()->action->Code, 9);
    EXPECT_EQ(held->entries.front()->args[1], 1);
    EXPECT_EQ(held->entries.back()->action->Code, 1006);
    EXPECT_EQ(named("Merchant")->entries.size(), 1u);
  }
}

TEST(MiniMenuEntries, The501stEntryIsRefusedAndSoIsAnOverrideAfterIt) {
  MenuHost host;
  MiniMenu menu(host);
  menu.Clear(true);
  // With the last two arguments true and 3 the entry goes to the override list instead of the main
  // one, which still holds just Cancel after this loop.
  for (int32_t i = 0; i < 400; ++i) menu.AddEntryEx("o", "t", -1, A(9), {}, 0, 0, 0, 0, i, false, false, nullptr, true, 3);
  EXPECT_EQ(menu.OverrideList().size(), 400u) << "the override list alone never blocks an addition";
  // Starts at 1 because Cancel already takes a place: 1 + 499 = 500, the most the main list
  // accepts.
  for (int32_t i = 1; i < 500; ++i) menu.AddEntry("o", "t", -1, A(9), {}, 0, 0, 0, 0, i, false, false);
  EXPECT_EQ(menu.MainList().size(), 500u);
  menu.AddEntry("o", "t", -1, A(9), {}, 0, 0, 0, 0, 1, false, false);
  // The limit looks at the main list's size, even for an entry meant for the override list: that
  // list has 400 entries, yet the addition is refused because the main list stands at 500.
  menu.AddEntryEx("o", "t", -1, A(9), {}, 0, 0, 0, 0, 1, false, false, nullptr, true, 3);
  EXPECT_EQ(menu.MainList().size(), 500u);
  EXPECT_EQ(menu.OverrideList().size(), 400u);
}

TEST(MiniMenuUpdate, RanksDeprioritisedNormalThenSelectionAndPicksTheDefault) {
  MenuHost host;
  host.UseFont();
  MiniMenu menu(host);
  menu.Clear(true);
  menu.AddEntry("Use", "a", -1, A(2), {}, 0, 0, 0, 0, 1, false, false);
  menu.AddEntry("Follow", "p", -1, A(44), {}, 0, 0, 0, 0, 2, false, false);
  menu.AddEntry("Attack", "p", -1, A(2044), {}, 0, 0, 0, 0, 2, false, false);
  menu.AddEntry("Trade", "p", -1, A(45), {}, 0, 0, 0, 0, 2, false, false);
  menu.Update();
  // The list runs from the bottom row to the top one, so what ranks highest comes last.
  // Deprioritised entries (1006, 2044) come first, then the normal ones (44, 45), then the
  // selection entry 2, and within a rank the order of adding is kept. The default and the top
  // entry are the last, the second entry the one before it.
  EXPECT_EQ(Codes(menu.MainList()), (std::vector<int32_t>{1006, 2044, 44, 45, 2}));
  EXPECT_EQ(menu.DefaultEntry()->action->Code, 2);
  EXPECT_EQ(menu.TopEntry()->action->Code, 2);
  EXPECT_EQ(menu.SecondEntry()->action->Code, 45);

  // 44 after 2044: 44 is the top row.
  menu.Clear(true);
  menu.AddEntry("Follow", "p", -1, A(44), {}, 0, 0, 0, 0, 2, false, false);
  menu.AddEntry("Attack", "p", -1, A(2044), {}, 0, 0, 0, 0, 2, false, false);
  menu.Update();
  EXPECT_EQ(Codes(menu.MainList()), (std::vector<int32_t>{1006, 2044, 44}));
  EXPECT_EQ(menu.DefaultEntry()->action->Code, 44);
}

TEST(MiniMenuUpdate, OverrideListGivesTheDefaultForOneTick) {
  MenuHost host;
  host.UseFont();
  MiniMenu menu(host);
  menu.Clear(true);
  menu.AddEntry("Walk here", "", -1, A(23), {}, -1, 0, 3, 4, 1, false, false);
  menu.AddEntryEx("Talk", "n", -1, A(9), {}, -1, 5, 0, 0, 5, false, false, nullptr, true, 3);
  menu.AddEntryEx("Attack", "n", -1, A(10), {}, -1, 5, 0, 0, 5, false, false, nullptr, true, 3);
  // Both overrides outrank the walk entry for this update, and of the two the one added last, 10,
  // becomes the default. The update also empties the override list itself, since no Clear runs
  // before the checks below.
  menu.Update();
  EXPECT_EQ(menu.DefaultEntry()->action->Code, 10);
  EXPECT_EQ(Codes(menu.MainList()), (std::vector<int32_t>{1006, 23})) << "restored from the ranked copy";
  EXPECT_TRUE(menu.OverrideList().empty());
}

TEST(MiniMenuUpdate, OnlyCancelHasNoDefaultAndDoesNotOpen) {
  MenuHost host;
  host.UseFont();
  MiniMenu menu(host);
  menu.Clear(true);
  host.selection.active = true;
  host.Press(50, 50, 0);
  menu.Update();
  EXPECT_FALSE(menu.DefaultEntry());
  EXPECT_EQ(host.cancels, 1) << "a select click only ends the selection mode";
  EXPECT_TRUE(host.sent.empty());
  host.Press(50, 50, 2);
  menu.Update();
  EXPECT_FALSE(menu.IsOpen());
  // No new press is made: the host keeps the last one until it is reset, so the next update sees
  // the same menu click, and this option alone makes the difference.
  host.alwaysOpen = true;
  menu.Update();
  EXPECT_TRUE(menu.IsOpen());
}

TEST(MiniMenuUpdate, GroupedModeWhenTheRowsPassTheScreen) {
  // Rows of 16 (ascent 16, descent 0) under a header of 22 on a screen 200
  // high; the simple style's frame round its rows adds its own 6.
  const struct {
    bool full;
    // Counts Cancel, which Clear has already added, so the loop below starts at 1 and adds one
    // entry fewer.
    int32_t entries;
    bool grouped;
  } cases[] = {{true, 12, true}, {true, 11, false}, {false, 11, true}, {false, 10, false}};
  // Full style: 12 * 16 + 22 = 214 passes 200, 11 * 16 + 22 = 198 does not. Simple style with its
  // 6 more: 11 rows give 204 and are grouped, 10 rows give 188 and are not. Eleven rows thus
  // differ between the styles by the frame alone.
  for (const auto& c : cases) {
    MenuHost host;
    host.UseFont(16, 0);
    MiniMenu menu(host);
    menu.UseFullStyle(c.full);
    menu.Clear(true);
    for (int32_t i = 1; i < c.entries; ++i) {
      menu.AddEntry("o", "t" + std::to_string(i), -1, A(9), {}, 0, 0, 0, 0, i, false, false);
    }
    menu.Update();
    EXPECT_EQ(menu.Grouped(), c.grouped)
        << (c.full ? "full" : "simple") << " style, " << c.entries << " rows: "
        << c.entries * 16 + 22 + menu.CurrentStyle().FrameExtra();
  }
  // A threshold reached forces grouping.
  MenuHost host;
  host.UseFont(16, 0);
  MiniMenu menu(host);
  // Cancel and the two entries below make 3, which reaches the threshold. Their height, 3 * 16 +
  // 22 + 6 = 76, would fit the screen easily, so the threshold alone causes the grouping.
  menu.SetGroupThreshold(3);
  menu.Clear(true);
  for (int32_t i = 1; i < 3; ++i) menu.AddEntry("o", "t", -1, A(9), {}, 0, 0, 0, 0, i, false, false);
  menu.Update();
  EXPECT_TRUE(menu.Grouped());
}

TEST(MiniMenuUpdate, OpensAtThePointerClampedAndClosesElevenUnitsOutside) {
  MenuHost host;
  host.UseFont();  // header 14, rows 10, glyphs 6 wide
  MiniMenu menu(host);
  auto fill = [&] {
    menu.Clear(true);
    menu.AddEntry("Walk here", "", -1, A(23), {}, -1, 0, 1, 2, 1, false, false);
  };
  fill();
  // The menu is centred on the pointer across and starts at it downwards. With a width of 96 the
  // left edge would be 5 - 48 = -43, which is clamped to 0, while y stays at 20.
  host.Press(5, 20, 2);
  menu.Update();
  ASSERT_TRUE(menu.IsOpen());
  EXPECT_TRUE(host.indicator);
  // Width: "Choose Option" is 13 glyphs of 6 = 78, plus 8 and 10.
  EXPECT_EQ(menu.Rect().width, 96);
  EXPECT_EQ(menu.Rect().x, 0);
  EXPECT_EQ(menu.Rect().y, 20);
  EXPECT_EQ(menu.Rect().height, 2 * 10 + 14 + SimpleMiniMenuStyle::kFrameExtra);
  // The menu has to be closed before fill runs, because an open menu takes no new entries.
  menu.Close(0);
  fill();
  // Here both far edges clamp: 195 - 48 + 96 = 243 and 190 + 40 = 230 pass the 200 by 200 screen,
  // so the menu moves back to x 104 and y 160.
  host.Press(195, 190, 2);
  menu.Update();
  EXPECT_EQ(menu.Rect().x, 200 - 96);
  EXPECT_EQ(menu.Rect().y, 200 - (34 + SimpleMiniMenuStyle::kFrameExtra));
  // Open: entries are not added; the pointer 10 right keeps it, 11 closes it.
  host.press.reset();
  const MenuRect r = menu.Rect();
  menu.AddEntry("x", "", -1, A(23), {}, 0, 0, 0, 0, 0, false, false);
  EXPECT_EQ(menu.MainList().size(), 2u);
  // The right edge is 104 + 96 = 200, so the pointer at 210 is still within the margin and the
  // step to 211 leaves it. The press was reset above, which makes this a test of movement and not
  // of a click.
  host.px = static_cast<float>(r.x + r.width + 10);
  host.py = static_cast<float>(r.y + 5);
  menu.Update();
  EXPECT_TRUE(menu.IsOpen());
  host.px += 1.0f;
  menu.Update();
  EXPECT_FALSE(menu.IsOpen());
  EXPECT_FALSE(host.indicator);
}

// What the menu takes from its host: clicks outside the input rectangle
// fire no binding (inside, edges included, they do; all zero admits
// everywhere), an entry without a cursor takes the host's default cursor,
// and a marked entry is measured with the marker sprite's width plus 4.
TEST(MiniMenuHostValues, RectangleCursorDefaultAndMarker) {
  struct Case {
    const char* what;
    // Given as x, y, width and height, so the far edge of {10, 10, 50, 50} is 10 + 50 = 60: a
    // click at 60 still counts, one at 61 does not.
    int32_t rect[4];
    float x, y;
    bool opens;
  };
  const Case cases[] = {
      {"no rectangle admits everywhere", {0, 0, 0, 0}, 150, 150, true},
      {"inside the rectangle", {10, 10, 50, 50}, 30, 30, true},
      {"on its far edge", {10, 10, 50, 50}, 60, 60, true},
      {"past its far edge", {10, 10, 50, 50}, 61, 30, false},
      {"before its near edge", {10, 10, 50, 50}, 30, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own host and menu, so that a menu opened by one case cannot still be open
    // in the next.
    MenuHost host;
    host.UseFont();
    std::copy(std::begin(c.rect), std::end(c.rect), std::begin(host.inputRect));
    MiniMenu menu(host);
    menu.Clear(true);
    menu.AddEntry("Walk here", "", -1, A(23), {}, -1, 0, 1, 2, 1, false, false);
    host.Press(c.x, c.y, 2);
    menu.Update();
    EXPECT_EQ(menu.IsOpen(), c.opens);
  }

  MenuHost host;
  host.UseFont();
  host.defaultCursor = 41;
  MiniMenu menu(host);
  menu.Clear(true);
  menu.AddEntry("Walk here", "", -1, A(23), {}, -1, 0, 1, 2, 1, false, false);
  menu.AddEntry("Look", "", 7, A(23), {}, -1, 0, 1, 2, 2, false, false);
  ASSERT_EQ(menu.MainList().size(), 3u);
  EXPECT_EQ(menu.MainList()[1]->cursor, 41) << "-1 is the host's default cursor";
  EXPECT_EQ(menu.MainList()[2]->cursor, 7) << "an entry's own cursor stays";

  MiniMenuEntry& entry = *menu.MainList()[1];
  // Measured before the marker is set, as the base for both comparisons. The mark by itself adds
  // nothing while the host has no marker sprite; with a sprite 9 wide the entry grows by 9 + 4 =
  // 13.
  const int32_t plain = menu.MeasureEntry(entry, host.font.get());
  entry.marker = 1;
  EXPECT_EQ(menu.MeasureEntry(entry, host.font.get()), plain) << "no marker sprite: nothing added";
  host.marker = MakeShared<MenuSprite>();
  host.marker->width = 9;
  EXPECT_EQ(menu.MeasureEntry(entry, host.font.get()), plain + 9 + 4);
}

TEST(MiniMenuUpdate, ChoosingARowPerformsItsEntryAndSendsItsPacket) {
  MenuHost host;
  host.UseFont();
  MiniMenu menu(host);
  menu.playerContext.hasLocalPlayer = true;
  menu.Clear(true);
  menu.AddEntry("Walk here", "", -1, A(23), {}, -1, 0, 0x0C35, 0x0C35, 1, false, false);
  menu.AddEntry("Talk-to", "Bob", -1, A(9), {}, -1, 0x0102, 0, 0, 5, false, false);
  host.Press(100, 50, 2);
  menu.Update();
  ASSERT_TRUE(menu.IsOpen());
  const MenuRect r = menu.Rect();
  // Rows from the top: Talk-to (the last entry), Walk here, Cancel, from
  // under the header inside the simple style's outline.
  const int32_t header = 14 + SimpleMiniMenuStyle::kRowsInset;
  // The result is an index into the main list, whose last entry is the top row: 2 is Talk-to, 1 is
  // Walk here, 10 lower. One unit above the first row gives -1.
  EXPECT_EQ(menu.HitTestEntry(3, r.y, 0, static_cast<float>(r.y + header)), 2);
  EXPECT_EQ(menu.HitTestEntry(3, r.y, 0, static_cast<float>(r.y + header + 10)), 1);
  EXPECT_EQ(menu.HitTestEntry(3, r.y, 0, static_cast<float>(r.y + header - 1)), -1);
  // 12 units below the start of the rows is 2 units into the second row, so this click performs
  // Walk here and not the default entry Talk-to.
  host.Press(static_cast<float>(r.x + 5), static_cast<float>(r.y + header + 12), 0);
  menu.Update();
  EXPECT_FALSE(menu.IsOpen());
  ASSERT_EQ(host.sent.size(), 1u);
  EXPECT_EQ(host.sent[0].first, 14);
  // The value 0x0C35 appears twice after the leading zero: first high byte then low byte plus 128
  // (0x0C, 0x35 + 0x80 = 0xB5), then low byte first (0x35, 0x0C). As both coordinates are equal,
  // the bytes do not show which one is sent first.
  EXPECT_EQ(host.sent[0].second, (std::vector<uint8_t>{0x00, 0x0C, 0xB5, 0x35, 0x0C}));
  EXPECT_EQ(menu.ClickMarkerKind(), 1);

  // The NPC option: opcode 11, index big-endian with the add.
  menu.Clear(true);
  menu.AddEntry("Talk-to", "Bob", -1, A(9), {}, -1, 0x0102, 0, 0, 5, false, false);
  // The menu is closed now, so a select click performs the default entry directly, without opening
  // anything.
  host.Press(30, 30, 0);
  menu.Update();
  ASSERT_EQ(host.sent.size(), 2u);
  EXPECT_EQ(host.sent[1].first, 11);
  EXPECT_EQ(host.sent[1].second, (std::vector<uint8_t>{0x01, 0x82, 0x00}));
  EXPECT_EQ(menu.ClickMarkerKind(), 2);

  // No entry is performed while logging in to a world.
  host.state = 40;
  menu.Clear(true);
  menu.AddEntry("Talk-to", "Bob", -1, A(9), {}, -1, 1, 0, 0, 5, false, false);
  // The press of the step before is still set and would perform the entry again; the host's state
  // is what holds it back, so the count stays at 2.
  menu.Update();
  EXPECT_EQ(host.sent.size(), 2u);
}

TEST(MiniMenuUpdate, OpenOnSelectAndDeferredClicks) {
  MenuHost host;
  host.UseFont();
  host.openOnSelect = true;
  MiniMenu menu(host);
  menu.Clear(true);
  menu.AddEntry("A", "x", -1, A(9), {}, -1, 1, 0, 0, 1, false, false);
  menu.AddEntry("B", "x", -1, A(10), {}, -1, 1, 0, 0, 1, false, false);
  host.Press(50, 50, 0);
  menu.Update();
  EXPECT_TRUE(menu.IsOpen()) << "three entries and the option on: a select click opens";
  EXPECT_TRUE(host.sent.empty());

  MenuHost deferredHost;
  deferredHost.UseFont();
  deferredHost.deferred = true;
  MiniMenu deferred(deferredHost);
  deferred.Clear(true);
  deferred.AddEntry("A", "x", -1, A(9), {}, -1, 1, 0, 0, 1, false, false);
  deferredHost.Press(50, 50, 0);
  deferred.Update();
  // In deferred mode the update just records the click. The entry is performed, and its packet
  // sent, when ProcessPendingClick runs, which also sets the pending click back to 0.
  EXPECT_EQ(deferred.PendingClick(), 1);
  EXPECT_TRUE(deferredHost.sent.empty());
  deferred.ProcessPendingClick(50, 50);
  EXPECT_EQ(deferredHost.sent.size(), 1u);
  EXPECT_EQ(deferred.PendingClick(), 0);
}

TEST(MiniMenuUpdate, ScriptedOpenAndCloseRunTrigger30) {
  MenuHost host;
  host.UseFont();
  MiniMenu menu(host);
  menu.SetScripted(true);
  menu.Clear(true);
  menu.AddEntry("A", "x", -1, A(9), {}, -1, 1, 0, 0, 1, false, false);
  menu.AddEntry("B", "y", -1, A(10), {}, -1, 1, 0, 0, 2, false, false);
  // The fractions show that the script receives whole units: 41.7 arrives as 41 and 33.2 as 33.
  host.Press(41.7f, 33.2f, 2);
  menu.Update();
  EXPECT_TRUE(menu.ScriptMenuOpen());
  EXPECT_TRUE(host.indicator);
  ASSERT_EQ(host.triggers.size(), 1u);
  EXPECT_EQ(std::get<0>(host.triggers[0]), 30);
  EXPECT_EQ(std::get<1>(host.triggers[0]), 0);
  EXPECT_EQ(std::get<2>(host.triggers[0]), (std::vector<int32_t>{41, 33, 3, 3}));
  EXPECT_EQ(menu.ScriptEntries().size(), 3u);
  // The tick's rebuild keeps the scripted menu open.
  menu.Clear(false);
  EXPECT_TRUE(menu.ScriptMenuOpen());
  // The rebuild must not run the trigger again, or the script would be told of a second opening.
  // The next call comes from Close, with 1 in its second value where the opening had 0.
  EXPECT_EQ(host.triggers.size(), 1u);
  menu.Close(1);
  ASSERT_EQ(host.triggers.size(), 2u);
  EXPECT_EQ(std::get<1>(host.triggers[1]), 1);
  EXPECT_EQ(std::get<2>(host.triggers[1]), (std::vector<int32_t>{1}));
  EXPECT_FALSE(menu.ScriptMenuOpen());
  EXPECT_TRUE(menu.ScriptEntries().empty());
}

TEST(MiniMenuUpdate, GroupedRowsOpenASubMenuForGroupsOfSeveral) {
  MenuHost host;
  host.UseFont(16, 0);
  host.width = 400;
  MiniMenu menu(host);
  menu.Clear(true);
  // Ten entries here, Trade and Cancel make 12 rows: 12 * 16 + 22 + 6 = 220 passes the height of
  // 200, and the menu becomes grouped. Trade repeats the text and key of the last one, so Npc9
  // gets two entries and is the one group that can open a sub-menu.
  for (int32_t i = 0; i < 10; ++i) menu.AddEntry("Talk", "Npc" + std::to_string(i), -1, A(9), {}, -1, i, 0, 0, i, false, false);
  menu.AddEntry("Trade", "Npc9", -1, A(10), {}, -1, 9, 0, 0, 9, false, false);
  host.Press(100, 10, 2);
  menu.Update();
  ASSERT_TRUE(menu.IsOpen());
  ASSERT_TRUE(menu.Grouped());
  // Npc9 (changed last) is the top group row.
  const MenuRect r = menu.Rect();
  EXPECT_EQ(menu.GroupOrder().front()->name, "Npc9");
  host.press.reset();
  host.px = static_cast<float>(r.x + 5);
  const int32_t top = 22 + SimpleMiniMenuStyle::kRowsInset;  // the rows begin under the header
  host.py = static_cast<float>(r.y + top + 2);
  menu.Update();
  ASSERT_TRUE(menu.OpenGroup());
  EXPECT_EQ(menu.OpenGroup()->name, "Npc9");
  EXPECT_EQ(menu.SubRect().x, r.x + r.width);
  // A one-entry group opens none; clicking it performs it.
  host.py = static_cast<float>(r.y + top + 16 + 2);
  menu.Update();
  EXPECT_FALSE(menu.OpenGroup());
  host.Press(static_cast<float>(r.x + 5), static_cast<float>(r.y + top + 16 + 2), 0);
  menu.Update();
  EXPECT_FALSE(menu.IsOpen());
  ASSERT_EQ(host.sent.size(), 1u);
  // The low byte of the index is sent with 128 added, so index 8 arrives as 136. Had the click
  // reached Npc9 instead, the byte would be 137.
  EXPECT_EQ(host.sent[0].second[1], static_cast<uint8_t>(8 + 128)) << "the second group: Npc8";
}

TEST(MiniMenuSprites, TheCacheKeepsTwentyAndLetsTheOldestGo) {
  MenuHost host;
  MiniMenu menu(host);
  for (int32_t id = 0; id < 21; ++id) host.sprites[id] = MakeShared<MenuSprite>();
  // Each id is asked for once, in rising order, so when the 21st sprite (20) comes in, 0 is the
  // one unused for longest and makes room for it.
  for (int32_t id = 0; id < 21; ++id) EXPECT_TRUE(menu.GetSpriteTexture(id));
  EXPECT_EQ(menu.CachedSpriteCount(), 20u);
  const int32_t before = host.spriteRequests;
  menu.GetSpriteTexture(20);
  EXPECT_EQ(host.spriteRequests, before) << "cached";
  menu.GetSpriteTexture(0);
  EXPECT_EQ(host.spriteRequests, before + 1) << "the least recently used went first";
  // Unused for 200 ticks and held by the cache alone: evicted.
  host.sprites.clear();
  for (int32_t t = 0; t < 200; ++t) menu.Update();
  EXPECT_EQ(menu.CachedSpriteCount(), 0u);
}

}  // namespace
}  // namespace hlx
