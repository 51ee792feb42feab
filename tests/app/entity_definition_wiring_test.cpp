// The entity-update decoders of the running client read the test world's
// definitions through the client's own lookup: an NPC update whose block
// carries recolour and retexture customisations (their counts the NPC
// definition's) and an animation whose priority and replay mode are the
// animation definitions', and a player whose appearance carries an item
// customisation read in the item definition's form, all decode and apply to
// the client's actors. A dropped NPC that the camera followed is let go.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/definitions/EntityDefinitionWiring.h"
#include "app/init/models/ItemModelWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/tick/DefinitionTicker.h"
#include "camera/CameraFocus.h"
#include "camera/CameraSystem.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/ItemDefinition.h"
#include "net/Connection.h"
#include "protocol/PacketDecoderSet.h"
#include "scene/actors/AppearanceComponent.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/definitions/DefinitionsFixture.h"
#include "tests/protocol/PayloadBuilder.h"
#include "tests/protocol/WorldPacketTestSupport.h"

namespace hlx {
namespace {

// NPC 7: size 2, two recolours and one retexture. Item 700: primary models
// 11 (default body) and 12 (alternate body), two recolour replacements.
// Animations 900 (priority 8, restarts when sent again) and 901 (priority 3).
constexpr const char* kEntityCacheScript = R"PY(
put(18, 0, {7: worldkinds.stream("character", [fixed(2, text("Guard")), fixed(12, bytes([2])),
                                               fixed(40, bytes([2]) + struct.pack(">HHHH", 1, 2, 3, 4)),
                                               fixed(41, bytes([1]) + struct.pack(">HH", 5, 6))])[0]})
put(19, 2, {188: bytes([23]) + smart32(11) + bytes([25]) + smart32(12) + bytes([40, 2]) +
                 struct.pack(">HHHH", 100, 101, 200, 201) + bytes([0])})
put(20, 7, {4: bytes([5, 8, 11, 1, 0]), 5: bytes([5, 3, 11, 2, 0])})
)PY";

constexpr int32_t kItem = 700;

class EntityDefinitionsApp final : public ClientApplication {
 public:
  explicit EntityDefinitionsApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

class StillThere final : public CameraEntity {
 public:
  Vector3d CameraPosition() const override { return {}; }
  Quaterniond CameraOrientation() const override { return {}; }
  int32_t DrawnLevel() const override { return 0; }
  int32_t Plane() const override { return 0; }
};

// A player's appearance: item 700 in slot 0 with a customisation (its
// primary models 51 and 52, recolour entry 1 becoming 777), the rest empty.
std::vector<uint8_t> CustomisedLook(std::vector<uint8_t>& customisation) {
  test::PayloadBuilder r;
  r.U8(0).U8(0).U16(2048 + kItem);
  for (int i = 1; i < 12; ++i) r.U8(0);
  r.U16(0x0001);
  test::PayloadBuilder c;
  c.U8(1 | 4).U16(51).U16(52).U16(0xFFF1).U16(777);
  customisation = c.bytes;
  r.bytes.insert(r.bytes.end(), c.bytes.begin(), c.bytes.end());
  for (int i = 0; i < 20; ++i) r.U8(0);
  r.U16(16).Str("Bob").U8(3).U8(4).U8(0xFF).U8(0);
  return r.bytes;
}

struct EntityClient {
  explicit EntityClient(test::DefinitionSession& session) : app(clock) {
    auto ticker = std::make_unique<DefinitionTicker>(*session.manager);
    definitions = ticker->Manager();
    Inside(app).subsystems.definitions = std::move(ticker);
    app.InitClient();
    Inside(app).gameProtocol.protocolClient->localPlayer =
        std::make_unique<LocalPlayer>(Inside(app).gameProtocol.protocolClient->players);
    Inside(app).gameProtocol.protocolClient->localPlayer->playerIndex = 5;
    decoders = std::make_unique<PacketDecoderSet>(*Inside(app).gameProtocol.protocolClient, game, lobby);
    decoders->enteredGame = true;
  }
  ~EntityClient() { decoders.reset(); }
  int32_t Call(int32_t opcode, const std::vector<uint8_t>& bytes) {
    ByteBuffer payload;
    payload.Resize(bytes.size());
    std::memcpy(payload.Data(), bytes.data(), bytes.size());
    payload.SetPosition(0);
    return decoders->Handler(opcode)(payload, static_cast<int32_t>(bytes.size()), nullptr).code;
  }
  ClientEntities& Entities() { return *Inside(app).clientMembers->entities; }

