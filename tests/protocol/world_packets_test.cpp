#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/image/NoiseTable.h"
#include "protocol/EntityBlocks.h"
#include "protocol/EntityPackets.h"
#include "protocol/FieldTransformReader.h"
#include "scene/markers/PathMarker.h"
#include "tests/core/ThreadAllocationWatch.h"
#include "tests/protocol/PayloadBuilder.h"
#include "tests/protocol/WorldPacketTestSupport.h"

namespace hlx {
namespace {

using test::BitWriter;
using test::WorldFixture;
constexpr int32_t kHandled = 0;
constexpr int32_t kFailed = 3;

ByteBuffer BufferOf(const std::vector<uint8_t>& bytes) {
  ByteBuffer b;
  b.Resize(bytes.size());
  std::memcpy(b.Data(), bytes.data(), bytes.size());
  b.SetPosition(0);
  return b;
}

// The map-region rebuild that first places the local player (index 5) at
// tile (x, z) with every other player at region (0, 0); the map base is
// then ((cx - 6) * 8, (cy - 6) * 8).
std::vector<uint8_t> RegionRebuild(uint32_t x, uint32_t z, uint32_t cx, uint32_t cy, uint32_t width) {
  BitWriter w;
  w.Bits((x << 14) | z, 30);
  for (int i = 0; i < 2046; ++i) w.Bits(0, 20);
  w.U8(5).U8(width).U8(cx + 128).U8(cx >> 8).U8(cy + 128).U8(cy >> 8).U8(0).U8(1);
  w.U16(0).U16(0).U8(0).U8(0);
  return w.bytes;
}

void EnterWorld(WorldFixture& f) {
  f.d.decoders.enteredGame = true;
  ASSERT_EQ(f.Call(48, RegionRebuild(50, 60, 10, 11, 5)), kHandled);
}

TEST(FieldTransformReader, CodesOfEveryWidth) {
  struct Case {
    int width, code;
    uint32_t expected;
  };
  const Case cases[] = {
      {8, 0, 0x12}, {8, 1, 0x92}, {8, 2, 0xEE}, {8, 3, 0x6E},
      {16, 0, 0x1234}, {16, 1, 0x3412}, {16, 2, 0x12B4}, {16, 3, 0x3492},
      {24, 0, 0x123456}, {24, 1, 0x563412}, {24, 2, 0x125634}, {24, 3, 0x341256},
      {32, 0, 0x12345678}, {32, 1, 0x78563412}, {32, 2, 0x56781234}, {32, 3, 0x34127856},
  };
  for (const Case& c : cases) {
    ByteBuffer b = BufferOf({0x12, 0x34, 0x56, 0x78});
    FieldTransformReader in(b);
    const uint32_t v = c.width == 8 ? in.U8(c.code) : c.width == 16 ? in.U16(c.code) : c.width == 24 ? in.U24(c.code) : in.U32(c.code);
    EXPECT_EQ(v, c.expected) << c.width << "/" << c.code;
  }
  ByteBuffer b = BufferOf({1, 2, 3});
  FieldTransformReader in(b);
  EXPECT_EQ(in.U16(4), 0u);
  EXPECT_EQ(b.Position(), 0u) << "an unknown code consumes nothing";
  EXPECT_EQ(in.Bytes(3, 1), (std::vector<uint8_t>{3, 2, 1}));
}

TEST(PlacementTransform, ShapeRotationAndFineParts) {
  PlacementTransform t;
  ByteBuffer none = BufferOf({0xAA});
  ASSERT_TRUE(DecodePlacementTransform(t, 0x4B, none));
  EXPECT_EQ(t.shape, 18);
  EXPECT_EQ(t.rotation, 3);
  EXPECT_EQ(none.Position(), 0u);

  ByteBuffer full = BufferOf({0xF1, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0x01, 0x00});
  ASSERT_TRUE(DecodePlacementTransform(t, 0x80, full));
  EXPECT_NEAR(t.orientation[3], 0.999969f, 1e-5);
  EXPECT_FLOAT_EQ(t.scale[0], 2.0f);
  EXPECT_FLOAT_EQ(t.scale[2], 2.0f);
  EXPECT_EQ(full.Position(), 11u) << "bits 5-7 read nothing after a uniform scale";

  ByteBuffer translation = BufferOf({0x04, 0x00, 100});
  ASSERT_TRUE(DecodePlacementTransform(t, 0x80, translation));
  EXPECT_FLOAT_EQ(t.translation[1], -100.0f);
  EXPECT_FLOAT_EQ(t.scale[1], 1.0f);

  ByteBuffer shortBlock = BufferOf({0x01, 0x00});
  EXPECT_FALSE(DecodePlacementTransform(t, 0x80, shortBlock));
}

TEST(NpcUpdate, AddsMovesDropsAndReAddsNpcs) {
  WorldFixture f;
  EnterWorld(f);
  ASSERT_TRUE(f.players.Find(5));
  EXPECT_EQ(f.World().mapBaseX, 32);
  EXPECT_EQ(f.World().mapBaseY, 40);

  BitWriter add;
  add.Bits(0, 8);
  add.Bits(10, 16).Bits(0, 2).Bits(31, 5).Bits(7, 15).Bits(4, 3).Bits(16, 5).Bits(1, 1).Bits(0, 1);
  add.Bits(11, 16).Bits(1, 2).Bits(2, 5).Bits(3, 15).Bits(0, 3).Bits(0, 5).Bits(1, 1).Bits(1, 1);
  add.Bits(0xFFFF, 16);
  // NPC 11's block: mask 0x20 announces a second byte (0: no third); an
  // animation (ids 105, -1, -1, -1, delay 5 negated), then a text.
  add.U16(0).U8(0x68).U8(0x00).U16(105).U16(0x7FFF).U16(0x7FFF).U16(0x7FFF).U8(256 - 5).Str("hi");
  ASSERT_EQ(f.Call(7, add.bytes), kHandled);

  const SharedRef<NpcActor>& a = f.npcs.Find(10);
  const SharedRef<NpcActor>& b = f.npcs.Find(11);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(a->definitionId, 7);
  EXPECT_FLOAT_EQ(a->tickPosition[0], 49 * 512 + 256) << "dx field 31 of 5 bits is -1";
  EXPECT_FLOAT_EQ(a->tickPosition[2], 44 * 512 + 256) << "dz field 16 is -16";
  EXPECT_EQ(b->level, 1);
  EXPECT_FLOAT_EQ(b->tickPosition[0], 52 * 512 + 256);
  EXPECT_EQ(b->updates.animation.ids, (std::vector<int32_t>{105, -1, -1, -1}));
  EXPECT_EQ(b->updates.animation.delay, 5);
  EXPECT_EQ(b->updates.overheadText, "hi");
  EXPECT_EQ(f.npcs.localCount, 2);

  BitWriter walk;
  walk.Bits(2, 8);
  walk.Bits(1, 1).Bits(1, 2).Bits(2, 3).Bits(0, 1);  // NPC 10: one step east
  walk.Bits(1, 1).Bits(3, 2);                        // NPC 11: dropped...
  walk.Bits(11, 16).Bits(1, 2).Bits(2, 5).Bits(3, 15).Bits(0, 3).Bits(0, 5).Bits(1, 1).Bits(0, 1);  // ...and back
  walk.Bits(0xFFFF, 16);
  ASSERT_EQ(f.Call(7, walk.bytes), kHandled);
  ASSERT_TRUE(f.npcs.Find(11)) << "dropped and listed again in one packet it lives on";
  EXPECT_EQ(f.npcs.Find(11).get(), b.get());
  const Step end = a->GetLastStepPosition();
  EXPECT_FLOAT_EQ(end.x, 50 * 512 + 256);
  EXPECT_FLOAT_EQ(end.z, 44 * 512 + 256);
  EXPECT_EQ(end.kind, &MoveKind::Walk);

  BitWriter drop;
  drop.Bits(0, 8).Bits(0xFFFF, 16);
  ASSERT_EQ(f.Call(7, drop.bytes), kHandled);
  EXPECT_FALSE(f.npcs.Find(10));
  EXPECT_FALSE(f.npcs.Find(11));
  EXPECT_EQ(f.npcs.localCount, 0);
  EXPECT_GE(f.host.refreshes, 1);
}

TEST(NpcUpdate, MalformedPacketsApplyNothing) {
  WorldFixture f;
  EnterWorld(f);
  BitWriter first;
  first.Bits(0, 8).Bits(3, 16).Bits(0, 2).Bits(0, 5).Bits(1, 15).Bits(0, 3).Bits(0, 5).Bits(1, 1).Bits(0, 1).Bits(0xFFFF, 16);
  ASSERT_EQ(f.Call(7, first.bytes), kHandled);
  ASSERT_EQ(f.npcs.localCount, 1);

  // Slot pair 6 (there are six), a block cut short, an unknown variable type.
  BitWriter slot;
  slot.Bits(1, 8).Bits(1, 1).Bits(1, 2).Bits(0, 3).Bits(0, 1);
  slot.Bits(12, 16).Bits(0, 2).Bits(0, 5).Bits(2, 15).Bits(0, 3).Bits(0, 5).Bits(1, 1).Bits(1, 1).Bits(0xFFFF, 16);
  slot.U16(0).U8(0x20).U8(0x08).U8(0x01).U8(1).U8(128 - 6).U32(0).U8(0).U8(0).U8(0);
  BitWriter cut = slot;
  cut.bytes.resize(cut.bytes.size() - 10);
  BitWriter variable;
  variable.Bits(1, 8).Bits(1, 1).Bits(0, 2).Bits(0xFFFF, 16);
  variable.U16(0).U8(0x20).U8(0x08).U8(0x40).U16(0).U8(1).U8(9 + 128).U16(1).U32(0);
  for (const auto& bad : {slot.bytes, cut.bytes, variable.bytes}) {
    EXPECT_EQ(f.Call(7, bad), kFailed);
    EXPECT_EQ(f.npcs.localCount, 1);
    EXPECT_FALSE(f.npcs.Find(12));
    EXPECT_EQ(f.npcs.updateCounter, 1) << "nothing of a refused packet applies";
    EXPECT_EQ(f.npcs.Find(3)->steps->Count(), 1u);
  }
}

TEST(NpcUpdate, BlocksSetEffectsTargetNameAndCustomisation) {
  WorldFixture f;
  EnterWorld(f);
  BitWriter p;
  p.Bits(0, 8).Bits(4, 16).Bits(0, 2).Bits(0, 5).Bits(7, 15).Bits(0, 3).Bits(0, 5).Bits(1, 1).Bits(1, 1).Bits(0xFFFF, 16);
  // mask: 0x1 spot slot 0, 0x2 target (0x20 announces byte 1: 0x20000 name via byte 2, 0x200000 customisation)
  const uint32_t mask = 0x1 | 0x2 | 0x20 | 0x800 | 0x20000 | 0x200000;
  p.U16(0).U8(mask & 0xFF).U8((mask >> 8) & 0xFF).U8((mask >> 16) & 0xFF);
  // customisation kind 0: flags c3 = 4 (recolours, two for definition 7)
  p.U8(128 - 4).U16(11).U16(12);
  p.Str("Guard");
  // spot slot 0: id c0, u32 c1 (LE: delay 3, height 2 -> 8), byte c0 (rotation 2, flag)
  p.U16(55).U8(3).U8(0).U8(2).U8(0).U8(0x82);
  // target u24 c3: kind 2 id 9 -> w1 w0 w2 = 0x02, 0x00, 0x09 -> wire 0x00 0x02 0x09
  p.U8(0x00).U8(0x02).U8(0x09);
  ASSERT_EQ(f.Call(7, p.bytes), kHandled);
  const SharedRef<NpcActor>& n = f.npcs.Find(4);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->name, "Guard");
  ASSERT_TRUE(n->updates.customisations[0]);
  EXPECT_EQ(n->updates.customisations[0]->recolours, (std::vector<uint16_t>{11, 12}));
  EXPECT_EQ(n->updates.spotEffects[0].id, 55);
  EXPECT_EQ(n->updates.spotEffects[0].delay, 3);
  EXPECT_EQ(n->updates.spotEffects[0].height, 8);
  EXPECT_TRUE(n->updates.spotEffects[0].flag);
  EXPECT_EQ(n->targetIndex, 9);
  EXPECT_EQ(n->targetClass, 2u);
}

// NPCs that come in with one packet, each with a customisation block: each
// block is read with the definition its own NPC came with (two recolours
// for definition 7, none for 8), whatever their order.
TEST(NpcUpdate, EachAddedNpcsBlockIsReadWithItsOwnDefinition) {
  struct Added {
    int32_t index;
    int32_t definition;
    std::vector<uint16_t> recolours;
  };
  const std::vector<std::vector<Added>> cases = {
      {{6, 8, {}}, {4, 7, {21, 22}}},
      {{4, 7, {31, 32}}, {6, 8, {}}, {9, 7, {33, 34}}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    WorldFixture f;
    EnterWorld(f);
    BitWriter p;
    p.Bits(0, 8);
    for (const Added& a : cases[c]) {
      p.Bits(static_cast<uint32_t>(a.index), 16).Bits(0, 2).Bits(0, 5).Bits(static_cast<uint32_t>(a.definition), 15);
      p.Bits(0, 3).Bits(0, 5).Bits(0, 1).Bits(1, 1);
    }
    p.Bits(0xFFFF, 16);
    const uint32_t mask = 0x20 | 0x800 | 0x200000;
    for (const Added& a : cases[c]) {
      p.U16(0).U8(mask & 0xFF).U8((mask >> 8) & 0xFF).U8((mask >> 16) & 0xFF);
      p.U8(128 - 4);  // customisation kind 0: recolours, as many as the definition has
      for (uint16_t r : a.recolours) p.U16(r);
    }
    ASSERT_EQ(f.Call(7, p.bytes), kHandled) << "case " << c;
    for (const Added& a : cases[c]) {
      const SharedRef<NpcActor>& n = f.npcs.Find(a.index);
      ASSERT_TRUE(n) << "case " << c << " NPC " << a.index;
      EXPECT_EQ(n->definitionId, a.definition);
      ASSERT_TRUE(n->updates.customisations[0]) << "case " << c << " NPC " << a.index;
      EXPECT_EQ(n->updates.customisations[0]->recolours, a.recolours) << "case " << c << " NPC " << a.index;
    }
  }
}

TEST(AnimationRule, ReplacesRestartsAndClears) {
  WorldFixture f;
  EnterWorld(f);
  const SharedRef<PlayerActor>& a = f.players.Find(5);
  const int32_t low[4] = {105, -1, -1, -1};
  const int32_t high[4] = {150, -1, -1, -1};
  const int32_t rewind[4] = {250, -1, -1, -1};
  const int32_t none[4] = {-1, -1, -1, -1};
  PlayAnimation(*a, high, 0, 1, 0, &f.definitions);
  PlayAnimation(*a, low, 0, 2, 0, &f.definitions);
  EXPECT_EQ(a->updates.animation.ids[0], 150) << "a lower priority does not replace";
  PlayAnimation(*a, high, 3, 4, 0, &f.definitions);
  EXPECT_EQ(a->updates.animation.restarts, 1);
  EXPECT_EQ(a->updates.animation.tick, 4);
  PlayAnimation(*a, rewind, 0, 5, 0, &f.definitions);
  PlayAnimation(*a, rewind, 0, 6, 0, &f.definitions);
  EXPECT_EQ(a->updates.animation.rewinds, 1);
  PlayAnimation(*a, none, 0, 7, 0, &f.definitions);
  EXPECT_TRUE(a->updates.animation.ids.empty());
}

std::vector<uint8_t> Appearance(const char* name) {
  test::PayloadBuilder r;
  r.U8(0).U8(0).U8(0x01).U8(0x05);
  for (int i = 1; i < 12; ++i) r.U8(0);
  r.U16(0);
  for (int i = 0; i < 20; ++i) r.U8(0);
  r.U16(16).Str(name).U8(3).U8(4).U8(0xFF).U8(0);
  return r.bytes;
}

// The local player's own appearance, in a player update or in its own
// packet, names the local player and is kept by the application.
TEST(PlayerUpdate, TheLocalPlayersAppearanceNamesTheLocalPlayer) {
  WorldFixture f;
  EnterWorld(f);
  ASSERT_TRUE(f.players.Find(5));
  BitWriter p;
  p.Bits(1, 1).Bits(1, 1).Bits(0, 2);  // the local player: a block, no move
  p.Align();
  p.Bits(0, 1).Bits(3, 2).Bits(2045, 11);  // every other player skipped
  p.Align();
  const std::vector<uint8_t> look = Appearance("Ann");
  p.U16(0).U8(0x80).U8((256 - look.size()) & 0xFF);
  for (uint8_t b : look) p.U8(b);
  ASSERT_EQ(f.Call(1, p.bytes), kHandled);
  EXPECT_EQ(f.players.Find(5)->name, "Ann");
  EXPECT_EQ(std::string(f.d.client.localPlayer->displayName.View()), "Ann");
  EXPECT_EQ(f.d.host.keptNames, (std::vector<std::string>{"Ann"}));
  std::vector<uint8_t> own = {0};
  for (uint8_t b : Appearance("Bea")) own.push_back(b);
  ASSERT_EQ(f.Call(168, own), kHandled);
  EXPECT_EQ(std::string(f.d.client.localPlayer->displayName.View()), "Bea");
  EXPECT_EQ(f.d.host.keptNames, (std::vector<std::string>{"Ann", "Bea"}));
}

// A voice of the given stop key that records its stop.
class StoppedVoice final : public SceneVoice {
 public:
  explicit StoppedVoice(int32_t key) : key_(key) {}
  int32_t Kind() override { return key_; }
  int32_t State() override { return state; }
  void SetState(int32_t s) override { state = s; }
  bool HasLoopingSource() override { return true; }
  int32_t Level() override { return 0; }
  int32_t Mode() override { return 0; }
  void SetPosition(float, float, float) override {}
  int32_t SoundId() override { return -1; }
  int32_t SoundKey() override { return key_; }
  bool HasPlayingHandle() override { return false; }
  void HandBack() override { handedBack = true; }
  int32_t state = SoundEmitter::kStateFinished;  // a looping sound between its plays
  bool handedBack = false;

 private:
  int32_t key_;
};

// A look that brings movement sounds replaces one that had them: the old
// movement voices (stop key 13) stop, where the models' refresh only hands
// the player's looping voices back.
TEST(PlayerUpdate, ANewLookStopsTheMovementSoundsOfTheOldOne) {
  WorldFixture f;
  EnterWorld(f);
  SharedRef<PlayerActor> self = f.players.Find(5);
  ASSERT_TRUE(self);
  auto withSounds = [](const char* name) {
    std::vector<uint8_t> record = {0};
    for (uint8_t b : Appearance(name)) record.push_back(b);
    record.back() = 1;  // one sound group: four ids and a byte
    for (uint8_t b : {0x00, 0x28, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07}) record.push_back(b);
    return record;
  };
  ASSERT_EQ(f.Call(168, withSounds("Ann")), kHandled);
  ASSERT_TRUE(self->updates.look.hasSounds);
  StoppedVoice movement(13), other(9);
  ASSERT_TRUE(self->KeepVoice(&movement));
  ASSERT_TRUE(self->KeepVoice(&other));
  ASSERT_EQ(f.Call(168, withSounds("Ann")), kHandled);
  EXPECT_TRUE(movement.handedBack);
  EXPECT_EQ(movement.state, SoundEmitter::kStateStop);
  EXPECT_TRUE(other.handedBack);
  EXPECT_EQ(other.state, SoundEmitter::kStateFinished);
}

// A player's look read in the room the decoders keep: once the room and
// the actor's look have held a record, the next records take nothing from
// the heap, each look shows whole, and a record cut short leaves the look
// as it was.
TEST(PlayerUpdate, ALookReadInTheKeptRoomTakesNothingFromTheHeapOnceWarm) {
  WorldFixture f;
  EnterWorld(f);
  SharedRef<PlayerActor> player = f.players.Find(5);
  ASSERT_TRUE(player);
  AppearanceReadRoom& room = f.World().appearanceRoom;
  const std::vector<uint8_t> ann = Appearance("Ann");
  std::vector<uint8_t> bea = Appearance("Bea");
  bea[3] = 0x07;  // another kit in the first slot
  ASSERT_TRUE(ApplyAppearanceBytes(*player, ann, nullptr, room));
  ASSERT_TRUE(ApplyAppearanceBytes(*player, bea, nullptr, room));
  const bool counted = test::ThreadAllocationWatch::Supported();
  test::ThreadAllocationWatch watch;
  watch.PrintStacks(4);
  struct Round {
    const std::vector<uint8_t>* record;
    const char* name;
    int32_t firstKit;
  };
  const Round rounds[] = {{&ann, "Ann", 5}, {&bea, "Bea", 7}, {&ann, "Ann", 5}, {&bea, "Bea", 7}};
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.name);
    if (counted) watch.Start();
    const bool applied = ApplyAppearanceBytes(*player, *r.record, nullptr, room);
    const uint64_t allocations = counted ? watch.Stop() : 0;
    ASSERT_TRUE(applied);
    EXPECT_EQ(allocations, 0u) << "heap allocations of a look read again";
    EXPECT_EQ(player->name, r.name);
    EXPECT_EQ(player->updates.look.kitIds[0], r.firstKit);
    EXPECT_EQ(player->updates.appearanceBytes, *r.record);
  }
  std::vector<uint8_t> cut = ann;
  cut.resize(cut.size() - 3);
  EXPECT_FALSE(ApplyAppearanceBytes(*player, cut, nullptr, room));
  EXPECT_EQ(player->name, "Bea") << "a record cut short changes nothing";
  EXPECT_EQ(player->updates.look.kitIds[0], 7);
  EXPECT_EQ(player->updates.appearanceBytes, bea);
}

