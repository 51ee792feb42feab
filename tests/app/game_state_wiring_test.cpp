#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/GameStateWiring.h"
#include "app/client/ClientVariableStore.h"
#include "app/client/ItemContainerStore.h"
#include "app/init/definitions/DefinitionWiring.h"
#include "app/init/scripts/VariableDomains.h"
#include "app/tick/GameStateReport.h"
#include "app/tick/TickRecords.h"
#include "protocol/EntityWorld.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "core/buffer/ByteBuffer.h"
#include "definitions/DefinitionManager.h"
#include "tests/app/LoginFixture.h"
#include "tests/app/TestWorldCache.h"
#include "tests/protocol/GameStateTestSupport.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace {

int32_t Deliver(test::DecoderFixture& f, int32_t opcode, const std::vector<uint8_t>& bytes) {
  ByteBuffer payload;
  payload.Resize(bytes.size());
  if (!bytes.empty()) std::memcpy(payload.Data(), bytes.data(), bytes.size());
  payload.SetPosition(0);
  const PacketStatus& status = f.decoders.Handler(opcode)(payload, static_cast<int32_t>(bytes.size()), nullptr);
  return payload.Failed() ? PacketStatus::Failed.code : status.code;
}

// The container packets, through the adapter, fill the application's store.
TEST(ApplicationItemContainers, ContainerPacketsFillTheApplicationsStore) {
  test::DecoderFixture f;
  ItemContainerStore store;
  ApplicationItemContainers containers(store);
  f.client.gameState.containers = &containers;
  // Container 7: slot 0 item 4 x 3 with variable 9 = 2, slot 1 empty.
  ASSERT_EQ(Deliver(f, 98, {0, 7, 2, 0, 2, 0, 5, 3, 1, 0, 9, 0, 0, 0, 2, 0, 0, 0, 0}), 0);
  ASSERT_EQ(Deliver(f, 98, {0, 7, 1, 0, 1, 0, 2, 1}), 0);  // the same id, flag 1
  const ItemContainer* container = store.Find(7, 0);
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(container->slots.size(), 2u);
  EXPECT_EQ(container->slots[0].objectId, 4);
  EXPECT_EQ(container->slots[0].count, 3);
  EXPECT_EQ(container->slots[1].objectId, -1);
  ASSERT_EQ(container->slotVariables.size(), 2u);
  ASSERT_TRUE(container->slotVariables[0]);
  ClientVariableDefinition nine;
  nine.id = 9;
  EXPECT_EQ(container->slotVariables[0]->Get(nine).intValue, 2);
  // Slot 0 emptied (item 0): its variables go.
  ASSERT_EQ(Deliver(f, 72, {0, 7, 2, 0, 0, 0}), 0);
  EXPECT_EQ(store.ReadSlot(7, 0, 0).objectId, -1);
  EXPECT_FALSE(container->slotVariables[0]);
  ASSERT_EQ(Deliver(f, 20, {0, 0, 7}), 0);
  EXPECT_EQ(store.Find(7, 0), nullptr);
  EXPECT_NE(store.Find(7, 1), nullptr);
  EXPECT_FALSE(store.Remove(7, 0));
}

// The skill update reaches the application's stat table; a stat the table
// does not hold changes nothing there.
TEST(ApplicationStatTable, SkillUpdatesFillTheApplicationsStatTable) {
  test::DecoderFixture f;
  ItemContainerStore containers;
  ClientVariableStore player;
  ClientVariableStore client;
  GameStateWiring wiring(containers, player, client);
  test::TestDefinitions definitions;
  wiring.Connect(f.client.gameState, &definitions, nullptr);
  auto table = std::make_unique<std::vector<StatRecord>>(1);
  wiring.ConnectStats(f.client.gameState, table);
  // Level byte 128 + 5, experience 250000000, skill byte 0 (skill 0).
  ASSERT_EQ(Deliver(f, 41, {133, 0x0E, 0xE6, 0xB2, 0x80, 0}), 0);
  const SkillState& skill = f.client.gameState.skills.entries.at(0);
  const StatRecord& stat = (*table)[0];
  EXPECT_EQ(stat.experience, static_cast<int32_t>(skill.experience));
  EXPECT_EQ(stat.level, skill.level);
  EXPECT_EQ(stat.currentLevel, 5);
  EXPECT_EQ(stat.tenths, definitions.FindSkill(0)->tenths ? 1 : 0);
  // Skill 1 (byte 255) is beyond the table: the game state has it, the table is untouched.
  if (definitions.SkillCount() > 1) {
    ASSERT_EQ(Deliver(f, 41, {129, 0, 0, 0, 1, 255}), 0);
    EXPECT_EQ(table->size(), 1u);
  }
  wiring.Disconnect(f.client.gameState);
  EXPECT_EQ(f.client.gameState.skillTarget, nullptr);
}

