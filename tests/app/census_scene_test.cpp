// The scene in the running client: one root, the current scene's, holds the
// map squares the world built and the actors the entity tables place (the
// scene owner answers it); clearing the scenes keeps the actors for the next
// scene; the main view's visibility step collects, from that root, the
// squares around the local player and the NPCs in front of the camera, not
// those behind it; and a table of views (top-down, straight down, oblique)
// collected from that root on the renderer's own thread pool returns exactly
// the nodes each view's geometry puts inside it.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <vector>

#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "lighting/scene/Scene.h"
#include "lighting/scene/VisibleNodes.h"
#include "model/RenderModel.h"
#include "model/node/TransformNode.h"
#include "protocol/LocalPlayer.h"
#include "render/views/ViewMatrices.h"
#include "renderer/core/SceneRenderer.h"
#include "scene/actors/NpcOperations.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "tests/app/InWorldClient.h"
#include "tests/support/TestCameras.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

// Indices far above what the local servers hand out.
constexpr int32_t kFrontNpc = 31001;
constexpr int32_t kBehindNpc = 31002;
constexpr int32_t kHeldNpc = 31003;
constexpr int32_t kTableNpc = 31004;

// What the tests read of the running client (the fixture's accessors are
// its own; the helpers get the application from the test).
struct SceneProbe {
  ClientApplication& app;

  ClientMembers& Members() const { return *Inside(app).clientMembers; }
  ClientSceneOwner& Owner() const { return *Members().entities->world; }
  const SharedRef<PlayerActor>& Player() const {
    return Members().entities->players.Find(Inside(app).gameProtocol.protocolClient->localPlayer->playerIndex);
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
  // root, listed), with a model to draw (and the box of its size, as a
  // built model has one) and its default box, at (x, z).
  SharedRef<NpcActor> AddNpc(int32_t index, float x, float z) const {
    ClientEntities& entities = *Members().entities;
    SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), index);
    if (!npc) return npc;
    npc->model.model = MakePooledModel();
    npc->model.model->meshes.push_back(NewMeshRenderable(npc->model.model.get()));
    npc->model.model->bounds = NpcDefaultBounds(1);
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
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  SceneRenderer* renderer = holder->renderer.get();
  // A frame drawn: the camera the main view used.
  const uint32_t drawn = holder->frameNumber;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        return holder->frameNumber > drawn + 1 && holder->CurrentSceneView() != nullptr &&
               holder->CurrentSceneView()->scene == Members().world->Scenes().Current();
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
  if (auto* holder = ClientSceneEntry(App())) {
    EXPECT_TRUE(Client().RunUntil(
        [&] { return holder->CurrentSceneView() != nullptr && holder->CurrentSceneView()->scene == next; }, 60));
  }
}

// ---------------------------------------------------------------- views

// (x, y, z, w) x m, row vectors as the engine's matrices take them.
void TableRowTimes(const Matrix& m, const float p[4], float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m.m[c] + p[1] * m.m[4 + c] + p[2] * m.m[8 + c] + p[3] * m.m[12 + c];
}

// One view of the table, with what its geometry says of a node: worked out
// in clip space from the view and projection alone, with a margin either
// way, so a node lying on an edge (or on the size threshold) to within
// rounding counts as either.
struct TableView {
  const char* what;
  Matrix view, projection;
  int32_t kind;

  enum Verdict { kOut, kIn, kEdge };

  void Clip(const float p[4], float out[4]) const {
    float v[4];
    TableRowTimes(view, p, v);
    TableRowTimes(projection, v, out);
  }

