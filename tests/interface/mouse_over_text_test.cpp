// The mouse-over text: built from the option menu's top entry and count, or
// from the targeting state; rebuilt by the component's per-tick update
// through its interface set's services, hidden while the menu is open.
#include <gtest/gtest.h>

#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/ComponentClientServices.h"
#include "interface/InterfaceManager.h"
#include "tests/interface/ComponentServicesStub.h"
#include "tests/interface/InterfaceTestSupport.h"

namespace hlx {
namespace {

// Tests set the public fields directly; EntryCount and TopEntry both read count, so the two
// answers cannot disagree.
class Menu final : public MouseOverMenu {
 public:
  int32_t EntryCount() const override { return count; }
  bool TopEntry(MenuEntryText& entry) const override {
    // With no entries the caller's entry is left untouched, so only the return value says whether
    // it was filled.
    if (count == 0) return false;
    entry = top;
    return true;
  }
  std::string SeparatorText() const override { return " "; }
  std::string MoreOptionsText() const override { return " more options"; }
  bool IsOpen() const override { return open; }
  bool ScriptDisplay() const override { return scriptDisplay; }

  int32_t count = 0;
  MenuEntryText top;
  bool open = false, scriptDisplay = false;
};

TEST(MouseOverText, BuiltFromTheTopEntryTheCountAndTheTargeting) {
  struct Case {
    int32_t count;
    MenuEntryText top;
    bool targeting;
    std::string expected;
  };
  // The suffix counts entries beyond the first two: 5 entries give "3 more options", 3 give 1, and
  // 2 give no suffix at all. Empty parts of an entry add no separator.
  const Case cases[] = {
      {0, {}, false, ""},
      {2, {"Walk here", "", "", {}}, false, "Walk here"},
      {5, {"Attack", "Goblin", "", {}}, false, "Attack Goblin<col=ffffff> / 3 more options"},
      {1, {"Use", "", "", {}}, true, "Use Bronze axe ->"},
      {3, {"Take", "Coins", "(x5)", {12, 40}}, false,
       "Take Coins (x5) <sprite=12> <sprite=40><col=ffffff> / 1 more options"},
  };
  for (const Case& c : cases) {
    Menu menu;
    menu.count = c.count;
    menu.top = c.top;
    // The targeting verb and name are passed for every row but show up only in the row with
    // targeting set.
    EXPECT_EQ(BuildMouseOverText(&menu, c.targeting, "Use", "Bronze axe"), c.expected) << c.expected;
  }
}

class Services final : public test::ComponentServicesStub {
 public:
  MouseOverMenu* OptionMenu() override { return &menu; }
  bool Targeting(std::string&, std::string&) override { return false; }
  // The class keyword makes Menu name the type even where a member function of that name would
  // hide it.
  class Menu menu;
};

TEST(MouseOverText, TheComponentsUpdateRewritesItsTextEachTick) {
  test::MemoryInterfaces source;
  test::TestHost host;
  InterfaceManager manager{host, &source, &CreateComponent, nullptr};
  Services services;
  manager.Set().services = &services;
  test::RecordSpec root;
  root.modes[0] = root.modes[1] = 1;
  root.extra = test::LayerExtra(0, 0);
  test::RecordSpec text;
  text.type = 4;
  text.kind = 1406;
  text.parent = 0;
  text.width = 100;
  text.height = 20;
  // This starting text differs from both expected results, so neither check can pass unless a tick
  // rewrote it.
  text.extra = test::TextExtra(1, 0, "file text", 0xFFFFFF, 0);
  // Order matters: the root is record 0, which the text names as parent, and the text is
  // components[1] below.
  source.Add(1, {root, text});
  manager.SetTopLevelInterface(1);
  manager.Tick(true);
  ASSERT_TRUE(manager.TopLevel());
  services.menu.count = 5;
  services.menu.top = {"Attack", "Goblin", "", {}};
  manager.Tick(true);
  // The reference is kept across the next tick, so that tick must update this same component, not
  // replace it.
  auto& shown = static_cast<TextComponent&>(*manager.TopLevel()->components[1].component);
  EXPECT_EQ(shown.text, "Attack Goblin<col=ffffff> / 3 more options");
  services.menu.count = 0;
  manager.Tick(true);
  EXPECT_EQ(shown.text, "");
}

}  // namespace
}  // namespace hlx
