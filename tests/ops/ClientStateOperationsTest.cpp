// The client state operations: scripts assembled and run on the machine
// against a real interface manager (interface 7 of the component test
// support), a real mini-menu, real graphics settings in a temporary home,
// the protocol's game state and the process's highlight style table; the
// pieces whose owners are elsewhere are small tables here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tests/script/NeutralEventEntity.h"
#include "interface/menu/MiniMenu.h"
#include "ops/ClientStateOperations.h"
#include "ops/GameStateOperations.h"
#include "protocol/GameState.h"
#include "protocol/GroupState.h"
#include "scene/actors/HighlightStyleTable.h"
#include "settings/GraphicsSettings.h"
#include "tests/interface/ComponentOperationsTestSupport.h"
#include "tests/interface/MenuTestSupport.h"
#include "tests/ops/ClientStateTestSupport.h"
#include "tests/support/DiagnosticCapture.h"
#include "tests/support/StoreTestSupport.h"
#include "tests/support/TestGraphicsHost.h"

namespace hlx::test {
namespace {

// The component world's machine with the game state and client state
// operations; the hosts are bound while the world lives.
class ClientStateWorld : public ComponentWorld {
 public:
  // Registration puts the operations into the table of the machine inherited from ComponentWorld,
  // so that must exist first; base construction ensures it. The texture reference store is set in
  // hosts before binding, which gives each test working texture references without further setup.
  ClientStateWorld() {
    RegisterGameStateOperations(machine.table);
    RegisterClientStateOperations(machine.table);
    GameStateHosts game;
    game.game = &gameState;
    BindGameStateHosts(game);
    hosts.textureReferences = &textures;
    BindClientStateHosts(hosts);
  }
  // The bound hosts hold pointers to gameState and textures, members of this object. Empty hosts
  // replace them here, before the members are destroyed, so a later operation cannot reach them.
  ~ClientStateWorld() {
    BindGameStateHosts(GameStateHosts{});
    BindClientStateHosts(ClientStateHosts{});
  }
  // A test that sets another field of hosts calls this again to make the change take effect.
  // Changing the state of a source already bound, such as its flags or lists, needs no new call.
  void Bind() { BindClientStateHosts(hosts); }
  GameState gameState;
  ClientStateHosts hosts;
  ComponentTextureReferences textures;
};

// --- Calendar and clock ---

class FixedClock : public ClientClockSource {
 public:
  // Units differ between the two clock values: this one is in seconds since the start of 1970, the
  // server offset in milliseconds. The caller has to bring them together.
  int64_t NowSeconds() override { return now; }
  int64_t ServerTimeOffsetMs() override { return offsetMs; }
  void LoginReplyName(String& name) override { name = String(std::string_view(reply)); }
  void TextParameter30(String& text) override { text = String(std::string_view(parameter)); }
  int64_t now = 0;
  int64_t offsetMs = 0;
  std::string reply;
  std::string parameter;
};

// Sets the process's time zone for a test and restores it.
class ZoneScope {
 public:
  // The old value is copied into a string because the pointer from getenv may be invalid after
  // setenv. tzset makes the C library take up the new zone. The time zone belongs to the whole
  // process, so threads that use local time would see the change too.
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    // An unset variable and an empty one are different states, so had_ decides between restoring
    // the text and removing the variable. Being a destructor, this runs even when an ASSERT leaves
    // the test early.
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(CalendarOperationsTest, DayNumbersDatesAndMinutes) {
  ClientStateMachine m;
  ZoneScope zone("UTC");
  // Months count from 0, so day 0 is 27 February 2002. From 1 January 1970 to that date are 32
  // years with 8 leap days, 11688 days, plus 31 for January and 26 more: 11745, which is why
  // -11745 gives the first day of 1970.
  EXPECT_EQ(m.Pushed("DayNumberToDate", {0}), (std::vector<int32_t>{27, 1, 2002}));
  EXPECT_EQ(m.Pushed("DayNumberToDate", {-11745}), (std::vector<int32_t>{1, 0, 1970}));
  struct DateCase {
    int32_t day, month, year, expected;
  };
  // The month may run past 11, and dates before 1970 work as well: 31 December 1969 is one day
  // below the epoch's -11745. From 27 February 2002 to 1 January 2003 are 365 - 57 = 308 days.
  for (const DateCase& c : std::vector<DateCase>{{27, 1, 2002, 0},
                                                 {28, 1, 2002, 1},
                                                 {1, 12, 2002, 308},  // month 12: 1 January 2003
                                                 {1, 0, 1970, -11745},
                                                 {31, 11, 1969, -11746}}) {
    EXPECT_EQ(m.Int("DateToDayNumber", {c.day, c.month, c.year}), c.expected) << c.year << "-" << c.month;
  }
  // Minutes count from 1970, not from day 0: 11745 x 1440 = 16912800.
  EXPECT_EQ(m.Int("DayNumberToMinutes", {0}), 16912800);
  EXPECT_EQ(m.Int("DayNumberToMinutes", {-11745}), 0);
  // The rule depends on the period: 1500 is a leap year though it is a century not divisible by
  // 400, while 1700 and 1900 are not. There is no year 0, so the year before 1 is -1; it is the
  // leap year and -4 is not.
  for (const auto& [year, leap] : std::vector<std::pair<int32_t, int32_t>>{
           {1500, 1}, {1700, 0}, {2000, 1}, {1900, 0}, {-1, 1}, {-4, 0}, {2024, 1}, {1581, 0}}) {
    EXPECT_EQ(m.Int("IsLeapYear", {year}), leap) << year;
  }
}

TEST(CalendarOperationsTest, DatesRoundTripInEveryZoneFromUtcMinus11ToPlus11) {
  ClientStateMachine m;
  // In these zone strings a plus sign means west of Greenwich: XXX+11 is eleven hours behind UTC
  // and XXX-11 eleven ahead. The two named zones add daylight saving, where a day can last 23 or
  // 25 hours and plain division by 86400 could land on a neighbouring day.
  for (const char* zone : {"UTC", "XXX+11", "XXX-11", "XXX+5", "XXX-9", "Europe/Berlin", "America/New_York"}) {
    ZoneScope scope(zone);
    // Day -11745 is the hard case east of Greenwich: with XXX-11, local midnight of 1 January 1970
    // is 39600 seconds before the epoch, so a time value may be negative.
    for (int32_t day : {-11745, -5000, 0, 1, 59, 365, 4000, 8000, 12000}) {
      const std::vector<int32_t> date = m.Pushed("DayNumberToDate", {day});
      // Three values must be there before they are indexed below; otherwise the test stops here.
      ASSERT_EQ(date.size(), 3u);
      EXPECT_EQ(m.Int("DateToDayNumber", {date[0], date[1], date[2]}), day) << zone << " " << day;
    }
  }
}

TEST(CalendarOperationsTest, ServerClockComputerClockAndClientTexts) {
  ClientStateMachine m;
  ZoneScope zone("UTC");
  FixedClock clock;
  clock.now = (11745 + 10) * 86400LL + 3600;  // day 10, 01:00
  clock.offsetMs = -2 * 3600 * 1000 - 999;    // the server is two hours behind: day 9
  clock.reply = "Hero";
  clock.parameter = "param";
  m.hosts.clock = &clock;
  m.Bind();
  // 01:00 on day 10 less two hours and 999 ms is 22:59:59.001 on day 9, so the offset has to be
  // applied before the time is cut to whole days.
  EXPECT_EQ(m.Int("GetCurrentDayNumber", {}), 9);
  // The minutes come from the computer's own clock: 11755 x 1440 + 60 = 16927260. With the server
  // offset added they would be two hours lower.
  EXPECT_EQ(m.Int("GetClockMinutes", {}), static_cast<int32_t>(clock.now / 60)) << "no server offset";
  EXPECT_EQ(m.Int("GetCurrentYear", {}), 2002);
  EXPECT_EQ(m.Int("IsLoginReplyName", {}, {"Hero"}), 1);
  // The name must match whole and in case: another case, a shorter prefix and a longer text all
  // answer 0.
  EXPECT_EQ(m.Int("IsLoginReplyName", {}, {"hero"}), 0);
  EXPECT_EQ(m.Int("IsLoginReplyName", {}, {"Her"}), 0);
  EXPECT_EQ(m.Int("IsLoginReplyName", {}, {"Heroic"}), 0);
  ASSERT_EQ(m.Run("GetTextParameter30", {}), ScriptStatus::Continue);
  EXPECT_EQ(m.Strings(), (std::vector<std::string>{"param"}));
}

TEST(CalendarOperationsTest, AnUnboundClockSaysOnceWhyItHasNoServerTime) {
  ClientStateMachine m;
  FixedClock clock;
  clock.now = 1000 * 86400LL;
  m.hosts.clock = &clock;
  m.Bind();
  // The capture starts before the first operation, so a report made while the clock is still bound
  // would be counted too.
  DiagnosticCapture reports;
  m.Int("GetCurrentDayNumber", {});
  EXPECT_EQ(reports.Count("clock is not bound"), 0u) << "a bound clock says nothing";
  m.hosts.clock = nullptr;
  m.Bind();
  // Three different operations need the clock here. They share one report, so the count stays at 1
  // for the whole unbound stretch.
  m.Int("GetCurrentDayNumber", {});
  m.Int("IsLoginReplyName", {}, {"Hero"});
  m.Run("GetTextParameter30", {});
  EXPECT_EQ(reports.Count("clock is not bound"), 1u) << "once, however often it answers";
  // Bound again and unbound again: the next stretch says it again.
  m.hosts.clock = &clock;
  m.Bind();
  m.Int("GetCurrentDayNumber", {});
  m.hosts.clock = nullptr;
  m.Bind();
  m.Int("GetCurrentDayNumber", {});
  EXPECT_EQ(reports.Count("clock is not bound"), 2u);
}

// --- Highlight styles ---

TEST(HighlightStyleOperationsTest, ModesAndColoursOfTheProcessTable) {
  ClientStateWorld w;
  // The starting table: category 0 always outlined, category 3 off in amber.
  EXPECT_EQ(w.Run(Push({0}) + Op("GetHighlightStyleMode") + Push({3}) + Op("GetHighlightStyleMode") + Push({3}) +
                  Op("GetHighlightStyleColour") + Push({3}) + Op("GetHighlightStyleSecondColour")),
            ScriptStatus::Continue);
  // Mode 2 for category 0, mode 0 for category 3, then two colours of three components each. The
  // second colour starts out equal to the first.
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{2, 0, 239, 198, 0, 239, 198, 0}));
  // The index goes first and the three components after it. Scripts work in 0 to 255 while the
  // table holds fractions, so 128 is stored as 128 / 255 and has to come back as 128.
  EXPECT_EQ(w.Run(Push({2, 255, 128, 0}) + Op("SetHighlightStyleColour") + Push({2, 5}) + Op("SetHighlightStyleMode") +
                  Push({2}) + Op("GetHighlightStyleColour") + Push({2}) + Op("GetHighlightStyleMode")),
            ScriptStatus::Continue);
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{255, 128, 0, 5}));
  EXPECT_FLOAT_EQ(ProcessHighlightStyles().styles[2].colour[1], 128.0f / 255.0f);
  EXPECT_EQ(ProcessHighlightStyles().styles[2].mode, 5);
  // Written directly to the table, not through a script, to show that the operations read the same
  // process-wide styles: 1.0 becomes 255.
  ProcessHighlightStyles().styles[7].secondColour[0] = 1.0f;
  ProcessHighlightStyles().styles[7].secondColour[1] = 0.0f;
  EXPECT_EQ(w.Run(Push({7}) + Op("GetHighlightStyleSecondColour")), ScriptStatus::Continue);
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{255, 0, 0}));
  // The valid indices are 0 to 7. The getter and the setter both fail just outside them, and the
  // check after the loop shows that style 2 kept its mode.
  for (int32_t index : {8, -1}) {
    EXPECT_EQ(w.Run(Push({index}) + Op("GetHighlightStyleMode")), ScriptStatus::Error) << index;
    EXPECT_EQ(w.Run(Push({index, 4}) + Op("SetHighlightStyleMode")), ScriptStatus::Error) << index;
  }
  EXPECT_EQ(ProcessHighlightStyles().styles[2].mode, 5);
}

