// The visible-node collection: a table of views (top-down, straight down
// and oblique cameras) against the test world's squares, built on the asset
// workers into their scene nodes, and NPCs standing on them, all under one
// root as in the running client, collected at once on a thread pool like the
// renderer's: each view returns exactly the nodes its geometry puts inside
// it, worked out corner by corner in clip space. Further, restricted views,
// the leaves' tests, and the render items of the visible nodes, collected in
// slices on the pool, which come from exactly the entities a brute-force
// test of every node finds, whatever the slice count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "core/math/Frustum.h"
#include "core/threads/ThreadPool.h"
#include "lighting/scene/VisibleNodes.h"
#include "model/RenderModel.h"
#include "model/node/TransformNode.h"
#include "render/views/ViewMatrices.h"
#include "scene/actors/Actor.h"
#include "scene/actors/NpcOperations.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "scene/mapsquare/WorldObjectPools.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/RenderItemSlice.h"
#include "scene/node/SceneDrawPass.h"
#include "scene/node/SceneNode.h"
#include "scene/node/SceneOwner.h"
#include "tests/support/TestCameras.h"
#include "tests/support/TestWorldSceneSources.h"

namespace hlx {
namespace {

constexpr float kSquare = 32768.0f;

// An entity's render item is its model at its world transform, when it has
// a built one.
class Entity final : public SceneNode {
 public:
  Entity(TransformNode* t, bool drawable) : SceneNode(t, SharedRef<SceneOwner>(), 1, 0), drawable_(drawable) {}
  bool IsDrawable() override { return drawable_; }
  void BuildRenderItem(const ItemPass& pass, RenderItem& item) override {
    (void)pass;
    ++asked;
    if (model) item.Add(*model, transform->world);
  }

  SharedRef<RenderModel> model;
  int32_t asked = 0;  // written only by the slice that holds the entity

 private:
  bool drawable_;
};

// A top-down view of the rectangle [x0, x1] x [z0, z1] (world units): the
// view matrix swaps height and z, the projection is orthographic.
Frustum TopDown(float x0, float x1, float z0, float z1) {
  Matrix view;
  view.m[5] = 0, view.m[6] = 1, view.m[9] = 1, view.m[10] = 0;  // y -> depth, z -> up
  Matrix projection;
  const float n = -5000.0f, f = 5000.0f;
  projection.m[0] = 2.0f / (x1 - x0);
  projection.m[5] = 2.0f / (z1 - z0);
  projection.m[10] = 1.0f / (f - n);
  projection.m[12] = (x0 + x1) / (x0 - x1);
  projection.m[13] = (z0 + z1) / (z0 - z1);
  projection.m[14] = n / (n - f);
  Frustum frustum;
  frustum.Set(view, projection);
  return frustum;
}

struct SceneTree {
  TransformNode* root = nullptr;
  std::vector<SharedRef<MapSquareSceneNode>> squares;
  std::vector<std::unique_ptr<Entity>> entities;
  std::map<const SceneNode*, std::string> names;

  SceneTree() {
    root = TransformNode::Create(TransformNode::kInlineChildren);
    for (int32_t x = 50; x <= 52; ++x) {
      for (int32_t y = 50; y <= 52; ++y) {
        TransformNode* t = TransformNode::Create(TransformNode::kInlineChildren);
        SharedRef<MapSquareSceneNode> square = CreateMapSquareSceneNode(t, SharedRef<SceneOwner>(), x, y, 0);
        TransformNode::SetLocalBounds(t, Aabb({x * kSquare, -2000.0f, y * kSquare},
                                              {(x + 1) * kSquare, 0.0f, (y + 1) * kSquare}));
        t->SetFlags(static_cast<uint8_t>(t->Flags() | TransformNode::kHasChildren | TransformNode::kTraverseChildren));
        // Square (52, 52) has not built its scene yet: walked as a group, not drawn.
        if (x != 52 || y != 52) square->levelMeshes.push_back(std::make_unique<MapSquareLevelMesh>());
        TransformNode::AddChild(root, t);
        names[square.get()] = "square" + std::to_string(x) + "_" + std::to_string(y);
        squares.push_back(square);
      }
    }
    // Entities on tiles: (square x, square y, tile x, tile z, drawable).
    AddEntity("a", 50, 50, 10, 10, true);
    AddEntity("b", 51, 50, 0, 63, true);
    AddEntity("c", 50, 51, 63, 0, true);
    AddEntity("hidden", 50, 50, 20, 20, false);
    AddEntity("d", 52, 52, 5, 5, true);  // under the square not drawn yet
  }

