// Fixed scene pools: overflow to the heap and the teardown at exit.
#include <gtest/gtest.h>

#include "scene/node/ScenePool.h"

namespace hlx {
namespace {

struct Counted {
  static inline int destroyed = 0;
  ~Counted() { ++destroyed; }
  int value = 0;
};

using SmallPool = ScenePool<Counted, 4>;

TEST(ScenePoolTest, TeardownDestroysEveryLiveObjectOnce) {
  Counted::destroyed = 0;
  std::vector<SharedRef<Counted>> refs;
  for (int i = 0; i < 5; ++i) refs.push_back(SmallPool::Instance().Create());
  EXPECT_TRUE(SmallPool::IsFromHeap(refs[4]));
  EXPECT_EQ(SmallPool::Instance().InUse(), 4);
  refs[0].Reset();
  EXPECT_EQ(Counted::destroyed, 1);
  SmallPool::Instance().TearDown();
  EXPECT_EQ(Counted::destroyed, 4);  // the three live pooled ones
  EXPECT_EQ(SmallPool::Instance().InUse(), 0);
  refs[4].Reset();  // the heap one goes its own way
  EXPECT_EQ(Counted::destroyed, 5);
  // References that outlived the teardown give nothing back twice.
  refs.clear();
  EXPECT_EQ(Counted::destroyed, 5);
  EXPECT_EQ(SmallPool::Instance().InUse(), 0);
}

}  // namespace
}  // namespace hlx