// --- Text search and position values ---

TEST(TextSearchOperationsTest, SearchFromACharacterAndCompare) {
  ClientStateMachine m;
  struct FindCase {
    std::string text, needle;
    int32_t start, expected;
  };
  // The literal is split because a hex escape takes all the hex digits that follow: joined, the a,
  // b and c would become part of \xA9.
  const std::string accented = "\xC3\xA9" "abcab";  // 'é' takes two bytes
  // Start and result count characters, not bytes. In the accented text the characters are é, a, b,
  // c, a, b, so "ab" from 2 is found at 4; counted in bytes it would be 5. A start below 0 means
  // 0, and one past the end is brought back to the length, which is why an empty needle from 9
  // gives 3 in "abc".
  for (const FindCase& c : std::vector<FindCase>{{"abcabc", "bc", 0, 1},
                                                 {"abcabc", "bc", 2, 4},
                                                 {"abcabc", "x", 0, -1},
                                                 {"abc", "", 9, 3},
                                                 {"abc", "c", 9, -1},
                                                 {"abc", "a", -5, 0},
                                                 {accented, "a", 0, 1},
                                                 {accented, "ab", 2, 4}}) {
    EXPECT_EQ(m.Int("FindTextFromCharacter", {c.start}, {c.text, c.needle}), c.expected) << c.text << " " << c.needle;
  }
  // When one text is the beginning of the other, the answer is the difference in length, here one
  // character. For texts that differ in a character the test relies on the sign alone.
  EXPECT_EQ(m.Int("CompareTexts", {}, {"abc", "abcd"}), -1);
  EXPECT_EQ(m.Int("CompareTexts", {}, {"abcd", "abc"}), 1);
  EXPECT_EQ(m.Int("CompareTexts", {}, {"abc", "abc"}), 0);
  EXPECT_LT(m.Int("CompareTexts", {}, {"abc", "abd"}), 0);
  EXPECT_GT(m.Int("CompareTexts", {}, {"b", "a"}), 0);
}

TEST(TextSearchOperationsTest, SearchingALongTextIsPaidForByItsSize) {
  // A needle that matches everywhere but at its last character made the old
  // search cost the product of both lengths for one instruction's price.
  const std::string text(1 << 18, 'a');
  const std::string needle = std::string(1024, 'a') + "b";
  // The text has 262144 characters and the needle 1025, so comparing at every position would take
  // about 268 million steps. The same search runs once with too small a budget, where it must stop
  // with LimitExceeded, and once with ample budget, where it must finish and answer -1.
  for (const uint32_t budget : {uint32_t{100}, uint32_t{1} << 30}) {
    ClientStateMachine m;
    // The budget is set on this machine's state before the run; the search draws on it as well as
    // the instructions themselves.
    m.State().instructionsLeft = budget;
    const ScriptStatus status = m.Run("FindTextFromCharacter", {0}, {text, needle});
    if (budget == 100) {
      EXPECT_EQ(status, ScriptStatus::LimitExceeded);
    } else {
      ASSERT_EQ(status, ScriptStatus::Continue);
      EXPECT_EQ(m.State().PopInt(), -1);
    }
  }
}

