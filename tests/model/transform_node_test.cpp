// The transform-node hierarchy: links, flags, lazy world matrices and
// boxes, subtree bounds, progress and dissolving; and the draw items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "model/node/TransformNode.h"

namespace hlx {
namespace {

struct Nodes {
  std::vector<TransformNode*> all;
  TransformNode* Make(int32_t capacity) {
    all.push_back(TransformNode::Create(capacity));
    return all.back();
  }
  ~Nodes() {
    for (TransformNode* n : all) TransformNode::Destroy(n);
  }
};

TEST(TransformNode, ConstructionFlagsAndEmptyBounds) {
  Nodes nodes;
  TransformNode* none = nodes.Make(0);
  TransformNode* some = nodes.Make(3);
  EXPECT_EQ(none->Flags(), 0xC7);
  EXPECT_EQ(some->Flags(), 0xE7);
  EXPECT_TRUE(TransformNode::GetWorldBounds(none).IsEmpty());
  TransformNode* child = nodes.Make(0);
  TransformNode::AddChild(none, child);
  EXPECT_TRUE(none->Flags() & TransformNode::kHasChildren);
  EXPECT_FALSE(none->Flags() & TransformNode::kTraverseChildren);
  TransformNode* big = nodes.Make(20);  // past the inline room from the start
  for (int i = 0; i < 20; ++i) TransformNode::AddChild(big, nodes.Make(0));
  EXPECT_EQ(big->ChildCount(), 20);
}

TEST(TransformNode, WorldIsLocalTimesParent) {
  Nodes nodes;
  TransformNode* parent = nodes.Make(1);
  TransformNode* child = nodes.Make(0);
  parent->position[0] = 10;
  parent->scale[0] = parent->scale[1] = parent->scale[2] = 2;
  child->position[0] = 1;
  TransformNode::AddChild(parent, child);
  TransformNode::UpdateWorldTransform(child);
  EXPECT_FLOAT_EQ(child->world.At(3, 0), 12.0f);
  EXPECT_FLOAT_EQ(child->world.At(0, 0), 2.0f);
  EXPECT_FALSE(child->Flags() & TransformNode::kTransformStale);
  // A quarter turn about y maps x to -z.
  TransformNode* turned = nodes.Make(0);
  const float s = std::sqrt(0.5f);
  turned->rotation[1] = s;
  turned->rotation[3] = s;
  TransformNode::UpdateWorldTransform(turned);
  EXPECT_NEAR(turned->world.At(0, 2), -1.0f, 1e-6);
  Aabb box({-1, -1, -1}, {1, 1, 1});
  TransformNode::SetLocalBounds(child, box);
  const Aabb& world = TransformNode::GetWorldBounds(child);
  EXPECT_FLOAT_EQ(world.min.x, 10.0f);
  EXPECT_FLOAT_EQ(world.max.x, 14.0f);
  EXPECT_FLOAT_EQ(child->worldOriented.centre.x, 12.0f);
}

TEST(TransformNode, RemovalMovesTheLastChild) {
  Nodes nodes;
  TransformNode* parent = nodes.Make(3);
  TransformNode* a = nodes.Make(0);
  TransformNode* b = nodes.Make(0);
  TransformNode* c = nodes.Make(0);
  for (TransformNode* n : {a, b, c}) TransformNode::AddChild(parent, n);
  TransformNode::RemoveChild(parent, a);
  ASSERT_EQ(parent->ChildCount(), 2);
  EXPECT_EQ(parent->Child(0), c);
  EXPECT_EQ(parent->Child(1), b);
  EXPECT_EQ(a->Parent(), nullptr);
  TransformNode* stranger = nodes.Make(0);
  TransformNode::RemoveChild(parent, stranger);
  EXPECT_EQ(parent->ChildCount(), 2);
  TransformNode::Detach(b);
  TransformNode::Detach(c);
  EXPECT_FALSE(parent->Flags() & TransformNode::kHasChildren);
}

TEST(TransformNode, SubtreeBoundsOnlyGrow) {
  Nodes nodes;
  TransformNode* parent = nodes.Make(2);
  TransformNode* child = nodes.Make(0);
  child->position[0] = 5;
  TransformNode::SetLocalBounds(child, Aabb({0, 0, 0}, {1, 1, 1}));
  TransformNode::AddChild(parent, child);
  TransformNode::UpdateSubtreeBounds(parent, true);
  EXPECT_EQ(parent->localBounds.min.x, 5.0f);
  EXPECT_EQ(parent->localBounds.max.x, 6.0f);
  child->position[0] = 0;
  TransformNode::UpdateSubtreeBounds(parent, true);
  EXPECT_EQ(parent->localBounds.min.x, 0.0f);
  EXPECT_EQ(parent->localBounds.max.x, 6.0f);
}

class Loading : public TransformNode::Attachment {
 public:
  float weight, fraction;
  Loading(float w, float f) : weight(w), fraction(f) {}
  float ProgressWeight() override { return weight; }
  float ProgressFraction() override { return fraction; }
};

TEST(TransformNode, ProgressAndDissolve) {
  Nodes nodes;
  TransformNode* root = nodes.Make(8);
  TransformNode* a = nodes.Make(1);
  TransformNode* b = nodes.Make(0);
  TransformNode::AddChild(root, a);
  TransformNode::AddChild(a, b);
  float total = 0, sum = 0;
  TransformNode::AccumulateProgress(root, total, sum);
  EXPECT_EQ(total, 0.0f);
  Loading la(1.0f, 0.5f), lb(3.0f, 1.0f);
  a->attachment = &la;
  b->attachment = &lb;
  TransformNode::AccumulateProgress(root, total, sum);
  EXPECT_FLOAT_EQ(sum / total, 0.875f);
  // Destroying a node with children leaves them as marked roots.
  TransformNode::Destroy(a);
  nodes.all.erase(std::find(nodes.all.begin(), nodes.all.end(), a));
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(b->Flags() & TransformNode::kMark, TransformNode::kMark);
  TransformNode* c = nodes.Make(0);
  TransformNode::AddChild(b, c);
  TransformNode::DissolveSubtree(b);
  EXPECT_EQ(c->Parent(), nullptr);
  EXPECT_EQ(b->ChildCount(), 0);
}

TEST(TransformNode, PoolsFallBack) {
  Nodes nodes;
  for (int i = 0; i < TransformNode::kPoolBlocks + 1; ++i) nodes.Make(0);
  EXPECT_FALSE(nodes.all.back()->FlagFromPool());
  EXPECT_TRUE(nodes.all.front()->FlagFromPool());
}

}  // namespace
}  // namespace hlx
