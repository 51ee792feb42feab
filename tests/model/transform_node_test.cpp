// The transform-node hierarchy: links, flags, lazy world matrices and
// boxes, subtree bounds, progress and dissolving; and the draw items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "model/node/TransformNode.h"

namespace hlx {
namespace {

// Owns the nodes a test makes and destroys them at the end. A test that destroys one itself must
// take it out of the list first, or it would be freed twice.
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
  // The two values differ in bit 0x20 alone, which depends on whether the node was created with
  // room for children.
  EXPECT_EQ(none->Flags(), 0xC7);
  EXPECT_EQ(some->Flags(), 0xE7);
  EXPECT_TRUE(TransformNode::GetWorldBounds(none).IsEmpty());
  TransformNode* child = nodes.Make(0);
  // Capacity 0 does not forbid children: the child is linked and kHasChildren set, yet
  // kTraverseChildren stays off.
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
  // Only the child is updated by name, so the call has to bring in the parent's position and scale
  // itself: 1 * 2 + 10 = 12. Translation sits in row 3 of the matrix.
  TransformNode::UpdateWorldTransform(child);
  EXPECT_FLOAT_EQ(child->world.At(3, 0), 12.0f);
  EXPECT_FLOAT_EQ(child->world.At(0, 0), 2.0f);
  EXPECT_FALSE(child->Flags() & TransformNode::kTransformStale);
  // A quarter turn about y maps x to -z.
  TransformNode* turned = nodes.Make(0);
  // A quaternion stores the sine and cosine of half the angle. For 90 degrees both are sqrt(0.5),
  // with y at index 1 and w at index 3.
  const float s = std::sqrt(0.5f);
  turned->rotation[1] = s;
  turned->rotation[3] = s;
  TransformNode::UpdateWorldTransform(turned);
  EXPECT_NEAR(turned->world.At(0, 2), -1.0f, 1e-6);
  Aabb box({-1, -1, -1}, {1, 1, 1});
  TransformNode::SetLocalBounds(child, box);
  // The box was set after the last transform update, so the world box is worked out on this
  // request: -1 to 1, scaled by 2 and moved by 12, spans 10 to 14. The oriented box is refreshed
  // along with it.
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
  // The last child fills the hole, so [a, b, c] becomes [c, b]. Child order does not survive a
  // removal, and an index kept from before may name another node.
  TransformNode::RemoveChild(parent, a);
  ASSERT_EQ(parent->ChildCount(), 2);
  EXPECT_EQ(parent->Child(0), c);
  EXPECT_EQ(parent->Child(1), b);
  EXPECT_EQ(a->Parent(), nullptr);
  TransformNode* stranger = nodes.Make(0);
  // Removing a node that is not in the list changes nothing.
  TransformNode::RemoveChild(parent, stranger);
  EXPECT_EQ(parent->ChildCount(), 2);
  TransformNode::Detach(b);
  TransformNode::Detach(c);
  // The flag goes off when the last child leaves, not at the first removal.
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
  // The child now covers 0 to 1, but the earlier 5 to 6 is kept, so the union is 0 to 6. Moving a
  // child away never shrinks the parent's box.
  TransformNode::UpdateSubtreeBounds(parent, true);
  EXPECT_EQ(parent->localBounds.min.x, 0.0f);
  EXPECT_EQ(parent->localBounds.max.x, 6.0f);
}

// Reports a fixed weight and fraction, so the expected sums can be worked out by hand.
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
  // Without attachments the total stays 0, so a caller has to check it before dividing.
  TransformNode::AccumulateProgress(root, total, sum);
  EXPECT_EQ(total, 0.0f);
  Loading la(1.0f, 0.5f), lb(3.0f, 1.0f);
  a->attachment = &la;
  b->attachment = &lb;
  // Each fraction counts by its weight: (1 * 0.5 + 3 * 1) / (1 + 3) = 3.5 / 4 = 0.875. The walk
  // reaches b through a, two levels below the root.
  TransformNode::AccumulateProgress(root, total, sum);
  EXPECT_FLOAT_EQ(sum / total, 0.875f);
  // Destroying a node with children leaves them as marked roots.
  TransformNode::Destroy(a);
  nodes.all.erase(std::find(nodes.all.begin(), nodes.all.end(), a));
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(b->Flags() & TransformNode::kMark, TransformNode::kMark);
  TransformNode* c = nodes.Make(0);
  TransformNode::AddChild(b, c);
  // Dissolving cuts links but frees nothing: b and c are still read below and are destroyed by
  // Nodes.
  TransformNode::DissolveSubtree(b);
  EXPECT_EQ(c->Parent(), nullptr);
  EXPECT_EQ(b->ChildCount(), 0);
}

