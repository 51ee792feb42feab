// The option builders: NPC and player option texts with their level colours
// and team rules, component options and the use-on-component packet, the
// world builder's tile entry and ground-item piles, and the helpers.
#include <gtest/gtest.h>

#include "interface/Component.h"
#include "interface/ComponentClasses.h"
#include "interface/menu/EntityPicking.h"
#include "interface/menu/MenuActionPackets.h"
#include "interface/menu/MiniMenu.h"
#include "scene/actors/Actor.h"
#include "tests/interface/MenuTestSupport.h"

namespace hlx {
namespace {

using test::Codes;
using test::MenuHost;
using test::TestEntity;

SharedRef<TestEntity> Npc(int32_t index, const std::string& name, int32_t level, const MenuNpcDefinition* d) {
  SharedRef<TestEntity> e = MakeShared<TestEntity>();
  e->kind = MenuWorldEntity::kNpc;
  e->npc.index = index;
  e->npc.name = name;
  e->npc.combatLevel = level;
  e->npc.definition = d;
  return e;
}

SharedRef<TestEntity> Player(int32_t index, const std::string& name, int32_t level) {
  SharedRef<TestEntity> e = MakeShared<TestEntity>();
  e->kind = MenuWorldEntity::kPlayer;
  e->player.index = index;
  e->player.displayName = name;
  e->player.combatLevel = level;
  e->player.combatLevelWithBonus = level;
  return e;
}

std::vector<std::string> Verbs(const MiniMenu::EntryList& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e->verb);
  return out;
}

TEST(MenuOptionTexts, LevelColourTags) {
  const std::vector<std::pair<int32_t, const char*>> rows = {
      {9, "<col=0x40ff00>"},  {10, "<col=0x00ff00>"}, {0, "<col=0xffff00>"}, {3, "<col=0xc0ff00>"},
      {-4, "<col=0xff7000>"}, {-10, "<col=0xff0000>"}, {-9, "<col=0xff3000>"}, {-1, "<col=0xffb000>"},
      {4, "<col=0x80ff00>"},  {-7, "<col=0xff3000>"}, {-6, "<col=0xff7000>"}};
  for (auto [d, tag] : rows) EXPECT_STREQ(LevelColourTag(d), tag) << d;
}

TEST(MenuOptionTexts, NpcOptionsFollowTheAttackModes) {
  MenuNpcDefinition d;
  d.ops = {"Talk-to", "Attack", "", "", "Examine", ""};
  MenuHost host;
  MiniMenu menu(host);
  menu.playerContext.combatLevel = 60;
  // Mode 0: every option, the name with the level suffix.
  menu.Clear(true);
  auto goblin = Npc(7, "Goblin", 51, &d);
  menu.AddNpcOptions(*goblin, false, 1);
  ASSERT_EQ(menu.MainList().size(), 4u);
  EXPECT_EQ(menu.MainList()[1]->target, "<col=ffff00>Goblin<col=0x40ff00> (level: 51)");
  EXPECT_EQ(Verbs(menu.MainList()), (std::vector<std::string>{"Cancel", "Examine", "Attack", "Talk-to"}));
  EXPECT_EQ(Codes(menu.MainList()), (std::vector<int32_t>{1006, 13, 10, 9}));
  EXPECT_EQ(menu.MainList()[1]->category, 1);
  EXPECT_EQ(menu.MainList()[2]->category, 0);
  // The same stamp adds nothing twice.
  menu.AddNpcOptions(*goblin, false, 1);
  EXPECT_EQ(menu.MainList().size(), 4u);
  // Mode 3: Attack hidden, Examine kept with category 1.
  menu.playerContext.npcMode = 3;
  menu.Clear(true);
  menu.AddNpcOptions(*goblin, false, 2);
  EXPECT_EQ(Verbs(menu.MainList()), (std::vector<std::string>{"Cancel", "Examine", "Talk-to"}));
  // Mode 1, ordering 1, the NPC stronger: Attack and Examine deprioritised and last.
  d.ordering = 1;
  menu.playerContext.npcMode = 1;
  auto strong = Npc(8, "Ogre", 80, &d);
  menu.Clear(true);
  menu.AddNpcOptions(*strong, false, 3);
  EXPECT_EQ(Codes(menu.MainList()), (std::vector<int32_t>{1006, 9, 2010, 2013}));
  // Mode 0, ordering 1: added after the others, not deprioritised.
  menu.playerContext.npcMode = 0;
  menu.Clear(true);
  menu.AddNpcOptions(*strong, false, 4);
  EXPECT_EQ(Codes(menu.MainList()), (std::vector<int32_t>{1006, 9, 10, 13}));
  // Option 6 uses 1003 / 3003; the hide mask hides options.
  d.ops[5] = "Pickpocket";
  d.ordering = 0;
  strong->npc.hideMask = 1u << 0;
  menu.Clear(true);
  menu.AddNpcOptions(*strong, false, 5);
  EXPECT_EQ(Codes(menu.MainList()), (std::vector<int32_t>{1006, 1003, 13, 10}));
}

TEST(MenuOptionTexts, PlayerOptionsTeamsSkillsAndTheWalkSuffix) {
  MenuHost host;
  MiniMenu menu(host);
  menu.playerContext.combatLevel = 60;
  menu.playerContext.localIndex = 1;
  menu.playerOptions[0].text = "Attack";
  menu.playerOptions[1].text = "Follow";
  menu.playerOptions[2].text = "Trade";
  menu.playerOptions[2].deprioritise = 1;
  auto bob = Player(5, "Bob", 63);
  for (int32_t mode : {0, 1, 2}) {
    menu.playerContext.playerMode = mode;
    menu.playerContext.team = 4;
    bob->player.team = 4;
    menu.Clear(true);
    menu.AddWalkHere(3, 4, 0);
    menu.AddPlayerOptions(*bob, 10 + mode);
    EXPECT_EQ(Codes(menu.MainList()), (std::vector<int32_t>{1006, 23, 2046, 45, 2044})) << mode;
  }
  EXPECT_EQ(menu.MainList()[2]->target, "<col=ffffff>Bob<col=0xffb000> (level: 63)");
  EXPECT_EQ(menu.MainList()[1]->suffix, "<col=ffffff>Bob<col=0xffb000> (level: 63)");
  menu.playerContext.playerMode = 3;
  menu.Clear(true);
  menu.AddPlayerOptions(*bob, 20);
  EXPECT_EQ(Codes(menu.MainList()), (std::vector<int32_t>{1006, 2046, 45}));
  // Skill levels.
  bob->player.skillLevel = 1500;
  menu.Clear(true);
  menu.AddPlayerOptions(*bob, 21);
  EXPECT_EQ(menu.MainList()[1]->target, "<col=ffffff>Bob (skill: 1500)");
  bob->player.skillLevel = -1;
  menu.Clear(true);
  menu.AddPlayerOptions(*bob, 22);
  EXPECT_EQ(menu.MainList()[1]->target, "<col=ffffff>Bob");
  // The local player in selection mode without mask bit 0x10: nothing.
  auto self = Player(1, "Me", 60);
  host.selection.active = true;
  host.selection.targetMask = 0x08;
  menu.Clear(true);
  menu.AddPlayerOptions(*self, 23);
  EXPECT_EQ(menu.MainList().size(), 1u);
  host.selection.targetMask = 0x10;
  host.selection.targetVerb = "Use";
  host.selection.selectedName = "Rope";
  menu.Clear(true);
  menu.AddPlayerOptions(*self, 24);
  ASSERT_EQ(menu.MainList().size(), 2u);
  EXPECT_EQ(menu.MainList()[1]->action->Code, 16);
  EXPECT_EQ(menu.MainList()[1]->target, "Rope -> <col=ffffff>Self");
}

// The host's definitions reach the entries: a shown item's icon ids become
// the sprites of the icon definitions (an icon without a sprite is left
// out), and an NPC option without a cursor takes the default option cursor.
TEST(MenuComponentOptions, ItemIconsAndTheDefaultOptionCursorComeFromTheHost) {
  MenuHost host;
  host.itemIcons[77] = {3, -1, 5};  // IconSprite gives id + 1000, -1 for -1
  host.defaultOptionCursor = 33;
  InterfaceSet* owner = nullptr;
  SharedRef<Component> c = MakeShared<TextComponent>(owner, static_cast<uint16_t>(0));
  c->interfaceId = 12;
  c->componentIndex = 5;
  c->opBase = "Rune";
  c->ops = {"Use"};
  MiniMenu menu(host);
  struct Case {
    int32_t object;
    std::vector<int32_t> icons;
  };
  for (const Case& k : {Case{77, {1003, 1005}}, Case{78, {}}, Case{0, {}}}) {
    SCOPED_TRACE(k.object);
    c->SetObject(k.object);
    menu.Clear(true);
    menu.AddComponentOptions(c);
    ASSERT_EQ(menu.MainList().size(), 2u);
    EXPECT_EQ(menu.MainList()[1]->spriteIds, k.icons);
  }

  MenuNpcInfo info;
  info.index = 9;
  menu.Clear(true);
  menu.AddNpcOptionEntry({}, info, 0, -1, "Goblin", "Talk-to", false, {}, false, 2);
  menu.AddNpcOptionEntry({}, info, 1, 12, "Goblin", "Trade", false, {}, false, 2);
  ASSERT_EQ(menu.MainList().size(), 3u);
  EXPECT_EQ(menu.MainList()[1]->cursor, 33);
  EXPECT_EQ(menu.MainList()[2]->cursor, 12);
}

TEST(MenuComponentOptions, OptionsFollowTheEventFlagsAndTheUidsKeys) {
  MenuHost host;
  InterfaceSet* owner = nullptr;
  SharedRef<Component> c = MakeShared<RectangleComponent>(owner, static_cast<uint16_t>(0));
  c->interfaceId = 12;
  c->componentIndex = 5;
  c->childIndex = 3;
  c->opBase = "Box";
  for (int32_t i = 1; i <= 10; ++i) c->ops.push_back("Op" + std::to_string(i));
  MiniMenu menu(host);
  // Without hooks every option is offered; options 6-10 rank below.
  menu.Clear(true);
  menu.AddComponentOptions(c);
  ASSERT_EQ(menu.MainList().size(), 11u);
  EXPECT_EQ(menu.MainList()[1]->verb, "Op10");
  EXPECT_EQ(menu.MainList()[1]->action->Code, 1007);
  EXPECT_EQ(menu.MainList()[10]->verb, "Op1");
  EXPECT_EQ(menu.MainList()[10]->action->Code, 57);
  const int32_t uid = (12 << 16) | 5;
  EXPECT_EQ(menu.MainList()[10]->args[3], uid);
  EXPECT_EQ(menu.MainList()[10]->args[2], 3);
  EXPECT_EQ(menu.MainList()[10]->args[1], 1);
  EXPECT_EQ(menu.MainList()[10]->groupKey, 3 * 5 + uid);
  // With hooks (none of kind 38) only the options the flags enable.
  c->hooks = std::make_unique<ComponentHooks>();
  EXPECT_EQ(menu.GetComponentOpText(*c, 0), "");
  EXPECT_EQ(menu.GetComponentOpText(*c, 10), "");
}

TEST(MenuComponentOptions, UseOnComponentPacketBytes) {
  const std::vector<uint8_t> bytes = MiniMenu::UseOnComponentPayload(5, 0x1234, 0x5678, 0x00010002, 0xFFFF,
                                                                     0x00030004);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x85, 0x00, 0x12, 0xB4, 0x78, 0x56, 0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF,
                                         0x00, 0x03, 0x00, 0x04}));
}

