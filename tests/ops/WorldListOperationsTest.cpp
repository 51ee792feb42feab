// The world list's operations through the machine over a world table as the
// protocol keeps it: walking, looking up, sorting, requesting the list
// (packet 19) and choosing the game world's address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/LobbySession.h"
#include "ops/WorldListOperations.h"
#include "protocol/WorldList.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

class WorldListMachine : public OpsMachine {
 public:
  WorldListMachine() {
    RegisterWorldListOperations(table_);
    WorldListHosts hosts;
    hosts.list = &list;
    hosts.clientState = [this] { return clientState; };
    hosts.loginBusy = [this] { return loginBusy; };
    hosts.liveEnvironment = [this] { return live; };
    hosts.nowMs = [this] { return nowMs; };
    hosts.configuredDomain = [] { return std::string("example.test"); };
    BindWorldListHosts(hosts);
  }
  ~WorldListMachine() { BindWorldListHosts(WorldListHosts{}); }

  // Worlds as {id, flags, activity, host, count, ping}; the list arrives at `at`.
  void Arrive(const std::vector<WorldEntry>& worlds, int64_t at) {
    list.worlds.clear();
    for (const WorldEntry& w : worlds) list.worlds[w.id] = w;
    list.lowestId = list.worlds.begin()->first;
    list.highestId = list.worlds.rbegin()->first;
    list.valid = true;
    list.decodeTimeMs = at;
  }
  // The ids GetFirstWorld and GetNextWorld walk, up to the first -1.
  std::vector<int32_t> Walk() {
    std::vector<int32_t> ids;
    const char* op = "GetFirstWorld";
    for (int i = 0; i < 20; ++i, op = "GetNextWorld") {
      const std::vector<int32_t> ints = Pushed(op, {});
      if (ints.empty() || ints[0] == -1) break;
      ids.push_back(ints[0]);
    }
    return ids;
  }

  WorldList list;
  int32_t clientState = 20;
  bool loginBusy = false;
  bool live = false;
  int64_t nowMs = 100000;
};

WorldEntry World(int32_t id, uint32_t flags, const char* activity, const char* host, int32_t count, int32_t ping) {
  WorldEntry w;
  w.id = id;
  w.flags = flags;
  w.activity = String(std::string_view(activity));
  w.host = String(std::string_view(host));
  w.count = count;
  w.ping = ping;
  return w;
}

TEST(WorldListOperationsTest, WalkLookUpAndSort) {
  WorldListMachine ops;
  ops.Arrive({World(1, 0x8, "-", "beta.example.test", 2000, 50), World(2, 0x1, "Trade", "Alpha.example.test", -1, -1),
              World(5, 0x2, "Games", "gamma.example.test", 10, 999)},
             5000);
  EXPECT_EQ(ops.Walk(), (std::vector<int32_t>{1, 2, 5}));
  // After the last world the empty record, again and again.
  EXPECT_EQ(ops.Pushed("GetNextWorld", {}), (std::vector<int32_t>{-1, -1, 0, 0, 0}));
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(ops.Pushed("GetNextWorld", {}), (std::vector<int32_t>{-1, -1, 0, 0, 0}));
  EXPECT_EQ(ops.Pushed("GetWorldById", {2}), (std::vector<int32_t>{1, 2, -1, -1}));
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"", "Alpha.example.test", ""}));
  EXPECT_EQ(ops.Pushed("GetWorldById", {9}), (std::vector<int32_t>{-1, 0, 0, 0}));

  struct Sort {
    std::vector<int32_t> operands;  // primary, descending, secondary, descending
    std::vector<int32_t> order;
  };
  for (const Sort& s : std::vector<Sort>{
           {{1, 0, -1, 0}, {5, 1, 2}},   // player count, -1 last
           {{1, 1, -1, 0}, {1, 5, 2}},
           {{2, 0, -1, 0}, {2, 1, 5}},   // names without case
           {{3, 0, -1, 0}, {5, 2, 1}},   // no activity last
           {{3, 1, -1, 0}, {2, 5, 1}},   // in both orders
           {{4, 1, 0, 0}, {1, 2, 5}},    // flag bit 3 first, then the id
           {{8, 0, -1, 0}, {1, 5, 2}},   // ping, -1 as 1000
           {{8, 1, -1, 0}, {5, 1, 2}},   // descending, -1 stays -1
           {{7, 0, 0, 1}, {5, 1, 2}},    // bit 0 clear first, then ids descending
       }) {
    ASSERT_EQ(ops.Run("SortWorlds", s.operands), ScriptStatus::Continue);
    EXPECT_EQ(ops.Walk(), s.order) << s.operands[0] << " " << s.operands[1];
  }
}