// Every node a list holds links back to that list's node, stands in no other
// list and stands there once; every node with a parent link is in its list.
void ExpectOneFactPerPlace(const std::vector<TransformNode*>& live, const char* name) {
  // How many times each node appears across all the lists. It is filled completely before the
  // second loop, because a node may be listed under a parent that comes later.
  std::map<const TransformNode*, int> listed;
  for (TransformNode* n : live) {
    for (int32_t i = 0; i < n->ChildCount(); ++i) {
      TransformNode* c = n->Child(i);
      ++listed[c];
      EXPECT_EQ(c->Parent(), n) << name << ": a listed child links elsewhere";
      EXPECT_NE(std::find(live.begin(), live.end(), c), live.end()) << name << ": a list holds a freed node";
    }
    EXPECT_EQ((n->Flags() & TransformNode::kHasChildren) != 0, n->ChildCount() > 0) << name;
  }
  for (TransformNode* n : live) {
    // A parent link demands exactly one listing and no link demands none, which catches both a
    // stale entry in an old list and a link without an entry.
    const int expected = n->Parent() != nullptr ? 1 : 0;
    EXPECT_EQ(listed[n], expected) << name << ": a node stands in " << listed[n] << " lists";
  }
}

// One scenario on four fresh nodes: the steps to run, then the links expected in both directions.
struct TreeCase {
  const char* name;
  // Nodes 0-3 start as roots; the case may destroy some (and says which).
  std::vector<int> destroyed;
  // A plain function pointer, so the lambdas in the table cannot capture and work only on the
  // nodes passed in.
  void (*run)(std::vector<TransformNode*>& n);
  // The children each surviving node lists afterwards, by index (-1 ends).
  std::vector<std::vector<int>> children;
  std::vector<int> parents;  // the parent of each node by index, -1 none, -2 destroyed
};

