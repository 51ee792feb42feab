/*
 * Checks counted references by watching when the object dies, and an index pool by the order in
 * which it hands out numbers. The lifetime tests use an object that adds one to a borrowed int on
 * destruction, so a count of 1 means it was destroyed exactly once. Use counts are read between
 * steps to show which references are still held.
 */
#include "core/containers/SharedRef.h"
#include "core/containers/SparseIndexSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace hlx {
namespace {

struct Tracked {
  // The int must outlive the last reference, so the tests declare it before any of them.
  explicit Tracked(int* destroyed) : destroyed(destroyed) {}
  ~Tracked() { ++*destroyed; }
  int* destroyed;
};

TEST(SharedRef, IsTwoWordsBlockFirst) {
  static_assert(sizeof(SharedRef<int>) == 2 * sizeof(void*));
  SharedRef<int> ref = MakeShared<int>(9);
  void* words[2];
  std::memcpy(words, &ref, sizeof(words));
  EXPECT_EQ(words[0], static_cast<void*>(ref.block()));
  EXPECT_EQ(words[1], static_cast<void*>(ref.get()));
}

TEST(SharedRef, SelfAssignmentKeepsTheObjectAlive) {
  int destroyed = 0;
  SharedRef<Tracked> ref = MakeShared<Tracked>(&destroyed);
  // Releasing the old object before taking the new one would destroy it here, as this is its only
  // reference.
  ref.Assign(ref);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(ref.UseCount(), 1);
  SharedRef<Tracked> other = ref;
  ref.Assign(other);
  EXPECT_EQ(ref.UseCount(), 2);
  other.Reset();
  ref.Reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(SharedRef, WeakReferenceOutlivesTheObjectNotTheBlock) {
  int destroyed = 0;
  WeakRef<Tracked> weak;
  {
    SharedRef<Tracked> ref = MakeShared<Tracked>(&destroyed);
    weak = WeakRef<Tracked>(ref);
    // The strong references together hold one weak count and the weak reference holds the other.
    // The block therefore remains after the object has gone, and Expired can still read it.
    EXPECT_EQ(ref.block()->weakCount.load(), 2);
    EXPECT_TRUE(weak.Lock());
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(weak.Expired());
  EXPECT_FALSE(weak.Lock());
}

struct Node : SharedFromThis<Node> {
  int value = 4;
};

TEST(SharedRef, ObjectsReachThemselvesThroughTheirWeakSelf) {
  SharedRef<Node> ref = MakeShared<Node>();
  SharedRef<Node> again = ref->SharedThis();
  EXPECT_EQ(again.get(), ref.get());
  EXPECT_EQ(ref.UseCount(), 2);
}

TEST(SharedRef, CountsHoldAcrossThreads) {
  int destroyed = 0;
  SharedRef<Tracked> ref = MakeShared<Tracked>(&destroyed);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread captures a reference of its own, so the use count is reliably 1 only after the
    // joins. The last release then happens on this thread, which is why a plain int is enough to
    // count destructions.
    threads.emplace_back([ref] {
      for (int i = 0; i < 1000; ++i) {
        SharedRef<Tracked> copy = ref;
        SharedRef<Tracked> other;
        other.Assign(copy);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(ref.UseCount(), 1);
  ref.Reset();
  EXPECT_EQ(destroyed, 1);
}

// A second reference counts the same whether the first was the only one,
// one of several, or watched by a weak reference; each goes with its release.
TEST(SharedRef, ShareCountsASecondReferenceWhoeverElseHoldsOne) {
  int destroyed = 0;
  SharedRef<Tracked> sole = MakeShared<Tracked>(&destroyed);
  SharedRef<Tracked> second = sole.Share();
  EXPECT_EQ(second.get(), sole.get());
  EXPECT_EQ(sole.UseCount(), 2);
  SharedRef<Tracked> third = second.Share();
  EXPECT_EQ(sole.UseCount(), 3);
  WeakRef<Tracked> weak(sole);
  second.Reset();
  third.Reset();
  SharedRef<Tracked> watched = sole.Share();
  EXPECT_EQ(sole.UseCount(), 2);
  sole.Reset();
  EXPECT_EQ(destroyed, 0);
  watched.Reset();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(weak.Lock());
  // Sharing an empty reference gives another empty one.
  EXPECT_FALSE(SharedRef<Tracked>().Share());
}

TEST(SparseIndexSet, LastReleasedSlotIsReusedFirst) {
  SparseIndexSet set;
  set.Init(3);
  EXPECT_EQ(set.Acquire(), 0);
  EXPECT_EQ(set.Acquire(), 1);
  EXPECT_EQ(set.Acquire(), 2);
  EXPECT_EQ(set.Acquire(), -1);
  // Releasing 0 swaps it with the last number in use, turning dense from 0, 1, 2 into 2, 1, 0.
  // Free numbers sit past the count, and Acquire takes the first of them, which is the one
  // released last.
  set.Release(0);
  EXPECT_EQ(set.count(), 2);
  EXPECT_EQ((std::vector<int32_t>(set.dense(), set.dense() + 3)), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(set.sparse()[2], 0);
  EXPECT_EQ(set.Acquire(), 0);
  set.Release(1);
  set.Release(2);
  EXPECT_EQ(set.Acquire(), 2);
  EXPECT_EQ(set.Acquire(), 1);
  set.Reset();
  EXPECT_EQ(set.count(), 0);
  EXPECT_EQ(set.Acquire(), 0);
}

}  // namespace
}  // namespace hlx
