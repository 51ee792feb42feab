// The staging warm-up in the main thread's waits on a real Mesa context: a
// wait takes its first step whatever room it has, a later step only when the
// measured cost fits, and a wait with room for all takes the whole rest.
#include <gtest/gtest.h>

#include "app/ClientApplication.h"
#include "app/IdleStagingWarmUp.h"
#include "render/resources/BufferPool.h"
#include "render/staging/StagingWarmUp.h"
#include "tests/app/ManualClock.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

// Each look at the clock moves it on by `stepNs`: a step costs time.
class MovingClock final : public SteadyClock {
 public:
  uint64_t NowNs() override { return now += stepNs; }
  void SleepNs(uint64_t duration) override { now += duration; }
  void SleepMicroseconds(uint32_t duration) override { now += uint64_t{duration} * 1000u; }
  uint64_t now = 1000000000ull;
  uint64_t stepNs = 1000000;
};

class IdleStagingWarmUpTest : public test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    ReadyMainContext();
    PixelBufferPool().ReleaseGpuObjects();
  }
  void TearDown() override {
    FinishStagingWarmUp();
    PixelBufferPool().ReleaseGpuObjects();
    GlTest::TearDown();
  }
};

TEST_F(IdleStagingWarmUpTest, AWaitStepsAsFarAsTheMeasuredCostFits) {
  IdleStagingWarmUp idle;
  MovingClock clock;
  // Nothing started: nothing to take.
  EXPECT_FALSE(idle.Step(clock, 1000000000ull, true));
  StartStagingWarmUp();
  ASSERT_TRUE(StagingWarmUpPending());
  // The first step of a wait is taken even with no room left.
  EXPECT_TRUE(idle.Step(clock, 0, true));
  EXPECT_EQ(PixelBufferPool().EntryCount(), 1u);
  // A later one only when its expected cost (1 ms a buffer) fits.
  EXPECT_FALSE(idle.Step(clock, 500000, false));
  EXPECT_TRUE(idle.Step(clock, 5000000, false));
  EXPECT_EQ(PixelBufferPool().EntryCount(), 2u);
  // A wait already over takes nothing.
  EXPECT_FALSE(idle.RunUntil(clock, clock.now));
  EXPECT_EQ(PixelBufferPool().EntryCount(), 2u);
}

TEST_F(IdleStagingWarmUpTest, AWaitWithRoomForAllTakesTheWholeSeries) {
  IdleStagingWarmUp idle;
  ManualClock clock;  // steps cost no time on it
  StartStagingWarmUp();
  EXPECT_TRUE(idle.RunUntil(clock, clock.NowNs() + 1000000000ull));
  EXPECT_FALSE(StagingWarmUpPending());
  EXPECT_EQ(PixelBufferPool().EntryCount(), 118u);
  EXPECT_FALSE(idle.RunUntil(clock, clock.NowNs() + 1000000000ull));
}

// A client whose boot started the warm-up and that goes without shutting
// the device down (it stays for the process) ends the warm-up with it: the
// next user of the device finds none pending and its waits take nothing.
TEST_F(IdleStagingWarmUpTest, AClientThatGoesEndsTheWarmUpItsBootStarted) {
  {
    ManualClock clientClock;
    ClientApplication app(clientClock);
    ASSERT_EQ(RenderDevice::Get(), device) << "the client draws with the process's device";
    StartStagingWarmUp();  // as its boot does once the scene renderer is set up
    ASSERT_TRUE(StagingWarmUpPending());
  }
  EXPECT_FALSE(StagingWarmUpPending());
  IdleStagingWarmUp idle;
  ManualClock clock;
  EXPECT_FALSE(idle.RunUntil(clock, clock.NowNs() + 1000000000ull));
  EXPECT_EQ(PixelBufferPool().EntryCount(), 0u);
}

}  // namespace
}  // namespace hlx
