#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/FrameClock.h"
#include "tests/app/ManualClock.h"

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
  EXPECT_EQ(timer.highestFps, 900u);  // while the window fills, the mean interval is short
  EXPECT_EQ(timer.averageFps, 1000 / 16);  // the running mean uses whole milliseconds
  EXPECT_EQ(timer.lowestFps, 0u);          // never moves until the statistics are reset
  EXPECT_EQ(timer.recorded, 15u);
}

TEST(FrameStatistics, WindowRecoversAfterFifteenFramesAndResetArmsTheLowest) {
  FrameTimer timer;
  RecordFrames(timer, 1000000000000ull, 1);  // a first interval measured from 0
  RecordFrames(timer, 16666666u, 14);
  EXPECT_LT(timer.fps, 1.0f);
  RecordFrames(timer, 16666666u, 1);
  EXPECT_NEAR(timer.fps, 60.0f, 0.01f);
  EXPECT_GT(timer.meanFrameMs, 1000.0f);  // the running mean converges slowly

  ManualClock clock;
  Application app(clock);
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
  EXPECT_FLOAT_EQ(timer.averageDrawMs, 1.0f);
  EXPECT_FLOAT_EQ(timer.averageIdleMs, 0.1f);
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