TEST(TextSearchOperationsTest, PositionValuesFromCoordinates) {
  ClientStateMachine m;
  struct PositionCase {
    int32_t coord, centre, level;
    float y, x;
  };
  // The low 14 bits hold 10, the next 14 hold 20 and the level starts at bit 28. The shifts bind
  // tighter than the bitwise or, so no brackets are needed.
  const int32_t coord = 10 | 20 << 14 | 1 << 28;
  // One tile is 512 units and centring adds 256: 20 x 512 + 256 = 10496 and 10 x 512 + 256 = 5376.
  // A coordinate of -1 gives level -1 and zeros, but centring still adds its 256.
  for (const PositionCase& c : std::vector<PositionCase>{{coord, 1, 1, 10496.0f, 5376.0f},
                                                         {coord, 0, 1, 10240.0f, 5120.0f},
                                                         {-1, 0, -1, 0.0f, 0.0f},
                                                         {-1, 1, -1, 256.0f, 256.0f}}) {
    ASSERT_EQ(m.Run("MakePositionValue", {c.coord, c.centre}), ScriptStatus::Continue);
    const ValuePoint point = m.State().PopPosition();
    // The level travels in w. The coordinate's middle field comes out in x and its low field in z,
    // so the y and x of the case table are compared with x and z of the point; y is 0.
    EXPECT_EQ(point.w, c.level);
    EXPECT_EQ(point.x, c.y);
    EXPECT_EQ(point.y, 0.0f);
    EXPECT_EQ(point.z, c.x);
  }
}

// --- Interface support ---

TEST(InterfaceSupportOperationsTest, OptionKeyListsOnTheActiveComponentAndByUid) {
  ClientStateWorld w;
  // Three pairs in use (the fourth key is negative): keys from the last pair.
  EXPECT_EQ(w.Run(Select(Uid(1)) + Push({3, 65, 1, 66, 2, 67, 4, -1, 0, 70, 9}) + Op("SetComponentOptionKeys")),
            ScriptStatus::Continue);
  // Slots count from 1 for scripts, so slot 3 is element 2 of the array. The pair 70, 9 comes
  // after the negative key and is ignored although it looks valid. The pointer is tested first
  // because the lines below dereference it.
  ASSERT_NE(w.At(1).keyBindings, nullptr);
  EXPECT_EQ(w.At(1).keyBindings->slots[2].keys, (std::vector<int32_t>{67, 66, 65}));
  EXPECT_EQ(w.At(1).keyBindings->slots[2].modifiers, (std::vector<int32_t>{4, 2, 1}));
  EXPECT_TRUE(w.At(1).keyBindings->hasKeyLists);
  // Key 1 negative clears the slot and, with no other slot, the flag.
  EXPECT_EQ(w.Run(Select(Uid(1)) + Push({3, -1, 0, 1, 1, 1, 1, 1, 1, 1, 1}) + Op("SetComponentOptionKeys")),
            ScriptStatus::Continue);
  // The pairs after the leading -1 hold 1 and 0 or 1 and 1, and they must not bring a key back.
  // The bindings object itself stays; its slot is emptied.
  EXPECT_TRUE(w.At(1).keyBindings->slots[2].keys.empty());
  EXPECT_FALSE(w.At(1).keyBindings->hasKeyLists);
  // On a component without bindings an empty list creates nothing.
  EXPECT_EQ(w.Run(Select(Uid(2)) + Push({1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + Op("SetComponentOptionKeys")),
            ScriptStatus::Continue);
  EXPECT_EQ(w.At(2).keyBindings, nullptr);
  // Scripts may use slots 1 to 10. Both forms of the operation are tried on either side of that
  // range.
  for (int32_t slot : {0, 11}) {
    EXPECT_EQ(w.Run(Select(Uid(1)) + Push({slot, 65, 1, -1, 0, 0, 0, 0, 0, 0, 0}) + Op("SetComponentOptionKeys")),
              ScriptStatus::Error)
        << slot;
    EXPECT_EQ(w.Run(Push({slot, 65, 1, Uid(3)}) + Op("SetComponentOptionKeysByUid")), ScriptStatus::Error) << slot;
  }
  // The form by uid takes one key and modifier pair with the uid last. It needs no selected
  // component, and slot 10 lands in element 9, the last one allowed.
  EXPECT_EQ(w.Run(Push({10, -7, 2, Uid(3)}) + Op("SetComponentOptionKeysByUid")), ScriptStatus::Continue);
  ASSERT_NE(w.At(3).keyBindings, nullptr);
  EXPECT_EQ(w.At(3).keyBindings->slots[9].keys, (std::vector<int32_t>{-7})) << "the key is not tested for sign";
  EXPECT_EQ(w.At(3).keyBindings->slots[9].modifiers, (std::vector<int32_t>{2}));
  // An unknown uid is a script error here, unlike in AddComponentTextureReference, which files the
  // reference under key -1.
  EXPECT_EQ(w.Run(Push({1, 65, 1, Uid(99)}) + Op("SetComponentOptionKeysByUid")), ScriptStatus::Error);
}

// Records the keys in the order in which they arrive, in two separate lists, so a test can tell
// counting a texture from requesting it. While hasTopLevel is false the size outputs stay
// untouched, and the operation has to supply its own -1 values.
class CountingTextures : public InterfaceSupportHost {
 public:
  bool TopLevelComponentSize(int32_t& width, int32_t& height) override {
    if (!hasTopLevel) return false;
    width = 640;
    height = 480;
    return true;
  }
  void CountTextureUse(int64_t key) override { counted.push_back(key); }
  void RequestTexture(int64_t key) override { requested.push_back(key); }
  bool hasTopLevel = false;
  std::vector<int64_t> counted, requested;
};

TEST(InterfaceSupportOperationsTest, SubInterfacesTextureReferencesAndTopLevelSize) {
  ClientStateWorld w;
  EXPECT_EQ(w.Run(Op("GetTopLevelComponentSize")), ScriptStatus::Continue);
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{-1, -1})) << "no host";
  CountingTextures textures;
  w.hosts.interfaceSupport = &textures;
  w.Bind();
  EXPECT_EQ(w.Run(Op("GetTopLevelComponentSize")), ScriptStatus::Continue);
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{-1, -1})) << "no top-level interface";
  textures.hasTopLevel = true;
  EXPECT_EQ(w.Run(Op("GetTopLevelComponentSize")), ScriptStatus::Continue);
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{640, 480}));
  // The same component, value and flag twice: recorded and counted once.
  const std::string add = Push({Uid(3), 1234, 1}) + Op("AddComponentTextureReference");
  // The flag is part of the key, as bit 0x40000. The first two calls therefore share one key,
  // while the third, with flag 0, makes a second one and is counted by itself.
  EXPECT_EQ(w.Run(add + add + Push({Uid(3), 1234, 0}) + Op("AddComponentTextureReference")), ScriptStatus::Continue);
  EXPECT_EQ(textures.counted, (std::vector<int64_t>{1234 | 0x40000, 1234}));
  EXPECT_EQ(textures.requested, textures.counted);
  ASSERT_NE(w.textures.Keys(Uid(3)), nullptr);
  EXPECT_EQ(w.textures.Keys(Uid(3))->size(), 2u);
  // A uid naming no component keys as the empty component.
  EXPECT_EQ(w.Run(Push({Uid(99), 5, 0}) + Op("AddComponentTextureReference")), ScriptStatus::Continue);
  ASSERT_NE(w.textures.Keys(-1), nullptr);
  // A script sub-interface (kind 3) on a component.
  EXPECT_EQ(w.Run(Push({kInterface, Uid(6)}) + Op("AttachSubInterfaceKind3")), ScriptStatus::Continue);
  const SharedRef<SubInterface> sub = w.manager->FindSubInterface(Uid(6));
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->interfaceId, kInterface);
  EXPECT_EQ(sub->kind, SubInterface::kScript);
}

