// The whole client in this process against the local servers, in the
// crowded town whose walkers leave the client's view and come back: the game
// view keeps each actor's menu entity from tick to tick, and the entity of an
// actor that left serves the next actor that arrives. Whatever entity an
// actor is listed with, it shows that actor alone: its node and index, its
// name, its options as its own definition gives them and nothing of the
// actor it stood for before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "app/init/ClientInit.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/interfaces/MenuRuntime.h"
#include "app/init/renderer/GameViewWiring.h"
#include "app/init/world/EntityWiring.h"
#include "definitions/types/CharacterDefinition.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

// How many entities must be seen serving another actor than before.
constexpr int kTakenOversWanted = 4;

// What an entity shows against what its own actor gives; empty when they agree.
std::string Mismatch(const MenuWorldEntity& listed, ClientEntities& entities) {
  const auto* entity = dynamic_cast<const ActorMenuEntity*>(&listed);
  if (entity == nullptr) return "not an actor's entity";
  const SharedRef<SceneNode> node = entity->Node();
  if (!node) return "no actor";
  const auto* actor = static_cast<const Actor*>(node.get());
  if (actor->kind == static_cast<int32_t>(Actor::kPlayerClass)) {
    const SharedRef<PlayerActor>& player = entities.players.Find(actor->index);
    if (player.get() != actor) return "a player the table does not hold";
    MenuPlayerInfo info;
    if (!entity->PlayerInfo(info) || info.index != actor->index) return "another player's index";
    if (entity->name != player->name) return "name '" + entity->name + "' for player '" + player->name + "'";
    if (entity->definition != nullptr) return "NPC options on a player";
    return {};
  }
  const SharedRef<NpcActor>& npc = entities.npcs.Find(actor->index);
  if (npc.get() != actor) return "an NPC the table does not hold";
  MenuNpcInfo info;
  if (!entity->NpcInfo(info) || info.index != actor->index) return "another NPC's index";
  const CharacterDefinition* d = entities.npcDefinitions ? entities.npcDefinitions->VariantOf(*npc) : nullptr;
  if (d == nullptr && entities.npcDefinitions) d = entities.npcDefinitions->DefinitionOf(*npc);
  std::string name = d != nullptr ? std::string(d->name.View()) : std::string();
  if (name.empty()) name = npc->name;
  if (entity->name != name) return "name '" + entity->name + "' for NPC '" + name + "'";
  if (d == nullptr) return entity->definition == nullptr ? std::string() : "options without a definition";
  const MenuNpcDefinition* options = entity->definition;
  if (options == nullptr) return "no options for '" + name + "'";
  for (size_t i = 0; i < options->ops.size(); ++i) {
    if (options->ops[i] != d->optionTexts[i].View()) return "option " + std::to_string(i) + " of another NPC";
  }
  if (options->iconIds != d->iconIds) return "another NPC's icons";
  // What the view never writes stays as a definition is made.
  const MenuNpcDefinition made;
  if (options->interactive != made.interactive || !options->cursors.empty() || options->ordering != made.ordering ||
      options->markerSprite != made.markerSprite) {
    return "options carried over from another NPC";
  }
  return {};
}

TEST(GameViewKeptActors, AnActorThatArrivesTakesOverTheEntityOfOneThatLeftAndShowsOnlyItsOwn) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  test::InWorldClient client;
  client.window = test::kSmallTestWindow;
  std::string why;
  ASSERT_TRUE(client.Start(why, "crowd", true, test::TestWorldMotion::kCrowdedTown)) << why;
  ClientEntities* entities = client.Members().entities.get();
  ASSERT_NE(entities, nullptr);
  auto* runtime = Inside(*client.app).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  auto* view = static_cast<ClientGameView*>(runtime->GameView());
  ASSERT_NE(view, nullptr);
  ClientGameSceneView& scene = view->Scene();

  // Each listed entity's last actor, by the entity's own identity.
  std::unordered_map<const MenuWorldEntity*, const SceneNode*> lastActor;
  int takenOver = 0, listed = 0;
  size_t mostSpare = 0;
  std::string failure;
  const auto look = [&] {
    mostSpare = std::max(mostSpare, scene.SpareActors());
    for (const auto* list : {&scene.npcs, &scene.players}) {
      for (const SharedRef<MenuWorldEntity>& entity : *list) {
        if (!entity) continue;
        ++listed;
        const SharedRef<SceneNode> node = entity->Node();
        auto [at, first] = lastActor.try_emplace(entity.get(), node.get());
        if (!first && at->second != node.get()) {
          ++takenOver;
          at->second = node.get();
        }
        if (failure.empty()) failure = Mismatch(*entity, *entities);
      }
    }
    return takenOver >= kTakenOversWanted || !failure.empty();
  };
  EXPECT_TRUE(client.RunUntil(look, 120)) << "entities taken over by another actor: " << takenOver << " in "
                                          << listed << " listings, at most " << mostSpare << " waiting";
  EXPECT_TRUE(failure.empty()) << failure;
  // How many spares waited at once is seen only between frames: the crowd's
  // walkers leave and arrive in the same ticks, and a slow frame (a
  // sanitized build on a loaded machine) spans several ticks, so a look may
  // never find one waiting. It never finds more than the bound.
  EXPECT_LE(mostSpare, ClientGameSceneView::kSpareActors);
}

}  // namespace
}  // namespace hlx