  ~SceneTree() {
    entities.clear();
    squares.clear();
    TransformNode::Destroy(root);
  }

  // Entities every `step` tiles over all nine squares, each with a model:
  // every third model is still building, every seventh entity is not
  // drawable.
  void AddGrid(int32_t step) {
    int32_t n = 0;
    for (int32_t sx = 50; sx <= 52; ++sx) {
      for (int32_t sy = 50; sy <= 52; ++sy) {
        for (int32_t tx = 1; tx < 64; tx += step) {
          for (int32_t tz = 2; tz < 64; tz += step, ++n) {
            AddEntity("g" + std::to_string(n), sx, sy, tx, tz, n % 7 != 3);
            entities.back()->model = MakePooledModel();
            entities.back()->model->buildStage = n % 3 == 1 ? 2 : 4;
          }
        }
      }
    }
  }

  void AddEntity(const std::string& name, int32_t sx, int32_t sy, int32_t tx, int32_t tz, bool drawable) {
    TransformNode* t = TransformNode::Create(0);
    const float x = sx * kSquare + tx * 512.0f + 256.0f;
    const float z = sy * kSquare + tz * 512.0f + 256.0f;
    TransformNode::SetLocalBounds(t, Aabb({x - 128.0f, -300.0f, z - 128.0f}, {x + 128.0f, 0.0f, z + 128.0f}));
    auto entity = std::make_unique<Entity>(t, drawable);
    for (const auto& square : squares) {
      if (square->transform != nullptr && names[square.get()] == "square" + std::to_string(sx) + "_" +
                                                                  std::to_string(sy)) {
        TransformNode::AddChild(square->transform, t);
      }
    }
    names[entity.get()] = name;
    entities.push_back(std::move(entity));
  }