// --- Mini-menu style ---

TEST(MiniMenuStyleOperationsTest, ACustomStyleFromTwelveValuesAndBackToPlain) {
  ClientStateWorld w;
  MenuHost menuHost;
  menuHost.UseFont();
  menuHost.alwaysOpen = true;
  MiniMenu menu(menuHost);
  // The menu is reached through a function, so the operations ask for it when they need it instead
  // of holding a pointer from binding time.
  w.hosts.miniMenu = [&menu] { return &menu; };
  w.Bind();
  menu.AddEntry("Walk here", "", -1, nullptr, {}, 0, 0, 0, 0, -1, true, false);
  menu.Open(10.0f, 10.0f);
  // The menu must really be open here; otherwise the later check that setting a style closes it
  // would prove nothing.
  ASSERT_TRUE(menu.IsOpen());
  // Value 1 first: colour A 0x102030 opaque, colour B 0x405060 at 255 - 55.
  const std::string set =
      Push({0x102030, 0, 0x405060, 55, -1, -1, -1, -1, -1, 0xFFFFFF, 0xFFFF00, -1}) + Op("SetMiniMenuStyle");
  EXPECT_EQ(w.Run(set), ScriptStatus::Continue);
  EXPECT_FALSE(menu.IsOpen()) << "the menu closes first";
  // CurrentStyle is compared by address: after the change it refers to the menu's own full style
  // object, and after the reset to some other one. The cast brings both pointers to the base type.
  EXPECT_EQ(&menu.CurrentStyle(), static_cast<MiniMenuStyle*>(&menu.FullStyle()));
  // Scripts give a colour and a transparency, and the stored colour carries its opacity in the low
  // byte. Transparency 0 gives 0xFF, and 55 gives 255 - 55 = 200, which is 0xC8.
  EXPECT_EQ(menu.FullStyle().bodyColour, 0x102030FFu);
  EXPECT_EQ(menu.FullStyle().hoverColour, 0x405060C8u);
  EXPECT_EQ(menu.FullStyle().textColour, 0xFFFFFF);
  EXPECT_EQ(menu.FullStyle().hoverTextColour, 0xFFFF00);
  EXPECT_EQ(w.Run(Op("ResetMiniMenuStyle")), ScriptStatus::Continue);
  EXPECT_NE(&menu.CurrentStyle(), static_cast<MiniMenuStyle*>(&menu.FullStyle()));
  EXPECT_EQ(menu.FullStyle().bodyColour, 0u) << "the custom values are gone";
  // Fully transparent with value 2 = 255.
  EXPECT_EQ(w.Run(Push({0x102030, 255, 0, 0, -1, -1, -1, -1, -1, 0, 0, -1}) + Op("SetMiniMenuStyle")),
            ScriptStatus::Continue);
  EXPECT_EQ(menu.FullStyle().bodyColour & 0xFFu, 0u);
}

// --- World map elements and goals ---

class MapElements : public WorldMapElementSource {
 public:
  // The walk belongs to this source and is handed out by pointer, so the position an operation
  // leaves in it is still there for the next operation or run. A null pointer stands for a map
  // without a walk.
  WorldMapElementWalk* Walk() override { return present ? &walk : nullptr; }
  bool IsElementVisible(int32_t element) override { return element % 2 == 0; }
  bool present = true;
  WorldMapElementWalk walk;
};

// Stands in for the goals with fixed points and completion. Negative points mark a goal as
// unavailable, which GoalPoints reports by answering false and leaving its output alone.
class GoalTable : public GoalPointSource {
 public:
  int32_t GoalCount() override { return static_cast<int32_t>(points.size()); }
  bool GoalPoints(int32_t goal, int32_t& out) override {
    if (goal < 0 || goal >= GoalCount() || points[goal] < 0) return false;
    out = points[goal];
    return true;
  }
  // Goal 0 requires goal 3 (worth points, complete only as a requirement).
  int32_t Evaluate(int32_t goal, GoalEvaluations& memo) override {
    ++evaluations;
    // Evaluating goal 0 also stores a result for goal 3, the way a real evaluation may settle its
    // requirements. The total must then use the stored result instead of evaluating goal 3 again.
    if (goal == 0) memo[3] = kComplete;
    return complete[goal] ? kComplete : 0;
  }
  std::vector<int32_t> points{10, 0, 7, 100, -1};
  std::vector<bool> complete{true, true, false, true, true};
  int32_t evaluations = 0;
};

TEST(WorldMapElementOperationsTest, VisibleElementsAndCompletedGoalPoints) {
  ClientStateWorld w;
  EXPECT_EQ(w.Run(Op("GetFirstVisibleWorldMapElement")), ScriptStatus::Continue);
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{-1, -1})) << "no world map yet";
  MapElements map;
  map.walk.originFirst = 3200;
  map.walk.originSecond = 3200;
  // Level, two offsets from the origin and the element number. The source shows even numbers, so 4
  // and 8 are visible while 1 and 7 must be skipped.
  map.walk.elements = {{0, 0, 0, 1}, {1, 10, 20, 4}, {0, 1, 1, 7}, {2, 5, 6, 8}};
  GoalTable goals;
  w.hosts.worldMap = &map;
  w.hosts.goals = &goals;
  w.Bind();
  const std::string next = Op("GetNextVisibleWorldMapElement");
  // Each call pushes two values, the element and its packed position. For element 4 that is 3220
  // in the low bits, 3210 from bit 14 and level 1 from bit 28. Two calls follow the last visible
  // element, to show that the end keeps answering -1 and -1.
  EXPECT_EQ(w.Run(Op("GetFirstVisibleWorldMapElement") + next + next + next), ScriptStatus::Continue);
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{4, (20 + 3200) | (10 + 3200) << 14 | 1 << 28, 8,
                                            (6 + 3200) | (5 + 3200) << 14 | 2 << 28, -1, -1, -1, -1}));
  EXPECT_EQ(w.Run(Op("GetFirstVisibleWorldMapElement")), ScriptStatus::Continue);
  EXPECT_EQ(w.Ints()[0], 4) << "the first element starts the walk again";
  // 10 (goal 0) + 100 (goal 3, reached through goal 0's requirement, counted once).
  EXPECT_EQ(w.Run(Op("GetCompletedGoalPointsTotal")), ScriptStatus::Continue);
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{110}));
  // Goals 0 and 2 are the two evaluated ones. Goal 2 is incomplete and adds nothing, goal 1 is
  // worth 0, goal 3 already has a stored result and goal 4 is unavailable.
  EXPECT_EQ(goals.evaluations, 2) << "goals worth 0, unavailable or already stored are not evaluated";
}

// --- Graphics setting queries and presets ---

class ReportFlag : public GraphicsQueryHost {
 public:
  // Reported apart from the stored window mode, so a test can make the two disagree.
  // ClearReportFlag is counted instead of performed.
  bool IsFullScreen() override { return fullScreen; }
  void ClearReportFlag() override { ++cleared; }
  bool fullScreen = false;
  int32_t cleared = 0;
};

class GraphicsQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = std::make_unique<GraphicsSettings>("Tamberlot", host, features, false);
    // The settings load while the pump runs; binding happens after that, so no operation sees them
    // half loaded.
    ASSERT_TRUE(PumpUntil([&] { return settings->Loaded(); }));
    m.hosts.graphics = [this] { return settings.get(); };
    m.hosts.graphicsHost = &flag;
    m.Bind();
  }
  TempHome home;
  TestGraphicsHost host;
  TestFeatureSet features;
  std::unique_ptr<GraphicsSettings> settings;
  ClientStateMachine m;
  ReportFlag flag;
};