  ManualClock clock;
  EntityDefinitionsApp app;
  DefinitionManager* definitions = nullptr;
  Connection game, lobby;
  std::unique_ptr<PacketDecoderSet> decoders;
};

TEST(EntityDefinitionWiring, UpdatesDecodeAndApplyWithTheWorldsDefinitions) {
  test::ScratchFolder root;
  const std::string dir = test::MakeWorldCacheWithFiles(root.Path(), "entities", kEntityCacheScript);
  ASSERT_FALSE(dir.empty()) << "the test-world cache could not be written";
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(dir));
  auto session = std::make_unique<test::DefinitionSession>(server, "", true);
  {
    EntityClient client(*session);
    ASSERT_TRUE(Inside(client.app).clientMembers);
    EntityWorld& world = Inside(client.app).gameProtocol.protocolClient->entities;
    ASSERT_NE(dynamic_cast<ClientEntityDefinitions*>(world.definitions), nullptr)
        << "the decoders read the client's own definitions";
    EntityDefinitionLookup& lookup = *world.definitions;

    // The lookups ask the manager, which loads what they name.
    uint32_t priority = 0;
    int32_t mode = 0;
    ASSERT_TRUE(session->RunUntil(
        [&] {
          return lookup.NpcRecolourCount(7) >= 0 && lookup.AnimationRule(900, priority, mode) &&
                 lookup.AnimationRule(901, priority, mode) &&
                 client.definitions->LookupAs<ItemDefinition>(kItemDefinitionSlot, kItem);
        },
        [&] { Inside(client.app).subsystems.definitions->Update(); }));
    EXPECT_EQ(lookup.NpcRecolourCount(7), 2);
    EXPECT_EQ(lookup.NpcRetextureCount(7), 1);
    EXPECT_EQ(lookup.NpcSize(7), 2);
    ASSERT_TRUE(lookup.AnimationRule(900, priority, mode));
    EXPECT_EQ(priority, 8u);
    EXPECT_EQ(mode, 1);

    ASSERT_EQ(client.Call(48, test::EnterWorldPacket()), 0);
    ASSERT_TRUE(client.Entities().players.Find(5));

    // NPC 10 of kind 7 comes into view with both customisations and an
    // animation: recolours 11, 12 and retexture 21 (kind 0), animation 900,
    // recolours 31, 32 and retexture 41 (kind 1).
    test::BitWriter add;
    add.Bits(0, 8).Bits(10, 16).Bits(0, 2).Bits(0, 5).Bits(7, 15).Bits(0, 3).Bits(0, 5).Bits(1, 1).Bits(1, 1);
    add.Bits(0xFFFF, 16);
    const uint32_t mask = 0x20 | 0x800 | 0x200000 | 0x40 | 0x1000;
    add.U16(0).U8(mask & 0xFF).U8((mask >> 8) & 0xFF).U8((mask >> 16) & 0xFF);
    add.U8(128 - (4 | 8)).U16(11).U16(12).U16(21);
    add.U16(900).U16(0x7FFF).U16(0x7FFF).U16(0x7FFF).U8(0);
    add.U8(4 | 8).U16(31).U16(32).U8(41 + 128).U8(0);
    ASSERT_EQ(client.Call(7, add.bytes), 0);
    const SharedRef<NpcActor> npc = client.Entities().npcs.Find(10);
    ASSERT_TRUE(npc);
    EXPECT_EQ(npc->size, 2) << "the size of its definition";
    ASSERT_TRUE(npc->updates.customisations[0]);
    EXPECT_EQ(npc->updates.customisations[0]->recolours, (std::vector<uint16_t>{11, 12}));
    EXPECT_EQ(npc->updates.customisations[0]->retextures, (std::vector<uint16_t>{21}));
    ASSERT_TRUE(npc->updates.customisations[1]);
    EXPECT_EQ(npc->updates.customisations[1]->recolours, (std::vector<uint16_t>{31, 32}));
    EXPECT_EQ(npc->updates.customisations[1]->retextures, (std::vector<uint16_t>{41}));
    EXPECT_EQ(npc->updates.animation.ids, (std::vector<int32_t>{900, -1, -1, -1}));
    EXPECT_EQ(npc->updates.animation.priority, 8u);

    // A lower-priority animation leaves the set; the same one again restarts it.
    const auto animate = [&](int32_t id) {
      test::BitWriter p;
      p.Bits(1, 8).Bits(1, 1).Bits(0, 2).Bits(0xFFFF, 16);
      p.U16(0).U8(0x40).U16(static_cast<uint32_t>(id)).U16(0x7FFF).U16(0x7FFF).U16(0x7FFF).U8(0);
      return client.Call(7, p.bytes);
    };
    ASSERT_EQ(animate(901), 0);
    EXPECT_EQ(npc->updates.animation.ids[0], 900);
    const int32_t restarts = npc->updates.animation.restarts;
    ASSERT_EQ(animate(900), 0);
    EXPECT_EQ(npc->updates.animation.restarts, restarts + 1);

    // Player 7 enters with the customised item: the customisation is read
    // in the item definition's form, whole, and the look applies.
    std::vector<uint8_t> customisation;
    const std::vector<uint8_t> look = CustomisedLook(customisation);
    test::BitWriter p;
    p.Bits(1, 1).Bits(0, 1).Bits(1, 2).Bits(4, 3).Bits(0, 1);
    p.Align();
    p.Bits(0, 1).Bits(1, 2).Bits(3, 5);
    p.Bits(0, 1).Bits(0, 2);
    p.Bits(1, 1).Bits(0, 2).Bits(0, 1).Bits(10, 6).Bits(20, 6).Bits(1, 1);
    p.Bits(0, 1).Bits(3, 2).Bits(2039, 11);
    p.Align();
    p.U16(0).U8(0x82).U8(0x20).U8((256 - look.size()) & 0xFF);
    for (uint8_t b : look) p.U8(b);
    p.Str("hey");
    ASSERT_EQ(client.Call(1, p.bytes), 0);
    const SharedRef<PlayerActor> bob = client.Entities().players.Find(7);
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->name, "Bob");
    EXPECT_EQ(bob->updates.look.itemIds[0], kItem);
    ASSERT_EQ(bob->updates.look.itemCustomisations.size(), 12u);
    const AppearanceSlotOverride* worn = bob->updates.look.itemCustomisations[0].get();
    ASSERT_NE(worn, nullptr);
    EXPECT_EQ(worn->sets[0].primary[0], 51) << "the default body's model replaced";
    EXPECT_EQ(worn->sets[1].primary[0], 52) << "the alternate body's model replaced";
    EXPECT_EQ(worn->recolour, (std::vector<uint16_t>{101, 777})) << "entry 1 of the item's two recolours";
    EXPECT_EQ(bob->updates.look.itemCustomisations[1], nullptr);
    EXPECT_EQ(bob->updates.overheadText, "hey") << "the block after the appearance is read in place";

    // The camera follows NPC 10; the packet that drops it has the camera
    // look its entities up again, and the NPC is gone.
    CameraController& camera = Inside(client.app).clientMembers->cameraSystem->cutsceneCamera;
    auto followed = std::make_shared<StillThere>();
    auto focus = std::make_shared<EntityCameraFocus>();
    focus->decoded = true;
    focus->entityKind = 1;
    focus->entityId = 10;
    focus->entity = followed;
    camera.focusType = 1;
    camera.focus = focus;
    test::BitWriter drop;
    drop.Bits(1, 8).Bits(1, 1).Bits(3, 2).Bits(0xFFFF, 16);
    ASSERT_EQ(client.Call(7, drop.bytes), 0);
    EXPECT_FALSE(client.Entities().npcs.Find(10));
    EXPECT_FALSE(focus->entity.lock()) << "the followed entity was looked up again";
  }
}

}  // namespace
}  // namespace hlx