TEST(PlayerUpdate, PlayersEnterWithAppearanceMoveAndLeave) {
  WorldFixture f;
  EnterWorld(f);
  EXPECT_EQ(f.World().localList, (std::vector<int32_t>{5}));
  ASSERT_EQ(f.World().outsideList.size(), 2046u);

  BitWriter p;
  p.Bits(1, 1).Bits(0, 1).Bits(1, 2).Bits(4, 3).Bits(0, 1);  // local player: one step east
  p.Align();
  p.Bits(0, 1).Bits(1, 2).Bits(3, 5);              // players 1 (and 2-4) skipped
  p.Bits(0, 1).Bits(0, 2);                          // player 6 skipped
  p.Bits(1, 1).Bits(0, 2).Bits(0, 1).Bits(10, 6).Bits(20, 6).Bits(1, 1);  // player 7 enters
  p.Bits(0, 1).Bits(3, 2).Bits(2039, 11);          // player 8 and the 2039 after it
  p.Align();
  const std::vector<uint8_t> look = Appearance("Bob");
  p.U16(0).U8(0x82).U8(0x20).U8((256 - look.size()) & 0xFF);
  for (uint8_t b : look) p.U8(b);
  p.Str("hey");
  ASSERT_EQ(f.Call(1, p.bytes), kHandled);

  const SharedRef<PlayerActor>& bob = f.players.Find(7);
  ASSERT_TRUE(bob);
  EXPECT_EQ(bob->name, "Bob");
  EXPECT_EQ(bob->updates.look.kitIds[0], 5);
  EXPECT_EQ(bob->updates.look.animationSetId, 16);
  EXPECT_EQ(bob->updates.look.valueS, -1);
  EXPECT_EQ(bob->updates.overheadText, "hey");
  EXPECT_FLOAT_EQ(bob->tickPosition[0], (1 + 2 * 10) * 256);
  EXPECT_FLOAT_EQ(bob->tickPosition[2], (1 + 2 * 20) * 256);
  EXPECT_EQ(f.World().records[7].appearance, look);
  EXPECT_EQ(f.World().localList, (std::vector<int32_t>{5, 7}));
  EXPECT_FLOAT_EQ(f.players.Find(5)->GetLastStepPosition().x, 51 * 512 + 256);
  EXPECT_TRUE(f.players.Find(5)->isLocal) << "the region's own player is the local one";
  EXPECT_FALSE(bob->isLocal);

  BitWriter leave;
  leave.Bits(0, 1).Bits(0, 2);  // the local player, skipped
  leave.Align();
  leave.Bits(1, 1).Bits(0, 1).Bits(0, 2).Bits(0, 1);  // player 7 leaves
  leave.Align();
  leave.Bits(0, 1).Bits(3, 2).Bits(2044, 11);
  leave.Align();
  ASSERT_EQ(f.Call(1, leave.bytes), kHandled);
  EXPECT_FALSE(f.players.Find(7));
  EXPECT_EQ(f.World().localList, (std::vector<int32_t>{5}));
  EXPECT_EQ(f.World().records[7].regionX, 0);

  // A block for a player who is not shown refuses the packet.
  BitWriter bad;
  bad.Bits(1, 1).Bits(1, 1).Bits(0, 2);
  bad.Align();
  bad.U16(0).U8(0x01).U16(100);
  bad.bytes.pop_back();
  EXPECT_EQ(f.Call(1, bad.bytes), kFailed);
}

