#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/WindowPlacement.h"
#include "core/diag/DiagnosticSink.h"
#include "tests/app/ManualClock.h"

namespace hlx {
namespace {

InitParams Args(std::vector<std::string> arguments) {
  InitParams params;
  params.arguments = std::move(arguments);
  return params;
}

TEST(InitParams, CommandLineIsReadAsNameValuePairs) {
  struct Case {
    std::vector<std::string> arguments;
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {{"hlxclient", "launcher", "1A2B"}, "launcher", "1A2B"},
      {{"hlxclient", "a", "1", "launcher", "2"}, "launcher", "2"},
      {{"hlxclient", "launcher"}, "launcher", ""},              // no value follows
      {{"hlxclient", "x", "launcher", "y"}, "launcher", "y"},   // wherever the pair stands
      {{"hlxclient", "tb-launch://h/p", "launcher", "1A2B"}, "launcher", "1A2B"},
      {{"hlxclient", "launch", "1"}, "launcher", ""},           // whole names only
      {{"hlxclient", "a", "1", "a", "2"}, "a", "1"},            // the first match wins
      {{}, "launcher", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetArgument(Args(c.arguments), c.name), c.value) << c.arguments.size();
  }
  char program[] = "hlxclient";
  char name[] = "n";
  char value[] = "v";
  char* argv[] = {program, name, value};
  EXPECT_EQ(InitParams::FromCommandLine(3, argv).arguments, (std::vector<std::string>{"hlxclient", "n", "v"}));
  EXPECT_TRUE(InitParams::FromCommandLine(0, argv).arguments.empty());
}

TEST(Application, RenderSizeIsDerivedOnceFromSizeAndScale) {
  ManualClock clock;
  ClientApplication app(clock);
  InitParams params;
  params.scale = 2.0f;
  app.SetInitParams(params);
  EXPECT_EQ(app.renderWidth, 640u);
  EXPECT_EQ(app.renderHeight, 360u);
  InitParams other;
  other.width = 800;
  other.height = 600;
  app.SetInitParams(other);
  EXPECT_EQ(app.renderWidth, 640u);
  EXPECT_EQ(app.initParams.width, 800);
}

TEST(Application, ConstructionPushesItsSinkWithTheProcessLogger) {
  DiagnosticSink* before = &CurrentDiagnosticSink();
  {
    ManualClock clock;
    ClientApplication app(clock);
    ASSERT_EQ(&CurrentDiagnosticSink(), &app.diagnosticSink);
    EXPECT_EQ(app.diagnosticSink.covered, before);
    ProcessLogger* logger = app.diagnosticSink.logger;
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger, &InitProcessLogger()) << "one process logger, set up once";
    EXPECT_EQ(logger->level, 6);
    ASSERT_NE(logger->threadTagFormatter, nullptr);
    std::string tag;
    logger->threadTagFormatter(tag);
    EXPECT_EQ(tag, "[MAIN]");
  }
  EXPECT_EQ(&CurrentDiagnosticSink(), before);
}

TEST(Application, ConstructionStartsInTicksOnlyModeWithATickDue) {
  ManualClock clock;
  ClientApplication app(clock);
  EXPECT_TRUE(app.ticksOnly);
  EXPECT_EQ(app.tickClockStartMs, clock.NowMs() - 20);
  EXPECT_EQ(app.ticksRun, 1u);
  EXPECT_EQ(app.framesPresented, 1u);
  EXPECT_FALSE(app.running);
}

TEST(Application, CloseRequestBeforeAndAfterActivation) {
  ManualClock clock;
  ClientApplication app(clock);
  app.SetActive(false);
  EXPECT_TRUE(app.quitBeforeActivation);
  EXPECT_TRUE(app.closeDeferred);
  EXPECT_FALSE(app.running);
  EXPECT_FALSE(app.InitJoysticks());

  ClientApplication active(clock);
  active.SetActive(true);
  EXPECT_TRUE(active.activated);
  EXPECT_TRUE(active.running);
  active.SetActive(false);
  EXPECT_FALSE(active.running);
  EXPECT_FALSE(active.quitBeforeActivation);
}

TEST(LauncherMessages, PlacementBodyIsCentreLengthAndRecord) {
  struct Case {
    int32_t x, y, w, h;
    std::vector<uint8_t> body;
  };
  const Case cases[] = {
      {100, 50, 1280, 720,
       {0x02, 0xE4, 0x01, 0x9A, 0x00, 0x10,  // centre 740, 410; record length 16
        0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02, 0xD0}},
      {-10, -3, 5, 3,  // the centre division truncates toward zero
       {0xFF, 0xF8, 0xFF, 0xFE, 0x00, 0x10,
        0xFF, 0xFF, 0xFF, 0xF6, 0xFF, 0xFF, 0xFF, 0xFD, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x03}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildPlacementMessageBody(c.x, c.y, c.w, c.h), c.body) << c.x;
    EXPECT_EQ(BuildPlacementRecord(c.x, c.y, c.w, c.h), std::vector<uint8_t>(c.body.begin() + 6, c.body.end()));
  }
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// Counts its ticks; `answerWaiting` stands for an answer that arrived for the
// next tick (taken by that tick).
class EarlyTickApp final : public Application {
 public:
  explicit EarlyTickApp(SteadyClock& clock) : Application(clock) { ticksOnly = true; }
  void Tick(bool) override {
    ++ticks;
    answerWaiting = false;
  }
  bool TickAnswerWaiting() override { return answerWaiting; }

  int ticks = 0;
  bool answerWaiting = false;
};

TEST(Application, AnAnswerBetweenTicksRunsTheNextTickAtOnce) {
  ManualClock clock;
  EarlyTickApp app(clock);
  app.RunFrame(0.0f);
  ASSERT_EQ(app.ticks, 1) << "the first tick is due at once";

  // Nothing waiting: the loop sleeps a millisecond and no tick runs early.
  clock.AdvanceMs(5);
  app.RunFrame(0.0f);
  EXPECT_EQ(app.ticks, 1);
  EXPECT_EQ(clock.sleepsUs.size(), 1u);

  // The answer arrives 7 ms into the tick: the tick runs in the same pass.
  clock.AdvanceMs(1);
  app.answerWaiting = true;
  app.RunFrame(0.0f);
  EXPECT_EQ(app.ticks, 2);
  EXPECT_EQ(clock.sleepsUs.size(), 1u) << "no sleep before an early tick";

  // The following tick is a whole tick after the early one, not at the old
  // time 13 ms later, and no tick is made up for the early one.
  const uint64_t early = clock.NowMs();
  int ranAt = -1;
  for (int ms = 1; ms <= 40 && app.ticks == 2; ++ms) {
    clock.AdvanceMs(1);
    app.RunFrame(0.0f);
    if (app.ticks > 2) ranAt = static_cast<int>(clock.NowMs() - early);
  }
  EXPECT_EQ(app.ticks, 3);
  EXPECT_GE(ranAt, static_cast<int>(Application::kTickLengthMs));
  EXPECT_LE(ranAt, static_cast<int>(Application::kTickLengthMs) + 2);
}

}  // namespace
}  // namespace hlx
