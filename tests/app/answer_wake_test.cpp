#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/Application.h"
#include "app/SteadyClock.h"
#include "core/threads/MainThreadWake.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TestApplication.h"

namespace hlx {
namespace {

// A hand-driven clock whose first wait before a frame is cut short by a
// worker's answer (it notifies the wake itself, as the worker would) after
// `answerAfterNs`; later waits run to their end.
class AnsweringClock final : public SteadyClock {
 public:
  uint64_t NowNs() override { return manual.NowNs(); }
  void SleepNs(uint64_t duration) override { manual.SleepNs(duration); }
  void SleepMicroseconds(uint32_t duration) override { manual.SleepMicroseconds(duration); }
  bool SleepNsOrWake(uint64_t duration, uint64_t seenWakes) override {
    waitsNs.push_back(duration);
    if (!answered && answerAfterNs < duration) {
      answered = true;
      manual.AdvanceNs(answerAfterNs);
      MainThreadWake::Get().Notify();
      return MainThreadWake::Get().Count() != seenWakes;
    }
    manual.AdvanceNs(duration);
    return false;
  }

  ManualClock manual;
  uint64_t answerAfterNs = 3000000;
  bool answered = false;
  std::vector<uint64_t> waitsNs;
};

class AnswerTakingApp : public test::TestApplication {
 public:
  explicit AnswerTakingApp(SteadyClock& clock) : TestApplication(clock) {}
  void Tick(bool) override { ++ticks; }
  void OnAnswersArrived() override { answerTicks.push_back(ticks); }
  uint32_t ticks = 0;
  std::vector<uint32_t> answerTicks;  // the tick count at each call
};

TEST(AnswerWake, AnswersDuringTheWaitBeforeAFrameAreTakenAtOnceAndTheFrameKeepsItsTime) {
  AnsweringClock clock;
  AnswerTakingApp app(clock);
  app.maxBackgroundFps = 50;  // no window: the background cap applies; 20 ms period
  app.RunFrame(0.0f);
  ASSERT_EQ(app.ticks, 1u);
  app.answerTicks.clear();  // whatever earlier tests left counted
  const uint64_t previous = app.lastFrameTimeNs;
  app.RunFrame(0.0f);
  // Taken between the ticks, 3 ms into the wait, then the wait went on to the frame's time.
  ASSERT_EQ(app.answerTicks.size(), 1u);
  EXPECT_EQ(app.answerTicks[0], 1u);
  ASSERT_EQ(clock.waitsNs.size(), 2u);
  EXPECT_EQ(clock.waitsNs[0], 20000000u);
  EXPECT_EQ(clock.waitsNs[1], 17000000u);
  EXPECT_EQ(app.lastFrameTimeNs, previous + 20000000u);
  EXPECT_EQ(app.ticks, 2u);
  // Nothing new: the next frame's wait takes no answers.
  app.RunFrame(0.0f);
  EXPECT_EQ(app.answerTicks.size(), 1u);
}

// An application with slices of preparation for later screens, allowed or not.
class PreparingApp : public test::TestApplication {
 public:
  explicit PreparingApp(SteadyClock& clock) : TestApplication(clock) {}
  bool IdlePreparationAllowed() override { return allowed; }
  bool StepIdlePreparation() override {
    if (slicesLeft == 0) return false;
    --slicesLeft;
    return true;
  }
  bool allowed = true;
  uint32_t slicesLeft = 5;
};

// The waits before frames take the preparation's slices only while the
// application allows it (not while its start waits on its workers) and
// only with room for a slice; the frame keeps its time either way.
TEST(AnswerWake, TheWaitBeforeAFrameTakesPreparationSlicesOnlyWhenAllowedAndWithRoom) {
  struct Case {
    bool allowed;
    uint32_t cap;          // frames per second: the wait's length
    uint32_t slicesTaken;  // of 5
  };
  const Case cases[] = {
      {false, 50, 0},    // the start still waits on its workers
      {true, 50, 5},     // 20 ms of room: every slice
      {true, 1000, 0},   // 1 ms: less than a slice's room
  };
  for (const Case& c : cases) {
    ManualClock clock;
    PreparingApp app(clock);
    app.allowed = c.allowed;
    app.maxBackgroundFps = c.cap;  // no window: the background cap applies
    app.RunFrame(0.0f);
    const uint64_t previous = app.lastFrameTimeNs;
    app.RunFrame(0.0f);
    EXPECT_EQ(5u - app.slicesLeft, c.slicesTaken) << c.allowed << " " << c.cap;
    EXPECT_EQ(app.lastFrameTimeNs, previous + 1000000000u / c.cap) << c.allowed << " " << c.cap;
  }
}

TEST(AnswerWake, TheSystemClockEndsItsWaitWhenAWorkerAnswers) {
  SteadyClock& clock = SteadyClock::System();
  const uint64_t seen = MainThreadWake::Get().Count();
  std::thread worker([] { MainThreadWake::Get().Notify(); });
  // Far beyond any scheduling delay: only a missed answer reaches the end.
  const bool woken = clock.SleepNsOrWake(30000000000ull, seen);
  worker.join();
  EXPECT_TRUE(woken);
  // A clock that a test drives sleeps the whole time and says so.
  ManualClock manual;
  EXPECT_FALSE(manual.SleepNsOrWake(5000000u, MainThreadWake::Get().Count() + 1));
  ASSERT_EQ(manual.sleepsNs.size(), 1u);
  EXPECT_EQ(manual.sleepsNs[0], 5000000u);
}

}  // namespace
}  // namespace hlx
