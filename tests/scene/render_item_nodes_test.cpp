#include <gtest/gtest.h>

#include <vector>

#include "core/threads/ThreadPool.h"
#include "model/RenderModel.h"
#include "scene/node/RenderItemSlice.h"
#include "scene/node/SceneDrawPass.h"
#include "scene/node/SceneNode.h"

namespace hlx {
namespace {

// A node whose item is its one model at its own world transform, when it
// has a built model; it remembers what it was asked.
class ItemNode : public SceneNode {
 public:
  explicit ItemNode(bool built) : SceneNode(TransformNode::Create(1), SharedRef<SceneOwner>(), 1, 0) {
    ownsTransform = true;
    model = CreateRenderModel();
    model->buildStage = built ? 4 : 1;
  }
  void BuildRenderItem(uint32_t passFlags, RenderItem& item) override {
    ++asked;
    lastFlags = passFlags;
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

}  // namespace
}  // namespace hlx
