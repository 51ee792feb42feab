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
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/world/EntityWiring.h"
#include "camera/CameraSystem.h"
#include "core/buffer/ByteBuffer.h"
#include "interface/GameViewServices.h"
#include "interface/menu/MiniMenu.h"
#include "model/node/TransformNode.h"
#include "scene/actors/Actor.h"
#include "scene/locations/Location.h"
#include "script/vm/Script.h"
#include "script/vm/ScriptRunner.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/ManualClock.h"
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
    Inside(app).bootDriver->SetBootComplete(true);
    app.InitClient();
    ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->entities);
    runtime = Inside(app).subsystems.interfaces.get();
    ASSERT_NE(runtime, nullptr);
    ASSERT_EQ(Inside(app).clientMembers->scriptContext.miniMenu, &runtime->ScriptMenu());
    menu = &runtime->Menu().Menu();
    ClientEntities& entities = *Inside(app).clientMembers->entities;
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
    if (Inside(app).clientMembers && Inside(app).clientMembers->entities)
      Inside(app).clientMembers->entities->players.RemoveRecord(5);
    pal.Reset();
    app.ReleaseClientMembers();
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

// What a bound player says overhead reaches the scripts as the first chat
// mode lets it through: 0 and 3 every player, 1 only a player marked as a
// friend, any other mode none; no text, nothing. A bound NPC is not
// filtered.
TEST_F(ScriptMiniMenuTest, TheBoundActorsChatTextFollowsTheFirstChatMode) {
  ScriptMiniMenuHost& host = runtime->ScriptMenu();
  const ScriptMenuEntry* entry = nullptr;
  ASSERT_TRUE(host.FindEntry(-1, 0, entry));
  ScriptState state;
  ASSERT_EQ(host.BindTarget(*entry, state, false), ScriptBindResult::Bound);
  ASSERT_NE(state.eventEntity, nullptr);
  struct Case {
    int32_t mode;
    bool marked;
    const char* said;
    bool shown;
  };
  const Case cases[] = {
      {0, false, "hello", true}, {3, false, "hello", true}, {1, true, "hello", true}, {1, false, "hello", false},
      {2, true, "hello", false}, {-1, true, "hello", false}, {0, false, "", false},
  };
  for (const Case& c : cases) {
    pal->contactFlag = c.marked;
    pal->overheadText = c.said;
    String text;
    const bool shown = state.eventEntity->OverheadChatText(c.mode, text);
    EXPECT_EQ(shown, c.shown) << "mode " << c.mode << " marked " << c.marked << " text '" << c.said << "'";
    if (shown) { EXPECT_EQ(std::string(text.View()), c.said); }
  }
  state.Reset();

  ClientEntities& entities = *Inside(app).clientMembers->entities;
  SharedRef<NpcActor> guide = NpcActor::Create(SharedRef<SceneOwner>(entities.world), 7);
  ASSERT_TRUE(guide);
  guide->overheadText = "Welcome";
  entities.npcs.Insert(7, guide);
  ScriptMenuEntry npc;
  npc.kind = 4;
  npc.index = 7;
  ScriptState spoken;
  ASSERT_EQ(host.BindTarget(npc, spoken, false), ScriptBindResult::Bound);
  String text;
  EXPECT_TRUE(spoken.eventEntity->OverheadChatText(2, text)) << "no chat mode filters a character";
  EXPECT_EQ(std::string(text.View()), "Welcome");
  spoken.Reset();
  entities.npcs.Remove(7);
}

// The targets the scripts bind from the menu have screen positions in the
// game view: the camera of the last world frame and the game view's box.
// The view is the identity and the projection scales x and y by 1/1024 and
// puts z into w, so a point (x, y, z) lands at (x / 1024z, y / 1024z) with
// depth z; the box is 800 x 600 at (10, 20). A point is x = 400 (sx + 1) + 10
// and y = 300 (1 - sy) + 20 pixels.
TEST_F(ScriptMiniMenuTest, TheBoundTargetsAreProjectedWithTheLastWorldFramesCamera) {
  ClientEntities& entities = *Inside(app).clientMembers->entities;
  SharedRef<LocationEntity> door = LocationEntity::Create(entities.world, 0, 4242, LocationShapePlacement{}, 0, 0, 0, 0);
  ASSERT_TRUE(door);
  door->SetPosition(Vector3{0.0f, 0.0f, 2.0f});
  TransformNode::SetLocalBounds(door->transform, Aabb(Vector3{-256.0f, 0.0f, -1.0f}, Vector3{256.0f, 512.0f, 1.0f}));
  // The newest entry comes first: the door is entry 0, the player entry 1.
  menu->AddEntry("Open", "Door", -1, FindMiniMenuAction(3), SharedRef<SceneNode>(door), -1, 4242, 0, 0, 4242, false,
                 false);
  // Where the player is drawn (its node's place).
  const auto placePal = [&](float x, float y, float z) {
    pal->transform->position[0] = x;
    pal->transform->position[1] = y;
    pal->transform->position[2] = z;
  };
  placePal(512.0f, 100.0f, 2.0f);
  const char* script = R"(
script 1 "project"
  int -1
  int 1
  op @SelectMenuPlayerAsEventEntity
  int 156
  op @ProjectEventEntity
  op @GetEventEntityScreenRect
  int -1
  int 0
  op @SelectMenuLocationAsEventLocation
  int 0
  op @ProjectEventLocation
  op @GetEventLocationScreenRect
  op @ReturnFromScript
end
)";
  // Before any world frame nothing has a screen position.
  CameraSystem& cameras = *Inside(app).clientMembers->cameraSystem;
  cameras.frame.hasLastView = false;
  MenuRun run = test::RunClientScript(app, script);
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.ints, (std::vector<int32_t>{1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0}));

  Matrix projection;
  projection.At(0, 0) = 1.0f / 1024.0f;
  projection.At(1, 1) = 1.0f / 1024.0f;
  projection.At(2, 3) = 1.0f;
  projection.At(3, 3) = 0.0f;
  cameras.frame.lastView = Matrix::kIdentity;
  cameras.frame.lastProjection = projection;
  cameras.frame.hasLastView = true;
  runtime->GameView()->SetSceneBox(10, 20, 800, 600);
  run = test::RunClientScript(app, script);
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  // The player 156 above (512, 100, 2): (0.25, 0.125) at depth 2. It has no
  // model, so no screen box. The door at (0, 0, 2): the box's centre at
  // depth 2; its bounds (z 1 to 3) span x 0.75 to 1.25 and y 0.5 to 1 of
  // (sx + 1, 1 - sy) over their eight corners.
  EXPECT_EQ(run.ints, (std::vector<int32_t>{1, 510, 282, 2, 0, 0, 0, 0, 0, 1, 410, 320, 2, 1, 310, 170, 510, 320}));

  // Behind the eye the point keeps its own x and y (plus 1) at depth 1, and
  // the box is none; a hidden door has no box either.
  placePal(512.0f, 100.0f, -4.0f);
  door->hidden = 1;
  run = test::RunClientScript(app, script);
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.ints,
            (std::vector<int32_t>{1, 400 * 513 + 10, 300 * 257 + 20, 1, 0, 0, 0, 0, 0, 1, 410, 320, 2, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace hlx
