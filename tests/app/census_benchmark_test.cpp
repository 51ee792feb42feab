// The GPU benchmark in the running client: a script's start runs the five
// renderer tests into the benchmark's target frame by frame, each records a
// result, and the end of the run chooses the graphics settings from the
// scores at the end of the frame that ran the last test. The tests measure
// no seconds here (a run length of 0 ends each on its first frame), so the
// run takes five frames. The tick's GPU-test slot is that benchmark: while
// the run's tests are under way the tick takes its reduced branch.
#include <algorithm>
#include <vector>

#include "app/init/renderer/BenchmarkTestsWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/StartupWorkWiring.h"
#include "render/atlas/MaterialDefinition.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/textures/RenderTarget.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

TEST_F(HostCensus, TheScriptsBenchmarkStartRunsTheRenderersTestsAndChoosesTheSettings) {
  ASSERT_NE(ClientRenderer(App()), nullptr);
  GpuBenchmark* benchmark = ClientGpuBenchmark(Inside(App()).clientMembers);
  ASSERT_NE(benchmark, nullptr);
  ASSERT_EQ(benchmark->State(), GpuBenchmark::kIdle) << "the start-up run has ended and was wrapped up";
  auto* gpuTests = dynamic_cast<ClientTickGpuTests*>(Inside(App()).subsystems.gpuTests.get());
  ASSERT_NE(gpuTests, nullptr) << "the tick's GPU-test slot is the client's benchmark";
  EXPECT_EQ(gpuTests->State(), GpuBenchmark::kIdle);
  // The in-world steps stamp the change tracker with the tick; the reduced
  // branch leaves the stamp alone.
  constexpr uint32_t kUnstamped = 0xFFFF0000u;
  const auto tickStamps = [&] {
    Inside(App()).tickState.changeTracker.tickStamp = kUnstamped;
    App().Tick(true);
    return Inside(App()).tickState.changeTracker.tickStamp != kUnstamped;
  };
  EXPECT_TRUE(tickStamps()) << "no run: the tick runs in full";
  auto* tests = dynamic_cast<ClientBenchmarkTests*>(Members().benchmarkTests.get());
  ASSERT_NE(tests, nullptr) << "the client's test source is the renderer's";
  tests->durationSeconds = 0;
  ASSERT_TRUE(Inside(App()).clientSettings.graphicsSettings);
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  settings.Set(GraphicsSettingId::MaxForegroundFps, 33);
  settings.Set(GraphicsSettingId::AutoSetup, 1);
  // Before any run, texturing is what the settings' load gave (the census's
  // first start stores nothing: the maximum), and that is the process-wide
  // texturing mode.
  EXPECT_EQ(settings.Value(GraphicsSettingId::Texturing), settings.Get(GraphicsSettingId::Texturing).Maximum());
  EXPECT_EQ(GetTexturingMode(), settings.Value(GraphicsSettingId::Texturing));

  const char* start = R"(
script 1 "start"
  op @StartGpuBenchmark
  op @ReturnFromScript
end
)";
  // Scripts read the run's state and the share of its tests done.
  const auto progress = [&] {
    const char* ask = "script 1 \"progress\"\n  op @GetGpuBenchmarkProgress\n  op @ReturnFromScript\nend\n";
    return test::RunClientScript(App(), ask).ints;
  };
  EXPECT_EQ(progress(), (std::vector<int32_t>{GpuBenchmark::kIdle, 100}));
  ASSERT_EQ(test::RunClientScript(App(), start).status, ScriptStatus::Continue);
  ASSERT_EQ(benchmark->State(), GpuBenchmark::kRunning);
  EXPECT_EQ(benchmark->TestCount(), 5);
  EXPECT_EQ(benchmark->QueuedCount(), 4);
  EXPECT_EQ(progress(), (std::vector<int32_t>{GpuBenchmark::kRunning, 0}));
  EXPECT_EQ(gpuTests->State(), GpuBenchmark::kRunning);
  EXPECT_FALSE(tickStamps()) << "the run's tests own the frame: the tick takes its reduced branch";
  // The runner is one of the device's resources and frame listeners: a
  // device loss during the run takes the target's GL objects, the device's
  // return makes them again in the same target the tests draw into.
  RenderDevice* device = RenderDevice::Get();
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->IsRegistered(benchmark));
  EXPECT_EQ(benchmark->Category(), 1);
  EXPECT_TRUE(benchmark->listenerRegistered);
  RenderTarget* target = tests->Set().Target();
  ASSERT_NE(target, nullptr);
  ASSERT_NE(target->framebuffer.load(), 0u);
  benchmark->OnDeviceReset(0);
  App().MainContext()->Finish();
  EXPECT_EQ(target->framebuffer.load(), 0u);
  EXPECT_TRUE(target->colourTextures.empty());
  benchmark->OnDeviceReset(1);
  App().MainContext()->Finish();
  EXPECT_EQ(tests->Set().Target(), target);
  EXPECT_NE(target->framebuffer.load(), 0u);
  ASSERT_EQ(target->colourTextures.size(), 1u);
  EXPECT_EQ(static_cast<int64_t>(target->colourTextures[0]->desc.width), 2048);
  // The client's frames run the tests up to the last one: draws of a
  // 2048-pixel target, which two loaded cores take minutes over.
  ASSERT_TRUE(Client().RunUntil(
      [&] { return benchmark->State() != GpuBenchmark::kRunning || benchmark->QueuedCount() == 0; }, 240));
  ASSERT_EQ(benchmark->State(), GpuBenchmark::kRunning);
  // The draw pass of one frame runs it and ends the run; that frame's end has
  // not come yet, so nothing was chosen from the results.
  int32_t width = 0, height = 0;
  ASSERT_FALSE(Client().DrawnWindow(width, height).empty());
  ASSERT_EQ(benchmark->State(), GpuBenchmark::kFinished);
  EXPECT_EQ(benchmark->TestCount(), 5) << "the tests live until the frame's end";
  EXPECT_EQ(settings.Value(GraphicsSettingId::MaxForegroundFps), 33);
  EXPECT_EQ(settings.Value(GraphicsSettingId::AutoSetup), 1);
  EXPECT_EQ(progress(), (std::vector<int32_t>{GpuBenchmark::kFinished, 80}));
  // The next frame's end reads the results and chooses the settings.
  EXPECT_TRUE(Client().RunUntil([&] { return benchmark->State() == GpuBenchmark::kIdle; }, 60));
  EXPECT_EQ(progress(), (std::vector<int32_t>{GpuBenchmark::kIdle, 100}));
  EXPECT_EQ(gpuTests->State(), GpuBenchmark::kIdle);
  EXPECT_TRUE(tickStamps()) << "the run is over: the tick runs in full again";

  EXPECT_EQ(benchmark->TestCount(), 0) << "the finished tests and their GPU objects are gone";
  EXPECT_EQ(tests->Set().Target(), nullptr) << "and so is the target, at the end of the run's last frame";
  const std::vector<GpuBenchmarkResult>& results = benchmark->Results();
  ASSERT_EQ(results.size(), 5u);
  std::vector<int32_t> keys;
  for (const GpuBenchmarkResult& result : results) {
    keys.push_back(result.key);
    const BenchmarkRecord record = RecordOf(result);
    EXPECT_EQ(record.name, result.key) << "the test measured a frame";
    EXPECT_EQ(record.state, 2) << result.key;
    EXPECT_EQ(result.status, 2) << result.key;
    EXPECT_GE(record.frameRate, 0) << result.key;
    EXPECT_GE(record.drawSeconds, 0.0f) << result.key;
  }
  EXPECT_EQ(keys, (std::vector<int32_t>{256, 258, 259, 260, 261}));
  // The automatic set-up ran: its fixed assignments and its reset.
  EXPECT_EQ(settings.Value(GraphicsSettingId::MaxForegroundFps), 70);
  ASSERT_TRUE(Client().RunUntil([&] { return App().maxForegroundFps == 70u; }, 60))
      << "the caps come back from the chosen settings";
  EXPECT_EQ(settings.Value(GraphicsSettingId::AutoSetup), 0);
  const BenchmarkResults scores = ScoresOf(results);
  const auto fill = std::find_if(scores.begin(), scores.end(), [](const BenchmarkResult& r) { return r.testId == 256; });
  ASSERT_NE(fill, scores.end());
  EXPECT_EQ(settings.Value(GraphicsSettingId::EntityHighlights), fill->score > 49 ? 1 : 0);
  // The texturing the scores chose is the process-wide texturing mode:
  // off below a score of 100 over the two texture tests.
  int32_t textured = 0;
  for (const BenchmarkResult& r : scores) textured += r.testId == 261 || r.testId == 260 ? r.score : 0;
  EXPECT_EQ(settings.Value(GraphicsSettingId::Texturing), textured <= 99 ? 0 : 1) << textured;
  EXPECT_EQ(GetTexturingMode(), settings.Value(GraphicsSettingId::Texturing));
  tests->durationSeconds = 2;
}

}  // namespace
}  // namespace hlx
