// The scene in the running client: one root, the current scene's, holds the
// map squares the world built and the actors the entity tables place (the
// scene owner answers it); clearing the scenes keeps the actors for the next
// scene; and the main view's visibility step collects, from that root, the
// squares around the local player and the NPCs in front of the camera, not
// those behind it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/init/EntityWiring.h"
#include "app/init/SceneRendererWiring.h"
#include "app/init/WorldWiring.h"
#include "lighting/scene/Scene.h"
#include "model/RenderModel.h"
#include "model/node/TransformNode.h"
#include "protocol/LocalPlayer.h"
#include "renderer/core/SceneRenderer.h"
#include "scene/actors/NpcOperations.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "tests/app/InWorldClient.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"

namespace hlx {
namespace {

// Indices far above what the local servers hand out.
constexpr int32_t kFrontNpc = 31001;
constexpr int32_t kBehindNpc = 31002;
constexpr int32_t kHeldNpc = 31003;

// What the tests read of the running client (the fixture's accessors are
// its own; the helpers get the application from the test).
struct SceneProbe {
  ClientApplication& app;

  ClientMembers& Members() const { return *app.clientMembers; }
  ClientSceneOwner& Owner() const { return *Members().entities->world; }
  const SharedRef<PlayerActor>& Player() const {
    return Members().entities->players.Find(app.protocolClient->localPlayer->playerIndex);
  }

  // The scene node of the map square under the local player, once it is
  // built and drawable (null before).
  MapSquareSceneNode* PlayerSquare() const {
    Scene* scene = Members().world->Scenes().Current();
    const SharedRef<PlayerActor>& player = Player();
    if (scene == nullptr || !player) return nullptr;
    const int32_t x = static_cast<int32_t>(player->tickPosition[0]) / World::kSquareUnits;
    const int32_t y = static_cast<int32_t>(player->tickPosition[2]) / World::kSquareUnits;
    SceneCell* cell = scene->Cell(x, y);
    if (cell == nullptr || !cell->square || !cell->square->sceneNode) return nullptr;
    MapSquareSceneNode* node = cell->square->sceneNode.get();
    return node->transform != nullptr && node->IsDrawable() ? node : nullptr;
  }

  // An NPC the way the entity decoder adds one (placed under the owner's
  // root, listed), with a model to draw and its default box, at (x, z).
  SharedRef<NpcActor> AddNpc(int32_t index, float x, float z) const {
    ClientEntities& entities = *Members().entities;
    SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), index);
    if (!npc) return npc;
    npc->model.model = CreateRenderModel();
    npc->model.model->meshes.push_back(NewMeshRenderable(npc->model.model.get()));
    TransformNode::SetLocalBounds(npc->transform, NpcDefaultBounds(1));
    npc->level = Player()->level;
    npc->MoveTo(Step{npc->level, x, 0.0f, z, nullptr}, true);
    npc->AttachToScene(Owner().RootTransform());
    entities.npcs.Insert(index, npc);
    entities.npcs.AddLocal(index);
    return npc;
  }

  void RemoveNpc(int32_t index) const {
    ClientEntities& entities = *Members().entities;
    entities.npcs.Remove(index);
    int32_t* end = std::remove(entities.npcs.local, entities.npcs.local + entities.npcs.localCount, index);
    entities.npcs.localCount = static_cast<int32_t>(end - entities.npcs.local);
  }
};

bool Collected(const Scene& scene, const SceneNode* component) {
  for (const VisibleEntry& entry : scene.viewState.visible) {
    if (entry.component == component) return true;
  }
  return false;
}

TEST_F(HostCensus, SceneMainViewCollectsTheSquaresAroundThePlayerAndTheNpcsInView) {
  const SceneProbe probe{App()};
  ASSERT_TRUE(Client().RunUntil([&] { return probe.PlayerSquare() != nullptr; }, 180))
      << "the square under the local player was never built into the scene";
  auto* holder = dynamic_cast<ClientSceneRenderer*>(ClientSceneEntry(App()));
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  SceneRenderer* renderer = holder->renderer.get();
  // A frame drawn: the camera the main view used.
  const uint32_t drawn = holder->frameNumber;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        return holder->frameNumber > drawn + 1 && holder->sceneView != nullptr &&
               holder->sceneView->scene == Members().world->Scenes().Current();
      },
      60))
      << "no world frame was drawn with the current scene";

  // One NPC where the player stands (the camera looks at the player), one
  // well behind the camera, on the far side from the player.
  const SharedRef<PlayerActor>& player = probe.Player();
  ASSERT_TRUE(player);
  const float px = player->tickPosition[0], pz = player->tickPosition[2];
  const Vector3 eye = renderer->mainCamera.position;
  float dx = eye.x - px, dz = eye.z - pz;
  const float length = std::sqrt(dx * dx + dz * dz);
  if (length < 1.0f) {
    dx = 0.0f;
    dz = 1.0f;
  } else {
    dx /= length;
    dz /= length;
  }
  SharedRef<NpcActor> front = probe.AddNpc(kFrontNpc, px + 256.0f, pz + 256.0f);
  SharedRef<NpcActor> behind = probe.AddNpc(kBehindNpc, eye.x + dx * 4096.0f, eye.z + dz * 4096.0f);
  ASSERT_TRUE(front && behind);

  Scene* scene = nullptr;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        scene = Members().world->Scenes().Current();
        return scene != nullptr && probe.PlayerSquare() != nullptr && Collected(*scene, probe.PlayerSquare()) &&
               Collected(*scene, front.get());
      },
      60))
      << "the main view never collected the player's square and the NPC in front of the camera";
  EXPECT_FALSE(Collected(*scene, behind.get())) << "the NPC behind the camera was collected";
  // Everything collected with a box lies in the frustum the frame drew with.
  for (const VisibleEntry& entry : scene->viewState.visible) {
    ASSERT_NE(entry.component, nullptr);
    ASSERT_NE(entry.worldTransform, nullptr);
    TransformNode* node = entry.component->transform;
    if (node == nullptr || !(node->Flags() & TransformNode::kHasBounds)) continue;
    EXPECT_TRUE(renderer->mainFrustum.TestAabb(node->worldBounds));
  }
  probe.RemoveNpc(kFrontNpc);
  probe.RemoveNpc(kBehindNpc);
}