  std::set<std::string> Names(const std::vector<VisibleEntry>& entries) {
    std::set<std::string> out;
    for (const VisibleEntry& e : entries) out.insert(names[e.component]);
    return out;
  }
};

// The squares whose scene is built (all but 52_52).
std::set<std::string> AllSquares() {
  std::set<std::string> out;
  for (int32_t x = 50; x <= 52; ++x) {
    for (int32_t y = 50; y <= 52; ++y) {
      if (x != 52 || y != 52) out.insert("square" + std::to_string(x) + "_" + std::to_string(y));
    }
  }
  return out;
}

std::set<std::string> Plus(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

CullCallback KeepAll() {
  return [](uint32_t, const Frustum&, int32_t, const Aabb&, const Obb&, CullResults&) { return true; };
}

// ---------------------------------------------------------------- the test world

// Ground heights of the test world as the built squares hold them (level 0,
// the tile's corner): what the NPCs stand on.
class TestWorldGround final : public SceneOwner {
 public:
  explicit TestWorldGround(TransformNode* root) : root_(root) {}
  int32_t GetTileFlags(int32_t, int32_t, int32_t) override { return 0; }
  uint32_t GetLoadFlags() override { return 0; }
  SceneStatus GetGroundHeight(float& h, int32_t, float x, float z) override {
    const int32_t ix = static_cast<int32_t>(x), iz = static_cast<int32_t>(z);
    for (const MapSquareSceneNode* square : squares) {
      if (ix >> 15 != square->squareX || iz >> 15 != square->squareY || square->heightGrids.empty() ||
          !square->heightGrids[0]) {
        continue;
      }
      h = static_cast<float>(square->heightGrids[0]->rows[static_cast<size_t>((iz & 0x7FFF) >> 9)]
                                                          [static_cast<size_t>((ix & 0x7FFF) >> 9)]);
      return SceneStatus::Done;
    }
    return SceneStatus::Failed;
  }
  bool HasCurrentWorld() override { return true; }
  TransformNode* RootTransform() override { return root_; }
  uint64_t FrameTimeNs() override { return 0; }
  int32_t TickLengthMs() override { return 20; }
  int32_t OccupiedHintIcons() override { return 0; }  // no hint slots here
  // No roofs, hidden decorations, square lighting or ground values here.
  const RoofMask* GetRoofMask() override { return nullptr; }
  bool GroundDecorationHidden() override { return false; }
  const hlx::HighlightView* GetHighlightView() override { return nullptr; }
  const AmbientTransition* GetAmbientAt(float, float) override { return nullptr; }
  WorldMap* GetGroundMap() override { return nullptr; }

  std::vector<const MapSquareSceneNode*> squares;

 private:
  TransformNode* root_;
};

// The world's scene requests, with the squares' terrain files from the
// generator instead of the cache.
class TestWorldSceneRequests final : public MapSquareSceneRequester {
 public:
  explicit TestWorldSceneRequests(AssetWorkerPool& pool) : pool_(pool) {}
  bool HasRoom(int32_t priority) override { return pool_.HasRoom(priority); }
  SharedRef<AssetRequest> Submit(const MapSquareSceneParameters& p, int32_t priority) override {
    MapSquareSceneConstruction c;
    c.x = p.squareX;
    c.y = p.squareY;
    c.detail = p.stageTarget;
    c.flag = p.requestFlag;
    SharedRef<MapSquareSceneRequest> request = MakeMapSquareSceneRequest(&materials_, priority, c);
    if (!request) return SharedRef<AssetRequest>();
    for (const auto& square : test::SceneTestWorld()["squares"]) {
      if (square["x"].asInt() == p.squareX && square["y"].asInt() == p.squareY) {
        request->Payload()->files = {test::TerrainOf(square)};
      }
    }
    request->tileDefinitions = &tiles_;
    SharedRef<AssetRequest> base(request);
    pool_.Submit(base);
    return base;
  }

 private:
  AssetWorkerPool& pool_;
  test::SceneTileDefinitions tiles_;
  test::SceneMaterials materials_;
};

// The test world's squares built on the asset workers into the map-square
// scene nodes the world places under the scene's root (at the square's
// corner), and NPCs standing on tiles of them under the same root, as the
// entity code hangs them there.
struct TestWorldScene {
  TransformNode* root = nullptr;
  SharedRef<TestWorldGround> ground;
  std::vector<SharedRef<MapSquareSceneNode>> squares;
  std::vector<SharedRef<NpcActor>> npcs;
  std::map<const SceneNode*, std::string> names;

  TestWorldScene() {
    root = TransformNode::Create(TransformNode::kInlineChildren);
    root->SetFlags(static_cast<uint8_t>(root->Flags() | TransformNode::kTraverseChildren));
    ground = MakeShared<TestWorldGround>(root);
  }
  ~TestWorldScene() {
    npcs.clear();
    squares.clear();
    TransformNode::Destroy(root);
  }

  bool BuildSquares() {
    AssetWorkerPool pool(nullptr, nullptr, 4);
    TestWorldSceneRequests requests(pool);
    for (const auto& square : test::SceneTestWorld()["squares"]) {
      const int32_t x = square["x"].asInt(), y = square["y"].asInt();
      TransformNode* t = TransformNode::Create(TransformNode::kInlineChildren);
      SharedRef<MapSquareSceneNode> node = CreateMapSquareSceneNode(t, SharedRef<SceneOwner>(ground), x, y, 0);
      node->ownsTransform = true;
      t->position[0] = static_cast<float>(x) * kSquare;
      t->position[2] = static_cast<float>(y) * kSquare;
      TransformNode::AddChild(root, t);
      node->stageTarget = 3;
      names[node.get()] = "square" + std::to_string(x) + "_" + std::to_string(y);
      ground->squares.push_back(node.get());
      squares.push_back(node);
    }
    bool built = false;
    for (int64_t i = 0; i < 20000000 && !built; ++i) {
      pool.Update();
      built = true;
      for (const auto& node : squares) {
        if (node->stage != node->stageTarget && node->UpdateLoad(requests, 0, true, true, 0)) {
          node->stage = node->stageTarget;
        }
        built = built && node->stage == node->stageTarget;
      }
      if (!built) std::this_thread::yield();
    }
    pool.Stop();
    return built && !squares.empty();
  }

  // An NPC on tile (tx, tz) of square (sx, sy), with a model to draw unless
  // `drawable` is false.
  void AddNpc(const std::string& name, int32_t sx, int32_t sy, int32_t tx, int32_t tz, bool drawable) {
    SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(ground), static_cast<int32_t>(npcs.size()));
    ASSERT_TRUE(npc);
    if (drawable) {
      npc->model.model = MakePooledModel();
      npc->model.model->meshes.push_back(NewMeshRenderable(npc->model.model.get()));
    }
    TransformNode::SetLocalBounds(npc->transform, NpcDefaultBounds(1));
    const float x = static_cast<float>(sx) * kSquare + static_cast<float>(tx) * 512.0f + 256.0f;
    const float z = static_cast<float>(sy) * kSquare + static_cast<float>(tz) * 512.0f + 256.0f;
    npc->MoveTo(Step{0, x, 0.0f, z, nullptr}, true);
    npc->PlaceForScene();
    npc->AttachToScene(root);
    names[npc.get()] = name;
    npcs.push_back(npc);
  }

  std::set<std::string> Names(const std::vector<VisibleEntry>& entries) {
    std::set<std::string> out;
    for (const VisibleEntry& e : entries) out.insert(names[e.component]);
    return out;
  }
};

// (x, y, z, 1) x m, row vectors as the engine's matrices take them.
void ToClip(const Matrix& m, const float p[4], float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m.m[c] + p[1] * m.m[4 + c] + p[2] * m.m[8 + c] + p[3] * m.m[12 + c];
}

// What a view sees, worked out from the geometry alone: a box is outside
// when all eight corners lie beyond one and the same side of the clip
// volume (-w <= x, y, z <= w); a box whose node asks for the size test is
// kept when its three half axes, projected and divided by the centre's w,
// reach the view kind's threshold.
struct ViewGeometry {
  Matrix view, projection;

