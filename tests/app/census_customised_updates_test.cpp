// The game server's customised updates in the running client: the game
// peer's scenario "customised" (tools/gamepeer) brings an NPC of the test
// world's dyed character with both model customisation records and a
// player wearing the test world's worn item with an item customisation into
// view. Both decode whole with the test world's definitions (the NPC's
// recolour and retexture counts, the item's form), and apply: the NPC's
// model is asked with the server's look, the player's look is built with
// the customisation standing over the item's part.
#include <memory>
#include <vector>

#include "app/init/definitions/EntityDefinitionWiring.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/models/AppearanceModelWiring.h"
#include "app/init/models/ItemModelWiring.h"
#include "app/init/world/EntityWiring.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/ItemDefinition.h"
#include "scene/actors/AppearanceComponent.h"
#include "scene/actors/EntityTables.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

// tools/defgen's DYED_CHARACTER and WORN_ITEM, and tools/gamepeer's
// CUSTOMISED_NPC and CUSTOMISED_PLAYER.
constexpr int32_t kDyedCharacter = 9;
constexpr int32_t kWornItem = 9;
constexpr int32_t kCustomisedNpc = 0x0109;
constexpr int32_t kCustomisedPlayer = 9;
constexpr size_t kWornSlot = 4;

TEST_F(HostCensus, TheServersCustomisedNpcAndPlayerDecodeAndApplyWithTheWorldsDefinitions) {
  ClientEntities& entities = *Members().entities;
  EntityDefinitionLookup* lookup = Inside(App()).gameProtocol.protocolClient->entities.definitions;
  ASSERT_NE(dynamic_cast<ClientEntityDefinitions*>(lookup), nullptr);
  DefinitionManager* manager = App().DefinitionManagerOrNull();
  ASSERT_NE(manager, nullptr);
  // The counts and the item's form are the definitions': the lookups have
  // the manager load them before the server sends what needs them.
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        return lookup->NpcRecolourCount(kDyedCharacter) >= 0 &&
               manager->LookupAs<ItemDefinition>(kItemDefinitionSlot, kWornItem);
      },
      60));
  EXPECT_EQ(lookup->NpcRecolourCount(kDyedCharacter), 2);
  EXPECT_EQ(lookup->NpcRetextureCount(kDyedCharacter), 1);

  ASSERT_TRUE(Client().ServerSendsScenario("customised"));
  ASSERT_TRUE(Client().RunUntil(
      [&] { return entities.npcs.Find(kCustomisedNpc) && entities.players.Find(kCustomisedPlayer); }, 60))
      << "both updates decode whole";

  // The NPC: kind 0 with a model, two recolours and a retexture; kind 1 with
  // two recolours and a retexture (its own codes).
  const SharedRef<NpcActor> npc = entities.npcs.Find(kCustomisedNpc);
  const ActorModelCustomisation* look = npc->updates.customisations[0].get();
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(look->models, (std::vector<int32_t>{1}));
  EXPECT_EQ(look->recolours, (std::vector<uint16_t>{0x1A1A, 0x1B1B}));
  EXPECT_EQ(look->retextures, (std::vector<uint16_t>{9}));
  const ActorModelCustomisation* second = npc->updates.customisations[1].get();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->recolours, (std::vector<uint16_t>{0x2C2C, 0x2D2D}));
  EXPECT_EQ(second->retextures, (std::vector<uint16_t>{10}));
  ClientNpcDefinitions& npcDefinitions = *entities.npcDefinitions;
  ASSERT_TRUE(Client().RunUntil(
      [&] { return npcDefinitions.ModelOverrideOf(*npc) != nullptr && static_cast<bool>(npc->model.model); }, 60))
      << "the NPC's model is asked with the server's look";
  const CharacterModelOverride* asked = npcDefinitions.ModelOverrideOf(*npc);
  EXPECT_EQ(asked->models, look->models);
  EXPECT_EQ(asked->recolourTo, look->recolours);
  EXPECT_EQ(asked->retextureTo, look->retextures);

  // The player: the item in its slot, its customisation read in the item
  // definition's form (both body types' model, recolour entry 1 of the
  // item's two, its one retexture).
  const SharedRef<PlayerActor> player = entities.players.Find(kCustomisedPlayer);
  EXPECT_EQ(player->name, "Tailor");
  const PlayerLook& worn = player->updates.look;
  ASSERT_GT(worn.itemIds.size(), kWornSlot);
  EXPECT_EQ(worn.itemIds[kWornSlot], kWornItem);
  EXPECT_EQ(worn.kitIds[0], 0);
  ASSERT_GT(worn.itemCustomisations.size(), kWornSlot);
  const AppearanceSlotOverride* customisation = worn.itemCustomisations[kWornSlot].get();
  ASSERT_NE(customisation, nullptr);
  EXPECT_EQ(customisation->sets[0].primary[0], 2);
  EXPECT_EQ(customisation->sets[1].primary[0], 2);
  EXPECT_EQ(customisation->recolour, (std::vector<uint16_t>{0x3B3B, 0x5A5A}));
  EXPECT_EQ(customisation->retexture, (std::vector<uint16_t>{8}));
  for (size_t slot = 0; slot < worn.itemCustomisations.size(); ++slot) {
    if (slot != kWornSlot) { EXPECT_EQ(worn.itemCustomisations[slot], nullptr) << slot; }
  }

  // Its model is the customised look's: the client's appearance models
  // answer the same model for the look, and another one for the look
  // without the customisation.
  ASSERT_TRUE(Client().RunUntil([&] { return static_cast<bool>(player->model.model); }, 60));
  ClientAppearanceModels* appearances = entities.appearances ? entities.appearances() : nullptr;
  ASSERT_NE(appearances, nullptr);
  const AppearanceSelection whole;
  const auto modelOf = [&](const PlayerLook& shown) {
    SharedRef<RenderModel> model;
    int32_t serial = -1;
    Client().RunUntil([&] { return IsDone(appearances->Model(shown, whole, model, serial)); }, 60);
    return model;
  };
  const SharedRef<RenderModel> customised = modelOf(worn);
  ASSERT_TRUE(customised);
  EXPECT_EQ(customised.get(), player->model.model->instanceOf.get()) << "the player draws an instance of it";
  const AppearanceComponent* component = appearances->Appearance(whole);
  ASSERT_NE(component, nullptr);
  ASSERT_GT(component->overrides.size(), kWornSlot);
  ASSERT_NE(component->overrides[kWornSlot], nullptr);
  EXPECT_EQ(*component->overrides[kWornSlot], *customisation) << "the look carries the customisation";
  PlayerLook plain = worn;
  plain.itemCustomisations.assign(plain.itemCustomisations.size(), nullptr);
  const SharedRef<RenderModel> uncustomised = modelOf(plain);
  ASSERT_TRUE(uncustomised);
  EXPECT_NE(uncustomised.get(), customised.get()) << "the customisation is a look of its own";

  // Both leave again: the world of the later checks is the one they expect.
  ASSERT_TRUE(Client().ServerSendsScenario("customised_leave"));
  EXPECT_TRUE(Client().RunUntil(
      [&] { return !entities.npcs.Find(kCustomisedNpc) && !entities.players.Find(kCustomisedPlayer); }, 60));
}

}  // namespace
}  // namespace hlx