TEST_F(GraphicsQueryTest, ReadAndTestSettingsByIndex) {
  using Id = GraphicsSettingId;
  settings->Set(Id::Bloom, 2);
  // Index 4 and the named getter must reach the same Bloom value.
  EXPECT_EQ(m.Int("GetGraphicsSetting", {4}), 2);
  EXPECT_EQ(m.Int("GetBloomSetting", {}), 2);
  // An index outside 0 to 33 gives neutral answers here and no script error: value 0, not an
  // index, and check result 3. The check takes the value first and the index second.
  for (int32_t index : {34, -1}) {
    EXPECT_EQ(m.Int("GetGraphicsSetting", {index}), 0);
    EXPECT_EQ(m.Int("IsGraphicsSettingIndex", {index}), 0);
    EXPECT_EQ(m.Int("CheckGraphicsSettingValue", {1, index}), 3);
  }
  EXPECT_EQ(m.Int("IsGraphicsSettingIndex", {33}), 1);
  EXPECT_EQ(m.Int("CheckInterfaceScaleSettingValue", {99}), 3);
  // Check result 1 means that the value is accepted and 3 that it is not; 100 is the smallest
  // interface scale allowed.
  EXPECT_EQ(m.Int("CheckInterfaceScaleSettingValue", {100}), 1);
  EXPECT_EQ(m.Int("CheckGraphicsSettingValue", {400, 11}), 1);
  // "VSync" is one higher to scripts.
  const int32_t vsync = settings->Value(Id::VSync);
  EXPECT_EQ(m.Int("GetVSyncSetting", {}), vsync + 1);
  // The check takes the script's value, one above the stored one. The stored minimum is therefore
  // accepted as minimum + 1, and the minimum itself, read as a script value, is one too low.
  EXPECT_EQ(m.Int("CheckVSyncSettingValue", {settings->Get(Id::VSync).Minimum() + 1}), 1);
  EXPECT_EQ(m.Int("CheckVSyncSettingValue", {settings->Get(Id::VSync).Minimum()}), 3);
  // Two opcodes read the same setting, and two others check the same value; they are compared with
  // each other so that the pairs cannot drift apart.
  EXPECT_EQ(m.Int("GetShadowsSetting", {}), m.Int("Opcode665", {}));
  EXPECT_EQ(m.Int("CheckShadowsSettingValue", {1}), m.Int("Opcode521", {1}));
  EXPECT_EQ(flag.cleared, 0) << "queries change nothing";
}

TEST_F(GraphicsQueryTest, PresetsWindowModeAndNamedSettings) {
  using Id = GraphicsSettingId;
  int32_t notified = 0;
  // Counts real changes of one setting, which lets the test tell a preset that writes nothing from
  // one that writes the same values again.
  settings->Get(Id::Bloom).onChange = [&notified](int, int) { ++notified; };
  ASSERT_EQ(m.Run("ApplyGraphicsPreset5", {}), ScriptStatus::Continue);
  EXPECT_EQ(settings->Value(Id::AutoSetup), 5);
  // A preset asks for 3, but the setting's maximum may be lower with the test's graphics host, so
  // the expected value is cut in the same way.
  EXPECT_EQ(settings->Value(Id::Bloom), std::min(3, settings->Get(Id::Bloom).Maximum()));
  EXPECT_EQ(settings->Value(Id::AmbientOcclusion), std::min(2, settings->Get(Id::AmbientOcclusion).Maximum()));
  EXPECT_EQ(m.Int("GetAutoSetupSetting", {}), 5);
  EXPECT_EQ(flag.cleared, 1);
  const int32_t before = notified;
  ASSERT_EQ(m.Run("ApplyGraphicsPreset5", {}), ScriptStatus::Continue);
  EXPECT_EQ(notified, before) << "a preset in force changes nothing";
  EXPECT_EQ(flag.cleared, 2) << "but still clears the report flag";
  ASSERT_EQ(m.Run("ApplyGraphicsPreset1", {}), ScriptStatus::Continue);
  EXPECT_EQ(settings->Value(Id::Bloom), 0);
  EXPECT_EQ(settings->Value(Id::AutoSetup), 1);
  // Clearing sets AutoSetup to 0, the value for no preset in force.
  ASSERT_EQ(m.Run("ClearGraphicsPreset", {}), ScriptStatus::Continue);
  EXPECT_EQ(settings->Value(Id::AutoSetup), 0);
  EXPECT_EQ(m.Int("GetWindowModeSetting", {}), settings->Value(Id::WindowMode));
  flag.fullScreen = true;
  // In full screen the answer is 3 whatever is stored, and both opcodes for the window mode follow
  // this rule.
  EXPECT_EQ(m.Int("GetWindowModeSetting", {}), 3);
  EXPECT_EQ(m.Int("GetWindowModeSettingAt1158", {}), 3);
  ASSERT_EQ(m.Run("SetFlickeringEffectsSetting", {0}), ScriptStatus::Continue);
  // The expected value is read from the settings, so the test holds even if the stored value is
  // not exactly the operand.
  EXPECT_EQ(m.Int("GetFlickeringEffectsSetting", {}), settings->Value(Id::FlickeringEffects));
  EXPECT_EQ(m.Int("GetDiskCacheSizeSetting", {}), settings->Value(Id::DiskCacheSize));
}

// --- Friends, ignore and chat channel entries ---

