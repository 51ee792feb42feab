// Frame time at the login screen at 1280 x 720: the test world's login
// interface (the interface files, scripts, font and glyph sheet that
// tools/defgen writes) loaded by the client's interface runtime in a
// ClientApplication with its real window and GL context, then frame after
// frame the interface tick and the application's frame (draw pass, frame
// end, buffer swap), finished on the GPU. Reports the p50 and p99 of
// 300 frames against the 16 ms of a 60 Hz frame. Needs an X display:
//   xvfb-run -a build/rel/bench/app_bench --benchmark_filter=LoginScreenFrame
// The figures mean what they say only in a release build on an idle machine.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/tick/Interface2D.h"
#include "bench/common/BenchTable.h"
#include "core/threads/ThreadPool.h"
#include "interface/ComponentScriptOperations.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/GlLeakSuppressions.h"
#include "text/SpriteFile.h"
#include "text/SpriteGlyphSource.h"

namespace hlx {
namespace {

constexpr int32_t kLoginFrameInterface = 10;
constexpr int32_t kLoginFrameFont = 5;
constexpr int kLoginFrames = 300;

// The labels' font as the generator wrote it: its metrics decoded as the
// font archive's, its glyph sheet as a sprite file, uploaded once.
class LoginFrameFont final : public FontSource, public GlyphTextureSource {
 public:
  bool Load(const std::string& metricsPath, const std::string& sheetPath) {
    SharedRef<FontMetrics> metrics = MakeShared<FontMetrics>();
    metrics->id = kLoginFrameFont;
    ByteBuffer file = test::ToBuffer(test::ReadBytes(metricsPath));
    if (!metrics->Decode(file)) return false;
    ByteBuffer sheetFile = test::ToBuffer(test::ReadBytes(sheetPath));
    if (!DecodeSpriteFile(sheet, sheetFile) || sheet.empty()) return false;
    font = std::make_shared<text::Font>(this, metrics);
    return true;
  }
  std::shared_ptr<text::Font> FindFont(int32_t id) override { return id == kLoginFrameFont ? font : nullptr; }
  std::shared_ptr<TextureFrame> Find(int32_t) override {
    if (!frame->record) {
      frame->record = MakeImageTextureRecord(sheet[0]);
      frame->changed = true;
    }
    return frame;
  }

  std::vector<Image> sheet;
  std::shared_ptr<TextureFrame> frame = std::make_shared<TextureFrame>();
  std::shared_ptr<text::Font> font;
};

double LoginFramePercentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

void BM_LoginScreenFrame(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr || SDL_Init(0) != 0) {
    state.SkipWithError("needs an X display (run under xvfb-run)");
    return;
  }
  test::ScratchFolder folder;
  const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR +
                              "/tools/defgen/defgen.py login-screen --out " + folder.Path() + " > /dev/null";
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError("defgen failed");
    return;
  }
  auto interfaces = std::make_unique<test::MemoryInterfaces>();
  for (int32_t i = 0;; ++i) {
    const std::string path = folder / ("interface/" + std::to_string(i));
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) break;
    std::fclose(f);
    interfaces->files[kLoginFrameInterface].push_back(test::ReadBytes(path));
  }
  interfaces->firstInterface = kLoginFrameInterface;
  LoginFrameFont labels;
  if (!labels.Load(folder / "font/5", folder / "sprite/5")) {
    state.SkipWithError("the login screen's font did not load");
    return;
  }
  test::MemoryScriptSource scriptFiles;
  for (uint32_t id : {2000u, 2001u, 2002u, 2003u}) {
    scriptFiles.Add(id, test::ReadBytes(folder / ("script/" + std::to_string(id))));
  }
  ScriptOpcodeTable table;
  RegisterMachineOperations(table);
  RegisterComponentScriptOperations(table);
  ScriptContext context;
  ScriptCache cache{scriptFiles};
  context.scriptCache = &cache;
  ScriptRunner runner{context, table};
  ManualClock clock;
  ThreadPool pool;
  pool.Start(1);
  std::vector<double> frameMs;
  int32_t width = 0;
  int32_t height = 0;
  {
    auto app = std::make_unique<ClientApplication>(clock);
    app->SetThreadPool(pool);
    InitParams params;
    params.arguments = {"hlxclient"};
    params.width = 1280;
    params.height = 720;
    if (!app->Init(params) || app->MainContext() == nullptr) {
      state.SkipWithError("no GL context");
      pool.Stop();
      return;
    }
    Inside(*app).rendering.interface2D = std::make_unique<Interface2D>();
    Inside(*app).rendering.interface2D->SetFontSource(&labels);
    auto made = std::make_unique<InterfaceRuntime>(app->InterfaceParts(), std::move(interfaces),
                                                   std::make_unique<CacheHookScripts>(cache), runner);
    InterfaceRuntime* runtime = made.get();
    Inside(*app).clientState.AddObserver(*runtime);
    Inside(*app).subsystems.interfaces = std::move(made);
    app->SetClientState(ClientState::kLoginScreen);
    runtime->ProcessTree(true);
    runtime->RunHooks();
    width = app->MainContext()->Width();
    height = app->MainContext()->Height();
    if (!runtime->Manager().TopLevel()) {
      state.SkipWithError("the login interface did not load");
    } else {
      for (auto _ : state) {
        for (int frame = 0; frame < kLoginFrames; ++frame) {
          const auto start = std::chrono::steady_clock::now();
          runtime->ProcessTree(true);
          runtime->RunHooks();
          // The frame as the application runs it (its draw pass, the frame
          // end, the swap, the frame listeners: the buffer pools age there,
          // so the 2-D batcher's pages come back to it), without the game
          // tick, whose other subsystems this fixture does not have.
          RenderContext& main = *app->MainContext();
          if (main.BeginFrame()) app->Draw(1.0f / 60.0f);
          main.EndFrame();
          main.Swap();
          if (RenderDevice* device = RenderDevice::Get()) device->NotifyFrameListeners();
          Gl().Finish();
          frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
      }
    }
    Inside(*app).rendering.interface2D->SetFontSource(nullptr);
    labels.font.reset();
    labels.frame->record.reset();
    Inside(*app).subsystems.interfaces.reset();
    app->Shutdown();
    app->DestroyWindow();
  }
  pool.Stop();
  if (frameMs.size() < 2) return;
  frameMs.erase(frameMs.begin());  // the first frame uploads the glyph sheet and links the programs
  const double p50 = LoginFramePercentile(frameMs, 0.50);
  const double p99 = LoginFramePercentile(frameMs, 0.99);
  state.counters["p50_ms"] = p50;
  state.counters["p99_ms"] = p99;
  state.counters["width"] = width;
  state.counters["height"] = height;
  bench::RecordFigure("login screen frame at 1280 x 720, p50 ms", p50, "(info)", true);
  bench::RecordFigure("login screen frame at 1280 x 720, p99 ms", p99, "< 16", p99 < 16.0);
}
BENCHMARK(BM_LoginScreenFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace hlx