TEST(MenuActionPackets, FieldEncodings) {
  MenuPacketFields f;
  f.subject = 0x01020304;
  f.tileX = 0x0C35;
  f.tileY = 0x0C35;
  f.targetUid = 0x01020304;
  f.targetSlot = 1;
  f.targetItem = 2;
  f.localX = 0x1234;
  f.localY = 0x5678;
  EXPECT_EQ(MenuActionPayload(3, f), (std::vector<uint8_t>{1, 2, 3, 4, 0x80, 0xB5, 0x0C, 0xB5, 0x0C}));
  const std::vector<uint8_t> tile = MenuActionPayload(59, f);
  EXPECT_EQ(std::vector<uint8_t>(tile.begin() + 6, tile.begin() + 10), (std::vector<uint8_t>{3, 4, 1, 2}));
  const std::vector<uint8_t> npc = MenuActionPayload(8, f);
  EXPECT_EQ(std::vector<uint8_t>(npc.begin(), npc.begin() + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
  f.subject = 1;
  const std::vector<uint8_t> minimap = MenuActionPayload(23, f);
  EXPECT_EQ(MenuActionOpcode(23, 1), 120);
  EXPECT_EQ(minimap, (std::vector<uint8_t>{0, 0x0C, 0xB5, 0x35, 0x0C, 0xFF, 0xFF, 0, 0, 0x39, 0, 0, 0x59, 0x12, 0x34,
                                           0x56, 0x78, 0x3F}));
  f.flag = true;
  EXPECT_EQ(MenuActionPayload(44, f)[0], 0x81);
  EXPECT_EQ(MenuActionPayload(9, f).back(), 0x01);
  EXPECT_EQ(MenuActionPayload(8, f).back(), 0xFF);
  EXPECT_EQ(MenuActionPayload(15, f).front(), 0xFF);
  f.flag = false;
  f.open = true;
  EXPECT_EQ(MenuActionPayload(18, f)[2], 0x82);
  EXPECT_EQ(MenuActionOpcode(1004, 0), 32);
  EXPECT_EQ(MenuActionOpcode(2053, 0), 66);
  EXPECT_EQ(MenuActionOpcode(25, 0), -1);
}

// A flat ground at height 0 seen from above: the view looks down -y.
struct FlatGround : MenuSceneView {
  bool GroundHeight(int32_t, float x, float z, float& height) const override {
    height = 0.0f;
    return x < 100000.0f && z < 100000.0f;
  }
  bool RaisesLevel(int32_t, int32_t) const override { return false; }  // one level only
};

void LookDown(MenuSceneView& scene, float x, float z) {
  // Orthographic: world (x, y, z) -> clip ((x - cx) / 1024, (z - cz) / 1024, y / 10000).
  Matrix view;
  view.At(3, 0) = -x;
  view.At(3, 2) = -z;
  Matrix projection;
  projection.At(0, 0) = 1.0f / 1024.0f;
  projection.At(1, 1) = 0.0f;
  projection.At(2, 1) = 1.0f / 1024.0f;
  projection.At(1, 2) = -1.0f / 10000.0f;
  projection.At(2, 2) = 0.0f;
  scene.view = view;
  scene.projection = projection;
  Matrix::Multiply(scene.viewProjection, view, projection);
  scene.cameraX = x;
  scene.cameraZ = z;
  scene.viewWidth = 200;
  scene.viewHeight = 200;
}

TEST(MenuWorldOptions, EmptyTerrainOffersOnlyWalkHereAndPilesOnlyWhatTheirDefinitionsAllow) {
  MenuHost host;
  MiniMenu menu(host);
  menu.playerContext.hasLocalPlayer = true;
  FlatGround scene;
  LookDown(scene, 5376.0f, 5376.0f);
  menu.Clear(true);
  menu.AddWorldOptions(&scene, 100, 100, 200, 200);
  ASSERT_EQ(menu.MainList().size(), 2u);
  EXPECT_EQ(menu.MainList()[1]->verb, "Walk here");
  EXPECT_EQ(menu.MainList()[1]->args[2], 10);
  EXPECT_EQ(menu.MainList()[1]->args[3], 10);

  // A pile of three items whose middle item has no definition: only the top.
  host.items[100] = MenuItemDefinition{"Coins", {"", "", "Take", "", "", "Examine"}, {}, {}, false, 0, true};
  host.items[300] = MenuItemDefinition{"Bones", {"", "", "Take", "", "", ""}, {}, {}, true, 0x123456, false};
  auto pile = MakeShared<TestEntity>();
  pile->kind = MenuWorldEntity::kPile;
  pile->position = {5376.0f + 100.0f, 0.0f, 5376.0f};
  pile->pile = {100, 200, 300};
  pile->quickHit = true;
  pile->shape = {0, 100, 100, 0, 0, 50};
  scene.pickables = {pile};
  menu.Clear(true);
  menu.AddWorldOptions(&scene, 100, 100, 200, 200);
  ASSERT_EQ(menu.MainList().size(), 3u);
  EXPECT_EQ(menu.MainList()[2]->verb, "Take");
  EXPECT_EQ(menu.MainList()[2]->target, "<col=123456>Bones");
  EXPECT_EQ(menu.MainList()[2]->action->Code, 20);
  EXPECT_EQ(menu.MainList()[2]->args[1], 300);
  EXPECT_EQ(menu.MainList()[2]->args[2], 10);
  // With the middle defined, the bottom item takes the first default colour.
  host.items[200] = MenuItemDefinition{"Rune", {}, {}, {}, false, 0, false};
  menu.Clear(true);
  menu.AddWorldOptions(&scene, 100, 100, 200, 200);
  EXPECT_EQ(menu.MainList().back()->target, "<col=ffffff>Coins");
  EXPECT_EQ(menu.MainList().back()->verb, "Take");

  // Selection mode without bit 0x40: no walk entry.
  host.selection.active = true;
  host.selection.targetMask = 0x01;
  scene.pickables.clear();
  menu.Clear(true);
  menu.AddWorldOptions(&scene, 100, 100, 200, 200);
  EXPECT_EQ(menu.MainList().size(), 1u);
}

TEST(MenuWorldOptions, NpcUnderThePointerGetsItsOptionsNearestLast) {
  MenuHost host;
  MiniMenu menu(host);
  menu.playerContext.hasLocalPlayer = true;
  FlatGround scene;
  LookDown(scene, 5120.0f, 5120.0f);
  MenuNpcDefinition d;
  d.ops = {"Talk-to", "", "", "", "", ""};
  auto a = Npc(1, "Near", 0, &d);
  auto b = Npc(2, "Far", 0, &d);
  a->position = {5376.0f, 400.0f, 5376.0f};
  b->position = {5376.0f, 100.0f, 5376.0f};
  for (auto* e : {a.get(), b.get()}) {
    e->quickHit = true;
    e->shape = {0, 100, 100, 0, 0, 20};
  }
  scene.pickables = {a, b};
  menu.Clear(true);
  menu.AddWorldOptions(&scene, 100, 100, 200, 200);
  ASSERT_EQ(menu.MainList().size(), 4u);
  EXPECT_EQ(menu.MainList()[2]->target, "<col=ffff00>Far");
  EXPECT_EQ(menu.MainList()[3]->target, "<col=ffff00>Near");
}

// The world went (the client left it for the login screen, where no menu
// is built from the world again): the menu lets go of every node of it,
// whether an entry names it (the retained world entries, the list, the
// default and top entries, a click pending on it) or the last pick holds
// it, and is left with its cancel entry.
TEST(MenuWorldOptions, ForgettingTheWorldLetsGoOfEveryNodeItsEntriesAndPickHeld) {
  MenuHost host;
  MiniMenu menu(host);
  menu.playerContext.hasLocalPlayer = true;
  FlatGround scene;
  LookDown(scene, 5120.0f, 5120.0f);
  MenuNpcDefinition d;
  d.ops = {"Talk-to", "", "", "", "Examine", ""};
  std::vector<WeakRef<SceneNode>> nodes;
  for (int32_t i = 0; i < 2; ++i) {
    SharedRef<TestEntity> npc = Npc(10 + i, "Guard", 0, &d);
    SharedRef<NpcActor> actor = NpcActor::Create(SharedRef<SceneOwner>(), 10 + i);
    ASSERT_TRUE(actor);
    npc->node = SharedRef<SceneNode>(actor);
    npc->position = {5376.0f, 100.0f * static_cast<float>(i + 1), 5376.0f};
    npc->quickHit = true;
    npc->shape = {0, 100, 100, 0, 0, 20};
    nodes.emplace_back(npc->node);
    scene.pickables.push_back(SharedRef<MenuWorldEntity>(npc));
  }
  menu.Clear(true);
  menu.AddWorldOptions(&scene, 100, 100, 200, 200);
  menu.Update();
  // A select click on the top entry, deferred to the next tick.
  host.deferred = true;
  host.Press(100.0f, 100.0f, 0);
  menu.Update();
  host.press.reset();
  scene.pickables.clear();
  for (const WeakRef<SceneNode>& node : nodes) {
    ASSERT_FALSE(node.Expired()) << "the menu holds what it offers";
  }
  ASSERT_TRUE(menu.TopEntry() && menu.TopEntry()->targetNode) << "the top entry names an NPC";
  // A row as the scripts' view of the menu keeps it.
  const SharedRef<MiniMenuEntry> row = menu.TopEntry();

  menu.ForgetWorld();
  EXPECT_FALSE(row->targetNode) << "a row held outside the menu names no node of the world";
  for (size_t i = 0; i < nodes.size(); ++i) EXPECT_TRUE(nodes[i].Expired()) << i;
  ASSERT_EQ(menu.MainList().size(), 1u);
  EXPECT_EQ(menu.MainList()[0].get(), menu.CancelEntry().get());
  EXPECT_TRUE(menu.RetainedMain().empty());
  EXPECT_EQ(menu.PendingClick(), 0);
  // The menu is built again as before once there is a world.
  menu.AddWorldOptions(&scene, 100, 100, 200, 200);
  menu.Update();
  EXPECT_EQ(Verbs(menu.MainList()).back(), "Walk here");
}

TEST(MenuHelpers, RangeKeyValuesAndGroundPick) {
  TestEntity e;
  e.position = {1000.0f, 0.0f, 2000.0f};
  e.size = 2;
  EXPECT_TRUE(IsEntityInSceneRange(e, 2, 0, 1000, 2000));
  EXPECT_FALSE(IsEntityInSceneRange(e, 1, 0, 1000, 2000));
  EXPECT_FALSE(IsEntityInSceneRange(e, 2, 0, 1001, 2000));

  KeyValueDefinition kv;
  kv.hasList = true;
  kv.list = {{1, 10}, {3, 30}, {3, 31}, {7, 70}};
  EXPECT_EQ(KeyValueDefinition::GetInt(&kv, 3, -1), 30);
  EXPECT_EQ(KeyValueDefinition::GetInt(&kv, 4, -1), -1);
  EXPECT_EQ(KeyValueDefinition::GetInt(nullptr, 3, -5), -5);
  EXPECT_EQ(KeyValueDefinition::EqualRange(kv.list, 3), (std::pair<size_t, size_t>{1, 3}));

  MenuHost host;
  MiniMenu menu(host);
  menu.playerContext.hasLocalPlayer = true;
  FlatGround scene;
  // Every sample above the ground: no hit.
  EXPECT_EQ(menu.PickGround(scene, {10, 500, 10}, {1000, 100, 10}, 4), -1.0f);
  // Negative x is skipped, not tested.
  EXPECT_EQ(menu.PickGround(scene, {-1000, -50, 10}, {-10, -50, 10}, 4), -1.0f);
  // One step: the first qualifying sample, no refinement.
  const float t = menu.PickGround(scene, {10, 100, 10}, {10, -100, 10}, 1);
  EXPECT_NEAR(t, 0.501f, 2e-3f);
  const float refined = menu.PickGround(scene, {10, 100, 10}, {10, -100, 10}, 4);
  EXPECT_GT(refined, 0.49f);
  EXPECT_LT(refined, 0.51f);
}

TEST(MenuHelpers, SortByViewDepthLargestFirst) {
  std::vector<SharedRef<MenuWorldEntity>> list;
  for (float depth : {0.3f, 0.9f, 0.1f, 0.5f}) {
    auto e = MakeShared<TestEntity>();
    e->depthKey = depth;
    list.push_back(e);
  }
  SortByViewDepth(list);
  EXPECT_EQ(list[0]->depthKey, 0.9f);
  EXPECT_EQ(list[3]->depthKey, 0.1f);
}

}  // namespace
}  // namespace hlx
