// Helpers of the world packet tests: a flat scene (ground height 0, every
// tile inside the map) that the actors stand in, the scene's NPC and player
// tables connected to a decoder set's world state, a bit writer for the bit
// parts of the entity updates, and a handler call over an exact payload.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "model/node/TransformNode.h"
#include "protocol/EntityWorld.h"
#include "scene/actors/EntityTables.h"
#include "scene/node/SceneOwner.h"
#include "tests/protocol/ProtocolTestSupport.h"

namespace hlx::test {

class FlatScene final : public SceneOwner {
 public:
  FlatScene() : root(TransformNode::Create(TransformNode::kInlineChildren)) {}
  ~FlatScene() override { TransformNode::Destroy(root); }
  int32_t GetTileFlags(int32_t, int32_t, int32_t) override { return 0; }
  uint32_t GetLoadFlags() override { return 0; }
  SceneStatus GetGroundHeight(float& height, int32_t, float, float) override {
    height = 0.0f;
    return SceneStatus::Done;
  }
  bool HasCurrentWorld() override { return true; }
  TransformNode* RootTransform() override { return root; }
  uint64_t FrameTimeNs() override { return 0; }
  int32_t TickLengthMs() override { return 20; }
  int32_t OccupiedHintIcons() override { return 0; }  // no hint slots here
  // No roofs, hidden decorations, square lighting or ground values here.
  const RoofMask* GetRoofMask() override { return nullptr; }
  bool GroundDecorationHidden() override { return false; }
  const hlx::HighlightView* GetHighlightView() override { return nullptr; }
  const AmbientTransition* GetAmbientAt(float, float) override { return nullptr; }
  WorldMap* GetGroundMap() override { return nullptr; }
  TransformNode* root;
};

// Definitions: NPC 7 has two recolours; animations 100-199 have priority
// id - 100 and replay mode 1, animations 200-299 priority id - 200 and mode 2.
// Every other answer is that of a world without such definitions: twelve
// body slots, all sent, no palettes, titles or graphics, size 1.
class TestEntityDefinitions final : public EntityDefinitionLookup {
 public:
  int32_t NpcRecolourCount(int32_t id) override { return id == 7 ? 2 : 0; }
  int32_t NpcRetextureCount(int32_t) override { return 0; }
  int32_t NpcSize(int32_t) override { return 1; }
  int32_t BodySlotCount() override { return kStandardBodySlotCount; }
  bool BodySlotSent(int32_t) override { return true; }
  int32_t PaletteEntries(int32_t, int32_t) override { return 0; }
  bool ReadItemCustomisation(int32_t, ByteBuffer&, std::shared_ptr<const AppearanceSlotOverride>&) override {
    return false;
  }
  bool GraphicRule(int32_t, bool&, bool&, uint32_t&, int32_t&) override { return false; }
  std::string TitleText(int32_t, bool) override { return {}; }
  // Mark type 9 lasts 30 ticks and replaces the mark that ends first; bar
  // type 2 has priority 5. Three hit-mark slots, two bars.
  bool HitMark(int32_t type, int32_t& duration, int32_t& replaceMode) override {
    if (type != 9) return false;
    duration = 30;
    replaceMode = 0;
    return true;
  }
  bool Bar(int32_t type, HitBarDefinition& out) override {
    if (type != 2) return false;
    out.id = 2;
    out.priority = 5;
    out.displayDuration = 40;
    return true;
  }
  void HitDisplaySettings(int32_t& slots, int32_t& bars, int32_t& barLimit) override {
    slots = 3;
    bars = 2;
    barLimit = 2;
  }
  bool AnimationRule(int32_t id, uint32_t& priority, int32_t& mode) override {
    if (id >= 100 && id < 200) {
      priority = static_cast<uint32_t>(id - 100);
      mode = 1;
      return true;
    }
    if (id >= 200 && id < 300) {
      priority = static_cast<uint32_t>(id - 200);
      mode = 2;
      return true;
    }
    return false;
  }
};

class CountingWorldHost final : public WorldPacketHost {
 public:
  void PlayTileSound(int32_t id, int32_t loops, int32_t, int32_t category, int32_t far, int32_t x, int32_t z, int32_t,
                     int32_t, int32_t) override {
    sounds.push_back({id, loops, category, far, x, z});
  }
  void MapAreaChanged(int32_t, int32_t, int32_t, bool rebuilt) override { rebuilds += rebuilt ? 1 : 0; }
  void RefreshFollowedEntities() override { ++refreshes; }
  void LocalPlayerValueChanged(int32_t) override { ++valueChanges; }
  void RegionChunksChanged(const RegionChunks&) override {}
  void ZoneCleared(int32_t, int32_t, int32_t) override {}
  int32_t valueChanges = 0;
  std::vector<std::vector<int32_t>> sounds;
  int32_t rebuilds = 0;
  int32_t refreshes = 0;
};

struct WorldFixture {
  WorldFixture() {
    EntityWorld& w = d.client.entities;
    w.npcs = &npcs;
    w.players = &players;
    w.scene = SharedRef<SceneOwner>(scene);
    w.definitions = &definitions;
    w.host = &host;
    d.client.localPlayer = std::make_unique<LocalPlayer>(d.client.players);
    d.client.localPlayer->playerIndex = 5;
  }
  ~WorldFixture() {
    d.client.entities.previews.clear();
    players.records.clear();
    npcs.Clear();
    d.client.entities.scene.Reset();
  }
  EntityWorld& World() { return d.client.entities; }

