#include <gtest/gtest.h>

#include <vector>

#include "core/threads/ThreadPool.h"
#include "model/RenderModel.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/RenderItemSlice.h"
#include "scene/node/SceneDrawPass.h"
#include "scene/node/SceneNode.h"
#include "scene/actors/Actor.h"
#include "tests/scene/FlatSceneOwner.h"

namespace hlx {
namespace {

// A node whose item is its one model at its own world transform, when it
// has a built model; it remembers what it was asked.
class ItemNode : public SceneNode {
 public:
  explicit ItemNode(bool built) : SceneNode(TransformNode::Create(1), SharedRef<SceneOwner>(), 1, 0) {
    ownsTransform = true;
    model = MakePooledModel();
    model->buildStage = built ? 4 : 1;
  }
  void BuildRenderItem(const ItemPass& pass, RenderItem& item) override {
    ++asked;
    lastFlags = pass.flags;
    item.Add(*model, transform->world);
  }
  SharedRef<RenderModel> model;
  int32_t asked = 0;
  uint32_t lastFlags = 0;
};

// The visible nodes of a view are collected through the slices: every node
// is asked once with the view's pass flags, its item holds its model at its
// own world transform, and only the nodes with a built model are kept.
TEST(RenderItemNodes, VisibleNodesFillTheirOwnItemsOnce) {
  SharedRef<ItemNode> a = MakeShared<ItemNode>(true);
  SharedRef<ItemNode> b = MakeShared<ItemNode>(true);
  SharedRef<ItemNode> building = MakeShared<ItemNode>(false);
  a->transform->world.m[12] = 512.0f;
  b->transform->world.m[14] = 1024.0f;
  // `a` is listed twice: it is asked once and kept at its first place.
  const std::vector<RenderItemEntry> candidates = {{0, a.get()}, {0, building.get()}, {0, a.get()}, {0, b.get()}};
  RenderItemView view;
  ThreadPool pool;
  pool.Start(2);
  for (uint64_t slices : {1u, 2u}) {
    a->asked = b->asked = building->asked = 0;
    std::vector<RenderItemOutput> outputs;
    EXPECT_EQ(RenderItemCollector::Collect(pool, candidates, view, SceneDrawPass::kFrameView, outputs, slices), slices);
    EXPECT_EQ(a->asked, 1) << slices;
    EXPECT_EQ(b->asked, 1) << slices;
    EXPECT_EQ(building->asked, 1) << slices;
    std::vector<RenderItemSource*> kept;
    for (const RenderItemOutput& out : outputs) {
      for (const RenderItemEntry& e : out.items) kept.push_back(e.object);
    }
    EXPECT_EQ(kept, (std::vector<RenderItemSource*>{a.get(), b.get()})) << slices;
    EXPECT_EQ(a->lastFlags, SceneDrawPass::kFrameView);
    ASSERT_EQ(a->renderItem.parts.size(), 1u);
    EXPECT_EQ(a->renderItem.parts[0].model, a->model.get());
    EXPECT_EQ(a->renderItem.parts[0].world.m[12], 512.0f);
    EXPECT_EQ(b->renderItem.parts[0].world.m[14], 1024.0f);
    EXPECT_TRUE(building->renderItem.parts.empty());
  }
  pool.Stop();
}

// NPCs of one world, all moved since their positions were last read, fill
// their items in four slices at once: each holds the NPC's model at its draw
// transform with the footprint of the tiles it stands on, and none of them
// touches another's data (the thread build runs this under the race checker).
TEST(RenderItemNodes, NpcsOfOneWorldFillTheirItemsInParallelSlices) {
  SharedRef<test::FlatSceneOwner> world = MakeShared<test::FlatSceneOwner>();
  std::vector<SharedRef<NpcActor>> npcs;
  std::vector<RenderItemEntry> candidates;
  // Enough NPCs that the four slices run at the same time.
  constexpr int32_t kNpcs = 400;
  for (int32_t i = 0; i < kNpcs; ++i) {
    SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), i);
    ASSERT_TRUE(npc);
    npc->hasDefinition = true;
    npc->priority = 100;
    npc->SetSize(1);
    npc->model.model = MakePooledModel();
    npc->model.model->meshes.push_back(NewMeshRenderable(npc->model.model.get()));
    npc->model.model->buildStage = i % 5 == 4 ? 3 : 4;  // every fifth still building
    npc->transform->position[0] = 512.0f * static_cast<float>(i % 64) + 256.0f;
    npc->transform->position[2] = 512.0f * static_cast<float>(i / 64) + 256.0f;
    TransformNode::AddChild(world->root, npc->transform);
    TransformNode::UpdateWorldTransform(npc->transform);
    candidates.push_back({0, npc.get()});
    npcs.push_back(npc);
  }
  SceneNode::MarkMoved(world->root);
  ThreadPool pool;
  pool.Start(4);
  std::vector<RenderItemOutput> outputs;
  EXPECT_EQ(RenderItemCollector::Collect(pool, candidates, RenderItemView{}, SceneDrawPass::kFrameView, outputs), 4u);
  pool.Stop();
  size_t kept = 0;
  for (const RenderItemOutput& out : outputs) kept += out.items.size();
  EXPECT_EQ(kept, static_cast<size_t>(kNpcs / 5 * 4));
  for (int32_t i = 0; i < kNpcs; ++i) {
    const RenderItem& item = npcs[i]->renderItem;
    if (i % 5 == 4) {
      EXPECT_TRUE(item.parts.empty()) << i;
      continue;
    }
    ASSERT_EQ(item.parts.size(), 1u) << i;
    EXPECT_EQ(item.parts[0].model, npcs[i]->model.model.get());
    EXPECT_EQ(item.parts[0].world.m[12], npcs[i]->DrawTransform().m[12]);
    EXPECT_TRUE(item.parts[0].hasFootprint);
    EXPECT_EQ(item.parts[0].footprint, 1);
    EXPECT_EQ(item.parts[0].footprintAt[0], npcs[i]->transform->position[0]);
    EXPECT_EQ(item.parts[0].footprintAt[2], npcs[i]->transform->position[2]);
  }
  for (const SharedRef<NpcActor>& npc : npcs) {
    npc->model.model->meshes.clear();
    TransformNode::Detach(npc->transform);
  }
}

}  // namespace
}  // namespace hlx
