/*
 * Drives packets that store client state (player values, lobby status codes, the world list and
 * world switches) through a real decoder set and checks what each leaves behind. The byte builders
 * put an opcode and, where the packet needs one, a length in front of a body. Wired sends the
 * result over a loopback connection and pumps the decoders until the packets complete, after which
 * the test reads the client's fields directly. State persists between deliveries within one test,
 * so later cases start from what earlier ones stored. The last test uses no connection and calls
 * the player accessors directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/PacketDecoderSet.h"
#include "tests/protocol/ProtocolTestSupport.h"

namespace hlx {
namespace {

using test::DecoderFixture;
using test::LoopbackServer;
using test::WaitAvailable;

// A fixture whose game connection reads plain packets written by the test.
struct Wired : DecoderFixture {
  // The result is kept for the tests to assert on, since gtest's fatal assertions cannot be used
  // in a constructor.
  Wired() { connected = server.Connect(game); }
  // Sends the packets and reads until all of them completed.
  void Deliver(const std::vector<uint8_t>& bytes, uint64_t packets = 1) {
    // The total is cumulative over the fixture's life, so it is read before sending and the loop
    // waits for the difference.
    const uint64_t before = decoders.TotalCompleted();
    server.Send(bytes);
    // Bytes may arrive over several reads, hence the repeated calls. Running out of time fails
    // nothing here: a packet that never completes shows only in the caller's checks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (decoders.TotalCompleted() < before + packets && std::chrono::steady_clock::now() < deadline) {
      decoders.ReadPackets(game);
    }
  }
  LoopbackServer server;
  bool connected = false;
};

// Takes ints so that variables and values such as 200 can be listed without a narrowing error;
// only the low eight bits of each are kept.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// Plain two-byte opcode form for opcodes from 128.
std::vector<uint8_t> Opcode(int opcode) {
  if (opcode < 128) return {static_cast<uint8_t>(opcode)};
  // The set top bit marks the long form: 194 becomes 0x80, 0xC2.
  return {static_cast<uint8_t>(0x80 | (opcode >> 8)), static_cast<uint8_t>(opcode & 0xFF)};
}

// For packets of fixed size, which carry no length between opcode and body.
std::vector<uint8_t> Packet(int opcode, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out = Opcode(opcode);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(LocalPlayerPackets, StoreTheirValues) {
  Wired w;
  ASSERT_TRUE(w.connected);
  w.client.localPlayer = std::make_unique<LocalPlayer>(w.client.players);
  LocalPlayer& player = *w.client.localPlayer;
  struct Case {
    int opcode;
    std::vector<uint8_t> body;
    // A function, because the value must be read after the delivery and not while the table is
    // built.
    std::function<int64_t()> stored;
    int64_t expected;
  };
  // The expected values pin byte order and sign. 112 stays unsigned. 144 sends its middle byte
  // last: 1, 2, 3 is 0x010302, or 66306. 148 is a signed 32-bit number shifted down by eight, so
  // 0x80000001 gives -8388608. 182 is 128 minus the byte, modulo 256: 128 - 200 = -72, stored as
  // 184.
  const std::vector<Case> cases = {
      {112, Bytes({0xFF, 0, 0, 1}), [&] { return int64_t{player.value112}; }, 0xFF000001LL},
      {144, Bytes({1, 2, 3}), [&] { return int64_t{player.value144}; }, 66306},
      {148, Bytes({0x80, 0, 0, 1}), [&] { return int64_t{player.value148}; }, -8388608},
      {148, Bytes({0x7F, 0xFF, 0xFF, 0}), [&] { return int64_t{player.value148}; }, 8388607},
      {176, Bytes({200}), [&] { return int64_t{player.value176}; }, 200},
      {182, Bytes({0}), [&] { return int64_t{player.value182}; }, 128},
      {182, Bytes({200}), [&] { return int64_t{player.value182}; }, 184},
  };
  for (const Case& c : cases) {
    w.Deliver(Packet(c.opcode, c.body));
    EXPECT_EQ(c.stored(), c.expected) << c.opcode;
  }
  // The low byte of 148 that the shift drops feeds this flag. The last case ended in 0, clearing
  // what the earlier one ending in 1 had set.
  EXPECT_FALSE(player.flag148);
  w.Deliver(Packet(148, Bytes({0x80, 0, 0, 1})));
  EXPECT_TRUE(player.flag148);
}

TEST(LocalPlayerPackets, ChangeNothingWithoutALocalPlayer) {
  Wired w;
  ASSERT_TRUE(w.connected);
  // The packet must still be consumed as a success when there is no player to store into.
  w.Deliver(Packet(176, Bytes({5})));
  EXPECT_EQ(w.decoders.Counters(176).completed, 1u);
  EXPECT_EQ(w.decoders.Counters(176).failed, 0u);
}

TEST(LobbyStatusPackets, KeepOnlyTheirKnownCodes) {
  Wired w;
  ASSERT_TRUE(w.connected);
  struct Case {
    int opcode;
    int value;
    int index;
    int stored;
  };
  // Each opcode owns one slot of the values. A code it does not keep is stored as 3 and does not
  // leave the old one: 129 with 0 replaces the 38 before it.
  const std::vector<Case> cases = {{129, 11, 0, 3}, {129, 38, 0, 38}, {129, 0, 0, 3}, {129, 1, 0, 3},
                                   {156, 21, 1, 21}, {156, 4, 1, 3},  {163, 8, 2, 8},  {163, 9, 2, 3},
                                   {193, 4, 3, 4},   {193, 5, 3, 3}};
  for (const Case& c : cases) {
    // Refilled for each case because 193 empties the text while the other three must leave it
    // alone.
    w.client.lobbyStatus.statusText = String("busy");
    w.Deliver(Packet(c.opcode, Bytes({c.value})));
    EXPECT_EQ(w.client.lobbyStatus.values[c.index], c.stored) << c.opcode << " " << c.value;
    EXPECT_EQ(w.client.lobbyStatus.statusText.IsEmpty(), c.opcode == 193) << c.opcode;
  }
}

// Strings end at a zero byte, so the text itself must not contain one.
std::vector<uint8_t> GameString(const std::string& text) {
  std::vector<uint8_t> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

// The world list as the server sends it: 2, 1, the full table, then a count per world.
std::vector<uint8_t> WorldListBytes() {
  std::vector<uint8_t> list = {2, 1, 2};  // two worlds
  for (int id : {1, 200}) {
    if (id < 128) {
      list.push_back(static_cast<uint8_t>(id));
    } else {
      // Ids use the same short or long form as opcodes: 1 is one byte, 200 is 0x80, 0xC8.
      list.push_back(static_cast<uint8_t>(0x80 | (id >> 8)));
      list.push_back(static_cast<uint8_t>(id & 0xFF));
    }
    Append(list, Bytes({0, 0, 0, 5, 7}));  // flags 5, location 7
    Append(list, GameString("activity"));
    Append(list, GameString(id == 1 ? "localhost" : "127.0.0.1"));
  }
  Append(list, Bytes({1, 0, 42}));            // world 1: 42 players
  Append(list, Bytes({0x80, 200, 0xFF, 0xFF}));  // world 200: 65535 → -1
  return list;
}

// The length is two bytes, high byte first, and counts the body alone.
std::vector<uint8_t> LengthPrefixed2(int opcode, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out = Opcode(opcode);
  out.push_back(static_cast<uint8_t>(body.size() >> 8));
  out.push_back(static_cast<uint8_t>(body.size()));
  Append(out, body);
  return out;
}

// With a single length byte the body must stay within 255 bytes, or the length wraps.
std::vector<uint8_t> LengthPrefixed1(int opcode, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out = Opcode(opcode);
  out.push_back(static_cast<uint8_t>(body.size()));
  Append(out, body);
  return out;
}

TEST(WorldListPackets, FragmentsFillTheRecordsTheLoginUses) {
  Wired w;
  ASSERT_TRUE(w.connected);
  const std::vector<uint8_t> list = WorldListBytes();
  // The list is 61 bytes, so the first 30 end just after the id of world 200. Neither fragment can
  // be decoded alone.
  const size_t half = list.size() / 2;
  // The leading byte tells whether the list is complete: 0 for more to come, 1 for the last
  // fragment. It is not counted in FragmentBytes.
  std::vector<uint8_t> first = {0};
  first.insert(first.end(), list.begin(), list.begin() + static_cast<long>(half));
  std::vector<uint8_t> second = {1};
  second.insert(second.end(), list.begin() + static_cast<long>(half), list.end());
  w.Deliver(LengthPrefixed2(194, first));
  EXPECT_TRUE(w.client.worldList.pending);
  EXPECT_EQ(w.client.worldList.FragmentBytes(), half);
  w.Deliver(LengthPrefixed2(194, second));
  const WorldList& worlds = w.client.worldList;
  EXPECT_FALSE(worlds.pending);
  EXPECT_EQ(worlds.FragmentBytes(), 0u);
  ASSERT_EQ(worlds.sortedWorlds.size(), 2u);
  EXPECT_EQ(worlds.sortedWorlds[0]->id, 1);
  EXPECT_EQ(worlds.sortedWorlds[0]->count, 42);
  EXPECT_EQ(std::string(worlds.sortedWorlds[0]->host.View()), "localhost");
  EXPECT_EQ(worlds.sortedWorlds[1]->id, 200);
  EXPECT_EQ(worlds.sortedWorlds[1]->count, -1);
  EXPECT_EQ(worlds.sortedWorlds[1]->location, 7);
  EXPECT_EQ(worlds.lowestId, 1);
  EXPECT_EQ(worlds.highestId, 200);
}

TEST(WorldListPackets, TruncatedOrCorruptListsKeepThePreviousTable) {
  Wired w;
  ASSERT_TRUE(w.connected);
  std::vector<uint8_t> good = {1};
  Append(good, WorldListBytes());
  w.Deliver(LengthPrefixed2(194, good));
  ASSERT_EQ(w.client.worldList.worlds.size(), 2u);
  const std::vector<uint8_t> list = WorldListBytes();
  // The cuts leave 60, 30 and 4 bytes: inside the last count, after the second world's id, and
  // after the first world's id.
  for (size_t cut : {list.size() - 1, list.size() / 2, size_t{4}}) {
    std::vector<uint8_t> bad = {1};
    bad.insert(bad.end(), list.begin(), list.begin() + static_cast<long>(cut));
    w.Deliver(LengthPrefixed2(194, bad));
    EXPECT_EQ(w.client.worldList.worlds.size(), 2u) << cut;
    EXPECT_EQ(w.client.worldList.Find(1)->count, 42) << cut;
  }
  EXPECT_EQ(w.decoders.Counters(194).failed, 3u);
  // A list not starting with 2 decodes no counts but still ends the collection.
  w.Deliver(LengthPrefixed2(194, Bytes({1, 5, 5, 5})));
  EXPECT_EQ(w.client.worldList.FragmentBytes(), 0u);
}

TEST(WorldListPackets, LobbyServerAndWorldSwitchKeepSeparateRecords) {
  Wired w;
  ASSERT_TRUE(w.connected);
  std::vector<uint8_t> lobby = GameString("lobby.local");
  // World id 9, then the ports 0x9C40 (40000) and 0x9C41 (40001). Here the id follows the host
  // name; in a switch it comes first.
  Append(lobby, Bytes({0, 9, 0x9C, 0x40, 0x9C, 0x41}));
  w.Deliver(LengthPrefixed1(170, lobby));
  ASSERT_TRUE(w.client.worldList.lobbyServer);
  EXPECT_EQ(w.client.worldList.lobbyServer->kind, 1);
  EXPECT_EQ(w.client.worldList.lobbyServer->worldId, 9);
  EXPECT_EQ(w.client.worldList.lobbyServer->portA, 40000);
  EXPECT_EQ(w.client.worldList.lobbyServer->portB, 40001);

  // Two switches, so that the first target, 12, has to move to previousWorld when 13 takes its
  // place.
  for (int target : {12, 13}) {
    std::vector<uint8_t> sw = Bytes({0, target});
    Append(sw, GameString("world.local"));
    Append(sw, Bytes({0x9C, 0x42, 0x9C, 0x43, 1}));
    w.Deliver(LengthPrefixed1(179, sw));
  }
  const WorldList& worlds = w.client.worldList;
  ASSERT_TRUE(worlds.currentWorld);
  EXPECT_EQ(worlds.currentWorld->worldId, 13);
  EXPECT_EQ(worlds.currentWorld->kind, 0);
  // The second of the two ports sent, 0x9C43, is the one in use.
  EXPECT_EQ(worlds.currentWorld->CurrentPort(), 40003);
  ASSERT_TRUE(worlds.previousWorld);
  EXPECT_EQ(worlds.previousWorld->worldId, 12);
  EXPECT_TRUE(worlds.switchFlag);
  EXPECT_EQ(worlds.lobbyServer->worldId, 9);
  EXPECT_EQ(w.host.state, 37);
  EXPECT_EQ(w.host.states, (std::vector<int32_t>{37})) << "a second switch in state 37 tells nobody";
}

TEST(WorldListPackets, ATruncatedSwitchChangesNothing) {
  Wired w;
  ASSERT_TRUE(w.connected);
  std::vector<uint8_t> sw = Bytes({0, 12});
  Append(sw, GameString("world.local"));
  // Ends halfway through the second port. Nothing may be stored before the whole packet is read,
  // so neither the world nor the client state moves.
  Append(sw, Bytes({0x9C, 0x42, 0x9C}));
  w.Deliver(LengthPrefixed1(179, sw));
  EXPECT_FALSE(w.client.worldList.currentWorld);
  EXPECT_EQ(w.host.state, 30);
  EXPECT_EQ(w.decoders.Counters(179).failed, 1u);
}

TEST(LocalPlayer, AccessorsPreferTheOverrideAndTheStoredName) {
  PlayerTable table;
  LocalPlayer player(table);
  // Addresses are compared: with no entity to give, the accessor returns the one shared empty
  // reference.
  EXPECT_EQ(&player.GetEntityRef(), &EntityRef::Empty());
  EXPECT_TRUE(player.GetDisplayName().IsEmpty());
  // Only the addresses of these ints matter; they stand in for entities to tell the two sources
  // apart.
  int slotEntity = 0;
  int overrideEntity = 0;
  auto record = std::make_unique<PlayerRecord>();
  record->entityRef.entity = &slotEntity;
  record->name = String("slot name");
  table.Set(5, std::move(record));
  player.playerIndex = 5;
  EXPECT_EQ(player.GetEntityRef().entity, &slotEntity);
  EXPECT_EQ(std::string(player.GetDisplayName().View()), "slot name");
  player.overrideRef.entity = &overrideEntity;
  EXPECT_EQ(player.GetEntityRef().entity, &overrideEntity);
  player.displayName = String("own name");
  EXPECT_EQ(std::string(player.GetDisplayName().View()), "own name");
  player.playerIndex = 4000;  // outside the table
  // The override wins over the slot, so it is cleared to let the out-of-range index be reached;
  // that index must yield the empty reference.
  player.overrideRef = EntityRef();
  EXPECT_EQ(&player.GetEntityRef(), &EntityRef::Empty());
}

}  // namespace
}  // namespace hlx