TEST(ZonePackets, BatchAppliesInOrderAndAMalformedBatchNothing) {
  WorldFixture f;
  EnterWorld(f);
  test::PayloadBuilder batch;
  batch.Raw({128, 2, 253});
  batch.U8(4).Raw({0x23, 0x00, 0x85, 0xE8, 0x03});
  batch.U8(1).U8((2 << 2) | 1).U8(256 - 0x11).Raw({0x92, 0x10, 0, 0});
  batch.U8(8).Raw({0xDA, 1, 0xFF, 0x01, 0x00, 0x05}).U16(77).Raw({2, 3}).U16(10).U16(40).U8(255).U16(5).Raw({9, 9, 9});
  ASSERT_EQ(f.Call(106, batch.bytes), kHandled);
  EntityWorld& w = f.World();
  EXPECT_EQ(w.zone.level, 0);
  EXPECT_EQ(w.zone.x, 48);
  EXPECT_EQ(w.zone.y, 64);
  auto pile = w.objects.groundItems.piles.find(TileKey{0, 50, 67});
  ASSERT_NE(pile, w.objects.groundItems.piles.end());
  ASSERT_EQ(pile->second.Size(), 1u);
  EXPECT_EQ(pile->second.Items()[0].id, 1000);
  EXPECT_EQ(pile->second.Items()[0].quantity, 5);
  ASSERT_EQ(w.objects.locations.pending.size(), 2u);
  EXPECT_EQ(w.objects.locations.pending[0]->id, 4242);
  EXPECT_EQ(w.objects.locations.pending[1]->placement.shape, 23);
  EXPECT_EQ(w.objects.locations.pending[1]->placement.rotation, 2);
  // The added location as a spawned location: kind 2, no animation of its own.
  for (const SharedRef<SpawnedLocation>& added : w.objects.locations.pending) {
    EXPECT_EQ(added->action, SpawnedLocation::kSet);
    EXPECT_EQ(added->id, 4242);
    EXPECT_EQ(added->animation, -1);
    EXPECT_EQ(added->level, 0);
    EXPECT_EQ(added->x, 49);
    EXPECT_EQ(added->y, 65);
    EXPECT_EQ(added->hasTransform, 0);
    EXPECT_FALSE(added->payload);
  }
  EXPECT_EQ(w.objects.locations.pending[0]->placement.shape, 2);
  EXPECT_EQ(w.objects.locations.pending[0]->placement.rotation, 1);
  ASSERT_EQ(w.objects.projectiles.size(), 1u);
  const Projectile& pr = w.objects.projectiles.front();
  EXPECT_EQ(pr.sourceX, 51 * 512 + 256);
  EXPECT_EQ(pr.sourceY, 66 * 512 + 256);
  EXPECT_EQ(pr.targetY, 65 * 512 + 256);
  EXPECT_EQ(pr.flag, 1);
  EXPECT_EQ(pr.startHeight, 32);
  EXPECT_EQ(pr.pathValue, 20);
  EXPECT_EQ(pr.angle, -1.0f);

  test::PayloadBuilder bad;
  bad.Raw({128, 2, 253}).U8(4).Raw({0x24, 0x00, 0x85, 0xE8, 0x03}).U8(15);
  EXPECT_EQ(f.Call(106, bad.bytes), kFailed);
  EXPECT_EQ(w.objects.groundItems.piles.size(), 1u) << "a refused batch applies none of its sub-packets";

  ASSERT_EQ(f.Call(28, {0, 128 + 3, 254}), kHandled);
  EXPECT_EQ(f.Call(12, {0x23, 0x00, 0x85, 0xE8, 0x03}), kHandled);
  EXPECT_EQ(pile->second.Size(), 2u);
  EXPECT_EQ(f.Call(11, {0x03, 0xE8, 0x23}), kHandled);
  EXPECT_EQ(pile->second.Size(), 1u);
  EXPECT_EQ(f.Call(93, {0x23, 0x03, 0xE8, 0x00, 0x05, 0x00, 0x09}), kHandled);
  EXPECT_EQ(pile->second.Items()[0].quantity, 9);

  ASSERT_EQ(f.Call(68, {2, 128 + 3, 0}), kHandled);
  EXPECT_TRUE(w.objects.groundItems.piles.empty());
  EXPECT_TRUE(w.objects.locations.pending.empty());
}

