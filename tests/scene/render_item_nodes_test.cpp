#include <gtest/gtest.h>

#include <vector>

#include "scene/node/RenderItemSlice.h"
#include "scene/node/SceneDrawPass.h"
#include "scene/node/SceneNode.h"

namespace hlx {
namespace {

// A node whose draw files nothing but remembers what it was given.
class DrawNode : public SceneNode {
 public:
  explicit DrawNode(bool files) : SceneNode(TransformNode::Create(1), SharedRef<SceneOwner>(), 1, 0), files_(files) {
    ownsTransform = true;
  }
  bool Draw(const SceneDrawPass& pass) override {
    ++draws;
    lastTransform = pass.worldTransform;
    lastFlags = pass.flags;
    return files_;
  }
  int32_t draws = 0;
  const Matrix* lastTransform = nullptr;
  uint32_t lastFlags = 0;

 private:
  bool files_;
};

// The visible nodes of a view go through one slice: every node draws once at
// its own world transform, and only the nodes that filed records are kept.
TEST(RenderItemNodes, VisibleNodesDrawOnceThroughTheSlice) {
  SharedRef<DrawNode> a = MakeShared<DrawNode>(true);
  SharedRef<DrawNode> b = MakeShared<DrawNode>(true);
  SharedRef<DrawNode> empty = MakeShared<DrawNode>(false);
  // `a` is listed twice: the second entry finds it among the drawn ones.
  const std::vector<RenderItemEntry> candidates = {{0, a.get()}, {0, empty.get()}, {0, a.get()}, {0, b.get()}};
  const std::vector<RenderItemRange> ranges = {{0, candidates.size()}};
  SceneDrawPass pass;
  pass.flags = SceneDrawPass::kFrameView;
  RenderItemView view;

  struct Case {
    const SceneDrawPass* pass;
    int32_t aDraws, bDraws, emptyDraws;
    size_t kept;
  };
  const Case cases[] = {
      {&pass, 1, 1, 1, 2},   // a and b filed records; the empty node was asked and left out
      {nullptr, 0, 0, 0, 0},  // no pass to file into: nothing is drawn, nothing kept
  };
  for (const Case& c : cases) {
    a->draws = b->draws = empty->draws = 0;
    std::vector<RenderItemOutput> outputs(1);
    RenderItemSlice slice;
    slice.ranges = &ranges;
    slice.candidates = &candidates;
    slice.outputs = &outputs;
    slice.world = &view;
    slice.pass = c.pass;
    slice.Run();
    EXPECT_EQ(a->draws, c.aDraws);
    EXPECT_EQ(b->draws, c.bDraws);
    EXPECT_EQ(empty->draws, c.emptyDraws);
    ASSERT_EQ(outputs[0].items.size(), c.kept);
    if (c.kept == 2) {
      EXPECT_EQ(outputs[0].items[0].object, static_cast<RenderItemSource*>(a.get()));
      EXPECT_EQ(outputs[0].items[1].object, static_cast<RenderItemSource*>(b.get()));
      EXPECT_EQ(a->lastTransform, &a->transform->world);
      EXPECT_EQ(b->lastTransform, &b->transform->world);
      EXPECT_EQ(a->lastFlags, SceneDrawPass::kFrameView);
    }
  }
}

}  // namespace
}  // namespace hlx
