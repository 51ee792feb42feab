// The whole client in this process against the local servers, leaving the
// world for the login screen: the entity tables let every actor go, and so
// must everything else that lists them for the pointer -- the game view's
// lists of the pickable entities and the right-click menu that was built
// from them. Those are refreshed only while the world is shown, so at the
// login screen whatever they still held would stay alive until the client
// ends. The test takes a weak reference of each actor while in the world,
// after the game view and the menu have listed them, and after the change
// to the login screen finds every one gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/interfaces/MenuRuntime.h"
#include "app/init/renderer/GameViewWiring.h"
#include "app/init/world/EntityWiring.h"
#include "core/state/ClientStates.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "scene/picking/PickShape.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

// The server's disconnect packet with the reason that sends the client to its login screen.
constexpr const char* kDisconnectToLogin = "43:05";
// The game peer's crowd (three NPCs) and a second player.
constexpr size_t kNpcsAtLeast = 3;
constexpr size_t kPlayersAtLeast = 2;

struct TableActors {
  std::vector<WeakRef<Actor>> actors;
  size_t npcs = 0, players = 0;
};

TableActors ActorsOf(ClientEntities& entities) {
  TableActors found;
  entities.npcs.ForEach([&](const SharedRef<NpcActor>& npc) {
    if (!npc) return;
    found.actors.emplace_back(SharedRef<Actor>(npc));
    ++found.npcs;
  });
  entities.players.ForEach([&](const SharedRef<PlayerActor>& player, int32_t) {
    if (!player) return;
    found.actors.emplace_back(SharedRef<Actor>(player));
    ++found.players;
  });
  return found;
}

TEST(LeavingTheWorld, NoActorOfTheWorldIsKeptAliveAtTheLoginScreen) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  test::InWorldClient client;
  client.window = test::kSmallTestWindow;  // nothing here depends on the window's size
  std::string why;
  ASSERT_TRUE(client.Start(why)) << why;
  ClientEntities* entities = client.Members().entities.get();
  ASSERT_NE(entities, nullptr);
  ASSERT_TRUE(client.ServerSendsScenario("crowd"));
  ASSERT_TRUE(client.ServerSendsScenario("customised_player_arrival"));
  ASSERT_TRUE(client.RunUntil(
      [&] {
        const TableActors now = ActorsOf(*entities);
        return now.npcs >= kNpcsAtLeast && now.players >= kPlayersAtLeast;
      },
      60))
      << "the crowd and the second player did not come";

  // The pointer over an NPC the last frame showed, as the game view asks
  // for the world's options when the pointer moves: the view lists every
  // actor of the tables, and the menu's entries for the NPC name it.
  auto* runtime = Inside(*client.app).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  auto* view = static_cast<ClientGameView*>(runtime->GameView());
  ASSERT_NE(view, nullptr);
  ClientGameSceneView& scene = view->Scene();
  const SceneNode* pointed = nullptr;
  int32_t pointerX = 0, pointerY = 0;
  ASSERT_TRUE(client.RunUntil(
      [&] {
        for (const SharedRef<SceneNode>& candidate : scene.Picks().candidates) {
          bool npc = false;
          entities->npcs.ForEach([&](const SharedRef<NpcActor>& each) { npc = npc || each.get() == candidate.get(); });
          if (!npc) continue;
          const PickShape& shape = candidate->pickShape;
          const int32_t x = shape.selector != 0 ? (shape.capsule.x0 + shape.capsule.x1) / 2 : shape.circle.x;
          const int32_t y = shape.selector != 0 ? (shape.capsule.y0 + shape.capsule.y1) / 2 : shape.circle.y;
          pointed = candidate.get();
          pointerX = x;
          pointerY = scene.Picks().height - y;  // the pick shapes' y grows upward
          return true;
        }
        return false;
      },
      30))
      << "no frame showed an NPC";
  view->AddWorldOptions(pointerX, pointerY, scene.Picks().width, scene.Picks().height);
  const TableActors inWorld = ActorsOf(*entities);
  EXPECT_GE(scene.npcs.size(), kNpcsAtLeast) << "the game view lists the NPCs";
  EXPECT_GE(scene.players.size(), kPlayersAtLeast) << "and the players";
  EXPECT_EQ(scene.KeptActors(), inWorld.actors.size()) << "each actor of the tables has its entity";
  const MiniMenu& menu = runtime->Menu().Menu();
  bool named = false;
  for (const SharedRef<MiniMenuEntry>& entry : menu.RetainedMain()) named = named || entry->targetNode.get() == pointed;
  EXPECT_TRUE(named) << "the menu offers the NPC under the pointer (" << pointerX << ", " << pointerY << ")";

  ASSERT_TRUE(client.ServerSends(kDisconnectToLogin));
  ASSERT_TRUE(client.RunUntil([&] { return Inside(*client.app).clientState.Get() == ClientStates::kLoginScreen; },
                              30))
      << "the client did not go back to its login screen (state " << Inside(*client.app).clientState.Get() << ")";
  // A few frames of the login screen.
  client.RunFor(1000);
  EXPECT_EQ(ActorsOf(*entities).actors.size(), 0u) << "the tables let their actors go";
  EXPECT_EQ(scene.KeptActors(), 0u);
  EXPECT_TRUE(scene.pickables.empty() && scene.npcs.empty() && scene.players.empty());
  EXPECT_TRUE(scene.Picks().candidates.empty());
  size_t alive = 0;
  for (const WeakRef<Actor>& actor : inWorld.actors) alive += actor.Expired() ? 0 : 1;
  EXPECT_EQ(alive, 0u) << "of the " << inWorld.actors.size() << " actors of the world (" << inWorld.npcs
                       << " NPCs, " << inWorld.players << " players)";
  client.Stop();
}

}  // namespace
}  // namespace hlx