// The debug line names each change once, with what the records now hold;
// changes the rings no longer hold are counted, and a new game state (rings
// counted from 0 again) starts over.
TEST(GameStateReport, NamesWhatChangedOnceAndCountsWhatTheRingsNoLongerHold) {
  test::DecoderFixture f;
  ItemContainerStore containers;
  ClientVariableStore player;
  ClientVariableStore client;
  GameStateWiring wiring(containers, player, client);
  test::TestDefinitions definitions;
  wiring.Connect(f.client.gameState, &definitions, nullptr);
  GameState& state = f.client.gameState;
  GameStateReport report;
  EXPECT_EQ(report.Take(state, &containers), "");

  // Container 7: slot 0 item 4 x3, slot 1 empty; then player variable 12 = 5.
  ASSERT_EQ(Deliver(f, 98, {0, 7, 0, 0, 2, 0, 5, 3, 0, 0, 0}), 0);
  ASSERT_EQ(Deliver(f, 19, {0, 12, 0, 0, 5, 0}), 0);
  EXPECT_EQ(report.Take(state, &containers), "item container 7: 2 slots, 1 filled: 4 x3; player variable 12 = 5");
  EXPECT_EQ(report.Take(state, &containers), "") << "each change is named once";
  ASSERT_EQ(Deliver(f, 20, {0, 0, 7}), 0);
  EXPECT_EQ(report.Take(state, &containers), "item container 7: removed");

  for (int i = 0; i < 70; ++i) state.marks.Push(ChangeMarks::kVariableRing, 12);
  EXPECT_EQ(report.Take(state, &containers), "player variable 12 = 5 (6 earlier changes)");
  state.marks = ChangeMarks();
  state.marks.Push(ChangeMarks::kVariableRing, 12);
  EXPECT_EQ(report.Take(state, &containers), "player variable 12 = 5");
  wiring.Disconnect(state);
}