TEST(WorldListOperationsTest, RequestsTheListOnceAtATime) {
  WorldListMachine ops;
  ops.Arrive({World(1, 0, "-", "a.example.test", 1, 1)}, 0);
  EXPECT_EQ(ops.Int("RequestWorldList", {}), 0);
  EXPECT_EQ(ops.Int("RequestWorldList", {}), 0);
  ASSERT_EQ(ops.requests.sent.size(), 1u);
  EXPECT_EQ(ops.requests.sent[0].number, 19);
  EXPECT_EQ(ops.requests.sent[0].sizeKind, 4);
  EXPECT_EQ(ops.requests.sent[0].payload, (std::vector<uint8_t>{0, 0, 0, 0}));
  // The list arrives: a new request only a second later.
  ops.Arrive({World(1, 0, "-", "a.example.test", 1, 1)}, ops.nowMs - 500);
  EXPECT_EQ(ops.Int("RequestWorldList", {}), 1);
  ops.nowMs += 600;
  EXPECT_EQ(ops.Int("RequestWorldList", {}), 0);
  EXPECT_EQ(ops.requests.sent.size(), 2u);
  // Not on another screen, nor while the login is busy.
  ops.clientState = 10;
  EXPECT_EQ(ops.Int("RequestWorldList", {}), 1);
  ops.clientState = 30;
  ops.loginBusy = true;
  EXPECT_EQ(ops.Int("RequestWorldList", {}), 1);
  EXPECT_EQ(ops.requests.sent.size(), 2u);
}

TEST(WorldListOperationsTest, GameWorldAddressFromTheListOrTheDomain) {
  WorldListMachine ops;
  ops.Arrive({World(12, 0x5, "-", "w12.other.net", 1, 1), World(13, 0, "-", "w13.example.test", 1, 1)}, 0);
  struct Case {
    int32_t world;
    std::string host;
    int32_t result;
  };
  for (const Case& c : std::vector<Case>{{12, "w12.other.net", 1},       // the listed host
                                         {12, "elsewhere.net", 0},       // neither listed nor in the domain
                                         {40, "w40.example.test", 1},    // a host of the domain
                                         {40, "badexample.test", 0},
                                         {12, "", 0}}) {
    EXPECT_EQ(ops.Int("SetGameWorldAddress", {c.world}, {c.host}), c.result) << c.host;
  }
  ASSERT_TRUE(ops.list.currentWorld);
  EXPECT_EQ(ops.list.currentWorld->worldId, 40);
  EXPECT_EQ(ops.list.currentWorld->portA, 40040);
  EXPECT_EQ(ops.list.currentWorld->portB, 50040);
  EXPECT_TRUE(ops.list.currentWorld->useSecondPort);
  ASSERT_EQ(ops.Int("SetGameWorldAddress", {12}, {"w12.other.net"}), 1);
  EXPECT_EQ(ops.list.currentWorld->portA, 40012);
  EXPECT_EQ(ops.list.currentWorld->portB, 50012);
  EXPECT_EQ(ops.Int("GetGameWorldFlags", {}), 5);
  ops.live = true;
  ASSERT_EQ(ops.Int("SetGameWorldAddress", {13}, {"w13.example.test"}), 1);
  EXPECT_EQ(ops.list.currentWorld->portA, 43594);
  EXPECT_EQ(ops.list.currentWorld->portB, 443);
  EXPECT_EQ(ops.Int("GetGameWorldFlags", {}), 0);
  // Outside the world selection nothing changes.
  ops.clientState = 30;
  EXPECT_EQ(ops.Int("SetGameWorldAddress", {12}, {"w12.other.net"}), 0);
  EXPECT_EQ(ops.list.currentWorld->worldId, 13);
  // The lobby's chosen world becomes the game world.
  ops.list.selectedWorld = std::make_shared<WorldRecord>();
  ops.list.selectedWorld->worldId = 12;
  ops.list.selectedWorld->host = String(std::string_view("w12.other.net"));
  ops.list.selectedWorld->portA = 1;
  ops.list.selectedWorld->portB = 2;
  ASSERT_EQ(ops.Run("ApplyPendingWorldAddress", {}), ScriptStatus::Continue);
  EXPECT_EQ(ops.list.currentWorld->worldId, 12);
  EXPECT_EQ(ops.list.currentWorld->portB, 2);
  // The pings' switch: on with 1, off with anything else.
  ASSERT_EQ(ops.Run("SetWorldListFlag", {1}), ScriptStatus::Continue);
  EXPECT_TRUE(ops.list.pinging);
  ASSERT_EQ(ops.Run("SetWorldListFlag", {2}), ScriptStatus::Continue);
  EXPECT_FALSE(ops.list.pinging);
}

}  // namespace
}  // namespace hlx::test

namespace hlx::test {
namespace {

TEST(WorldListOperationsTest, OpenLobbySessionFromTheLoginScreen) {
  struct Case {
    int32_t clientState;
    bool loginBusy;
    int32_t stage;
    int32_t after;
  };
  for (const Case& c : std::vector<Case>{{10, false, 0, 23}, {10, false, 30, 23}, {10, false, 5, 10},
                                         {10, true, 0, 10}, {20, false, 0, 20}}) {
    WorldListMachine ops;
    LobbySession session;
    session.stage = c.stage;
    GameStateHosts game = BoundGameStateHosts();
    game.lobbySession = &session;
    BindGameStateHosts(game);
    ops.clientState = c.clientState;
    ops.loginBusy = c.loginBusy;
    WorldListHosts hosts;
    hosts.clientState = [&] { return ops.clientState; };
    hosts.setClientState = [&](int32_t state) { ops.clientState = state; };
    hosts.loginBusy = [&] { return ops.loginBusy; };
    BindWorldListHosts(hosts);
    ASSERT_EQ(ops.Run("OpenLobbySession", {}), ScriptStatus::Continue);
    EXPECT_EQ(ops.clientState, c.after) << c.clientState << " " << c.stage;
  }
}

}  // namespace
}  // namespace hlx::test
