// The pooled objects of asset requests: job pools that fall back to the heap,
// slots reused last-released first, a slot held by a weak reference, exit
// teardown that destroys live objects once, and the owned arrays of inputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

#include "assets/pool/AssetPools.h"
#include "tests/assets/AssetTestTypes.h"

namespace hlx {
namespace {

using test::TestJob;
using test::TestRequest;

using JobPool = FixedPool<TestJob, test::kTestJobSlots>;

bool InPool(const FixedPoolCore& pool, const void* object) {
  auto* p = static_cast<const uint8_t*>(object);
  return p >= static_cast<const uint8_t*>(pool.Slot(0)) &&
         p < static_cast<const uint8_t*>(pool.Slot(pool.capacity()));
}

TEST(AssetPoolObjects, JobAfterTheLastSlotComesFromTheHeap) {
  TestRequest request(1);
  const int32_t before = JobPool::Get().inUse();
  std::vector<SharedRef<AssetJob>> jobs;
  while (JobPool::Get().inUse() < test::kTestJobSlots) {
    jobs.push_back(request.CreateJob());
    ASSERT_TRUE(InPool(JobPool::Get(), jobs.back().get()));
  }
  SharedRef<AssetJob> extra = request.CreateJob();
  ASSERT_TRUE(extra);
  EXPECT_FALSE(InPool(JobPool::Get(), extra.get()));
  EXPECT_EQ(extra->GetKind(), request.kind);
  extra.Reset();  // freed, not given to the pool
  EXPECT_EQ(JobPool::Get().inUse(), test::kTestJobSlots);
  jobs.clear();
  EXPECT_EQ(JobPool::Get().inUse(), before);
}

TEST(AssetPoolObjects, LastReleasedSlotIsReusedFirstAndWeakReferencesHoldTheSlot) {
  struct Thing : AssetObject {
    int32_t value = 0;
  };
  using Pool = FixedPool<Thing, 4>;
  SharedRef<Thing> a = Pool::Acquire();
  SharedRef<Thing> b = Pool::Acquire();
  SharedRef<Thing> c = Pool::Acquire();
  Thing* slotA = a.get();
  Thing* slotB = b.get();
  b.Reset();  // from the middle of the used range
  a.Reset();
  EXPECT_EQ(Pool::Get().inUse(), 1);
  SharedRef<Thing> first = Pool::Acquire();
  SharedRef<Thing> second = Pool::Acquire();
  EXPECT_EQ(first.get(), slotA);
  EXPECT_EQ(second.get(), slotB);

  WeakRef<Thing> weak(first);
  first.Reset();  // disposed, but the slot stays taken
  EXPECT_EQ(Pool::Get().inUse(), 3);
  EXPECT_TRUE(weak.Expired());
  weak = WeakRef<Thing>();
  EXPECT_EQ(Pool::Get().inUse(), 2);
  EXPECT_EQ(Pool::Acquire().get(), slotA);
}

// Objects still alive at process exit are destroyed exactly once by their
// pool's exit routine. The child process reports the number of destructor
// calls as its exit code, from an exit handler that runs after the pool's.
int gExitDestroyed = 0;

struct ExitProbe : AssetObject {
  ~ExitProbe() override { ++gExitDestroyed; }
};

SharedRef<ExitProbe>* gExitHolders = nullptr;  // reachable, so not a leak

void ReportDestroyed() { _exit(gExitDestroyed); }

// Three slots: the fourth probe is a heap object, which the pool does not own.
void ExitWithLiveProbes() {
  std::atexit(&ReportDestroyed);  // registered first: runs last
  gExitHolders = new SharedRef<ExitProbe>[4];
  for (int32_t i = 0; i < 4; ++i) gExitHolders[i] = FixedPool<ExitProbe, 3>::Acquire();
  gExitHolders[1].Reset();  // given back before exit: not destroyed again
  gExitDestroyed = 0;
  std::exit(0);
}

TEST(AssetPoolObjectsDeathTest, ExitTeardownDestroysLiveObjectsOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWithLiveProbes(), ::testing::ExitedWithCode(2), "");
}

TEST(AssetPoolObjects, ByteArrayListsOwnTheirBuffersOnAnyThread) {
  struct Case {
    std::vector<uint64_t> lengths;
  };
  const Case cases[] = {{{}}, {{0}}, {{16, 0, 300}}, {{1, 2, 4096}}};
  for (const Case& c : cases) {
    auto list = std::make_unique<ByteArrayList>(c.lengths.size());
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      (*list)[i].Resize(c.lengths[i]);
      // An empty element holds no buffer, so nothing can be left unfreed.
      EXPECT_EQ((*list)[i].data() == nullptr, c.lengths[i] == 0);
      if (c.lengths[i] > 0) (*list)[i][c.lengths[i] - 1] = 0x5A;
    }
    // Made here, given back on another thread, as an input dropped by a job.
    std::thread([&] { list.reset(); }).join();
  }
  CountedArray<uint32_t> durations(3);
  EXPECT_EQ(durations.count(), 3u);
  durations.Resize(0);
  EXPECT_EQ(durations.data(), nullptr);
}

}  // namespace
}  // namespace hlx