TEST(SocialEntryOperationsTest, EntriesByIndexWithNeutralAnswers) {
  ClientStateMachine m;
  // The friend count doubles as a loading state: -2 in the initial state, -1 in state 1 and the
  // real count in state 2. A script must therefore treat a negative count as not ready.
  EXPECT_EQ(m.Int("GetFriendCount", {}), -2);
  EXPECT_EQ(m.Int("GetFriendWorld", {0}), 0);
  FriendEntry f;
  f.name = String("Ann");
  f.world = 12;
  f.rank = 3;
  f.worldByte = 2;
  f.flagBit0 = true;
  f.worldValue = 77;
  f.worldName = String("World 12");
  f.extraText = String("note");
  m.gameState.social.friends.push_back(f);
  IgnoreEntry i;
  i.name = String("Bob");
  i.previousName = String("Bobby");
  i.extraText = String("third");
  i.flagBit1 = true;
  m.gameState.social.ignores.push_back(i);
  // The entry is already in the list, so the -1 and the rank of 0 below come from the loading
  // state and not from an empty list.
  m.gameState.social.friendsState = 1;
  EXPECT_EQ(m.Int("GetFriendCount", {}), -1);
  EXPECT_EQ(m.Int("GetFriendRank", {0}), 0) << "not loaded yet";
  m.gameState.social.friendsState = 2;
  EXPECT_EQ(m.Int("GetFriendCount", {}), 1);
  EXPECT_EQ(m.Int("GetIgnoreCount", {}), 1);
  struct IntCase {
    const char* name;
    int32_t index, expected;
  };
  // Outside the list, above it or below 0, the answer is 0 and not a script error.
  for (const IntCase& c : std::vector<IntCase>{{"GetFriendWorld", 0, 12}, {"GetFriendRank", 0, 3},
                                               {"GetFriendWorldKind", 0, 2}, {"GetFriendFlagA", 0, 1},
                                               {"GetFriendFlagB", 0, 0}, {"GetFriendValue", 0, 77},
                                               {"GetFriendWorldKind", 5, 0}, {"GetIgnoreFlag", 0, 1},
                                               {"GetIgnoreFlag", -1, 0}}) {
    EXPECT_EQ(m.Int(c.name, {c.index}), c.expected) << c.name << " " << c.index;
  }
  struct TextCase {
    const char* name;
    int32_t index;
    std::vector<std::string> expected;
  };
  // The operations for two names push the present name and the previous one. For a bad index they
  // still push two empty texts, so the script's stack stays balanced.
  for (const TextCase& c : std::vector<TextCase>{{"GetFriendNames", 0, {"Ann", ""}},
                                                 {"GetFriendNames", 1, {"", ""}},
                                                 {"GetFriendWorldName", 0, {"World 12"}},
                                                 {"GetFriendText", 0, {"note"}},
                                                 {"GetIgnoreName", 0, {"Bob"}},
                                                 {"GetIgnoreText", 0, {"third"}},
                                                 {"GetIgnoreNames", 0, {"Bob", "Bobby"}},
                                                 {"GetIgnoreNames", 3, {"", ""}}}) {
    ASSERT_EQ(m.Run(c.name, {c.index}), ScriptStatus::Continue) << c.name;
    EXPECT_EQ(m.Strings(), c.expected) << c.name << " " << c.index;
    EXPECT_TRUE(m.Ints().empty());
  }
  // The chat channel: a stale member list reads as nothing outside a channel.
  ChatChannelMember member;
  member.name = String("Cid");
  member.world = 5;
  member.rank = -1;
  member.worldName = String("World 5");
  m.gameState.chatChannel.members.push_back(member);
  // Being in a channel is judged by the channel's name, which is still empty here. The member's
  // name is then withheld, although the count below still reports the stale entry.
  ASSERT_EQ(m.Run("GetChatChannelMemberName", {0}), ScriptStatus::Continue);
  EXPECT_EQ(m.Strings(), (std::vector<std::string>{""}));
  EXPECT_EQ(m.Int("GetChatChannelMemberCount", {}), 1);
  // ValueA is -1 outside a channel. ValueB is the kick rank while in one, so it is 4 after the
  // name is set and -1 again after Leave.
  EXPECT_EQ(m.Int("GetChatChannelValueA", {}), -1);
  m.gameState.chatChannel.name = String("Hall");
  m.gameState.chatChannel.ownerName = String("Owner");
  m.gameState.chatChannel.kickRank = 4;
  EXPECT_EQ(m.Int("GetChatChannelMemberWorld", {0}), 5);
  // A rank of -1 is passed on as it is; the script cannot take it for a missing member, since
  // other member queries answer for the same index.
  EXPECT_EQ(m.Int("GetChatChannelMemberRank", {0}), -1);
  EXPECT_EQ(m.Int("GetChatChannelValueB", {}), 4);
  for (const char* name : {"GetChatChannelMemberName", "GetChatChannelMemberNameAt943"}) {
    ASSERT_EQ(m.Run(name, {0}), ScriptStatus::Continue);
    EXPECT_EQ(m.Strings(), (std::vector<std::string>{"Cid"}));
  }
  ASSERT_EQ(m.Run("GetChatChannelMemberWorldName", {0}), ScriptStatus::Continue);
  EXPECT_EQ(m.Strings(), (std::vector<std::string>{"World 5"}));
  ASSERT_EQ(m.Run("GetChatChannelName", {}), ScriptStatus::Continue);
  EXPECT_EQ(m.Strings(), (std::vector<std::string>{"Hall"}));
  ASSERT_EQ(m.Run("GetChatChannelText", {}), ScriptStatus::Continue);
  EXPECT_EQ(m.Strings(), (std::vector<std::string>{"Owner"}));
  m.gameState.chatChannel.Leave();
  EXPECT_EQ(m.Int("GetChatChannelValueA", {}), -1);
  EXPECT_EQ(m.Int("GetChatChannelValueB", {}), -1);
}

// --- Group settings and event records ---

class EventRecord : public test::NeutralEventEntity {
 public:
  // The three values are fixed at construction; the script flag is the one thing an operation can
  // change. It is public so that a test can check the entity itself and not just the opcode that
  // reads it.
  EventRecord(int32_t kind, uint32_t key, int32_t bounds) : kind_(kind), key_(key), bounds_(bounds) {}
  int32_t Kind() const override { return kind_; }
  VariableStorage* Variables() override { return nullptr; }
  int32_t BoundsValue() const override { return bounds_; }
  uint32_t Key() const override { return key_; }
  bool ScriptFlag() const override { return flag; }
  void SetScriptFlag(bool value) override { flag = value; }
  bool flag = false;

 private:
  int32_t kind_;
  uint32_t key_;
  int32_t bounds_;
};

TEST(GroupRecordOperationsTest, BoundGroupSettingsFields) {
  ClientStateMachine m;
  // With nothing bound the field reads 0. The record is then attached to the machine's state, not
  // to the hosts, so no new Bind is needed.
  EXPECT_EQ(m.Int("GetGroupSettingsValueA", {}), 0) << "nothing bound";
  auto record = std::make_shared<GroupSettings>();
  record->name = String("Clan");
  record->option1 = true;
  record->timeValue = 11;
  record->secondValue = 12;
  record->option2 = 13;
  record->option3 = 14;
  record->option4 = 15;
  GroupMember member;
  member.name = String("Dee");
  member.rank = 3;
  member.bitField = 0b1110;
  member.value = 40;
  member.flag = true;
  record->members.push_back(member);
  record->bannedNames.push_back(String("Eve"));
  m.State().boundVariables = record;
  struct IntCase {
    const char* name;
    std::vector<int32_t> operands;
    int32_t expected;
  };
  // The bits operation takes the member, the first bit and the last bit, both included: bits 2 to
  // 3 of 0b1110 are 0b11, which is 3. The range 0 to 31 covers the full width, where a mask made
  // by shifting 1 by 32 would be undefined. Member 4 does not exist and reads 0.
  for (const IntCase& c : std::vector<IntCase>{{"GetGroupSettingsByteA", {}, 1},
                                               {"GetGroupSettingsByteB", {}, 0},
                                               {"GetGroupSettingsValueA", {}, 11},
                                               {"GetGroupSettingsValueB", {}, 12},
                                               {"GetGroupSettingsValueC", {}, 13},
                                               {"GetGroupSettingsValueD", {}, 14},
                                               {"GetGroupSettingsValueE", {}, 15},
                                               {"GetGroupSettingsMemberCount", {}, 1},
                                               {"GetGroupSettingsMemberValueA", {0}, 3},
                                               {"GetGroupSettingsMemberValueB", {0}, 40},
                                               {"GetGroupSettingsMemberByte", {0}, 1},
                                               {"GetGroupSettingsMemberByte", {4}, 0},
                                               {"GetGroupSettingsMemberBits", {0, 0, 31}, 0b1110},
                                               {"GetGroupSettingsMemberBits", {0, 2, 3}, 3},
                                               {"GetGroupSettingsNameListCount", {}, 1}}) {
    EXPECT_EQ(m.Int(c.name, c.operands), c.expected) << c.name;
  }
  for (const auto& [name, operands, expected] :
       std::vector<std::tuple<const char*, std::vector<int32_t>, std::string>>{
           {"GetGroupSettingsName", {}, "Clan"},
           {"GetGroupSettingsMemberName", {0}, "Dee"},
           {"GetGroupSettingsNameListEntry", {0}, "Eve"},
           {"GetGroupSettingsNameListEntry", {1}, ""}}) {
    ASSERT_EQ(m.Run(name, operands), ScriptStatus::Continue);
    EXPECT_EQ(m.Strings(), (std::vector<std::string>{expected})) << name;
  }
}

