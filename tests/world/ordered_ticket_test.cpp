// Ordered tickets: batches applied together and in key order, never while
// the batch is still being received.
#include <gtest/gtest.h>

#include "world/update/OrderedTicket.h"

namespace hlx {
namespace {

struct Registry {
  TicketRegistry registry;
  Registry() { TicketRegistry::SetInstance(&registry); }
  ~Registry() { TicketRegistry::SetInstance(nullptr); }
};

TEST(OrderedTicket, KeysThatTakeNoTicketApplyAtOnce) {
  Registry r;
  r.registry.currentKey = 20;
  OrderedTicket zero;
  zero.Acquire(0);
  EXPECT_TRUE(zero.IsReady(1));
  OrderedTicket old;
  old.Acquire(15);  // more than 4 below the current key
  EXPECT_EQ(old.number, -1);
  EXPECT_TRUE(old.IsReady(1));
  TicketRegistry::SetInstance(nullptr);
  OrderedTicket none;
  none.Acquire(20);
  EXPECT_TRUE(none.IsReady(1));
}

TEST(OrderedTicket, BatchBeingReceivedWaitsThenAppliesTogether) {
  Registry r;
  r.registry.currentKey = 5;
  OrderedTicket a, b;
  a.rank = b.rank = 3;
  a.Acquire(5);
  b.Acquire(5);
  a.MarkDone();
  b.MarkDone();
  EXPECT_FALSE(a.IsReady(10));  // still being received
  r.registry.currentKey = 6;
  EXPECT_FALSE(a.IsReady(10));  // the group records its rank this tick
  EXPECT_TRUE(a.IsReady(11));
  EXPECT_TRUE(b.IsReady(11));
  EXPECT_EQ(r.registry.firstReleaseKey, 6);
  a.Release();
  b.Release();
  EXPECT_TRUE(r.registry.groups.empty());
}

TEST(OrderedTicket, EarlierBatchGatesLaterOneAndSingleTicketGoesAtOnce) {
  Registry r;
  r.registry.currentKey = 1;
  OrderedTicket first, second;
  first.rank = second.rank = 3;
  first.Acquire(2);
  second.Acquire(3);
  r.registry.currentKey = 4;
  second.MarkDone();
  EXPECT_FALSE(second.IsReady(7));  // batch 2 is not done yet
  first.MarkDone();
  EXPECT_TRUE(first.IsReady(8));    // a single ticket goes in the tick it is done
  EXPECT_TRUE(second.IsReady(9));
  ASSERT_EQ(r.registry.groups.size(), 2u);
  EXPECT_EQ(r.registry.groups.front().key, 2);
}

}  // namespace
}  // namespace hlx
