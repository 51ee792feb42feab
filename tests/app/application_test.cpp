#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/WindowPlacement.h"
#include "app/client/ClientObject.h"
#include "app/init/ClientInit.h"
#include "app/init/audio/SoundWiring.h"
#include "audio/AudioDevice.h"
#include "audio/SoundManager.h"
#include "core/diag/DiagnosticSink.h"
#include "core/threads/WorkerRegistry.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TestApplication.h"
#include "tests/app/TickTestSubsystems.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/support/CacheGen.h"
#include "tests/support/ScopedVariable.h"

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
  EXPECT_TRUE(Inside(app).shell.quitBeforeActivation);
  EXPECT_TRUE(Inside(app).shell.closeDeferred);
  EXPECT_FALSE(app.running);
  EXPECT_FALSE(app.InitJoysticks());

  ClientApplication active(clock);
  active.SetActive(true);
  EXPECT_TRUE(Inside(active).shell.activated);
  EXPECT_TRUE(active.running);
  active.SetActive(false);
  EXPECT_FALSE(active.running);
  EXPECT_FALSE(Inside(active).shell.quitBeforeActivation);
}

class NoBootApp final : public ClientApplication {
 public:
  explicit NoBootApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

// The input reset empties what the client object's mouse record took from
// the application's listener hub (held buttons, clicks, moves) and keeps the
// wheel total; the audio pause and resume reach the sound manager's SDL
// output device, here on SDL's disk driver. Before the client init and the
// sound manager there is nothing to reset, pause or resume.
TEST(Application, TheInputResetAndTheAudioPauseReachTheClientsRecordsAndDevice) {
  WorkerRegistry registry;
  ManualClock clock;
  NoBootApp app{clock};
  app.ResetInputState();
  app.PauseAudio();
  app.ResumeAudio();

  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->clientObject);
  ClientMouseState& mouse = Inside(app).clientMembers->clientObject->mouse;
  float x = 40.0f, y = 30.0f;
  Inside(app).inputListeners.pointerMoved.Dispatch(x, y);
  Inside(app).inputListeners.leftPressed.Dispatch(x, y);
  Inside(app).inputListeners.rightPressed.Dispatch(x, y);
  mouse.OnWheel(2.0f);
  ASSERT_EQ(mouse.held[0], 1);
  ASSERT_EQ(mouse.held[2], 1);
  ASSERT_EQ(mouse.clickRing.Count(), 2u);
  ASSERT_FALSE(mouse.moveRing.IsEmpty());
  app.ResetInputState();
  EXPECT_EQ(mouse.held[0] + mouse.held[1] + mouse.held[2], 0);
  EXPECT_TRUE(mouse.clickRing.IsEmpty());
  EXPECT_TRUE(mouse.moveRing.IsEmpty());
  EXPECT_EQ(mouse.wheelTotal, 2.0f) << "the wheel total stays";

  test::ScratchFolder captureFolder;  // the disk driver's output goes with the test
  const std::string capture = captureFolder / "audio.raw";
  // Both stay for this test only: the disk driver would write the audio of
  // every later test (and client started) beside the program.
  test::ScopedVariable file("SDL_DISKAUDIOFILE", capture);
  test::ScopedVariable driver("SDL_AUDIODRIVER", "disk");
  test::MemorySoundFiles files;
  Inside(app).sound = std::make_unique<ClientSound>(Inside(app).sound);
  Inside(app).sound->manager = std::make_unique<SoundManager>();
  Inside(app).sound->manager->Init(
      &files, {[] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; }, [] { return 1.0f; }},
      nullptr, registry);
  auto* device = dynamic_cast<SdlAudioDevice*>(Inside(app).sound->manager->Device());
  ASSERT_NE(device, nullptr);
  ASSERT_NE(device->DeviceId(), 0u);
  EXPECT_EQ(SDL_GetAudioDeviceStatus(device->DeviceId()), SDL_AUDIO_PLAYING);
  app.PauseAudio();
  EXPECT_EQ(SDL_GetAudioDeviceStatus(device->DeviceId()), SDL_AUDIO_PAUSED);
  app.ResumeAudio();
  EXPECT_EQ(SDL_GetAudioDeviceStatus(device->DeviceId()), SDL_AUDIO_PLAYING);

  Inside(app).sound.reset();
  app.ReleaseClientMembers();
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
class EarlyTickApp final : public test::TestApplication {
 public:
  explicit EarlyTickApp(SteadyClock& clock) : TestApplication(clock) { ticksOnly = true; }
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