// Item values for the pile node of the ground-item packets, counting the
// questions.
class PileWorth final : public ItemWorthLookup {
 public:
  bool Lookup(int32_t id, bool& stackable, int32_t& value) override {
    ++lookups;
    auto it = items.find(id);
    if (it == items.end()) return false;
    stackable = it->second.first;
    value = it->second.second;
    return true;
  }
  std::map<int32_t, std::pair<bool, int32_t>> items{{1000, {true, 10}}, {1001, {false, 500}}, {1002, {false, 20}}};
  int32_t lookups = 0;
};

// The packets of the zone at (48, 64) that reach tile (50, 67): add (12),
// remove (11) and quantity (93).
struct PilePackets {
  WorldFixture& f;
  static uint8_t B(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }
  void Zone() { ASSERT_EQ(f.Call(28, {0, 128 + 3, 254}), kHandled); }
  void Add(uint32_t id, uint32_t quantity) {
    ASSERT_EQ(f.Call(12, {0x23, B(quantity >> 8), B(quantity + 128), B(id), B(id >> 8)}), kHandled);
  }
  void Remove(uint32_t id) { ASSERT_EQ(f.Call(11, {B(id >> 8), B(id), 0x23}), kHandled); }
  void Quantity(uint32_t id, uint32_t from, uint32_t to) {
    ASSERT_EQ(f.Call(93, {0x23, B(id >> 8), B(id), B(from >> 8), B(from), B(to >> 8), B(to)}), kHandled);
  }
};

using PileRecords = std::vector<std::pair<int32_t, int32_t>>;

PileRecords RecordsOf(const GroundItemPile& pile) {
  PileRecords out;
  for (const GroundItem& g : pile.Items()) out.emplace_back(g.id, g.quantity);
  return out;
}

PileRecords DrawnOf(const MultiModelNode& node) {
  PileRecords out;
  for (const MultiModelEntry& e : node.drawnEntries) out.emplace_back(e.definitionId, e.count);
  return out;
}