  void Clip(const float p[4], float out[4]) const {
    float v[4];
    ToClip(view, p, v);
    ToClip(projection, v, out);
  }

  bool Sees(const Vector3& lo, const Vector3& hi, int32_t kind, bool sizeTested) const {
    bool outside[6] = {true, true, true, true, true, true};
    for (int corner = 0; corner < 8; ++corner) {
      const float p[4] = {corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z, 1.0f};
      float c[4];
      Clip(p, c);
      for (int axis = 0; axis < 3; ++axis) {
        outside[axis * 2] = outside[axis * 2] && c[axis] > c[3];
        outside[axis * 2 + 1] = outside[axis * 2 + 1] && c[axis] < -c[3];
      }
    }
    for (bool o : outside) {
      if (o) return false;
    }
    if (!sizeTested) return true;
    const float centre[4] = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f};
    const float half[4] = {(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f, 0.0f};
    float cc[4], hc[4];
    Clip(centre, cc);
    Clip(half, hc);
    const float x = hc[0] / cc[3], y = hc[1] / cc[3], z = hc[2] / cc[3];
    const float t = MinProjectedSizeTable[kind];
    return x * x + y * y + z * z >= t * t;
  }
};

// Top-down over [x0, x1] x [z0, z1] (world units): orthographic, height
// along depth between `below` and `above`.
ViewGeometry TopDownView(float x0, float x1, float z0, float z1, float below = -5000.0f, float above = 5000.0f) {
  ViewGeometry g;
  g.view.m[5] = 0, g.view.m[6] = 1, g.view.m[9] = 1, g.view.m[10] = 0;
  g.projection.m[0] = 2.0f / (x1 - x0);
  g.projection.m[5] = 2.0f / (z1 - z0);
  g.projection.m[10] = 2.0f / (above - below);
  g.projection.m[12] = (x0 + x1) / (x0 - x1);
  g.projection.m[13] = (z0 + z1) / (z0 - z1);
  g.projection.m[14] = (below + above) / (below - above);
  return g;
}

// A camera at `eye` looking at `target` (view space along +z), with a
// square perspective of 1 radian from 50 to 100000 units.
ViewGeometry CameraView(const Vector3& eye, const Vector3& target, const Vector3& up) {
  ViewGeometry g;
  test::TableCamera(g.view, g.projection, eye, target, up);
  return g;
}

TEST(VisibleNodeCollection, EachViewGetsExactlyTheTestWorldNodesInsideIt) {
  TestWorldScene world;
  ASSERT_TRUE(world.BuildSquares()) << "the test world's squares were not built";
  ASSERT_EQ(world.squares.size(), 2u) << "the test world holds squares 50_50 and 51_50";
  for (const auto& square : world.squares) ASSERT_TRUE(square->IsDrawable()) << world.names[square.get()];
  // NPCs over both squares, some on the tiles along their shared border.
  world.AddNpc("a", 50, 50, 10, 10, true);
  world.AddNpc("b", 50, 50, 32, 40, true);
  world.AddNpc("c", 50, 50, 63, 20, true);
  world.AddNpc("d", 51, 50, 0, 21, true);
  world.AddNpc("e", 51, 50, 40, 50, true);
  world.AddNpc("f", 51, 50, 63, 63, true);
  world.AddNpc("g", 50, 50, 0, 0, true);
  world.AddNpc("hidden", 50, 50, 11, 10, false);
  if (HasFatalFailure()) return;

  // Every drawable node's world box, from the geometry: a square's from its
  // meshes' vertices (square-local) moved to its corner, an NPC's from its
  // default box at its place.
  struct Candidate {
    std::string name;
    Vector3 lo, hi;
    bool sizeTested;  // the node's own choice, made by its owner
  };
  std::vector<Candidate> candidates;
  for (const auto& square : world.squares) {
    Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const auto& mesh : square->levelMeshes) {
      if (!mesh) continue;
      for (size_t i = 0; i + 2 < mesh->vertices.size(); i += 3) {
        lo = Vector3(std::min(lo.x, mesh->vertices[i]), std::min(lo.y, mesh->vertices[i + 1]),
                     std::min(lo.z, mesh->vertices[i + 2]));
        hi = Vector3(std::max(hi.x, mesh->vertices[i]), std::max(hi.y, mesh->vertices[i + 1]),
                     std::max(hi.z, mesh->vertices[i + 2]));
      }
    }
    ASSERT_LE(lo.x, hi.x) << world.names[square.get()] << " has no ground";
    const Vector3 corner(static_cast<float>(square->squareX) * kSquare, 0.0f,
                         static_cast<float>(square->squareY) * kSquare);
    candidates.push_back({world.names[square.get()], lo + corner, hi + corner,
                          (square->transform->Flags() & TransformNode::kSizeTested) != 0});
  }
  for (const auto& npc : world.npcs) {
    if (!npc->IsDrawable()) continue;
    const Vector3 at(npc->tickPosition[0], npc->tickPosition[1], npc->tickPosition[2]);
    candidates.push_back({world.names[npc.get()], at + Vector3(-256.0f, 0.0f, -256.0f),
                          at + Vector3(256.0f, 512.0f, 256.0f),
                          (npc->transform->Flags() & TransformNode::kSizeTested) != 0});
  }