// The effects' line: the tile counts when they moved (a placement and a
// clearing in one packet are both counted), the actors' effect places when
// what they were made for changed, named at most eight and then counted,
// and new world records (counts from 0 again) start over.
TEST(GameStateReport, NamesTheWorldsSpotEffectsWhenTheyChange) {
  GameStateReport report;
  WorldObjects objects;
  PlayerActorTable players;
  NpcTable npcs;
  EXPECT_EQ(report.TakeEffects(objects, players, npcs), "");
  objects.tileEffectsPlaced = 1;
  objects.tileEffectsCleared = 1;
  EXPECT_EQ(report.TakeEffects(objects, players, npcs), "tile spot effects: 1 placed, 1 tile cleared");
  EXPECT_EQ(report.TakeEffects(objects, players, npcs), "") << "each change is named once";

  SharedRef<PlayerActor> player = PlayerActor::Create(SharedRef<SceneOwner>(), 7);
  ASSERT_TRUE(player);
  players.EnsureRecord(7)->actor = player;
  players.inView.push_back(7);
  EXPECT_EQ(report.TakeEffects(objects, players, npcs), "") << "no place made for an effect yet";
  player->effectRequests[0].id = 3;
  objects.tileEffectsPlaced = 3;
  EXPECT_EQ(report.TakeEffects(objects, players, npcs),
            "tile spot effects: 2 placed, 0 tiles cleared; actor effects: player 7 place 0 effect 3");
  std::vector<SharedRef<NpcActor>> crowd;
  for (int32_t i = 0; i < 9; ++i) {
    crowd.push_back(NpcActor::Create(SharedRef<SceneOwner>(), 20 + i));
    ASSERT_TRUE(crowd.back());
    crowd.back()->effectRequests[4].id = 50 + i;
    npcs.Insert(20 + i, crowd.back());
    ASSERT_TRUE(npcs.AddLocal(20 + i));
  }
  EXPECT_EQ(report.TakeEffects(objects, players, npcs),
            "actor effects: player 7 place 0 effect 3, NPC 20 place 4 effect 50, NPC 21 place 4 effect 51, "
            "NPC 22 place 4 effect 52, NPC 23 place 4 effect 53, NPC 24 place 4 effect 54, "
            "NPC 25 place 4 effect 55, NPC 26 place 4 effect 56 and 2 more");
  EXPECT_EQ(report.TakeEffects(objects, players, npcs), "");
  players.inView.clear();
  npcs.ClearLocal();
  EXPECT_EQ(report.TakeEffects(objects, players, npcs), "actor effects: none");
  objects = WorldObjects{};
  objects.tileEffectsCleared = 1;
  EXPECT_EQ(report.TakeEffects(objects, players, npcs), "tile spot effects: 0 placed, 1 tile cleared");
  npcs.Clear();
}

ClientVariableDefinition Variable(int32_t id) {
  ClientVariableDefinition definition;
  definition.id = id;
  return definition;
}

// After a world login the peer streams the game peer's state sequence; read
// through the ordinary loop in the game state, the packets land in the
// application's own records through the wiring the client init makes.
TEST(GameStateWiring, StatePacketsAfterAWorldLoginFillTheApplicationsRecords) {
  test::TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", login_test::PeerArgs({"--a", "world", "--state-scenario", "state"})));
  login_test::Fixture f(peer);
  ItemContainerStore containers;
  ClientVariableStore player;
  ClientVariableStore client;
  test::TestDefinitions definitions;  // what a loaded cache defines for the sequence's ids
  HuffmanCodec codec;
  test::BuildPlainCodec(codec);
  GameStateWiring wiring(containers, player, client);
  wiring.Connect(f.client.gameState, &definitions, &codec);

  f.host.state = ClientState::kLoggingIn;
  f.controller.StartLogin(LoginController::kWorldLogin, "player", "secret", "012345", true, false);
  f.RunAttempt();
  ASSERT_EQ(f.host.state, ClientState::kInGame);
  constexpr uint64_t kPackets = 31;
  test::ReadUntilCompleted(f.decoders, kPackets);
  ASSERT_EQ(f.decoders.TotalCompleted(), kPackets) << f.decoders.DebugDump();

  // Container 93: the full update sized by its definition, then slot 1.
  const ItemContainer* container = containers.Find(93, 0);
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(container->slots.size(), 28u);
  EXPECT_EQ(container->slots[0].objectId, 4);
  EXPECT_EQ(container->slots[0].count, 100000);
  EXPECT_EQ(container->slots[1].objectId, 8);
  EXPECT_EQ(container->slots[1].count, 3);
  ASSERT_TRUE(container->slotVariables.size() > 0 && container->slotVariables[0]);
  EXPECT_EQ(container->slotVariables[0]->Get(Variable(7)).intValue, 9);
  EXPECT_EQ(containers.Find(4, 0), nullptr) << "made, then deleted";
  // The player's variable 12 (the client's variables only seed the server's
  // record of them, which the game state keeps).
  EXPECT_EQ(player.Get(Variable(12)).intValue, 5);
  EXPECT_EQ(f.client.gameState.chat.nextNumber, 3) << "three chat lines kept, through the wired codec";
  // The server's value grids: grid 77 as the full set gave it (row 10,
  // column 1), its cell written to 8, then row 12 inserted in front.
  const ValueGridSet& grids = f.client.gameState.valueGrids;
  ASSERT_EQ(grids.Count(), 1);
  const ValueGrid& grid = grids.grids[0];
  EXPECT_EQ(grid.id, 77);
  EXPECT_EQ(grid.rowIds, (std::vector<int32_t>{12, 10}));
  EXPECT_EQ(grid.rowSlots, (std::vector<int32_t>{ValueGrid::kNoSlot, ValueGrid::kNoSlot}));
  EXPECT_EQ(grid.columnIds, (std::vector<int32_t>{1}));
  EXPECT_EQ(grid.Cell(0, 0), ValueGrid::kNoValue);
  EXPECT_EQ(grid.Cell(1, 0), 8);

  // Disconnected, the state no longer reaches the records.
  wiring.Disconnect(f.client.gameState);
  const GameState& state = f.client.gameState;
  EXPECT_EQ(state.containers, nullptr);
  EXPECT_EQ(state.variables, nullptr);
  EXPECT_EQ(state.definitions, nullptr);
  EXPECT_EQ(state.huffman, nullptr);
}