// The tile's pile is one list in display order (1000 is worth 10 x (count +
// 1), 1001 500, 1002 20), which the packets change and the pile node is: a
// zone cleared and filled again makes another pile with a node of its own.
TEST(GroundItemPiles, ThePacketsChangeThePileInDisplayOrder) {
  WorldFixture f;
  EnterWorld(f);
  PileWorth worth;
  f.World().objects.groundItems.worth = &worth;
  PilePackets packets{f};
  packets.Zone();
  auto& piles = f.World().objects.groundItems.piles;
  packets.Add(1000, 5);
  packets.Add(1001, 1);
  packets.Add(1002, 1);
  ASSERT_EQ(piles.size(), 1u);
  const TileKey tile = piles.begin()->first;
  EXPECT_EQ(tile.x, 50);
  EXPECT_EQ(tile.y, 67);
  EXPECT_EQ(RecordsOf(piles.at(tile)), (PileRecords{{1001, 1}, {1000, 5}, {1002, 1}}));
  EXPECT_EQ(worth.lookups, 3);

  packets.Quantity(1000, 5, 99);
  packets.Remove(1001);
  packets.Add(1002, 1);
  packets.Quantity(1002, 7, 8);  // nobody holds 7: no change
  EXPECT_EQ(RecordsOf(piles.at(tile)), (PileRecords{{1000, 99}, {1002, 1}, {1002, 1}}));
  EXPECT_EQ(worth.lookups, 3) << "the second 1002 takes the first one's answer";
  // The node draws nothing until the display takes it into a world; then
  // the top item and the first of another id.
  MultiModelNode& node = *piles.at(tile).node;
  EXPECT_TRUE(node.drawnEntries.empty());
  node.owner = SharedRef<SceneOwner>(f.scene);
  node.RebuildModels();
  EXPECT_EQ(DrawnOf(node), (PileRecords{{1000, 99}, {1002, 1}}));

  // The zone is cleared and filled again: another pile, another node (a
  // fresh one, which no display took in yet; its address may well be the
  // freed node's, as the system allocator hands that out again).
  ASSERT_EQ(f.Call(68, {2, 128 + 3, 0}), kHandled);
  EXPECT_TRUE(piles.empty());
  packets.Zone();
  packets.Add(1002, 3);
  ASSERT_EQ(piles.count(tile), 1u);
  EXPECT_TRUE(piles.at(tile).node->drawnEntries.empty());
  EXPECT_EQ(RecordsOf(piles.at(tile)), (PileRecords{{1002, 3}}));
  // The last record removed: the pile goes.
  packets.Remove(1002);
  EXPECT_TRUE(piles.empty());
}

// Drops (995, 1) and (995, 100) of a stackable item, one removal, a
// quantity change, and the drawn entries built again from the pile: the
// removal takes the first item as the player sees the pile (the more
// worthy one when the definition is known, the earlier one while it is
// not), the change reaches the item that is left, and what is drawn is
// what the pile holds.
TEST(GroundItemPiles, ARemovalTakesTheFirstItemAsThePlayerSeesThePile) {
  struct Case {
    const char* name;
    bool known;
    PileRecords afterDrops, afterRemoval, afterChange;
    int32_t changedFrom;
  };
  const Case cases[] = {
      {"definition known", true, {{995, 100}, {995, 1}}, {{995, 1}}, {{995, 7}}, 1},
      {"definition not loaded", false, {{995, 1}, {995, 100}}, {{995, 100}}, {{995, 7}}, 100},
  };
  for (const Case& c : cases) {
    WorldFixture f;
    EnterWorld(f);
    PileWorth worth;
    worth.items.clear();
    if (c.known) worth.items[995] = {true, 3};
    f.World().objects.groundItems.worth = &worth;
    PilePackets packets{f};
    packets.Zone();
    auto& piles = f.World().objects.groundItems.piles;
    packets.Add(995, 1);
    packets.Add(995, 100);
    ASSERT_EQ(piles.size(), 1u) << c.name;
    GroundItemPile& pile = piles.begin()->second;
    EXPECT_EQ(RecordsOf(pile), c.afterDrops) << c.name;
    packets.Remove(995);
    EXPECT_EQ(RecordsOf(pile), c.afterRemoval) << c.name;
    packets.Quantity(995, static_cast<uint32_t>(c.changedFrom), 7);
    EXPECT_EQ(RecordsOf(pile), c.afterChange) << c.name << ": the change reached the item left";
    pile.node->owner = SharedRef<SceneOwner>(f.scene);
    pile.node->RebuildModels();
    EXPECT_EQ(DrawnOf(*pile.node), c.afterChange) << c.name << ": the rebuilt drawing shows the pile";
  }
}

// A large pile costs no walk per change: removals and quantity changes on a
// pile of 20,000 items of 2,000 ids ask the definitions nothing more and
// leave the records in display order.
TEST(GroundItemPiles, ALargePileStaysInDisplayOrderChangeByChange) {
  WorldFixture f;
  EnterWorld(f);
  PileWorth worth;
  worth.items.clear();
  for (int32_t id = 1; id <= 2000; ++id) worth.items[id] = {id % 2 == 0, id * 3 % 1000};
  f.World().objects.groundItems.worth = &worth;
  PilePackets packets{f};
  packets.Zone();
  for (int32_t i = 0; i < 20000; ++i) packets.Add(static_cast<uint32_t>(1 + i % 2000), static_cast<uint32_t>(1 + i % 7));
  const int32_t asked = worth.lookups;
  EXPECT_EQ(asked, 2000);
  for (int32_t id = 1; id <= 2000; id += 3) packets.Remove(static_cast<uint32_t>(id));
  for (int32_t id = 2; id <= 2000; id += 5) packets.Quantity(static_cast<uint32_t>(id), 3, 6);
  EXPECT_EQ(worth.lookups, asked);
  const GroundItemPile& pile = f.World().objects.groundItems.piles.begin()->second;
  EXPECT_EQ(pile.Size(), 20000u - 667u);
  const std::vector<GroundItem> records = pile.Items();
  const auto worthOf = [&](const GroundItem& g) {
    const auto& [stackable, value] = worth.items.at(g.id);
    return stackable ? static_cast<int32_t>(static_cast<uint32_t>(value) * (static_cast<uint32_t>(g.quantity) + 1u))
                     : value;
  };
  for (size_t i = 1; i < records.size(); ++i) {
    ASSERT_GE(worthOf(records[i - 1]), worthOf(records[i])) << "at " << i;
  }
}