TEST(GroupRecordOperationsTest, EventRecordValuesAndFlags) {
  ClientStateMachine m;
  auto entity = std::make_shared<EventRecord>(1, 0x12000457u, 300);
  auto location = std::make_shared<EventRecord>(1, 0, 40);
  m.State().eventEntity = entity;
  m.State().eventLocation = location;
  EXPECT_EQ(m.Int("GetEventEntityBoundsY", {}), 300);
  EXPECT_EQ(m.Int("GetEventLocationBoundsY", {}), 40);
  EXPECT_EQ(m.Int("GetEventObjectBoundsY", {}), 0) << "no event object";
  EXPECT_EQ(m.Int("IsEventEntityLocalPlayer", {}), 0) << "no local player";
  // Keys are compared without their top eight bits: 0x12000457 and 0x34000457 both leave 0x457, so
  // they count as the same player. The function's result tells whether there is a local player at
  // all.
  m.hosts.localPlayerKey = [](uint32_t& key) {
    key = 0x34000457u;  // differs only in bits 24 to 31
    return true;
  };
  m.Bind();
  EXPECT_EQ(m.Int("IsEventEntityLocalPlayer", {}), 1);
  // The flag is set by a value above 0, not by any nonzero one: -5 gives false and 2 gives true.
  // The empty list shows that the setter pushes nothing.
  EXPECT_EQ(m.Pushed("SetEventEntityFlag", {-5}), std::vector<int32_t>{});
  EXPECT_EQ(m.Int("GetEventEntityFlag", {}), 0);
  EXPECT_EQ(m.Pushed("SetEventEntityFlag", {2}), std::vector<int32_t>{});
  EXPECT_EQ(m.Int("GetEventEntityFlag", {}), 1);
  // The event location has kind 1: reads 0, a write is a script error.
  EXPECT_EQ(m.Int("GetEventLocationFlag", {}), 0);
  EXPECT_EQ(m.Run("SetEventLocationFlag", {1}), ScriptStatus::Error);
  // The failed write still takes its operand, but the location's flag must stay as it was.
  EXPECT_TRUE(m.Ints().empty()) << "the value was consumed";
  EXPECT_FALSE(location->flag);
}

// --- Input, login, launch and world values ---

class InputTable : public ClientInputSource {
 public:
  // The whole record is copied out on each read, so a test can change a field between two
  // operations without binding again.
  void Read(ClientInputValues& out) override { out = values; }
  bool GridFlag() override { return flag; }
  void SetGridFlag(bool value) override { flag = value; }
  int32_t GridMode() override { return mode; }
  void SetGridMode(int32_t value) override { mode = value; }
  bool CurrentGridReady() override { return false; }
  ClientInputValues values;
  bool flag = false;
  int32_t mode = 1;
};

