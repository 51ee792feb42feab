#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/FrameClock.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TestApplication.h"

namespace hlx {
namespace {

void RecordFrames(FrameTimer& timer, uint64_t interval, int frames) {
  for (int i = 0; i < frames; ++i) {
    timer.frameInterval = interval;
    FrameTimer::Record(timer);
  }
}

TEST(FrameStatistics, SteadyIntervalGivesSixtyFramesPerSecond) {
  FrameTimer timer;
  RecordFrames(timer, 16666666u, 15);
  EXPECT_NEAR(timer.fps, 60.0f, 0.01f);
  EXPECT_EQ(timer.highestFps, 60u);  // while the window fills, over the frames it holds
  EXPECT_EQ(timer.averageFps, 1000 / 16);  // the running mean uses whole milliseconds
  EXPECT_EQ(timer.lowestFps, 60u);         // armed from the start
  EXPECT_EQ(timer.recorded, 15u);
}

TEST(FrameStatistics, WindowRecoversAfterFifteenFramesAndResetArmsTheLowest) {
  FrameTimer timer;
  RecordFrames(timer, 1000000000000ull, 1);  // a stall of 1,000 seconds
  RecordFrames(timer, 16666666u, 14);
  EXPECT_LT(timer.fps, 1.0f);
  RecordFrames(timer, 16666666u, 1);
  EXPECT_NEAR(timer.fps, 60.0f, 0.01f);
  EXPECT_GT(timer.meanFrameMs, 1000.0f);  // the running mean converges slowly

  ManualClock clock;
  test::TestApplication app(clock);
  app.ResetFrameStatistics();
  EXPECT_EQ(app.frameTimer.lowestFps, 0x7fffffffu);
  EXPECT_EQ(app.frameTimer.recorded, 0u);
  RecordFrames(app.frameTimer, 33333333u, 15);
  EXPECT_EQ(app.frameTimer.lowestFps, 30u);
}

TEST(FrameStatistics, AverageDrawAndIdleTimes) {
  FrameTimer timer;
  timer.frameInterval = 16000000u;
  timer.drawDuration = 15000000u;
  timer.idleTime = 1500000u;
  FrameTimer::Record(timer);
  EXPECT_FLOAT_EQ(timer.averageDrawMs, 15.0f);  // the window holds one frame
  EXPECT_FLOAT_EQ(timer.averageIdleMs, 1.5f);
  timer.drawDuration = 5000000u;
  timer.idleTime = 500000u;
  FrameTimer::Record(timer);
  EXPECT_FLOAT_EQ(timer.averageDrawMs, 10.0f);
  EXPECT_FLOAT_EQ(timer.averageIdleMs, 1.0f);
}

// The frames of a client on a machine up for a day, as the application
// measures them: the first one starts the measure, so the running mean (the
// frame rate the echo replies send) and the lowest and highest rates are
// those of the frames, not of the day.
TEST(FrameStatistics, AClockUpADayGivesSaneFirstFrames) {
  constexpr uint64_t kDayNs = 86400ull * 1000000000ull;
  constexpr uint64_t kPeriodNs = 16666666u;
  constexpr uint64_t kDrawNs = 4000000u;
  ManualClock clock(kDayNs);
  GetFrameClock() = FrameClock();
  test::TestApplication app(clock);
  FrameTimer& t = app.frameTimer;
  ASSERT_EQ(t.lowestFps, 0x7fffffffu) << "no frame yet: nothing is the lowest";
  for (int frame = 0; frame < 5; ++frame) {
    FrameTimer::Begin(clock);
    FrameTimer::StartFrame(t, GetFrameClock().frameTimeNs);
    EXPECT_EQ(t.frameStart, clock.NowNs());
    EXPECT_EQ(t.frameInterval, frame == 0 ? 0u : kPeriodNs) << frame;
    clock.AdvanceNs(kDrawNs);
    t.drawEnd = clock.NowNs();
    t.drawDuration = t.drawEnd - t.frameStart;
    FrameTimer::Record(t);
    clock.AdvanceNs(kPeriodNs - kDrawNs);
    if (frame == 0) {
      EXPECT_EQ(t.recorded, 0u) << "the first frame is not one of a day";
      EXPECT_EQ(t.averageFps, 0);
    } else {
      EXPECT_EQ(t.averageFps, 1000 / 16) << frame;  // whole milliseconds
      EXPECT_NEAR(t.fps, 60.0f, 0.01f) << frame;
    }
  }
  EXPECT_EQ(t.recorded, 4u);
  EXPECT_EQ(t.lowestFps, 60u);
  EXPECT_EQ(t.highestFps, 60u);
  EXPECT_NEAR(t.averageDrawMs, 4.0f, 0.001f);
  EXPECT_NEAR(t.averageIdleMs, 12.666f, 0.001f);
}

// The option panel's sample count: the window becomes n frames long, each
// entry the current average, so the averages go on without a jump.
TEST(FrameStatistics, ResizingTheWindowFillsItWithTheCurrentAverages) {
  struct Case {
    uint32_t asked, size;
  };
  for (const Case& c : {Case{1, 1}, Case{4, 4}, Case{15, 15}, Case{100, 100}, Case{0, 1}, Case{500, 100}}) {
    FrameTimer timer;
    for (uint32_t i = 0; i < FrameTimer::kWindow; ++i) {
      timer.frameInterval = 20000000u;
      timer.drawDuration = 4000000u;
      timer.idleTime = 16000000u;
      FrameTimer::Record(timer);
      timer.ticksPerFrame[i] = i % 2;  // seven of fifteen frames ran a tick
    }
    ASSERT_FLOAT_EQ(timer.fps, 50.0f);
    timer.index = 7;
    FrameTimer::ResizeWindow(timer, c.asked);
    ASSERT_EQ(timer.windowSize, c.size) << c.asked;
    EXPECT_EQ(timer.index, 0u);
    EXPECT_EQ(timer.tickIndex, 0u);
    uint64_t ticks = 0;
    for (uint32_t i = 0; i < c.size; ++i) {
      EXPECT_EQ(timer.intervals[i], 20000000u);
      EXPECT_EQ(timer.drawDurations[i], 4000000u);
      EXPECT_EQ(timer.idleTimes[i], 16000000u);
      ticks += timer.ticksPerFrame[i];
    }
    // 7/15 ticks a frame, the fractions carried from entry to entry.
    EXPECT_NEAR(static_cast<double>(ticks), c.size * 7.0 / 15.0, 1.0) << c.asked;
    // The next frames keep the same rate, and one of half the rate moves
    // the average by its share of the new window.
    timer.frameInterval = 20000000u;
    FrameTimer::Record(timer);
    EXPECT_FLOAT_EQ(timer.fps, 50.0f) << c.asked;
    timer.frameInterval = 40000000u;
    FrameTimer::Record(timer);
    const double interval = 20000000.0 + 20000000.0 / c.size;
    EXPECT_NEAR(timer.fps, 1e9 / interval, 0.01) << c.asked;
  }
  // Without a frame rate yet the intervals are 0 (no division by it).
  FrameTimer fresh;
  FrameTimer::ResizeWindow(fresh, 3);
  EXPECT_EQ(fresh.intervals[0], 0u);
  EXPECT_EQ(fresh.windowSize, 3u);
}

TEST(FrameClock, FirstBeginAndSameInstantNeverGiveZeroDelta) {
  ManualClock clock;
  GetFrameClock() = FrameClock();
  FrameTimer::Begin(clock);
  EXPECT_DOUBLE_EQ(GetFrameClock().deltaSeconds, 1e-6);
  EXPECT_EQ(GetFrameClock().elapsedSeconds, 0.0f);
  EXPECT_EQ(GetFrameClock().startTimeNs, clock.NowNs());
  FrameTimer::Begin(clock);
  EXPECT_DOUBLE_EQ(GetFrameClock().deltaSeconds, 1e-6);
  EXPECT_EQ(GetFrameClock().deltaNs, 0);
  clock.AdvanceMs(250);
  FrameTimer::Begin(clock);
  EXPECT_EQ(GetFrameClock().deltaNs, 250000000);
  EXPECT_DOUBLE_EQ(GetFrameClock().deltaSeconds, 0.25);
  EXPECT_FLOAT_EQ(GetFrameClock().elapsedSeconds, 0.25f);
  EXPECT_EQ(GetFrameClock().frameTimeMs, clock.NowMs());
}

TEST(FrameClock, BuildDateParsesTheCompilerTexts) {
  struct Case {
    const char* date;
    const char* time;
    int year, month, day, hour;
  };
  const Case cases[] = {{"Feb  4 2021", "17:01:31", 2021, 1, 4, 17}, {"Dec 31 1999", "23:59:59", 1999, 11, 31, 23}};
  for (const Case& c : cases) {
    const time_t stamp = ParseBuildDate(c.date, c.time);
    std::tm local = {};
    localtime_r(&stamp, &local);
    EXPECT_EQ(local.tm_year + 1900, c.year) << c.date;
    EXPECT_EQ(local.tm_mon, c.month) << c.date;
    EXPECT_EQ(local.tm_mday, c.day) << c.date;
    EXPECT_EQ(local.tm_hour, c.hour) << c.date;
  }
  EXPECT_EQ(ParseBuildDate("garbage", "17:01:31"), 0);
  EXPECT_EQ(ParseBuildDate("Feb  4 2021", "17-01"), 0);
  EXPECT_GT(GetBuildDate(), 0);
}

}  // namespace
}  // namespace hlx
