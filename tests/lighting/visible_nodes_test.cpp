// The visible-node collection: a table of views against a scene tree of the
// test world's 3 x 3 map squares (50..52 by 50..52, the squares' real scene
// nodes as groups) with entities standing on tiles of them, collected on the
// thread pool, returns exactly the nodes inside each view; the render items
// of those nodes, collected in slices on the pool, come from exactly the
// entities a brute-force test of every node finds, whatever the slice count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/math/Frustum.h"
#include "core/threads/ThreadPool.h"
#include "lighting/scene/VisibleNodes.h"
#include "model/RenderModel.h"
#include "model/node/TransformNode.h"
#include "scene/mapsquare/WorldObjectPools.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/RenderItemSlice.h"
#include "scene/node/SceneDrawPass.h"
#include "scene/node/SceneNode.h"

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
            entities.back()->model = CreateRenderModel();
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

TEST(VisibleNodeCollection, EachViewGetsExactlyTheNodesInsideIt) {
  SceneTree tree;
  struct Case {
    const char* what;
    Frustum frustum;
    int32_t kind;
    std::set<std::string> expected;
  };
  const float s = kSquare;
  const std::vector<Case> cases = {
      {"the whole 3 x 3", TopDown(50 * s, 53 * s, 50 * s, 53 * s), 0, Plus(AllSquares(), {"a", "b", "c", "d"})},
      {"inside square 50_50", TopDown(50 * s + 1000, 51 * s - 1000, 50 * s + 1000, 51 * s - 1000), 1,
       {"square50_50", "a"}},
      {"around entity a only", TopDown(50 * s + 5000, 50 * s + 5500, 50 * s + 5000, 50 * s + 5500), 3,
       {"square50_50", "a"}},
      {"beside entity a", TopDown(50 * s + 6000, 50 * s + 7000, 50 * s + 5000, 50 * s + 5500), 4, {"square50_50"}},
      {"across the corner of 50_50, 51_50, 50_51 and 51_51", TopDown(51 * s - 300, 51 * s + 1000, 51 * s - 300, 51 * s + 300),
       5, {"square50_50", "square51_50", "square50_51", "square51_51", "b", "c"}},
      {"east of the squares", TopDown(53 * s + 10, 54 * s, 50 * s, 53 * s), 6, {}},
      // Kind 8 keeps only what projects to 0.2 or more: the small entities go.
      {"the whole 3 x 3 for view kind 8", TopDown(50 * s, 53 * s, 50 * s, 53 * s), 8, AllSquares()},
  };
  std::vector<CollectionView> views;
  for (const Case& c : cases) {
    CollectionView view;
    view.frustum = c.frustum;
    view.viewKind = c.kind;
    view.referenceView = c.kind;
    views.push_back(view);
  }
  std::vector<std::vector<VisibleEntry>> outs;
  ThreadPool pool;
  pool.Start(4);
  ASSERT_TRUE(CollectViews(pool, tree.root, 7, views, KeepAll(), outs));
  pool.Stop();
  ASSERT_EQ(outs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(tree.Names(outs[i]), cases[i].expected) << cases[i].what;
  // Every entry carries its node's world transform.
  for (const VisibleEntry& e : outs[0]) EXPECT_EQ(e.worldTransform, &e.component->transform->world);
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
        if (expected.count(tree.names[entity]) != 0) EXPECT_EQ(entity->asked, 1) << tree.names[entity] << " in " << c.what;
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
