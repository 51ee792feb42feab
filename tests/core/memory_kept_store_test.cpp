// The kept store: what a taker gets back (the last kept, with its room),
// its bound (a full store leaves the object with its giver), and objects
// kept on several threads while another takes them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/memory/KeptStore.h"

namespace hlx {
namespace {

TEST(KeptStore, TakesTheLastKeptWithItsRoomAndRefusesPastItsBound) {
  KeptStore<std::vector<int>, 2> store;
  std::vector<int> taken;
  EXPECT_FALSE(store.Take(taken)) << "nothing kept yet";

  std::vector<int> first;
  first.reserve(10);
  std::vector<int> second;
  second.reserve(20);
  std::vector<int> third;
  third.reserve(30);
  const int* thirdRoom = third.data();
  EXPECT_TRUE(store.Keep(std::move(first)));
  EXPECT_TRUE(store.Keep(std::move(second)));
  EXPECT_FALSE(store.Keep(std::move(third))) << "a full store keeps no more";
  EXPECT_EQ(third.data(), thirdRoom) << "what a full store refused stays with its giver";
  EXPECT_EQ(store.Size(), 2u);

  ASSERT_TRUE(store.Take(taken));
  EXPECT_EQ(taken.capacity(), 20u) << "the last kept comes first";
  ASSERT_TRUE(store.Take(taken));
  EXPECT_EQ(taken.capacity(), 10u);
  EXPECT_FALSE(store.Take(taken));
  EXPECT_EQ(taken.capacity(), 10u) << "an empty store leaves the taker's object as it was";

  store.Fill([] { return std::vector<int>(3); });
  EXPECT_EQ(store.Size(), 2u) << "filled up to its bound";
}

// A store of lists of any room: the taker gets the one it rates highest,
// and a full store keeps a roomier list in place of its least roomy one,
// which goes back to the giver.
TEST(KeptStore, TheBestRatedIsTakenAndAFullStoreKeepsTheBetterOfTwo) {
  KeptStore<std::vector<int>, 3> store;
  const auto room = [](const std::vector<int>& list) { return list.capacity(); };
  for (size_t capacity : {20u, 5u, 40u}) {
    std::vector<int> list;
    list.reserve(capacity);
    ASSERT_TRUE(store.KeepBest(list, room));
  }
  std::vector<int> small;
  small.reserve(2);
  EXPECT_FALSE(store.KeepBest(small, room)) << "a full store keeps nothing less roomy than what it holds";
  EXPECT_EQ(small.capacity(), 2u);
  std::vector<int> large;
  large.reserve(30);
  ASSERT_TRUE(store.KeepBest(large, room));
  EXPECT_EQ(large.capacity(), 5u) << "the least roomy list went back to the giver";

  std::vector<int> taken;
  ASSERT_TRUE(store.TakeBest(taken, room));
  EXPECT_EQ(taken.capacity(), 40u);
  ASSERT_TRUE(store.TakeBest(taken, room));
  EXPECT_EQ(taken.capacity(), 30u);
  ASSERT_TRUE(store.TakeBest(taken, room));
  EXPECT_EQ(taken.capacity(), 20u);
  EXPECT_FALSE(store.TakeBest(taken, room));
}

TEST(KeptStore, ObjectsKeptOnWorkersAreTakenWholeOnAnotherThread) {
  KeptStore<std::vector<int>, 8> store;
  constexpr int kPerWorker = 2000;
  std::atomic<int> refused{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kPerWorker; ++i) {
        if (!store.Keep(std::vector<int>(4, w))) refused.fetch_add(1);
      }
    });
  }
  int taken = 0;
  std::vector<int> list;
  for (int spins = 0; spins < 1000000 && taken + refused.load() < 3 * kPerWorker; ++spins) {
    if (!store.Take(list)) continue;
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], list[3]) << "a kept list comes whole";
    ++taken;
  }
  for (std::thread& t : workers) t.join();
  while (store.Take(list)) ++taken;
  EXPECT_EQ(taken + refused.load(), 3 * kPerWorker);
}

}  // namespace
}  // namespace hlx