TEST_F(HostCensus, SceneRootHoldsTheBuiltSquaresAndTheActors) {
  const SceneProbe probe{App()};
  ASSERT_TRUE(Client().RunUntil([&] { return probe.PlayerSquare() != nullptr; }, 180))
      << "the square under the local player was never built into the scene";
  Scene* scene = Members().world->Scenes().Current();
  ASSERT_NE(scene, nullptr);
  // The owner answers the current scene's root: one root for everything.
  EXPECT_EQ(probe.Owner().RootTransform(), scene->root);
  EXPECT_EQ(probe.Owner().HoldingRoot()->ChildCount(), 0);
  int32_t squares = 0;
  for (const SceneRow& row : scene->rows) {
    for (const SceneCell& cell : row) {
      if (!cell.square || !cell.square->sceneNode || cell.square->sceneNode->transform == nullptr) continue;
      ++squares;
      EXPECT_EQ(cell.square->sceneNode->transform->Parent(), scene->root)
          << "square " << cell.square->squareX << "," << cell.square->squareY;
    }
  }
  EXPECT_GT(squares, 0);
  const SharedRef<PlayerActor>& player = probe.Player();
  ASSERT_TRUE(player);
  EXPECT_EQ(player->transform->Parent(), scene->root) << "the local player";
  SharedRef<NpcActor> npc = probe.AddNpc(kHeldNpc, player->tickPosition[0], player->tickPosition[2]);
  ASSERT_TRUE(npc);
  EXPECT_EQ(npc->transform->Parent(), scene->root) << "an NPC";

  // Clearing the scenes: the actors wait under the holding root, the next
  // scene takes them in, and the squares come back under its root.
  // The scene's own view holds its draw list in the renderer's cache.
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  const ViewDrawListCache::Entry* sceneEntry = renderer->viewDrawLists.Find(Scene::kViewId);
  ASSERT_NE(sceneEntry, nullptr) << "the scene took no draw list from the renderer's cache";
  EXPECT_EQ(sceneEntry->list.get(), scene->viewDrawList.get());
  Members().world->ClearScenes();
  EXPECT_EQ(Members().world->Scenes().Current(), nullptr);
  EXPECT_EQ(renderer->viewDrawLists.Find(Scene::kViewId), nullptr) << "the cleared scene gave its list back";
  EXPECT_EQ(npc->transform->Parent(), probe.Owner().HoldingRoot());
  EXPECT_EQ(player->transform->Parent(), probe.Owner().HoldingRoot());
  EXPECT_EQ(probe.Owner().RootTransform(), probe.Owner().HoldingRoot());
  ASSERT_TRUE(Client().RunUntil([&] { return probe.PlayerSquare() != nullptr; }, 60)) << "no scene came back";
  Scene* next = Members().world->Scenes().Current();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(npc->transform->Parent(), next->root);
  EXPECT_EQ(player->transform->Parent(), next->root);
  EXPECT_EQ(probe.PlayerSquare()->transform->Parent(), next->root);
  ASSERT_NE(renderer->viewDrawLists.Find(Scene::kViewId), nullptr);
  EXPECT_EQ(renderer->viewDrawLists.Find(Scene::kViewId)->list.get(), next->viewDrawList.get());
  EXPECT_EQ(probe.Owner().HoldingRoot()->ChildCount(), 0);
  probe.RemoveNpc(kHeldNpc);
  // The suite's later tests see the new scene drawn.
  if (auto* holder = dynamic_cast<ClientSceneRenderer*>(ClientSceneEntry(App()))) {
    EXPECT_TRUE(Client().RunUntil(
        [&] { return holder->sceneView != nullptr && holder->sceneView->scene == next; }, 60));
  }
}

}  // namespace
}  // namespace hlx