TEST(EntityPackets, SmallPacketsCheckTheirSlots) {
  WorldFixture f;
  EnterWorld(f);
  BitWriter add;
  add.Bits(0, 8).Bits(9, 16).Bits(0, 2).Bits(0, 5).Bits(1, 15).Bits(0, 3).Bits(0, 5).Bits(1, 1).Bits(0, 1).Bits(0xFFFF, 16);
  ASSERT_EQ(f.Call(7, add.bytes), kHandled);
  // Slot override: A in order 1032, B with the low byte + 128, index likewise, slot 128 minus.
  EXPECT_EQ(f.Call(141, {0x00, 0x12, 0x00, 0x34, 0xFF, 0x7F, 9 + 128, 0, 0x7F}), kHandled);
  ASSERT_TRUE(f.npcs.Find(9)->updates.hasOverride);
  EXPECT_EQ(f.npcs.Find(9)->updates.headIconOverride.first[1], 0x12003400);
  EXPECT_EQ(f.npcs.Find(9)->updates.headIconOverride.second[1], -1);
  EXPECT_TRUE(f.npcs.Find(9)->updates.overrideFromNothing) << "the NPC holds no definition yet";
  EXPECT_EQ(f.Call(141, {0, 0, 0, 0, 0, 0, 9 + 128, 0, 0x78}), kFailed) << "slot 8 does not exist";
  // Spot effect on an entity: slot byte 128 - 9 names slot 9.
  EXPECT_EQ(f.Call(51, {0, 5, 0, 0, 0, 0, 0, 128 - 9, 0, 0, 0, 0}), kFailed);
  EXPECT_EQ(f.Call(51, {255, 5, 0, 0, 0, 0, 0, 128 - 2, 0, 0x20, 9, 0}), kHandled);
  EXPECT_EQ(f.npcs.Find(9)->updates.spotEffects[2].id, 5);
  EXPECT_NEAR(f.npcs.Find(9)->updates.spotEffects[2].rotation, 3.14159265f / 4.0f, 1e-5);
  // Camera target: FF FF FF FF clears.
  EXPECT_EQ(f.Call(122, {1, 0, 0, 0}), kHandled);
  EXPECT_TRUE(f.World().objects.cameraTargetSet);
  EXPECT_EQ(f.Call(122, {0xFF, 0xFF, 0xFF, 0xFF}), kHandled);
  EXPECT_FALSE(f.World().objects.cameraTargetSet);
  // Local appearance.
  std::vector<uint8_t> local = {0};
  for (uint8_t b : Appearance("Me")) local.push_back(b);
  EXPECT_EQ(f.Call(168, local), kHandled);
  EXPECT_EQ(f.players.Find(5)->name, "Me");
  local.resize(10);
  EXPECT_EQ(f.Call(168, local), kFailed);
  EXPECT_EQ(f.players.Find(5)->name, "Me");
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST(EntityPackets, SlotOverrideStartsFromTheHeldDefinitionsHeadIcons) {
  // Slot 1 set to index 0x12003400 with set id -1; the other slots keep what
  // the record started from: the definition's lists when it is held (three
  // icons, entries 3 to 7 at -1), else nothing. The set id left at -1 is
  // filled from the definition when the NPC's icons are settled.
  struct Case {
    bool defined;
    int32_t second1, first0, second0, first2, first3;
    bool fromNothing;
  };
  for (const Case& c : {Case{true, 41, 5, 40, 7, -1, false}, Case{false, -1, -1, -1, -1, -1, true}}) {
    WorldFixture f;
    EnterWorld(f);
    BitWriter add;
    add.Bits(0, 8).Bits(9, 16).Bits(0, 2).Bits(0, 5).Bits(1, 15).Bits(0, 3).Bits(0, 5).Bits(1, 1).Bits(0, 1).Bits(0xFFFF, 16);
    ASSERT_EQ(f.Call(7, add.bytes), kHandled);
    NpcActor& npc = *f.npcs.Find(9);
    if (c.defined) {
      NpcDefinitionView view;
      view.headIconIndexes = {5, 6, 7};
      view.headIconSets = {40, 41, 42};
      npc.ApplyDefinition(view);
    }
    ASSERT_EQ(f.Call(141, {0x00, 0x12, 0x00, 0x34, 0xFF, 0x7F, 9 + 128, 0, 0x7F}), kHandled);
    const HeadIconOverride& record = npc.updates.headIconOverride;
    ASSERT_TRUE(npc.updates.hasOverride);
    EXPECT_EQ(npc.updates.overrideFromNothing, c.fromNothing) << c.defined;
    EXPECT_EQ(record.first[1], 0x12003400) << c.defined;
    EXPECT_EQ(record.second[1], c.second1) << c.defined;
    EXPECT_EQ(record.first[0], c.first0) << c.defined;
    EXPECT_EQ(record.second[0], c.second0) << c.defined;
    EXPECT_EQ(record.first[2], c.first2) << c.defined;
    EXPECT_EQ(record.first[3], c.first3) << c.defined;
    EXPECT_FALSE(record.changed) << c.defined;
  }
}

TEST(EntityPackets, LocalValuesSkillValueAndPreviewPlayers) {
  test::WorldFixture f;
  EXPECT_EQ(f.Call(187, {0, 0, 1, 2}), 0);
  EXPECT_EQ(f.World().localValueA, 0x102);
  EXPECT_EQ(f.Call(187, {0, 0, 1, 2}), 0);
  EXPECT_EQ(f.host.valueChanges, 1) << "the same value runs no hook";
  EXPECT_EQ(f.Call(191, {0x03, 0x04, 0x01, 0x02}), 0);
  EXPECT_EQ(f.World().localValueB, 0x01020304);
  EXPECT_EQ(f.Call(82, {0xFF, 0xFE}), 0);
  EXPECT_EQ(f.d.client.gameState.skills.secondValue, -2);
  // Preview 255 is id -257; a body whose slot 0 appears as NPC 12 reads no mask.
  test::PayloadBuilder body;
  body.U8(255).U8(7).U8(0xFF).U8(0xFF).U16(12).U8(1);
  for (int i = 0; i < 20; ++i) body.U8(0);
  body.U16(0xFFFF);
  EXPECT_EQ(f.Call(154, body.bytes), 0);
  ASSERT_EQ(f.World().previews.count(-257), 1u);
  const auto& preview = static_cast<PlayerActor&>(*f.World().previews[-257]);
  EXPECT_EQ(preview.updates.look.npcId, 12);
  EXPECT_EQ(preview.updates.look.animationSetId, -1);
  EXPECT_EQ(preview.updates.look.valueV, 7);
  body.bytes.pop_back();
  EXPECT_EQ(f.Call(154, body.bytes), 3);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// Graphic 1: restartable, animation priority 5, restart mode 2; graphic 2:
// priority 3, mode 1; graphic 3: priority 9, mode 1, not restartable.
class GraphicDefinitions final : public EntityDefinitionLookup {
 public:
  int32_t NpcRecolourCount(int32_t) override { return -1; }
  int32_t NpcRetextureCount(int32_t) override { return -1; }
  int32_t NpcSize(int32_t) override { return 1; }
  bool AnimationRule(int32_t, uint32_t&, int32_t&) override { return false; }
  int32_t BodySlotCount() override { return kStandardBodySlotCount; }
  bool BodySlotSent(int32_t) override { return true; }
  int32_t PaletteEntries(int32_t, int32_t) override { return 0; }
  bool ReadItemCustomisation(int32_t, ByteBuffer&, std::shared_ptr<const AppearanceSlotOverride>&) override {
    return false;
  }
  std::string TitleText(int32_t, bool) override { return {}; }
  bool HitMark(int32_t, int32_t&, int32_t&) override { return false; }
  bool Bar(int32_t, HitBarDefinition&) override { return false; }
  void HitDisplaySettings(int32_t& slots, int32_t& bars, int32_t& barLimit) override { slots = bars = barLimit = 4; }
  bool GraphicRule(int32_t id, bool& restartable, bool& hasSequence, uint32_t& priority, int32_t& mode) override {
    if (id < 1 || id > 3) return false;
    restartable = id != 3;
    hasSequence = true;
    priority = id == 1 ? 5 : id == 2 ? 3 : 9;
    mode = id == 1 ? 2 : 1;
    return true;
  }
};

TEST(SpotEffectSlots, RestartReplaceAndPriority) {
  test::WorldFixture f;
  EnterWorld(f);
  GraphicDefinitions d;
  Actor& a = *f.players.Find(5);
  ActorSpotEffect e;
  e.id = -1;
  StartSpotEffect(a, 0, e, &d);
  EXPECT_EQ(a.updates.spotEffects[0].id, -1) << "-1 on an empty slot changes nothing";
  e.id = 1;
  e.delay = 4;
  StartSpotEffect(a, 0, e, &d);
  e.delay = 9;
  StartSpotEffect(a, 0, e, &d);
  EXPECT_EQ(a.updates.spotEffects[0].restarts, 1) << "mode 2 restarts in place";
  EXPECT_EQ(a.updates.spotEffects[0].delay, 9);
  e.id = 2;
  StartSpotEffect(a, 0, e, &d);
  EXPECT_EQ(a.updates.spotEffects[0].id, 1) << "priority 3 does not replace priority 5";
  e.id = 3;
  StartSpotEffect(a, 0, e, &d);
  EXPECT_EQ(a.updates.spotEffects[0].id, 3);
  e.id = -1;
  StartSpotEffect(a, 0, e, &d);
  EXPECT_EQ(a.updates.spotEffects[0].id, -1);
}

TEST(TitledName, PlaceholderReplacedByTheName) {
  EXPECT_EQ(TitledName("Bob", ""), "Bob");
  EXPECT_EQ(TitledName("Bob", "<name> the Brave"), "Bob the Brave");
  EXPECT_EQ(TitledName("Bob", "Sir <name>"), "Sir Bob");
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST(PlayerUpdate, AViewOfTwoThousandPlayersEntersAndWalks) {
  test::WorldFixture f;
  f.d.decoders.enteredGame = true;
  ASSERT_EQ(f.Call(48, test::EnterWorldPacket()), 0);
  const test::CrowdPackets crowd{2000};
  ASSERT_EQ(f.Call(1, crowd.Enter()), 0);
  ASSERT_EQ(f.World().localList.size(), 2000u);
  EXPECT_EQ(f.World().outsideList.size(), 47u);
  ASSERT_EQ(f.Call(1, crowd.StepAll(true)), 0);
  ASSERT_EQ(f.Call(1, crowd.StepAll(false)), 0);
  // Player 2, second in the list, took two steps of ring code 1 = (0, -1)
  // from local tile (2, 0).
  const Step end = f.players.Find(2)->GetLastStepPosition();
  EXPECT_FLOAT_EQ(end.x, (1 + 2 * 2) * 256);
  EXPECT_FLOAT_EQ(end.z, (1 + 2 * 0) * 256 - 1024);
  EXPECT_EQ(f.World().localList.size(), 2000u);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// A rebuild in place (kind 2) over a grid of 2 columns and 3 rows: presence
// bits level by level, column by column, row by row, with a 26-bit word for
// each present chunk.
std::vector<uint8_t> RegionGrid(const std::vector<int32_t>& words, bool cutShort) {
  BitWriter w;
  w.U8(5).U8(5).U8(10 + 128).U8(0).U8(11 + 128).U8(0).U8(0).U8(2);
  w.U16(80).U16(88).U8(2).U8(3);
  for (int32_t word : words) {
    w.Bits(word >= 0 ? 1 : 0, 1);
    if (word >= 0) w.Bits(static_cast<uint32_t>(word), 26);
  }
  w.Align();
  if (cutShort) w.bytes.resize(w.bytes.size() - 2);
  return w.bytes;
}

TEST(RegionRebuildPacket, KeepsTheChunkGridForTheMapBuilderAndDropsAShortOne) {
  WorldFixture f;
  EnterWorld(f);
  std::vector<int32_t> words(4 * 2 * 3, -1);
  words[0] = 0x3FFFFFF;             // level 0, column 0, row 0
  words[1 * 3 + 2] = 0x123456;      // level 0, column 1, row 2
  words[(2 * 2 + 0) * 3 + 1] = 7;   // level 2, column 0, row 1
  ASSERT_EQ(f.Call(48, RegionGrid(words, false)), kHandled);
  const RegionChunks& r = f.World().region;
  EXPECT_FALSE(r.fullRebuild);
  EXPECT_EQ(r.sizeCode, 5);
  EXPECT_EQ(r.baseChunkX, 80);
  EXPECT_EQ(r.baseChunkY, 88);
  ASSERT_EQ(r.words.size(), 24u);
  EXPECT_EQ(r.At(0, 0, 0), 0x3FFFFFF);
  EXPECT_EQ(r.At(0, 1, 2), 0x123456);
  EXPECT_EQ(r.At(2, 0, 1), 7);
  EXPECT_EQ(r.At(3, 1, 2), -1);

  std::vector<int32_t> other(24, 5);
  EXPECT_EQ(f.Call(48, RegionGrid(other, true)), kFailed);
  EXPECT_EQ(f.World().region.At(0, 1, 2), 0x123456) << "a short grid changes nothing";
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// An NPC block's marks and bar updates reach the actor's hit display, made
// with the entity settings on the first of them.
TEST(NpcUpdate, HitMarksAndBarsReachTheActorsHitDisplay) {
  WorldFixture f;
  EnterWorld(f);
  BitWriter first;
  first.Bits(0, 8).Bits(3, 16).Bits(0, 2).Bits(0, 5).Bits(1, 15).Bits(0, 3).Bits(0, 5).Bits(1, 1).Bits(0, 1).Bits(0xFFFF, 16);
  ASSERT_EQ(f.Call(7, first.bytes), kHandled);
  ASSERT_TRUE(f.npcs.Find(3));
  EXPECT_FALSE(f.npcs.Find(3)->hitDisplay) << "no store before the first mark";
  f.World().tick = 100;

  BitWriter hits;
  hits.Bits(1, 8).Bits(1, 1).Bits(0, 2).Bits(0xFFFF, 16);
  hits.U16(0).U8(0x04);
  hits.U8(2 + 128);                  // two marks (byte plus 128)
  hits.U8(9).U8(37).U8(0);           // type 9, value 37, no delay
  hits.U16(0xFFFF).U8(12).U8(5).U8(9).U8(6).U8(2);  // the pair form: 12 / 5 with 9 / 6, delay 2
  hits.U8(1 + 128);                  // one bar update
  hits.U8(2).U8(10).U8(0).U8((200 + 128) & 0xFF).U8((256 - 100) & 0xFF);  // type 2, value 10, start 0, 200, 100
  ASSERT_EQ(f.Call(7, hits.bytes), kHandled);

  const SharedRef<NpcActor>& npc = f.npcs.Find(3);
  ASSERT_TRUE(npc);
  ASSERT_TRUE(npc->hitDisplay);
  const EntityHitDisplay& d = *npc->hitDisplay;
  ASSERT_EQ(d.slots.size(), 3u) << "three slots from the settings";
  EXPECT_EQ(d.bars.size(), 2u);
  EXPECT_EQ(d.slots[0].type, 9);
  EXPECT_EQ(d.slots[0].value, 37);
  EXPECT_EQ(d.slots[0].duration, 30);
  EXPECT_EQ(d.slots[0].endTick, 130);
  EXPECT_EQ(d.slots[0].extraA, -1) << "a single mark names no second one";
  EXPECT_EQ(d.slots[1].type, 12);
  EXPECT_EQ(d.slots[1].value, 5);
  EXPECT_EQ(d.slots[1].extraA, 9);
  EXPECT_EQ(d.slots[1].extraB, 6);
  EXPECT_EQ(d.slots[1].duration, EntityHitDisplay::kDefaultMarkDuration) << "type 12 has no definition";
  EXPECT_EQ(d.slots[1].endTick, 100 + 2 + 70);
  EXPECT_EQ(d.slots[2].type, -1);
  ASSERT_EQ(d.bars[0].size(), 1u);
  EXPECT_EQ(d.bars[0][0].definition.id, 2);
  EXPECT_EQ(d.bars[0][0].startTick, 100u);
  EXPECT_EQ(d.bars[0][0].byteA, 200);
  EXPECT_EQ(d.bars[0][0].byteB, 100);
  EXPECT_EQ(d.bars[0][0].value, 10);

  // The server's removal value takes the bar away again.
  BitWriter removal;
  removal.Bits(1, 8).Bits(1, 1).Bits(0, 2).Bits(0xFFFF, 16);
  removal.U16(0).U8(0x04).U8(0 + 128).U8(1 + 128).U8(2).U16(0x7FFF + 0x8000);
  ASSERT_EQ(f.Call(7, removal.bytes), kHandled);
  EXPECT_TRUE(npc->hitDisplay->bars[0].empty());
  EXPECT_EQ(npc->hitDisplay->slots[0].type, 9) << "the marks stay";
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// A player's block with one mark and a pair table: the mark reaches the
// hit display and pair 0 becomes the player's first head icon (sprite
// index, sprite set); the other pairs show none.
TEST(PlayerUpdate, AMarkAndThePairTableGiveTheHitDisplayAndHeadIcons) {
  WorldFixture f;
  EnterWorld(f);
  f.World().tick = 50;
  BitWriter p;
  p.Bits(1, 1).Bits(1, 1).Bits(0, 2);  // the local player: a block, no movement
  p.Align();
  p.Bits(0, 1).Bits(3, 2).Bits(2045, 11);  // the 2046 others skipped
  p.Align();
  p.U16(0).U8(0x22).U8(0x08);
  p.U8(256 - 1).U8(9).U8(37).U8(0);  // one mark (count negated): type 9, value 37, no delay
  p.U8(0 + 128);                     // no bar update
  // Flags 1, then pair 0: index byte 3, set 0x0102; reversed, each plus 128.
  const uint8_t pairs[] = {0x01, 3, 0x01, 0x02};
  p.U8(4);
  for (int i = 3; i >= 0; --i) p.U8(static_cast<uint8_t>(pairs[i] + 128));
  ASSERT_EQ(f.Call(1, p.bytes), kHandled);

  const SharedRef<PlayerActor>& player = f.players.Find(5);
  ASSERT_TRUE(player);
  ASSERT_TRUE(player->hitDisplay);
  EXPECT_EQ(player->hitDisplay->slots[0].type, 9);
  EXPECT_EQ(player->hitDisplay->slots[0].value, 37);
  EXPECT_EQ(player->hitDisplay->slots[0].endTick, 50 + 30);
  EXPECT_EQ(player->headIconIndex[0], 3);
  EXPECT_EQ(player->headIconSet[0], 0x0102);
  for (int32_t i = 1; i < PlayerActor::kHeadIcons; ++i) {
    EXPECT_EQ(player->headIconIndex[i], -1) << i;
    EXPECT_EQ(player->headIconSet[i], -1) << i;
  }
  EXPECT_EQ(f.World().records[5].pairTable, (std::vector<uint8_t>{0x01, 3, 0x01, 0x02}));
}


// The tint block of either update sets the actor's own timed tint, the
// colour its frame step shows on the model between the two ticks.
TEST(EntityUpdate, TheTintBlockSetsTheActorsTimedTint) {
  constexpr int32_t kHue = 42, kSaturation = 7, kLightness = 64, kStrength = 96, kStart = 3, kEnd = 40;
  const uint32_t rgb = NoiseTable::Get((kHue << 10) | (kSaturation << 7) | kLightness);
  struct Case {
    const char* name;
    bool player;
  } cases[] = {{"npc", false}, {"player", true}};
  for (const Case& c : cases) {
    WorldFixture f;
    EnterWorld(f);
    f.World().tick = 50;
    BitWriter p;
    if (c.player) {
      p.Bits(1, 1).Bits(1, 1).Bits(0, 2);  // the local player: a block, no movement
      p.Align();
      p.Bits(0, 1).Bits(3, 2).Bits(2045, 11);  // the 2046 others skipped
      p.Align();
      // Mask 0x20000, announced by 0x02 and 0x200; codes 0, 0, 0, 0, 3, 3.
      p.U16(0).U8(0x02).U8(0x02).U8(0x02);
      p.U8(kHue).U8(kSaturation).U8(kLightness).U8(kStrength);
      p.U8(kStart + 128).U8(0).U8(kEnd + 128).U8(0);
      ASSERT_EQ(f.Call(1, p.bytes), kHandled);
    } else {
      p.Bits(0, 8).Bits(4, 16).Bits(0, 2).Bits(0, 5).Bits(7, 15).Bits(0, 3).Bits(0, 5).Bits(1, 1).Bits(1, 1);
      p.Bits(0xFFFF, 16);
      // Mask 0x1000000, announced by 0x20, 0x800 and 0x40000; codes 2, 0, 0, 3, 1, 2.
      p.U16(0).U8(0x20).U8(0x08).U8(0x04).U8(0x01);
      p.U8((256 - kHue) & 0xFF).U8(kSaturation).U8(kLightness).U8(128 - kStrength);
      p.U8(kStart).U8(0).U8(0).U8(kEnd + 128);
      ASSERT_EQ(f.Call(7, p.bytes), kHandled);
    }
    const Actor* a = c.player ? static_cast<const Actor*>(f.players.Find(5).get())
                              : static_cast<const Actor*>(f.npcs.Find(4).get());
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_FLOAT_EQ(a->tint[0], static_cast<float>((rgb >> 16) & 0xFF) / 255.0f) << c.name;
    EXPECT_FLOAT_EQ(a->tint[1], static_cast<float>((rgb >> 8) & 0xFF) / 255.0f) << c.name;
    EXPECT_FLOAT_EQ(a->tint[2], static_cast<float>(rgb & 0xFF) / 255.0f) << c.name;
    EXPECT_FLOAT_EQ(a->tint[3], static_cast<float>(kStrength) / 128.0f) << c.name;
    EXPECT_EQ(a->tintStartCycle, 50 + kStart) << c.name;
    EXPECT_EQ(a->tintEndCycle, 50 + kEnd) << c.name;
  }
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// The path packet through the client's decoder set: it waits for the local
// player, then places the slot's marker under the scene's root with the
// waypoints walked tile by tile; id -1 (the short form 32767) removes it,
// while the long form of 32767 is a model like any other. A short packet,
// a slot past the eight and a world without path slots change nothing.
TEST(PathMarkerPacket, PlacesAndRemovesTheSlotsMarkers) {
  WorldFixture f;
  f.d.decoders.enteredGame = true;
  PointSetMarkerSlots slots;
  f.World().pathMarkers = &slots;
  // slot 3, model 7 (short smart), 3 waypoints (signed smart 64 + 3), base
  // (50, 50): (50, 50), (52, 52) diagonal, (52, 50) straight.
  const std::vector<uint8_t> path = {3, 0, 7, 67, 0, 50, 0, 50, 0, 0, 2, 2, 2, 0};
  EXPECT_EQ(f.Call(79, path), PacketStatus::Retry.code) << "no local player yet";
  EXPECT_EQ(slots.markers[3], nullptr);
  ASSERT_EQ(f.Call(48, test::EnterWorldPacket()), kHandled);
  const int32_t rootChildren = f.scene->root->ChildCount();  // the local player's node
  ASSERT_EQ(f.Call(79, path), kHandled);
  ASSERT_NE(slots.markers[3], nullptr);
  const PointSetMarker& m = *slots.markers[3];
  EXPECT_EQ(m.modelId, 7);
  EXPECT_EQ(m.level, f.players.Find(5)->level);
  EXPECT_EQ(m.transform->Parent(), f.scene->root);
  const std::pair<int32_t, int32_t> tiles[] = {{51, 51}, {52, 52}, {52, 51}, {52, 50}};
  ASSERT_EQ(m.points.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(m.points[i].x, static_cast<float>(tiles[i].first * 512 + 256)) << i;
    EXPECT_FLOAT_EQ(m.points[i].z, static_cast<float>(tiles[i].second * 512 + 256)) << i;
  }
  // A count of 0 empties the marker.
  ASSERT_EQ(f.Call(79, {3, 0, 7, 64, 0, 50, 0, 50}), kHandled);
  EXPECT_TRUE(slots.markers[3]->points.empty());
  ASSERT_EQ(f.Call(79, {3, 0x80, 0, 0x7F, 0xFF, 65, 0, 50, 0, 50, 0, 0}), kHandled);
  ASSERT_NE(slots.markers[3], nullptr);
  EXPECT_EQ(slots.markers[3]->modelId, 32767);
  ASSERT_EQ(f.Call(79, {3, 0x7F, 0xFF}), kHandled);
  EXPECT_EQ(slots.markers[3], nullptr);
  EXPECT_EQ(f.scene->root->ChildCount(), rootChildren);
  ASSERT_EQ(f.Call(79, {4, 0x7F, 0xFF}), kHandled) << "removing an empty slot";
  EXPECT_EQ(f.Call(79, {1, 0, 7, 67, 0, 50, 0, 50, 0, 0, 2, 2, 2}), kFailed) << "one byte short";
  ASSERT_EQ(f.Call(79, {9, 0, 7, 65, 0, 50, 0, 50, 0, 0}), kHandled) << "a slot past the eight";
  for (const auto& marker : slots.markers) EXPECT_EQ(marker, nullptr);
  f.World().pathMarkers = nullptr;
  ASSERT_EQ(f.Call(79, path), kHandled);
}

}  // namespace
}  // namespace hlx
