#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/Application.h"
#include "app/EventLoop.h"
#include "app/FramePacing.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TestApplication.h"

namespace hlx {
namespace {

// An application without a window: ticks are counted per frame.
class CountingApp : public test::TestApplication {
 public:
  explicit CountingApp(SteadyClock& clock) : TestApplication(clock) {}
  void Tick(bool lastOfFrame) override {
    ++ticks;
    lastFlags.push_back(lastOfFrame);
    if (endTicksOnlyAtTick != 0 && ticks == endTicksOnlyAtTick) ticksOnly = false;
  }
  void Draw(float) override { ++draws; }
  uint32_t ticks = 0;
  uint32_t draws = 0;
  uint32_t endTicksOnlyAtTick = 0;
  std::vector<bool> lastFlags;
};

TEST(FramePacing, FiftyTicksPerSecondAtAnyFrameRate) {
  for (uint64_t fps : {7u, 30u, 60u, 144u, 200u, 1000u}) {
    ManualClock clock;
    CountingApp app(clock);
    app.RunFrame(0.0f);  // the first frame is due one tick at once
    EXPECT_EQ(app.ticks, 1u) << fps;
    const uint64_t period = 1000000000u / fps;
    uint64_t elapsed = 0;
    while (elapsed + period <= 1000000000u) {
      clock.AdvanceNs(period);
      elapsed += period;
      app.RunFrame(0.0f);
    }
    clock.AdvanceNs(1000000000u - elapsed);
    app.RunFrame(0.0f);
    EXPECT_EQ(app.ticks - 1, 50u) << fps;
    EXPECT_EQ(app.ticksRun, 51u + 1) << fps;  // ticksRun starts at 1
  }
}

TEST(FramePacing, AStallRunsExactlyOneHundredTicksAndDropsTheRest) {
  ManualClock clock;
  CountingApp app(clock);
  app.RunFrame(0.0f);
  ASSERT_EQ(app.ticks, 1u);
  clock.AdvanceMs(5000);
  app.RunFrame(0.0f);
  EXPECT_EQ(app.ticks, 101u);
  EXPECT_EQ(app.lastFlags.back(), true);
  EXPECT_EQ(std::count(app.lastFlags.begin(), app.lastFlags.end(), true), 2);
  // The clock stays aligned to wall time: one more tick 20 ms later.
  clock.AdvanceMs(20);
  app.RunFrame(0.0f);
  EXPECT_EQ(app.ticks, 102u);
}

TEST(FramePacing, CapSchedulesTheNextFrameFromThePreviousOne) {
  ManualClock clock;
  CountingApp app(clock);
  app.maxBackgroundFps = 60;  // no window: the background cap applies
  app.maxForegroundFps = 0;
  app.RunFrame(0.0f);
  const uint64_t previous = app.lastFrameTimeNs;
  clock.AdvanceMs(4);
  app.RunFrame(0.0f);
  ASSERT_EQ(clock.sleepsNs.size(), 1u);
  EXPECT_EQ(clock.sleepsNs[0], 16666666u - 4000000u);
  EXPECT_EQ(app.lastFrameTimeNs, previous + 16666666u);
  // A frame longer than the period does not sleep and takes its own time.
  clock.AdvanceMs(30);
  app.RunFrame(0.0f);
  EXPECT_EQ(clock.sleepsNs.size(), 1u);
  EXPECT_EQ(app.lastFrameTimeNs, clock.NowNs());
}

TEST(FramePacing, NoCapNeverSleeps) {
  ManualClock clock;
  CountingApp app(clock);
  for (int i = 0; i < 10; ++i) {
    clock.AdvanceMs(1);
    app.RunFrame(0.0f);
  }
  EXPECT_TRUE(clock.sleepsNs.empty());
  EXPECT_TRUE(clock.sleepsUs.empty());
  EXPECT_EQ(app.frameCount, 10u);
}

TEST(FramePacing, TicksOnlyModeSleepsOneMillisecondWhenNoTickIsDue) {
  ManualClock clock;
  CountingApp app(clock);
  app.ticksOnly = true;
  app.RunFrame(0.0f);  // one tick due
  EXPECT_EQ(app.ticks, 1u);
  EXPECT_TRUE(clock.sleepsUs.empty());
  app.RunFrame(0.0f);  // nothing due
  EXPECT_EQ(clock.sleepsUs, std::vector<uint32_t>{1000u});
  EXPECT_EQ(app.ticks, 1u);
  EXPECT_EQ(app.framesPresented, 1u);  // nothing presented in this mode
  EXPECT_EQ(app.draws, 0u);
}

TEST(FramePacing, LeavingTicksOnlyInsideATickLeavesTheRestDue) {
  ManualClock clock;
  CountingApp app(clock);
  app.ticksOnly = true;
  app.endTicksOnlyAtTick = 2;
  app.RunFrame(0.0f);
  clock.AdvanceMs(100);  // five more ticks due
  app.RunFrame(0.0f);
  EXPECT_EQ(app.ticks, 2u);
  EXPECT_FALSE(app.ticksOnly);
  app.RunFrame(0.0f);  // a normal frame runs the four still due
  EXPECT_EQ(app.ticks, 6u);
}

TEST(FramePacing, BetweenTicksFalseLeavesTheRemainingTicksDue) {
  ManualClock clock;
  CountingApp app(clock);
  app.RunFrame(0.0f);
  int calls = 0;
  app.SetBetweenTicksCallback([&] {
    ++calls;
    return false;
  });
  clock.AdvanceMs(60);  // three due
  app.RunFrame(0.0f);
  EXPECT_EQ(app.ticks, 2u);
  EXPECT_EQ(calls, 1);
  app.SetBetweenTicksCallback(nullptr);
  app.RunFrame(0.0f);
  EXPECT_EQ(app.ticks, 4u);
}

TEST(FramePacing, MainThreadTasksRunAtTheStartOfAFrame) {
  ManualClock clock;
  CountingApp app(clock);
  std::vector<uint32_t> ticksSeen;
  std::thread([&] {
    app.RunOnMainThread([&](ApplicationBase&) { ticksSeen.push_back(app.ticks); });
  }).join();
  EXPECT_TRUE(ticksSeen.empty());
  app.RunFrame(0.0f);
  EXPECT_EQ(ticksSeen, std::vector<uint32_t>{0u});
}

// The idle rate: only on a screen that may idle, and only once no event has
// come for a second; never above the regular cap.
TEST(FramePacing, IdleCapTable) {
  constexpr uint64_t kNow = 100000000000ull;
  struct Case {
    bool mayIdle;
    uint64_t sinceEventNs;
    uint32_t regular;
    uint32_t expected;
  };
  const Case cases[] = {
      {false, 5000000000ull, 70, 70},  // a busy screen keeps its cap
      {true, 500000000ull, 70, 70},    // input half a second ago
      {true, 1000000000ull, 70, FramePacing::kIdleFrameCap},
      {true, 5000000000ull, 0, FramePacing::kIdleFrameCap},  // no cap at all
      {true, 5000000000ull, 3, 3},                            // a lower cap stays
  };
  for (const Case& c : cases) {
    FramePacing pacing;
    pacing.screenMayIdle = c.mayIdle;
    pacing.lastEventNs = kNow - c.sinceEventNs;
    EXPECT_EQ(pacing.Cap(c.regular, kNow), c.expected) << c.mayIdle << " " << c.sinceEventNs << " " << c.regular;
  }
}

// An idle login screen is drawn at the idle rate; an event brings the
// regular cap back for the next frame.
TEST(FramePacing, AnIdleScreenIsDrawnAtTheIdleRateUntilAnEventComes) {
  // Without a display the wait is a plain sleep on the clock.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "SDL video is up in this process";
  ManualClock clock;
  CountingApp app(clock);
  app.maxBackgroundFps = 60;
  app.RunFrame(0.0f);
  GetFramePacing().screenMayIdle = true;  // no event yet: idle at once
  clock.AdvanceMs(4);
  app.RunFrame(0.0f);
  ASSERT_EQ(clock.sleepsNs.size(), 1u);
  EXPECT_EQ(clock.sleepsNs[0], 1000000000u / FramePacing::kIdleFrameCap - 4000000u);
  EXPECT_EQ(app.frameCount, 2u);
  NoteFrameEvent(clock.NowNs());
  clock.AdvanceMs(4);
  app.RunFrame(0.0f);
  ASSERT_EQ(clock.sleepsNs.size(), 2u);
  EXPECT_EQ(clock.sleepsNs[1], 16666666u - 4000000u);
  EXPECT_EQ(app.frameCount, 3u);
}

// With a display, the wait before an idle frame ends when an event is
// queued: the frame is not drawn, the loop takes the event (which ends the
// idling) and the next frame follows at the regular cap.
TEST(FramePacing, AnEventEndsTheIdleWaitAtOnce) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  ManualClock clock;
  CountingApp app(clock);
  app.maxBackgroundFps = 60;
  app.RunFrame(0.0f);
  const uint64_t previous = app.lastFrameTimeNs;
  GetFramePacing().screenMayIdle = true;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_a;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  app.RunFrame(0.0f);
  EXPECT_EQ(app.frameCount, 1u) << "no frame run for the wake-up";
  EXPECT_EQ(app.lastFrameTimeNs, previous);
  EXPECT_TRUE(clock.sleepsNs.empty());
  // The loop takes the event: the regular cap is back.
  PollEvents(app);
  EXPECT_EQ(GetFramePacing().lastEventNs, clock.NowNs());
  EXPECT_EQ(GetFramePacing().Cap(60, clock.NowNs()), 60u);
  clock.AdvanceMs(20);
  app.RunFrame(0.0f);
  EXPECT_EQ(app.frameCount, 2u);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace hlx