  const float s = kSquare, x0 = 50 * kSquare, z0 = 50 * kSquare;
  struct Case {
    const char* what;
    ViewGeometry geometry;
    int32_t kind;
  };
  const Vector3 north(0.0f, 0.0f, 1.0f), up(0.0f, 1.0f, 0.0f);
  const std::vector<Case> cases = {
      {"top-down over both squares", TopDownView(x0, x0 + 2 * s, z0, z0 + s), 0},
      {"top-down inside square 50_50", TopDownView(x0 + 1000, x0 + s - 1000, z0 + 1000, z0 + s - 1000), 1},
      {"top-down across the squares' border",
       TopDownView(x0 + s - 700, x0 + s + 700, z0 + 20 * 512, z0 + 22 * 512), 2},
      {"top-down on one tile beside NPC a",
       TopDownView(x0 + 11 * 512 + 260, x0 + 12 * 512, z0 + 10 * 512, z0 + 11 * 512), 3},
      {"straight down from above the border",
       CameraView({x0 + s, 20000.0f, z0 + s / 2}, {x0 + s, 0.0f, z0 + s / 2}, north), 4},
      {"across square 51_50 from its south",
       CameraView({x0 + 1.5f * s, 3000.0f, z0 - 2000.0f}, {x0 + 1.5f * s, 0.0f, z0 + s / 2}, up), 5},
      {"top-down east of the squares", TopDownView(x0 + 2 * s + 10, x0 + 3 * s, z0, z0 + s), 6},
      {"top-down over both squares for view kind 8", TopDownView(x0, x0 + 2 * s, z0, z0 + s), 8},
  };
  std::vector<CollectionView> views;
  std::vector<std::set<std::string>> expected;
  for (const Case& c : cases) {
    CollectionView view;
    view.frustum.Set(c.geometry.view, c.geometry.projection);
    view.viewKind = c.kind;
    view.referenceView = c.kind;
    views.push_back(view);
    std::set<std::string> inside;
    for (const Candidate& candidate : candidates) {
      if (c.geometry.Sees(candidate.lo, candidate.hi, c.kind, candidate.sizeTested)) inside.insert(candidate.name);
    }
    expected.push_back(inside);
  }
  // The table is not empty by accident: the wide views see everything, the
  // narrow ones only part, the view beside a sees nothing but its square.
  // The squares take the size test, NPCs standing in their default box do
  // not (their model's box is not known yet): kind 8 keeps them all.
  EXPECT_EQ(expected[0], (std::set<std::string>{"square50_50", "square51_50", "a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_EQ(expected[1], (std::set<std::string>{"square50_50", "a", "b"}));
  EXPECT_EQ(expected[2], (std::set<std::string>{"square50_50", "square51_50", "c", "d"}));
  EXPECT_EQ(expected[3], (std::set<std::string>{"square50_50"}));
  EXPECT_TRUE(expected[6].empty());
  EXPECT_EQ(expected[7], expected[0]);
  EXPECT_EQ(expected[4], (std::set<std::string>{"square50_50", "square51_50", "c", "d"}));

  // On a pool like the renderer's, all views at once.
  ThreadPool pool;
  pool.Start(std::max(2u, std::thread::hardware_concurrency() / 2));
  std::vector<std::vector<VisibleEntry>> outs;
  ASSERT_TRUE(CollectViews(pool, world.root, 7, views, KeepAll(), outs));
  pool.Stop();
  ASSERT_EQ(outs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(world.Names(outs[i]), expected[i]) << cases[i].what;
    EXPECT_EQ(outs[i].size(), expected[i].size()) << cases[i].what << ": a node collected twice";
    for (const VisibleEntry& e : outs[i]) EXPECT_EQ(e.worldTransform, &e.component->transform->world);
  }
}

// The entities whose render item a view collects, found without the walk:
// every entity is tested on its own against the view (drawable, box in the
// frustum, big enough for the view kind) and kept when its model is built.
std::set<std::string> BruteForceItems(SceneTree& tree, const Frustum& frustum, int32_t kind) {
  std::set<std::string> out;
  for (const auto& e : tree.entities) {
    TransformNode* t = e->transform;
    TransformNode::UpdateBounds(t);
    if (!e->IsDrawable() || !frustum.TestAabb(t->worldBounds)) continue;
    if ((t->Flags() & TransformNode::kSizeTested) != 0) {
      const float s = ProjectedSizeSquared(t->worldOriented, frustum.viewProjection);
      if (s < MinProjectedSizeTable[kind] * MinProjectedSizeTable[kind]) continue;
    }
    if (e->model && e->model->buildStage == 4) out.insert(tree.names[e.get()]);
  }
  return out;
}

TEST(RenderItemCollection, EachViewCollectsTheItemsOfExactlyTheEntitiesInsideIt) {
  SceneTree tree;
  tree.AddGrid(4);  // 16 x 16 entities per square
  const float s = kSquare;
  struct Case {
    const char* what;
    Frustum frustum;
    int32_t kind;
    size_t atLeast;  // items the view must find (the reference is not empty by accident)
  };
  const std::vector<Case> cases = {
      {"the whole 3 x 3", TopDown(50 * s, 53 * s, 50 * s, 53 * s), 0, 1000},
      {"inside square 51_51", TopDown(51 * s + 1000, 52 * s - 1000, 51 * s + 1000, 52 * s - 1000), 1, 100},
      {"across the corner of four squares", TopDown(51 * s - 9000, 51 * s + 9000, 51 * s - 9000, 51 * s + 9000), 0,
       40},
      {"a strip one tile wide", TopDown(50 * s, 53 * s, 50 * s + 2 * 512 + 100, 50 * s + 2 * 512 + 400), 0, 20},
      {"east of the squares", TopDown(53 * s + 10, 54 * s, 50 * s, 53 * s), 0, 0},
      // Kind 5 keeps only what projects to 0.07 or more: every entity goes.
      {"the corner for view kind 5", TopDown(51 * s - 9000, 51 * s + 9000, 51 * s - 9000, 51 * s + 9000), 5, 0},
  };
  ThreadPool pool;
  pool.Start(4);
  const RenderItemView itemView;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    CollectionView view;
    view.frustum = c.frustum;
    view.viewKind = c.kind;
    view.referenceView = c.kind;
    std::vector<std::vector<VisibleEntry>> visible;
    ASSERT_TRUE(CollectViews(pool, tree.root, static_cast<int32_t>(10 + i), {view}, KeepAll(), visible));
    const std::set<std::string> expected = BruteForceItems(tree, c.frustum, c.kind);
    EXPECT_GE(expected.size(), c.atLeast) << c.what;
    // The walk's nodes, with every one listed a second time further on: the
    // repeat is asked for nothing, in one slice or many.
    std::vector<RenderItemEntry> candidates;
    for (const VisibleEntry& e : visible[0]) candidates.push_back({0, e.component});
    for (const VisibleEntry& e : visible[0]) candidates.push_back({0, e.component});
    std::vector<RenderItemSource*> oneSlice;
    for (uint64_t slices : {1u, 3u, 4u, 0u}) {
      for (const auto& e : tree.entities) e->asked = 0;
      std::vector<RenderItemOutput> outputs;
      const size_t onPool =
          RenderItemCollector::Collect(pool, candidates, itemView, SceneDrawPass::kFrameView, outputs, slices);
      const uint64_t wanted = slices != 0 ? slices : RenderItemCollector::SliceCount(candidates.size(), 4);
      // Never more slices than distinct candidates: a range is never empty.
      EXPECT_EQ(onPool, std::min<uint64_t>(wanted, visible[0].size())) << c.what << ", " << slices << " slices";
      std::vector<RenderItemSource*> kept;
      std::set<std::string> names;
      for (const RenderItemOutput& out : outputs) {
        for (const RenderItemEntry& e : out.items) {
          kept.push_back(e.object);
          names.insert(tree.names[static_cast<SceneNode*>(e.object)]);
        }
      }
      EXPECT_EQ(names, expected) << c.what << ", " << slices << " slices";
      EXPECT_EQ(kept.size(), expected.size()) << c.what << ", " << slices << " slices";
      // Read in slice order, the outputs are the one-slice result.
      if (slices == 1) oneSlice = kept;
      EXPECT_EQ(kept, oneSlice) << c.what << ", " << slices << " slices";
      // Every visible entity was asked; one that produced an item only once
      // (its repeat found it in the output).
      for (const VisibleEntry& e : visible[0]) {
        auto* entity = dynamic_cast<Entity*>(e.component);
        if (entity == nullptr) continue;
        EXPECT_GE(entity->asked, 1) << tree.names[entity] << " in " << c.what;
        if (expected.count(tree.names[entity]) != 0) {
          EXPECT_EQ(entity->asked, 1) << tree.names[entity] << " in " << c.what;
        }
      }
    }
  }
  pool.Stop();
}

TEST(RenderItemCollection, SliceCountFollowsThePoolAndTheCandidates) {
  struct Case {
    uint64_t candidates;
    uint32_t workers;
    uint64_t slices;
  };
  const Case cases[] = {
      {0, 4, 1},  {1, 4, 1},   {32, 4, 1},  {33, 4, 2},     {100, 4, 4},
      {5000, 4, 4}, {5000, 0, 1}, {64, 2, 2}, {65, 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenderItemCollector::SliceCount(c.candidates, c.workers), c.slices) << c.candidates << " on "
                                                                                  << c.workers;
  }
}

TEST(VisibleNodeCollection, AViewRestrictedToAnotherSeesOnlyWhatThatViewFound) {
  SceneTree tree;
  const float s = kSquare;
  std::vector<CollectionView> views(2);
  // Listed first, the dependent view still runs after the one it reads.
  views[0].frustum = TopDown(50 * s, 53 * s, 50 * s, 53 * s);
  views[0].viewKind = 1;
  views[0].referenceView = 0;
  views[1].frustum = TopDown(50 * s + 1000, 51 * s - 1000, 50 * s + 1000, 51 * s - 1000);
  views[1].viewKind = 0;
  views[1].referenceView = 0;
  std::vector<std::vector<VisibleEntry>> outs;
  ThreadPool pool;
  pool.Start(2);
  ASSERT_TRUE(CollectViews(pool, tree.root, 11, views, KeepAll(), outs));
  EXPECT_EQ(tree.Names(outs[1]), (std::set<std::string>{"square50_50", "a"}));
  EXPECT_EQ(tree.Names(outs[0]), (std::set<std::string>{"square50_50", "a"}));
  // The next frame's stamp: nothing is stamped for view 0 yet, so a walk of
  // view 1 alone finds nothing.
  std::vector<CollectionView> alone{views[0]};
  ASSERT_TRUE(CollectViews(pool, tree.root, 12, alone, KeepAll(), outs));
  EXPECT_TRUE(outs[0].empty());
  pool.Stop();
}

// The walk's edges, one small tree each: a node that neither draws nor
// groups is skipped with everything under it; the size threshold is strict,
// so a leaf exactly at it stays and one a hair below goes; view kind 0 has
// no threshold at all; a box that holds nothing is in no view (moved into
// the world its inverted corners would span all of space).
TEST(VisibleNodeCollection, TheWalksEdges) {
  // A top-down view of [-1, 1] x [-1, 1]: a box's half width in x projects
  // to itself.
  const Frustum view = TopDown(-1.0f, 1.0f, -1.0f, 1.0f);
  std::vector<std::unique_ptr<Entity>> owned;
  std::map<const SceneNode*, std::string> names;
  auto leaf = [&](const std::string& name, TransformNode* parent, float halfWidth) {
    TransformNode* t = TransformNode::Create(0);
    TransformNode::SetLocalBounds(t, Aabb({-halfWidth, 0.0f, 0.0f}, {halfWidth, 0.0f, 0.0f}));
    TransformNode::AddChild(parent, t);
    owned.push_back(std::make_unique<Entity>(t, true));
    owned.back()->ownsTransform = true;
    names[owned.back().get()] = name;
  };
  TransformNode* root = TransformNode::Create(TransformNode::kInlineChildren);
  const float t8 = MinProjectedSizeTable[8];
  leaf("at the threshold", root, t8);
  leaf("below the threshold", root, std::nextafter(t8, 0.0f));
  leaf("tiny", root, 1.0e-6f);
  {
    TransformNode* t = TransformNode::Create(0);
    TransformNode::SetLocalBounds(t, Aabb());
    TransformNode::AddChild(root, t);
    owned.push_back(std::make_unique<Entity>(t, true));
    owned.back()->ownsTransform = true;
    names[owned.back().get()] = "an empty box";
  }
  // A plain node that lost its group bit: neither it nor its child is walked.
  TransformNode* closed = TransformNode::Create(TransformNode::kInlineChildren);
  TransformNode::AddChild(root, closed);
  leaf("under a closed node", closed, 0.5f);
  closed->SetFlags(static_cast<uint8_t>(closed->Flags() & ~TransformNode::kHasChildren));
  // The same without a box of its own but still a group: walked into.
  TransformNode* open = TransformNode::Create(TransformNode::kInlineChildren);
  TransformNode::AddChild(root, open);
  leaf("under an open node", open, 0.5f);

  struct Case {
    int32_t kind;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {0, {"at the threshold", "below the threshold", "tiny", "under an open node"}},
      {1, {"at the threshold", "below the threshold", "under an open node"}},
      {8, {"at the threshold", "under an open node"}},
  };
  for (const Case& c : cases) {
    std::vector<VisibleEntry> out;
    CollectVisible(root, out, 1, view, c.kind, c.kind, KeepAll(), nullptr);
    std::set<std::string> got;
    for (const VisibleEntry& e : out) got.insert(names[e.component]);
    EXPECT_EQ(got, c.expected) << "view kind " << c.kind;
  }
  owned.clear();
  TransformNode::Destroy(closed);
  TransformNode::Destroy(open);
  TransformNode::Destroy(root);
}

TEST(VisibleNodeCollection, LeavesAndTheirTests) {
  SceneTree tree;
  const float s = kSquare;
  const Frustum whole = TopDown(50 * s, 53 * s, 50 * s, 53 * s);
  std::vector<VisibleEntry> out;
  // A cull callback that refuses keeps the groups but drops every leaf.
  CollectVisible(tree.root, out, 1, whole, 0, 0,
                 [](uint32_t, const Frustum&, int32_t, const Aabb&, const Obb&, CullResults&) { return false; }, nullptr);
  EXPECT_EQ(tree.Names(out), AllSquares());
  // The size threshold is strict: a leaf whose projected size equals it stays.
  TransformNode* a = tree.entities[0]->transform;
  TransformNode::UpdateBounds(a);
  const float size = std::sqrt(ProjectedSizeSquared(a->worldOriented, whole.viewProjection));
  EXPECT_GT(size, 0.0f);
  EXPECT_LT(size, MinProjectedSizeTable[8]);
  // The size frustum replaces the culling frustum's view-projection for the
  // size test only: under a close one (orthographic: the size does not depend
  // on the place) the entities the wide one drops are kept.
  out.clear();
  const Frustum close = TopDown(50 * s + 5000, 50 * s + 5500, 50 * s + 5000, 50 * s + 5500);
  CollectVisible(tree.root, out, 2, whole, 8, 8, KeepAll(), &close);
  EXPECT_EQ(tree.Names(out), Plus(AllSquares(), {"a", "b", "c", "d"}));
  // A bad view kind is refused before anything is walked.
  std::vector<CollectionView> bad(1);
  bad[0].viewKind = 9;
  bad[0].referenceView = 9;
  std::vector<std::vector<VisibleEntry>> outs;
  ThreadPool pool;
  pool.Start(1);
  EXPECT_FALSE(CollectViews(pool, tree.root, 3, bad, KeepAll(), outs));
  pool.Stop();
  EXPECT_EQ(MinProjectedSizeTable[0], 0.0f);
}

}  // namespace
}  // namespace hlx
