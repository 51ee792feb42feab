// Client scripts read and drive the running client's right-click menu: the
// client init hands the script machine the menu of its interface runtime,
// and assembled scripts run on the init's runner against the real MiniMenu
// and the real entity tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/EntityWiring.h"
#include "app/init/InterfaceRuntime.h"
#include "core/buffer/ByteBuffer.h"
#include "interface/menu/MiniMenu.h"
#include "scene/actors/Actor.h"
#include "script/vm/Script.h"
#include "script/vm/ScriptRunner.h"
#include "tests/app/ManualClock.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/script/ScriptTestSupport.h"

namespace hlx {
namespace {

class MenuScriptApp final : public ClientApplication {
 public:
  explicit MenuScriptApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

using MenuRun = test::ClientScriptRun;

class ScriptMiniMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.bootDriver->SetBootComplete(true);
    InitClient(app);
    ASSERT_TRUE(app.clientMembers && app.clientMembers->entities);
    runtime = dynamic_cast<InterfaceRuntime*>(app.subsystems.interfaces.get());
    ASSERT_NE(runtime, nullptr);
    ASSERT_EQ(app.clientMembers->scriptContext.miniMenu, &runtime->ScriptMenu());
    menu = &runtime->Menu().Menu();
    ClientEntities& entities = *app.clientMembers->entities;
    pal = PlayerActor::Create(entities.world, 5);
    ASSERT_TRUE(pal);
    pal->name = "Pal";
    entities.players.EnsureRecord(5)->actor = pal;
    // The tick's list: "Cancel", then an NPC that has left, then the player.
    menu->Clear(true);
    menu->AddEntry("Talk-to", "Guide", -1, FindMiniMenuAction(9), {}, -1, 7, 0, 0, 7, false, false);
    menu->AddEntry("Trade with", "Pal", -1, FindMiniMenuAction(44), SharedRef<SceneNode>(pal), -1, 5, 0, 0, 5,
                   false, false);
  }
  void TearDown() override {
    if (app.clientMembers && app.clientMembers->entities) app.clientMembers->entities->players.RemoveRecord(5);
    pal.Reset();
    if (app.clientMembers) app.clientMembers->Release(app);
  }

  ManualClock clock;
  MenuScriptApp app{clock};
  InterfaceRuntime* runtime = nullptr;
  MiniMenu* menu = nullptr;
  SharedRef<PlayerActor> pal;
};

TEST_F(ScriptMiniMenuTest, ScriptsReadTheEntriesAndGroupsOfTheClientsMenu) {
  const MenuRun run = test::RunClientScript(app, R"(
script 1 "read"
  op @CountMiniMenuLists
  int -1
  int 0
  op @GetMiniMenuEntryText
  int -1
  int 2
  op @GetMiniMenuEntryText
  int -1
  int 3
  op @GetMiniMenuEntryText
  int 0
  op @GetMiniMenuGroup
  int 9
  op @GetMiniMenuGroup
  op @ReturnFromScript
end
)");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  // The last group placed ranks first in the order; group 0 counts from the last.
  const auto& groups = menu->GroupOrder();
  ASSERT_FALSE(groups.empty());
  const int32_t lastGroupSize = static_cast<int32_t>(groups.back()->entries.size());
  // Kind 7 (player), "Cancel" has no target kind and reads as 5, an index
  // past the list reads -1.
  EXPECT_EQ(run.ints, (std::vector<int32_t>{3, 0, 7, 0, 5, 0, -1, -1, lastGroupSize, 0}));
  EXPECT_EQ(run.strings, (std::vector<std::string>{"Trade with Pal", menu->Texts().cancel, "", groups.back()->name, ""}));
}

TEST_F(ScriptMiniMenuTest, ScriptsBindTheEntriesTargetsAndSetTheMenusFlags) {
  const MenuRun run = test::RunClientScript(app, R"(
script 1 "bind"
  int -1
  int 0
  op @SelectMenuPlayerAsEventEntity
  int -1
  int 1
  op @SelectMenuNpcAsEventEntity
  int -1
  int 1
  op @SelectMenuPlayerAsEventEntity
  int -1
  int 0
  op @SelectMenuComponentAsActive
  int -1
  int 2
  int 10
  int 20
  op @InvokeMiniMenuEntry
  int -1
  int 9
  int 10
  int 20
  op @InvokeMiniMenuEntry
  int 77
  op @SetMiniMenuValue3512
  int 0
  op @SetMiniMenuEnabled
  int 5
  int -1
  op @HasMiniMenuEntryForComponent
  op @ReturnFromScript
end
)");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  // The player is in the table, the NPC has left; an entry of another kind
  // binds nothing; invoking "Cancel" raises the cancel flag; an absent
  // entry is not invoked; a closed menu has no entries for components.
  EXPECT_EQ(run.ints, (std::vector<int32_t>{1, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(menu->cancelFlag, 1);
  EXPECT_EQ(menu->scriptValue, 77);
  EXPECT_FALSE(menu->enabled);

  // The bound entity is the player, kept alive by the state until it ends.
  ScriptMiniMenuHost& host = runtime->ScriptMenu();
  const ScriptMenuEntry* entry = nullptr;
  ASSERT_TRUE(host.FindEntry(-1, 0, entry));
  ScriptState state;
  ASSERT_EQ(host.BindTarget(*entry, state, false), ScriptBindResult::Bound);
  ASSERT_NE(state.eventEntity, nullptr);
  EXPECT_EQ(state.eventEntity->Kind(), 2);
  // Its index, key, name and the flag scripts keep on the actor itself.
  EXPECT_EQ(state.eventEntity->Index(), 5);
  EXPECT_EQ(state.eventEntity->Key(), (5u & 0xFFFFu) | (PlayerActor::kPlayerClass << 16));
  EXPECT_EQ(std::string(state.eventEntity->DisplayName().View()), "Pal");
  EXPECT_FALSE(state.eventEntity->ScriptFlag());
  state.eventEntity->SetScriptFlag(true);
  ScriptState again;
  ASSERT_EQ(host.BindTarget(*entry, again, false), ScriptBindResult::Bound);
  EXPECT_TRUE(again.eventEntity->ScriptFlag()) << "the flag stays with the player";
  again.Reset();
  EXPECT_EQ(host.FindPlayerByName(String("Pal")), 5);
  EXPECT_EQ(host.FindPlayerByName(String("Pa")), -1);
  state.Reset();
}

}  // namespace
}  // namespace hlx