  // The box is out when all its corners lie beyond one side of the clip
  // volume -w <= x, y, z <= w.
  Verdict Box(const Aabb& box) const {
    float most[6] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};  // how far inside, per side
    for (int corner = 0; corner < 8; ++corner) {
      const float p[4] = {corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                          corner & 4 ? box.max.z : box.min.z, 1.0f};
      float c[4];
      Clip(p, c);
      for (int axis = 0; axis < 3; ++axis) {
        const float scale = std::fabs(c[3]) + std::fabs(c[axis]) + 1.0f;
        most[axis * 2] = std::max(most[axis * 2], (c[3] - c[axis]) / scale);
        most[axis * 2 + 1] = std::max(most[axis * 2 + 1], (c[3] + c[axis]) / scale);
      }
    }
    Verdict verdict = kIn;
    for (float m : most) {
      if (m < -1e-4f) return kOut;
      if (m < 1e-4f) verdict = kEdge;
    }
    return verdict;
  }

  // The size test of a leaf that asks for it: the oriented box's three half
  // axes in clip space, added, over the centre's w.
  Verdict Size(const Obb& box) const {
    const float t = MinProjectedSizeTable[kind];
    const float extents[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
    float sum[4] = {0, 0, 0, 0};
    for (int axis = 0; axis < 3; ++axis) {
      const float half[4] = {box.axes.m[axis * 3] * extents[axis], box.axes.m[axis * 3 + 1] * extents[axis],
                             box.axes.m[axis * 3 + 2] * extents[axis], 0.0f};
      float c[4];
      Clip(half, c);
      for (int k = 0; k < 4; ++k) sum[k] += c[k];
    }
    const float centre[4] = {box.centre.x, box.centre.y, box.centre.z, 1.0f};
    float cc[4];
    Clip(centre, cc);
    const float x = sum[0] / cc[3], y = sum[1] / cc[3], z = sum[2] / cc[3];
    const float s = x * x + y * y + z * z;
    if (s < t * t * (1.0f - 1e-3f)) return kOut;
    return s < t * t * (1.0f + 1e-3f) ? kEdge : kIn;
  }
};

// Top-down over [x0, x1] x [z0, z1], height along depth from `below` to `above`.
TableView TableTopDown(const char* what, int32_t kind, float x0, float x1, float z0, float z1, float below,
                       float above) {
  TableView v{what, Matrix::kIdentity, Matrix::kIdentity, kind};
  v.view.m[5] = 0, v.view.m[6] = 1, v.view.m[9] = 1, v.view.m[10] = 0;
  v.projection.m[0] = 2.0f / (x1 - x0);
  v.projection.m[5] = 2.0f / (z1 - z0);
  v.projection.m[10] = 2.0f / (above - below);
  v.projection.m[12] = (x0 + x1) / (x0 - x1);
  v.projection.m[13] = (z0 + z1) / (z0 - z1);
  v.projection.m[14] = (below + above) / (below - above);
  return v;
}

// A camera at `eye` looking at `target`, square perspective of 1 radian.
TableView TableCamera(const char* what, int32_t kind, const Vector3& eye, const Vector3& target, const Vector3& up) {
  TableView v{what, Matrix::kIdentity, Matrix::kIdentity, kind};
  test::TableCamera(v.view, v.projection, eye, target, up);
  return v;
}

// Which nodes of the tree a view must and may find, node by node: a node
// is reached when its parent lets the walk in (the root always); a reached
// node is entered when it draws or groups; an entered node without a box
// is taken when it draws and lets the walk on to its children; one with a
// box must meet the view, then as a group it is taken when it draws and
// lets the walk on, and as a leaf it is taken when it draws and, asking for
// the size test, is large enough - and lets nothing further in.
void ExpectInView(TransformNode* node, const TableView& view, bool maybe, std::set<const SceneNode*>& must,
            std::set<const SceneNode*>& may) {
  if (node->Flags() & TransformNode::kBoundsStale) TransformNode::UpdateBounds(node);
  SceneNode* drawable = DrawableOf(node);
  const uint8_t flags = node->Flags();
  if (drawable == nullptr && (flags & TransformNode::kHasChildren) == 0) return;
  bool open = true;
  bool take = drawable != nullptr;
  if (flags & TransformNode::kHasBounds) {
    const TableView::Verdict box = view.Box(node->worldBounds);
    if (box == TableView::kOut) return;
    maybe = maybe || box == TableView::kEdge;
    const uint8_t group = TransformNode::kHasChildren | TransformNode::kTraverseChildren;
    if ((flags & group) != group) {
      open = false;
      if (take && (flags & TransformNode::kSizeTested)) {
        const TableView::Verdict size = view.Size(node->worldOriented);
        take = size != TableView::kOut;
        maybe = maybe || size == TableView::kEdge;
      }
    }
  }
  if (take) (maybe ? may : must).insert(drawable);
  if (!open) return;
  for (int32_t i = 0; i < node->ChildCount(); ++i) ExpectInView(node->Child(i), view, maybe, must, may);
}

