// The request list: its node pool and its ordering, checked against the
// insertion pass written out rule by rule.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cache/CacheRequestQueue.h"

namespace hlx {
namespace {

CacheRequest Make(int32_t kind, int32_t group, int32_t priority, int32_t tag) {
  CacheRequest request;
  request.kind = kind;
  request.group = group;
  request.priority = priority;
  request.version = tag;  // identifies the request in the order
  return request;
}

// Whether node x moves toward the head past its predecessor p.
bool MovesPast(const CacheRequest& x, const CacheRequest& p) {
  // An index row (group -1) standing ahead counts as this value, so a request with any smaller
  // priority passes it: 0x7FFFFFFF > 3.
  constexpr int64_t kLargest = 0x7FFFFFFF;
  bool xCommit = x.kind == kCacheRequestCommit;
  bool pCommit = p.kind == kCacheRequestCommit;
  if (xCommit) {
    // A commit passes a request of another kind whatever their priorities, even when the commit is
    // for group -1; that group holds it back only behind another commit.
    if (!pCommit) {
      return true;
    }
    if (x.group == -1) {
      return false;
    }
    int64_t pValue = p.group == -1 ? kLargest : p.priority;
    return pValue > x.priority;
  }
  if (x.group == -1 || pCommit) {
    return false;
  }
  int64_t pValue = p.group == -1 ? kLargest : p.priority;
  // Strictly greater, so equal priorities keep their arrival order: 2 does not pass 2, but 1 does.
  return pValue > x.priority;
}

// Each request walks toward the head until it meets one it may not pass; those before it are in
// order by then. Priorities 3, 1, 0 become 1, 3, 0 and then 0, 1, 3. The result is a stable order
// with commits first, and within commits and non-commits alike rising priority with group -1 last.
void InsertionPass(std::vector<CacheRequest>& list) {
  for (size_t i = 1; i < list.size(); ++i) {
    for (size_t j = i; j > 0 && MovesPast(list[j], list[j - 1]); --j) {
      std::swap(list[j], list[j - 1]);
    }
  }
}

std::vector<int32_t> InsertionOrder(std::vector<CacheRequest> list) {
  InsertionPass(list);
  std::vector<int32_t> tags;
  for (const CacheRequest& r : list) {
    tags.push_back(r.version);
  }
  return tags;
}

// Follows the forward links and checks the backward ones on the way, so comparing orders also
// tests the structure: the head has no predecessor, and Tail() is the last node reached, or null
// for an empty list.
std::vector<int32_t> ListOrder(const CacheRequestList& list) {
  std::vector<int32_t> tags;
  const CacheRequestList::Node* previous = nullptr;
  for (const CacheRequestList::Node* n = list.Head(); n != nullptr; n = n->next) {
    EXPECT_EQ(n->prev, previous);
    previous = n;
    tags.push_back(n->request.version);
  }
  EXPECT_EQ(list.Tail(), previous);
  return tags;
}

TEST(CacheRequestListTest, OrderTable) {
  struct Case {
    const char* name;
    std::vector<CacheRequest> input;
    std::vector<int32_t> expected;
  } cases[] = {
      {"levels 3, 1, 0", {Make(1, 5, 3, 0), Make(1, 6, 1, 1), Make(1, 7, 0, 2)}, {2, 1, 0}},
      {"equal levels keep order", {Make(1, 5, 2, 0), Make(2, 6, 2, 1), Make(1, 7, 2, 2)}, {0, 1, 2}},
      {"commit first", {Make(1, 5, 0, 0), Make(4, 6, 2, 1)}, {1, 0}},
      {"index row stays behind", {Make(1, -1, 0, 0), Make(1, 6, 3, 1)}, {1, 0}},
      {"index commit after other commits", {Make(4, -1, 0, 0), Make(4, 3, 2, 1), Make(1, 1, 0, 2)}, {1, 0, 2}},
      {"empty list", {}, {}},
  };
  for (const Case& c : cases) {
    CacheRequestList list;
    for (CacheRequest r : c.input) {
      list.PushBack(std::move(r));
    }
    list.Order();
    EXPECT_EQ(ListOrder(list), c.expected) << c.name;
    // The reference pass must meet the same handwritten order, because the random tests below rely
    // on it alone.
    EXPECT_EQ(InsertionOrder(c.input), c.expected) << c.name;
  }
}

TEST(CacheRequestListTest, OrderMatchesTheInsertionPassOnRandomLists) {
  std::mt19937 random(7);
  // One list serves all rounds, so Clear must leave it fit for reuse with nothing carried over
  // into the next order.
  CacheRequestList list;
  for (int round = 0; round < 300; ++round) {
    std::vector<CacheRequest> input;
    int size = int(random() % 40);
    for (int i = 0; i < size; ++i) {
      int32_t kind = int32_t(random() % 5);
      int32_t group = random() % 4 == 0 ? -1 : int32_t(random() % 100);
      input.push_back(Make(kind, group, int32_t(random() % 4), i));
    }
    list.Clear();
    // Copies each request, since input is needed intact for the reference order below.
    for (CacheRequest r : input) {
      list.PushBack(std::move(r));
    }
    list.Order();
    ASSERT_EQ(ListOrder(list), InsertionOrder(input)) << "round " << round;
  }
}

// Ordered insertion, pushes at either end and takes from anywhere, mixed at
// random, against a plain vector that runs the insertion pass where the list
// orders itself.
TEST(CacheRequestListTest, OrderedInsertionMatchesPushBackThenOrderUnderMixedOperations) {
  std::mt19937 random(11);
  for (int round = 0; round < 60; ++round) {
    CacheRequestList list;
    std::vector<CacheRequest> model;
    for (int step = 0; step < 200; ++step) {
      int32_t kind = int32_t(random() % 5);
      int32_t group = random() % 4 == 0 ? -1 : int32_t(random() % 100);
      // Steps stay below 200, so tags never repeat: round 3, step 17 gives 3017.
      CacheRequest r = Make(kind, group, int32_t(random() % 4), round * 1000 + step);
      // Half of the draws (4 to 7) insert in order, a quarter take a node, and one in eight pushes
      // at each end.
      switch (random() % 8) {
        case 0:
          model.push_back(r);
          list.PushBack(std::move(r));
          break;
        case 1:
          model.insert(model.begin(), r);
          list.PushFront(std::move(r));
          break;
        case 2:
        case 3:
          if (!model.empty()) {
            size_t at = random() % model.size();
            // Both sides hold the same order after every step, so the same index names the same
            // request in each.
            CacheRequestList::Node* node = list.Head();
            for (size_t i = 0; i < at; ++i) node = node->next;
            EXPECT_EQ(list.Take(node).version, model[at].version);
            model.erase(model.begin() + long(at));
          }
          break;
        default:
          model.push_back(r);
          // The pass runs over the whole model, not just the new request. InsertOrdered must
          // therefore also put right what earlier pushes at either end left out of order.
          InsertionPass(model);
          list.InsertOrdered(std::move(r));
          break;
      }
      std::vector<int32_t> tags;
      for (const CacheRequest& m : model) tags.push_back(m.version);
      ASSERT_EQ(ListOrder(list), tags) << "round " << round << " step " << step;
    }
    // The last steps may have been plain pushes, so the list can still be out of order here.
    list.Order();
    EXPECT_TRUE(list.Ordered());
    ASSERT_EQ(ListOrder(list), InsertionOrder(model)) << "round " << round;
  }
}

TEST(CacheRequestListTest, PoolFallsBackToTheHeapAndReusesNodes) {
  CacheRequestList list;
  // One push more than the pool holds: before push i, i nodes are in use, so only the last round
  // finds no free node and must take one from the heap.
  for (int32_t i = 0; i <= kCacheRequestPoolSize; ++i) {
    EXPECT_EQ(list.PoolHasFreeNode(), i < kCacheRequestPoolSize);
    list.PushBack(Make(1, i, 0, i));
  }
  EXPECT_EQ(list.Size(), uint32_t(kCacheRequestPoolSize) + 1);
  EXPECT_FALSE(list.Tail()->pooled);
  EXPECT_EQ(list.FreePoolNodes(), 0);
  // The head was pushed first and so came from the pool; taking it gives back exactly one pool
  // node.
  EXPECT_EQ(list.Take(list.Head()).version, 0);
  EXPECT_TRUE(list.PoolHasFreeNode());
  EXPECT_EQ(list.FreePoolNodes(), 1);
  // Must pick up the node just freed instead of going to the heap again.
  list.PushFront(Make(4, 1, 0, -5));
  EXPECT_TRUE(list.Head()->pooled);
  EXPECT_EQ(list.Head()->request.version, -5);
  // The list now mixes pool nodes with the heap node at its tail, and Clear has to release both
  // kinds.
  list.Clear();
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Size(), 0u);
}

}  // namespace
}  // namespace hlx
