#include "core/memory/NodePool.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace hlx {
namespace {

// A 64-byte aligned backing store from which buffers at chosen misalignments
// are cut.
struct Backing {
  alignas(64) uint8_t bytes[1024];
  uint8_t* At(uintptr_t modulo8) { return bytes + 64 + modulo8; }
};

TEST(NodePool, LaysWholeNodesOverAnUnalignedBuffer) {
  struct Case {
    const char* name;
    bool bump;
    uintptr_t offset;    // buffer address modulo 8
    uint64_t length;
    uint64_t nodeSize;
    uint64_t startShift; // bytes between buffer and first node
    uint64_t nodes;      // nodes served from the buffer
  };
  const Case cases[] = {
      {"node pool at 4 mod 8", false, 4, 512, 32, 4, 15},
      {"node pool aligned", false, 0, 512, 32, 0, 16},
      {"bump arena at 2 mod 4", true, 2, 512, 32, 2, 15},
      {"bump arena at 4 mod 8", true, 4, 512, 32, 0, 16},
      {"remainder left over", false, 0, 100, 24, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Backing backing;
    uint8_t* buffer = backing.At(c.offset);
    NodePool nodePool;
    BumpArena arena;
    NodePool& pool = c.bump ? static_cast<NodePool&>(arena) : nodePool;
    uint8_t* start = c.bump ? arena.Init(buffer, c.length, c.nodeSize) : nodePool.Init(buffer, c.length, c.nodeSize);
    EXPECT_EQ(start, buffer + c.startShift);
    EXPECT_EQ(pool.end(), start + c.nodes * c.nodeSize);
    for (uint64_t i = 0; i < c.nodes; ++i) EXPECT_EQ(pool.Allocate(), start + i * c.nodeSize);
    void* heapNode = pool.Allocate();  // the buffer is used up
    ASSERT_NE(heapNode, nullptr);
    EXPECT_FALSE(pool.Owns(heapNode));
    pool.Release(heapNode);  // goes to Free, not onto the free list
    EXPECT_EQ(pool.freeList(), nullptr);
  }
}

TEST(NodePool, NullBufferLeavesThePoolUnchanged) {
  Backing backing;
  NodePool pool;
  pool.Init(backing.At(0), 256, 32);
  void* first = pool.Allocate();
  EXPECT_EQ(pool.Init(nullptr, 256, 64), nullptr);
  EXPECT_EQ(pool.nodeSize(), 32u);
  EXPECT_EQ(pool.Allocate(), static_cast<uint8_t*>(first) + 32);
}

TEST(NodePool, ReleasedNodesComeBackLastReleasedFirst) {
  Backing backing;
  NodePool pool;
  pool.Init(backing.At(0), 256, 32);
  void* a = pool.Allocate();
  void* b = pool.Allocate();
  pool.Release(a);
  EXPECT_EQ(pool.Allocate(), a);
  pool.Release(a);
  pool.Release(b);
  EXPECT_EQ(pool.Allocate(), b);
  EXPECT_EQ(pool.Allocate(), a);
  EXPECT_EQ(pool.Allocate(), static_cast<uint8_t*>(a) + 64);
}

struct TreeNode {
  TreeNode* left;
  TreeNode* right;
  uint64_t pad[2];
};

TEST(NodePool, FreeNodeTreeReleasesBufferAndHeapNodes) {
  Backing backing;
  NodePool pool;
  pool.Init(backing.At(0), 3 * sizeof(TreeNode), sizeof(TreeNode));
  pool.FreeNodeTree(nullptr);
  EXPECT_EQ(pool.freeList(), nullptr);

  TreeNode* nodes[5];
  for (TreeNode*& node : nodes) {
    node = static_cast<TreeNode*>(pool.Allocate());
    node->left = node->right = nullptr;
  }
  ASSERT_TRUE(pool.Owns(nodes[2]));
  ASSERT_FALSE(pool.Owns(nodes[3]));
  //        0
  //      /   \.
  //     3     1
  //    /     / \.
  //   2     4   (none)
  nodes[0]->left = nodes[3];
  nodes[0]->right = nodes[1];
  nodes[3]->left = nodes[2];
  nodes[1]->left = nodes[4];
  pool.FreeNodeTree(nodes[0]);  // heap nodes 3 and 4 reach Free (the sanitizers see leaks otherwise)

  // All three buffer nodes are on the free list, each exactly once.
  int found = 0;
  for (void* node = pool.freeList(); node != nullptr; node = *static_cast<void**>(node)) {
    EXPECT_TRUE(pool.Owns(node));
    ++found;
  }
  EXPECT_EQ(found, 3);
}

}  // namespace
}  // namespace hlx