// The stores answer the script machine's values in the variable's type, and
// a persisted variable keeps its definition while its write waits for the
// settings node.
TEST(ClientVariableStorage, ValuesKeepTheirTypesAndLifetimes) {
  ClientVariableStore store;
  int32_t asked = 0;
  ClientVariableStorage storage(store, false, [&](int32_t id) {
    ++asked;
    return id == 2 ? 1 : id == 3 ? 2 : 0;
  });
  struct Case {
    int32_t id;
    ScriptValueType type;
    TypedValue value;
    std::string expected;
  };
  std::vector<Case> cases(4);
  cases[0] = {1, ScriptValueType::Int, {}, "-7"};
  cases[0].value.SetInt(-7);
  cases[1] = {2, ScriptValueType::Long, {}, "8589934592L"};
  cases[1].value.SetInt64(int64_t{1} << 33);
  cases[2] = {3, ScriptValueType::String, {}, "'abc'"};
  cases[2].value.SetString(String(std::string_view("abc")));
  cases[3] = {4, ScriptValueType::Int, {}, "0"};  // never written: the default
  for (size_t i = 0; i < cases.size(); ++i) {
    ScriptVariable variable;
    variable.id = cases[i].id;
    variable.type = cases[i].type;
    variable.defaultValue.SetInt(0);
    if (i < 3) storage.SetValue(variable, cases[i].value);
    EXPECT_EQ(test::ValueText(storage.GetValue(variable)), cases[i].expected) << cases[i].id;
  }
  EXPECT_EQ(asked, 4) << "each definition converted once";
  EXPECT_EQ(store.ChangedIds().count(3), 1u) << "a transmitted variable is recorded for the server";
  EXPECT_EQ(store.ChangedIds().count(2), 0u);
  // Bit fields go through the base variable; the player's store drops a value that does not fit.
  auto base = std::make_shared<ScriptVariable>();
  base->id = 1;
  ScriptVarBit bits;
  bits.base = base;
  bits.lowBit = 4;
  bits.highBit = 5;
  bool stored = false;
  storage.SetBits(bits, 2, stored);
  EXPECT_TRUE(stored);
  EXPECT_EQ(storage.GetBits(bits), 2);
  EXPECT_FALSE(storage.IgnoresBadBitWrites());
  ClientVariableStorage playerStorage(store, true);
  EXPECT_TRUE(playerStorage.IgnoresBadBitWrites());
}