// The views of the table around the local player, collected from the
// current scene's root on the renderer's own thread pool, all at once, and
// each held to the nodes its geometry puts inside it. The player's square,
// the player and an NPC beside the player are in the views close over them;
// far from the map only the nodes without a box of their own are seen.
TEST_F(HostCensus, SceneViewsCollectExactlyTheNodesInsideThemOnTheRenderersPool) {
  const SceneProbe probe{App()};
  ASSERT_TRUE(Client().RunUntil([&] { return probe.PlayerSquare() != nullptr; }, 180))
      << "the square under the local player was never built into the scene";
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  const SharedRef<PlayerActor>& player = probe.Player();
  ASSERT_TRUE(player);
  const float px = player->tickPosition[0], py = player->tickPosition[1], pz = player->tickPosition[2];
  SharedRef<NpcActor> npc = probe.AddNpc(kTableNpc, px + 1024.0f, pz);
  ASSERT_TRUE(npc);
  Client().RunFor(3);
  Scene* scene = Members().world->Scenes().Current();
  ASSERT_NE(scene, nullptr);
  MapSquareSceneNode* square = probe.PlayerSquare();
  ASSERT_NE(square, nullptr);

  const float sx = static_cast<float>(square->squareX) * World::kSquareUnits;
  const float sz = static_cast<float>(square->squareY) * World::kSquareUnits;
  const float side = static_cast<float>(World::kSquareUnits);
  const Vector3 north(0.0f, 0.0f, 1.0f), up(0.0f, 1.0f, 0.0f);
  const std::vector<TableView> table = {
      TableTopDown("top-down over the player's square", 2, sx, sx + side, sz, sz + side, py - 8000.0f, py + 8000.0f),
      TableTopDown("top-down over the 3 x 3 squares around it", 3, sx - side, sx + 2 * side, sz - side, sz + 2 * side,
              py - 8000.0f, py + 8000.0f),
      TableTopDown("top-down on five tiles around the player", 4, px - 1280.0f, px + 1280.0f, pz - 1280.0f,
              pz + 1280.0f, py - 8000.0f, py + 8000.0f),
      TableCamera("straight down from above the player", 5, {px, py + 2500.0f, pz}, {px, py - 1000.0f, pz}, north),
      TableCamera("from the south of the player", 6, {px, py + 2000.0f, pz - 3000.0f}, {px, py, pz + 2000.0f}, up),
      TableTopDown("top-down far west of the map", 7, -9.0e5f, -8.0e5f, sz, sz + side, py - 8000.0f, py + 8000.0f),
      TableTopDown("top-down over the player's square for view kind 8", 8, sx, sx + side, sz, sz + side, py - 8000.0f,
              py + 8000.0f),
  };
  std::vector<CollectionView> views;
  for (const TableView& t : table) {
    CollectionView view;
    view.frustum.Set(t.view, t.projection);
    view.viewKind = t.kind;
    view.referenceView = t.kind;
    views.push_back(view);
  }
  const CullCallback keepAll = [](uint32_t, const Frustum&, int32_t, const Aabb&, const Obb&, CullResults&) {
    return true;
  };
  // Between two frames, with the main thread here: nothing changes the tree.
  std::vector<std::vector<VisibleEntry>> outs;
  ASSERT_TRUE(CollectViews(holder->renderer->threadPool, scene->root, 0x7FFF0001, views, keepAll, outs));
  ASSERT_EQ(outs.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].what);
    std::set<const SceneNode*> must, may;
    ExpectInView(scene->root, table[i], false, must, may);
    std::set<const SceneNode*> got;
    for (const VisibleEntry& entry : outs[i]) {
      EXPECT_TRUE(got.insert(entry.component).second) << "a node collected twice";
      EXPECT_EQ(entry.worldTransform, &entry.component->transform->world);
    }
    for (const SceneNode* node : must) EXPECT_EQ(got.count(node), 1u) << "a node inside the view was left out";
    for (const SceneNode* node : got) {
      EXPECT_TRUE(must.count(node) != 0 || may.count(node) != 0) << "a node outside the view was collected";
    }
    // Whatever the exact sets, these stand where the views must find them.
    if (i <= 4) { EXPECT_EQ(got.count(square), 1u) << "the player's square"; }
    if (i == 2 || i == 3) {
      EXPECT_EQ(got.count(player.get()), 1u) << "the local player";
      EXPECT_EQ(got.count(npc.get()), 1u) << "the NPC beside the player";
    }
  }
  // Far west of the map only what has no box of its own is there.
  for (const VisibleEntry& entry : outs[5]) {
    EXPECT_EQ(entry.component->transform->Flags() & TransformNode::kHasBounds, 0) << "far west of the map";
  }
  probe.RemoveNpc(kTableNpc);
}

}  // namespace
}  // namespace hlx