  // Calls the opcode's handler over exactly these bytes; answers the status code.
  int32_t Call(int32_t opcode, const std::vector<uint8_t>& bytes) {
    ByteBuffer payload;
    payload.Resize(bytes.size());
    if (!bytes.empty()) std::memcpy(payload.Data(), bytes.data(), bytes.size());
    payload.SetPosition(0);
    return d.decoders.Handler(opcode)(payload, static_cast<int32_t>(bytes.size()), nullptr).code;
  }

  DecoderFixture d;
  SharedRef<FlatScene> scene = MakeShared<FlatScene>();
  NpcTable npcs;
  PlayerActorTable players;
  TestEntityDefinitions definitions;
  CountingWorldHost host;
};

// Bits most significant first, then bytes after the alignment.
class BitWriter {
 public:
  BitWriter& Bits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bit == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> bit);
      bit = (bit + 1) & 7;
    }
    return *this;
  }
  BitWriter& Align() {
    bit = 0;
    return *this;
  }
  BitWriter& U8(uint32_t v) {
    Align();
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  BitWriter& U16(uint32_t v) { return U8(v >> 8).U8(v); }
  BitWriter& U32(uint32_t v) { return U16(v >> 16).U16(v); }
  BitWriter& Str(const char* s) {
    while (*s) U8(static_cast<uint8_t>(*s++));
    return U8(0);
  }
  std::vector<uint8_t> bytes;
  int bit = 0;
};

// The map-region rebuild that first places the local player (index 5) at
// tile (50, 60) with every other player at region (0, 0); map base (32, 40).
inline std::vector<uint8_t> EnterWorldPacket() {
  BitWriter w;
  w.Bits((50u << 14) | 60u, 30);
  for (int i = 0; i < 2046; ++i) w.Bits(0, 20);
  w.U8(5).U8(5).U8(10 + 128).U8(0).U8(11 + 128).U8(0).U8(0).U8(1).U16(0).U16(0).U8(0).U8(0);
  return w.bytes;
}

// Player updates of a crowded view: `shown` players in view (the local one
// and the first shown - 1 others), the rest skipped.
struct CrowdPackets {
  int shown;
  // The crowd comes into view.
  std::vector<uint8_t> Enter() const {
    BitWriter w;
    w.Bits(0, 1).Bits(0, 2).Align();  // the local player stays; passes 2 and 3 are empty
    int entered = 0;
    for (int i = 1; i < 2048 && entered < shown - 1; ++i) {
      if (i == 5) continue;
      w.Bits(1, 1).Bits(0, 2).Bits(0, 1).Bits(static_cast<uint32_t>(i % 64), 6).Bits(static_cast<uint32_t>(i / 64), 6);
      w.Bits(0, 1);
      ++entered;
    }
    w.Bits(0, 1).Bits(3, 2).Bits(static_cast<uint32_t>(2046 - entered - 1), 11);
    w.Align();
    return w.bytes;
  }
  // Every shown player takes one step: in the second local pass when they
  // were skipped last time (just added), else in the first; the players out
  // of view are skipped.
  std::vector<uint8_t> StepAll(bool inSecondPass) const {
    BitWriter w;
    for (int pass = 0; pass < 2; ++pass) {
      if ((pass == 1) == inSecondPass) {
        for (int i = 0; i < shown; ++i) {
          w.Bits(1, 1).Bits(0, 1).Bits(1, 2).Bits(static_cast<uint32_t>(i % 8), 3).Bits(0, 1);
        }
      }
      w.Align();
    }
    w.Bits(0, 1).Bits(3, 2).Bits(static_cast<uint32_t>(2047 - shown - 1), 11);
    w.Align();
    return w.bytes;
  }
};

}  // namespace hlx::test