// Without loaded definitions every lookup fails, and a quick-chat line the
// definitions cannot build is consumed unshown instead of holding the
// connection.
TEST(ApplicationGameDefinitions, WithoutLoadedDefinitionsLookupsFailAndPhrasesAreConsumed) {
  ApplicationGameDefinitions definitions(nullptr);
  EXPECT_EQ(definitions.FindVariable(0, 1), nullptr);
  EXPECT_EQ(definitions.FindVarBit(1), nullptr);
  EXPECT_EQ(definitions.ItemContainerSize(93), 0);
  EXPECT_EQ(definitions.FindSkill(0), nullptr);
  EXPECT_EQ(definitions.SkillCount(), 0);
  EXPECT_EQ(definitions.LifetimeOf(2, 1), 0);
  test::DecoderFixture f;
  f.client.gameState.definitions = &definitions;
  // A quick-chat line: a name, then the phrase id.
  const int32_t before = f.client.gameState.chat.nextNumber;
  EXPECT_EQ(Deliver(f, 110, {'B', 'o', 'b', 0, 0, 7}), test::kHandled);
  EXPECT_EQ(f.client.gameState.chat.nextNumber, before);
}

// A quick-chat line names a message template of the loaded cache: its text
// parts are filled with the values the packet carries, each read at the
// width the server sends its type (type 2: four bytes, type 4: one byte,
// type 3: none, so its value is 0). Values the packet does not hold fail
// it.
TEST(ApplicationGameDefinitions, QuickChatPhrasesAreFilledFromTheCachesTemplates) {
  test::TempHome home;
  test::TestWorldSession world;
  ASSERT_TRUE(world.Start(
      "put(24, 1, {3: defgen.template_file('Gained <xp in <days, <left.', params=(2, 4, 3))[0]})"));
  DefinitionManager manager(*world.session->manager);
  ASSERT_TRUE(world.session->RunUntil([&] { return manager.State() == 4 && manager.LoadingListSize() == 0; },
                                      [&] { manager.Update(); }));
  ApplicationGameDefinitions definitions(&manager);
  test::DecoderFixture f;
  f.client.gameState.definitions = &definitions;

  // The template loads on the first ask: the line waits, then shows.
  const std::vector<uint8_t> line = {'B', 'o', 'b', 0, 0, 3, 0, 0, 0x01, 0x2C, 9};
  int32_t status = Deliver(f, 110, line);
  ASSERT_TRUE(world.session->RunUntil([&] {
    if (status == test::kHandled) return true;
    manager.Update();
    status = Deliver(f, 110, line);
    return status == test::kHandled;
  }));
  const int32_t shown = f.client.gameState.chat.nextNumber - 1;
  const ChatMessage* message = f.client.gameState.chat.Find(shown);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text.View(), "Gained 300xp in 9days, 0left.");
  EXPECT_EQ(message->nameA.View(), "Bob");

  // A line whose values stop short fails as a packet, and shows nothing.
  const int32_t before = f.client.gameState.chat.nextNumber;
  EXPECT_EQ(Deliver(f, 110, {'B', 'o', 'b', 0, 0, 3, 0, 0}), test::kFailed);
  EXPECT_EQ(f.client.gameState.chat.nextNumber, before);
}

// The seven domains register once each, keep their stores across a second
// registration and lose exactly the stores taken away.
TEST(ScriptVariableDomains, SevenDomainsRegisterOnceAndHoldTheirStores) {
  ScriptVariableDomains domains;
  domains.RegisterAll();
  ASSERT_EQ(domains.Domains().size(), 7u);
  const uint32_t ids[] = {0, 1, 2, 5, 6, 7, 9};
  for (size_t i = 0; i < 7; ++i) EXPECT_NE(domains.Find(ids[i]), nullptr) << ids[i];
  VariableDomain zero;
  VariableDomain two;
  EXPECT_TRUE(domains.Bind(0, &zero));
  EXPECT_TRUE(domains.Bind(2, &two));
  EXPECT_FALSE(domains.Bind(3, &two)) << "no domain 3";
  domains.RegisterAll();
  EXPECT_FALSE(domains.Register(0));
  EXPECT_FALSE(domains.Register(4));
  EXPECT_EQ(domains.Domains().size(), 7u);
  EXPECT_EQ(domains.Store(0), &zero);
  domains.Unbind(&zero);
  EXPECT_EQ(domains.Store(0), nullptr);
  EXPECT_EQ(domains.Store(2), &two);
}

}  // namespace
}  // namespace hlx