TEST(ClientInputValueOperationsTest, RecordsReadThroughTheSource) {
  ClientStateMachine m;
  EXPECT_EQ(m.Int("GetPointerX", {}), 0) << "no source";
  InputTable input;
  m.hosts.input = &input;
  m.Bind();
  // Pointer positions are cut toward zero: 12.9 gives 12 and -0.5 gives 0, where rounding down
  // would give -1.
  input.values.pointerX = 12.9f;
  input.values.pointerY = -0.5f;
  input.values.buttons[0] = 1;
  input.values.buttons[2] = 4;
  input.values.flagWord = 0b101;
  input.values.replyByte1 = 9;
  input.values.headFlag = false;
  input.values.launchValueA = 5;
  // One 64-bit value that scripts receive as two integers, high half first: 5, then 7.
  input.values.loginValueA = (int64_t{5} << 32) | 7;
  EXPECT_EQ(m.Int("GetPointerX", {}), 12);
  EXPECT_EQ(m.Int("GetPointerY", {}), 0);
  EXPECT_EQ(m.Pushed("GetPointerButtons", {}), (std::vector<int32_t>{1, 0, 4}));
  EXPECT_EQ(m.Int("GetInputFlagBit0", {}), 1);
  EXPECT_EQ(m.Int("GetInputFlagBit1", {}), 0);
  EXPECT_EQ(m.Int("GetInputFlagBit2", {}), 1);
  // The record already holds 9, yet the answer is 0: login values are withheld until a local
  // player exists.
  EXPECT_EQ(m.Int("GetLoginReplyByte1", {}), 0) << "no local player";
  EXPECT_EQ(m.Pushed("GetLoginValueA", {}), (std::vector<int32_t>{0, 0}));
  input.values.hasLocalPlayer = true;
  // Both ends belong to the range, so 5 and 9 answer 1 while their neighbours 4 and 10 answer 0.
  for (const auto& [byte1, expected] : std::vector<std::pair<int32_t, int32_t>>{{4, 0}, {5, 1}, {9, 1}, {10, 0}}) {
    input.values.replyByte1 = byte1;
    EXPECT_EQ(m.Int("IsLoginReplyByte1InFiveToNine", {}), expected) << byte1;
  }
  EXPECT_EQ(m.Int("GetLoginReplyFlagA", {}), 0) << "head flag clear";
  input.values.headFlag = true;
  // The answer is 1 when the head flag is set and flagA is clear. It is inverted with respect to
  // flagA, as the next two lines show.
  EXPECT_EQ(m.Int("GetLoginReplyFlagA", {}), 1);
  input.values.flagA = true;
  EXPECT_EQ(m.Int("GetLoginReplyFlagA", {}), 0);
  EXPECT_EQ(m.Pushed("GetLoginValueA", {}), (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(m.Int("Opcode393", {}), 1) << "launch value A is 5";
  EXPECT_EQ(m.Int("Opcode850", {}), 0);
  EXPECT_EQ(m.Int("GetGpuVendorCode", {}), -1);
  // Any value above 0 selects mode 1 and the rest select mode 2, so 7 is stored as 1 and -3 as 2.
  for (const auto& [value, stored, modeOne] : std::vector<std::tuple<int32_t, int32_t, int32_t>>{
           {0, 2, 0}, {1, 1, 1}, {7, 1, 1}, {-3, 2, 0}}) {
    EXPECT_EQ(m.Pushed("SetMapCellGridMode", {value}), std::vector<int32_t>{});
    EXPECT_EQ(input.mode, stored) << value;
    EXPECT_EQ(m.Int("IsMapCellGridModeOne", {}), modeOne) << value;
  }
  EXPECT_EQ(m.Pushed("SetMapCellGridFlag", {3}), std::vector<int32_t>{});
  EXPECT_EQ(m.Int("GetMapCellGridFlag", {}), 1);
}

// --- Progress values, search cursors and table rows ---

class ProgressTable : public ProgressSource, public TableRowSource {
 public:
  // One object serves as both the progress source and the table row source, so the test binds it
  // twice under different hosts.
  void CacheProgress(CacheUpdateProgress& out) override { out = cache; }
  void SetCacheProgressFlag(bool value) override { cacheFlag = value; }
  void SetSceneRendererFlag(bool value) override { sceneFlag = value; }
  void GpuBenchmark(int32_t& state, uint64_t& tests, uint64_t& queued) override {
    state = benchmarkState;
    tests = benchmarkTests;
    queued = benchmarkQueued;
  }
  void ScenePreparation(uint32_t& done, uint32_t& entries) override {
    done = 3;
    entries = 4;
  }
  int32_t WorldLoadPercent() override { return percent; }
  int32_t WorldLoadCap() override { return 100; }
  bool WorldLoadFlag() override { return flag; }
  void SetWorldLoadValues(int32_t a, int32_t b, bool f) override {
    s1 = a;
    s2 = b;
    flag = f;
  }
  // Row 9 belongs to table 2, whose column 3 has two value types. Row 9 holds 6 values and the
  // default list 4, numbers chosen so that the two tuple counts differ.
  int32_t RowHeaderValue(int32_t row) override { return row == 9 ? 2 : 0; }
  uint32_t ColumnTypeCount(int32_t table, int32_t column) override { return table == 2 && column == 3 ? 2 : 0; }
  uint32_t RowValueCount(int32_t row, int32_t column) override { return row == 9 ? 6 : 0; }
  uint32_t DefaultValueCount(int32_t table, int32_t column) override { return 4; }
  void WeightedValues(int32_t id, int32_t& defaultValue, std::vector<int32_t>& values,
                      std::vector<uint32_t>& weights) override {
    defaultValue = 99;
    values = id == 1 ? std::vector<int32_t>{10, 20, 30} : std::vector<int32_t>{};
    // The weights are filled in even when there are no values, so an operation has to go by the
    // number of values.
    weights = {3, 7, 7};
  }
  CacheUpdateProgress cache;
  int32_t benchmarkState = 0;
  uint64_t benchmarkTests = 5, benchmarkQueued = 2;
  int32_t percent = 60;
  bool flag = true;
  int32_t s1 = 0, s2 = 0;
  bool cacheFlag = false;
  bool sceneFlag = false;
};

TEST(ProgressOperationsTest, UnboundProgressSaysOnceWhyItAnswersNothing) {
  ClientStateMachine m;
  ProgressTable progress;
  m.hosts.progress = &progress;
  m.Bind();
  DiagnosticCapture reports;
  EXPECT_EQ(m.Int("GetWorldLoadPercent", {}), 60);
  EXPECT_EQ(reports.Count("progress is not bound"), 0u);
  m.hosts.progress = nullptr;
  m.Bind();
  // The answer falls back to 0. Two readers and one setter run without a source here, and together
  // they must make a single report.
  EXPECT_EQ(m.Int("GetWorldLoadPercent", {}), 0);
  m.Int("GetCacheUpdateLoadPercent", {});
  EXPECT_EQ(m.Pushed("SetWorldLoadValues", {0, 50}), std::vector<int32_t>{});
  EXPECT_EQ(reports.Count("progress is not bound"), 1u);
}

TEST(ProgressOperationsTest, CacheBenchmarkSceneAndWorldProgress) {
  ClientStateMachine m;
  ProgressTable progress;
  m.hosts.progress = &progress;
  m.hosts.tableRows = &progress;
  m.Bind();
  progress.cache.state = 1;
  progress.cache.stepCount = 4;
  progress.cache.stepIndex = 1;
  // While preparing, step 1 of 4 reads as 5 and not as 25: this stage covers a small part of the
  // scale.
  EXPECT_EQ(m.Int("GetCacheUpdateLoadPercent", {}), 5);
  EXPECT_EQ(m.Int("IsCacheUpdatePreparing", {}), 1);
  EXPECT_EQ(m.Int("GetCacheRequestProgressMiB", {}), 0) << "while preparing";
  progress.cache.state = 2;
  CacheRequestProgress request;
  request.inUse = true;
  request.size = 8u << 20;
  request.received = request.expected = 100;
  request.valueX = 50;
  request.valueY = 25;
  request.weight = 1.0f;
  progress.cache.requests = {request};
  // The request has received all it expected, so the load is 100 percent, while the MiB values
  // below still show work left because they follow valueX and valueY.
  EXPECT_EQ(m.Int("GetCacheUpdateLoadPercent", {}), 100);
  EXPECT_EQ(m.Int("GetCacheRequestTotalMiB", {}), 8);
  // X / E = 0.5, Y / X = 0.5: remaining 8 x 0.5 x 0.5, progress 8 x (0.25 + 0.5).
  EXPECT_EQ(m.Int("GetCacheRequestRemainingMiB", {}), 2);
  EXPECT_EQ(m.Int("GetCacheRequestProgressMiB", {}), 6);
  EXPECT_EQ(m.Pushed("GetGpuBenchmarkProgress", {}), (std::vector<int32_t>{0, 40}));
  progress.benchmarkQueued = 5;
  EXPECT_EQ(m.Pushed("GetGpuBenchmarkProgress", {}), (std::vector<int32_t>{0, 0})) << "all still queued: none done";
  progress.benchmarkTests = 0;
  // With no tests there is nothing to divide by, and the answer is 100.
  EXPECT_EQ(m.Pushed("GetGpuBenchmarkProgress", {}), (std::vector<int32_t>{0, 100}));
  EXPECT_EQ(m.Int("GetScenePreparePercent", {}), 75);
  // The operands reach the source as its first two values; the third is worked out by comparing
  // the load percent with the second. The flag started as true, so false proves that it was
  // written.
  EXPECT_EQ(m.Pushed("SetWorldLoadValues", {0, 50}), std::vector<int32_t>{});
  EXPECT_FALSE(progress.flag) << "60 is not below 50";
  EXPECT_EQ(progress.s2, 50);
  EXPECT_EQ(m.Int("GetWorldLoadPercent", {}), 60);
  // Table rows and weighted values.
  EXPECT_EQ(m.Int("GetTableRowTupleCount", {9, 2 << 12 | 3 << 4}), 3);
  // Row 8 has no values of its own, so the default list counts: 4 / 2 = 2. A column without types,
  // as in the next line, answers 0 instead of dividing by zero.
  EXPECT_EQ(m.Int("GetTableRowTupleCount", {8, 2 << 12 | 3 << 4}), 2) << "the table's default list";
  EXPECT_EQ(m.Int("GetTableRowTupleCount", {9, 2 << 12 | 4 << 4}), 0) << "no value types";
  // The weights are 3, 7 and 7: 20 and 30 share the largest, and the earlier one is the answer. Id
  // 2 has no values and falls back to the default.
  EXPECT_EQ(m.Int("GetWeightedChoiceValue", {1}), 20);
  EXPECT_EQ(m.Int("GetWeightedChoiceValue", {2}), 99);
}

TEST(ProgressOperationsTest, SearchCursorsAndTheRunsInstructionCount) {
  ClientStateWorld w;
  ScriptSearchResults results;
  results.items = {5, 6, -1, 8};
  results.rows = {40, 41};
  w.hosts.searchResults = &results;
  // The instruction count is read from the runner that executes the script, so the machine's own
  // runner has to be bound.
  w.hosts.runner = &w.machine.runner;
  w.Bind();
  const std::string next = Op("GetNextItemSearchResult");
  // The -1 in third place ends the walk and empties the list, so 8 is not reached. This differs
  // from running off the end, which the next run checks.
  EXPECT_EQ(w.Run(Op("ResetItemSearchCursor") + next + next + next + next), ScriptStatus::Continue);
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{5, 6, -1, -1})) << "a result without definition clears the list";
  EXPECT_TRUE(results.items.empty());
  results.items = {5};
  EXPECT_EQ(w.Run(Op("ResetItemSearchCursor") + next + next), ScriptStatus::Continue);
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{5, -1}));
  EXPECT_EQ(results.items.size(), 1u) << "the end leaves the results in place";
  const std::string row = Op("GetNextTableRowSearchResult");
  // The walk over rows and the lookup by index are independent: the lookup still finds row 41
  // after the walk has ended, and index -1 answers -1.
  EXPECT_EQ(w.Run(row + row + row + Push({1}) + Op("GetTableRowSearchResult") + Push({-1}) +
                  Op("GetTableRowSearchResult")),
            ScriptStatus::Continue);
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{40, 41, -1, 41, -1}));
  // Three instructions before it: the count is that of the run so far.
  EXPECT_EQ(w.Run(Push({1, 2}) + Op("DiscardInt") + Op("GetInstructionCount")), ScriptStatus::Continue);
  // The remaining 1 is the pushed value that was not discarded. The 4 is two pushes, the discard
  // and GetInstructionCount itself, so the count includes the instruction that asks.
  EXPECT_EQ(w.Ints(), (std::vector<int32_t>{1, 4}));
}

}  // namespace
}  // namespace hlx::test