TEST(TransformNode, APlaceInTheTreeIsOneFact) {
  const std::vector<TreeCase> cases = {
      {"re-parent takes the child out of its old list", {},
       [](std::vector<TransformNode*>& n) {
         TransformNode::AddChild(n[0], n[2]);
         TransformNode::AddChild(n[1], n[2]);
       },
       {{}, {2}, {}, {}}, {-1, -1, 1, -1}},
      {"adding twice under one parent lists the child once", {},
       [](std::vector<TransformNode*>& n) {
         TransformNode::AddChild(n[0], n[1]);
         TransformNode::AddChild(n[0], n[2]);
         // Adding again takes the child out and appends it: [1, 2] becomes [2], then [2, 1].
         TransformNode::AddChild(n[0], n[1]);
       },
       {{2, 1}, {}, {}, {}}, {-1, 0, 0, -1}},
      {"destroy with children leaves them roots and the parent clean", {1},
       [](std::vector<TransformNode*>& n) {
         TransformNode::AddChild(n[0], n[1]);
         TransformNode::AddChild(n[1], n[2]);
         TransformNode::AddChild(n[1], n[3]);
         // Cuts both sides: node 1 leaves the list of node 0, and nodes 2 and 3 lose their parent
         // link.
         TransformNode::Destroy(n[1]);
       },
       {{}, {}, {}, {}}, {-1, -2, -1, -1}},
      {"destroy a leaf: its parent no longer lists the freed block", {2},
       [](std::vector<TransformNode*>& n) {
         TransformNode::AddChild(n[0], n[1]);
         TransformNode::AddChild(n[0], n[2]);
         TransformNode::AddChild(n[0], n[3]);
         TransformNode::Destroy(n[2]);
       },
       {{1, 3}, {}, {}, {}}, {-1, 0, -2, 0}},
      {"removing a child that links to another parent keeps that link", {},
       [](std::vector<TransformNode*>& n) {
         TransformNode::AddChild(n[0], n[2]);
         TransformNode::AddChild(n[1], n[2]);
         // Node 2 already belongs to node 1, so the request on its former parent must not clear
         // the newer link.
         TransformNode::RemoveChild(n[0], n[2]);
       },
       {{}, {2}, {}, {}}, {-1, -1, 1, -1}},
      {"re-parent, then the new parent destroyed: the old list is empty", {1},
       [](std::vector<TransformNode*>& n) {
         TransformNode::AddChild(n[0], n[2]);
         TransformNode::AddChild(n[0], n[3]);
         TransformNode::AddChild(n[1], n[2]);
         TransformNode::AddChild(n[1], n[3]);
         TransformNode::Destroy(n[1]);
         TransformNode::DetachAll(n[0]);
       },
       {{}, {}, {}, {}}, {-1, -2, -1, -1}},
      {"a node is never put under itself or its descendants", {},
       [](std::vector<TransformNode*>& n) {
         TransformNode::AddChild(n[0], n[1]);
         TransformNode::AddChild(n[1], n[2]);
         // This would close the loop 0, 1, 2, 0, and a walk up or down the tree would never end,
         // so the call is refused.
         TransformNode::AddChild(n[2], n[0]);
         TransformNode::AddChild(n[3], n[3]);
       },
       {{1}, {2}, {}, {}}, {-1, 0, 1, -1}},
      {"dissolving a middle node takes it out of its parent's list", {},
       [](std::vector<TransformNode*>& n) {
         TransformNode::AddChild(n[0], n[1]);
         TransformNode::AddChild(n[1], n[2]);
         TransformNode::AddChild(n[2], n[3]);
         // The whole chain below node 1 comes apart, so node 3 loses its link to node 2 as well.
         TransformNode::DissolveSubtree(n[1]);
       },
       {{}, {}, {}, {}}, {-1, -1, -1, -1}},
      {"detach all empties the list and clears every link", {},
       [](std::vector<TransformNode*>& n) {
         for (int i = 1; i < 4; ++i) TransformNode::AddChild(n[0], n[i]);
         TransformNode::DetachAll(n[0]);
       },
       {{}, {}, {}, {}}, {-1, -1, -1, -1}},
  };
  for (const TreeCase& c : cases) {
    std::vector<TransformNode*> n;
    for (int i = 0; i < 4; ++i) n.push_back(TransformNode::Create(2));
    c.run(n);
    std::vector<TransformNode*> live;
    for (int i = 0; i < 4; ++i) {
      // The vector n still holds the pointers of destroyed nodes, so the checks and the final
      // cleanup go through this filtered list.
      if (std::find(c.destroyed.begin(), c.destroyed.end(), i) == c.destroyed.end()) live.push_back(n[i]);
    }
    ExpectOneFactPerPlace(live, c.name);
    for (int i = 0; i < 4; ++i) {
      // Skipped before the node is touched, since its memory has been freed.
      if (c.parents[i] == -2) continue;
      const TransformNode* want = c.parents[i] < 0 ? nullptr : n[c.parents[i]];
      EXPECT_EQ(n[i]->Parent(), want) << c.name << ": node " << i;
      std::vector<int> listed;
      for (int32_t k = 0; k < n[i]->ChildCount(); ++k) {
        // Turns the pointer back into an index. An unknown pointer yields 4, which matches no
        // expected list.
        listed.push_back(static_cast<int>(std::find(n.begin(), n.end(), n[i]->Child(k)) - n.begin()));
      }
      EXPECT_EQ(listed, c.children[i]) << c.name << ": children of node " << i;
    }
    for (TransformNode* node : live) TransformNode::Destroy(node);
  }
}

// Detaching every child ends even when the list is past its inline room and
// the children were moved under other parents meanwhile.
TEST(TransformNode, DetachAllAlwaysEnds) {
  Nodes nodes;
  TransformNode* parent = nodes.Make(0);
  TransformNode* other = nodes.Make(0);
  for (int i = 0; i < 40; ++i) TransformNode::AddChild(parent, nodes.Make(0));
  // Moves the children at 39, 37, down to 1, twenty in all. Each move shrinks the list by one and
  // may put the last child into the hole, but going downwards by two keeps i inside the shorter
  // list.
  for (int32_t i = parent->ChildCount() - 1; i >= 0; i -= 2) TransformNode::AddChild(other, parent->Child(i));
  EXPECT_EQ(parent->ChildCount() + other->ChildCount(), 40);
  TransformNode::DetachAll(parent);
  TransformNode::DetachAll(other);
  EXPECT_EQ(parent->ChildCount(), 0);
  EXPECT_EQ(other->ChildCount(), 0);
  ExpectOneFactPerPlace(nodes.all, "detach all");
  for (TransformNode* n : nodes.all) EXPECT_EQ(n->Parent(), nullptr);
}

TEST(TransformNode, PoolsFallBack) {
  Nodes nodes;
  // All nodes stay alive together, so one more than the pool holds forces the last to be allocated
  // elsewhere.
  for (int i = 0; i < TransformNode::kPoolBlocks + 1; ++i) nodes.Make(0);
  EXPECT_FALSE(nodes.all.back()->FlagFromPool());
  EXPECT_TRUE(nodes.all.front()->FlagFromPool());
}

}  // namespace
}  // namespace hlx
