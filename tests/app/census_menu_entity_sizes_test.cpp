// The sizes the world option builder reads of the running client's
// pickables, from the test world's data: an actor's is its size in tiles
// (an NPC's from its definition), a location's the larger side of its
// definition's footprint (the animated scenery object two tiles wide, the
// rocking cube of one tile), a pile of ground items lies on one tile.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/interfaces/MenuRuntime.h"
#include "app/init/renderer/GameViewWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "app/init/world/WorldMenuEntities.h"
#include "app/init/world/WorldWiring.h"
#include "definitions/types/CharacterDefinition.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "scene/ground/MultiModelNode.h"
#include "scene/locations/LocationBatch.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"

namespace hlx {
namespace {

constexpr int32_t kWideScenery = 102;  // two tiles wide (size x 2, size y 1)
constexpr int32_t kRockingCube = 110;  // one tile
constexpr int32_t kSentryCharacter = 8;
constexpr int32_t kSizedNpc = 31030;

SharedRef<LocationEntity> NearStandalone(World& world, int32_t id) {
  for (const NearSquare& near : world.NearSquares()) {
    const MapCell& cell = world.Cells().GetCell(near.x, near.y);
    if (!cell.node) continue;
    for (const SharedRef<LocationBlock>& block : cell.node->blocks) {
      if (!block) continue;
      for (const SharedRef<LocationEntity>& e : block->standaloneEntities) {
        if (e && e->GetLocationId() == id && e->GetDefinitionRef()) return e;
      }
    }
  }
  return {};
}

TEST_F(HostCensus, ThePickablesSizesComeFromTheWorldsDefinitions) {
  ASSERT_NE(Members().entities, nullptr);
  ClientEntities& entities = *Members().entities;

  // Actors: the local player, and every NPC with its definition's size.
  ASSERT_TRUE(Inside(App()).gameProtocol.protocolClient && Inside(App()).gameProtocol.protocolClient->localPlayer);
  SharedRef<PlayerActor> player =
      entities.players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  ASSERT_TRUE(player);
  EXPECT_EQ(ActorMenuEntity(SharedRef<Actor>(player)).Size(), player->size);
  EXPECT_GE(player->size, 1);
  // An NPC of the pacing character, added beside the player the way the
  // entity decoder adds one: its size is its definition's once applied.
  ASSERT_TRUE(entities.npcDefinitions);
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), kSizedNpc);
  ASSERT_TRUE(npc);
  npc->definitionId = kSentryCharacter;
  npc->level = player->level;
  npc->MoveTo(Step{npc->level, player->tickPosition[0], 0.0f, player->tickPosition[2], &MoveKind::None}, true);
  npc->AttachToScene(entities.world->RootTransform());
  entities.npcs.Insert(kSizedNpc, npc);
  entities.npcs.AddLocal(kSizedNpc);
  const CharacterDefinition* definition = nullptr;
  ASSERT_TRUE(Client().RunUntil(
      [&] { return npc->hasDefinition && (definition = entities.npcDefinitions->DefinitionOf(*npc)) != nullptr; },
      60))
      << "the character definition applies";
  EXPECT_EQ(ActorMenuEntity(SharedRef<Actor>(npc)).Size(), std::max(1, definition->value12));
  npc->StopSounds();
  entities.npcs.Remove(kSizedNpc);
  int32_t* end = std::remove(entities.npcs.local, entities.npcs.local + entities.npcs.localCount, kSizedNpc);
  entities.npcs.localCount = static_cast<int32_t>(end - entities.npcs.local);

  // Locations: the footprint of their definitions.
  ASSERT_NE(Members().world, nullptr);
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();
  const MenuLocationDefinition offered;
  struct Case {
    int32_t id;
    int32_t size;
  } cases[] = {{kWideScenery, 2}, {kRockingCube, 1}};
  for (const Case& c : cases) {
    SharedRef<LocationEntity> location;
    ASSERT_TRUE(Client().RunUntil([&] { return static_cast<bool>(location = NearStandalone(world, c.id)); }, 60))
        << "location " << c.id << " stands near the player";
    LocationMenuEntity entity(SharedRef<Location>(location), Vector3{}, &offered, 0);
    EXPECT_EQ(entity.Size(), c.size) << c.id;
  }

  // A pile of the world's ground items, made the way the picking makes it.
  ASSERT_NE(Members().groundItems, nullptr);
  SharedRef<MultiModelNode> pile;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        Members().groundItems->ForEachPile([&](const TileKey&, MultiModelNode& node) {
          if (!pile && !node.entries.empty()) pile = node.SharedThis();
        });
        return static_cast<bool>(pile);
      },
      30))
      << "the test world's ground item arrives";
  ClientGameSceneView view(GameViewParts{
      {Inside(App()).clientMembers, Inside(App()).signInSession, Inside(App()).gameProtocol, Inside(App()).subsystems,
       Inside(App()).clientSettings, Inside(App()).runOptions, Inside(App()).cacheUpdate, Inside(App()).clientState},
      Inside(App()).rendering});
  MenuLocationDefinitions locations;
  SharedRef<MenuWorldEntity> picked = MakeNodeMenuEntity(Inside(App()).clientMembers, Inside(App()).subsystems, view,
                                                         locations, SharedRef<SceneNode>(pile));
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->GetKind(), MenuWorldEntity::kPile);
  EXPECT_EQ(picked->Size(), 1);
}

}  // namespace
}  // namespace hlx
