// Text and sprites through the 2-D batcher on the machine's GL driver: glyphs
// per millisecond, and one full 1280 x 720 screen of mixed text and sprites
// (flushed and finished on the GPU) against the 16 ms of a 60 Hz frame. The
// figures mean what they say only in a release build on an idle machine.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include <cstdio>
#include <cstdlib>

#include "bench/common/BenchTable.h"
#include "tests/support/GlLeakSuppressions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/gl/RenderWindow.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ProgramCache.h"
#include "render/textures/GlTexture.h"
#include "text/Font.h"
#include "text/Renderer2D.h"

namespace hlx {
namespace {

// Times a 2-D text and sprite renderer on a real OpenGL context in a hidden window. Each benchmark
// builds one Scene, which brings up the window, device, context, renderer, font and sprite in
// order, and skips itself if the scene did not become ready. Drawing goes between Push and
// PopState, and frames are closed with EndFrame, the device's frame listeners and BeginFrame. Both
// benchmarks call glFinish before the clock is read, so the GPU's share is in the figures.
// Environment variables switch on extra timing output or leave parts of the screen undrawn.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;

// Lends the SDL window to the render context without owning it: Scene creates the window and
// destroys it after the device has gone.
class ScreenWindow : public RenderWindow {
 public:
  explicit ScreenWindow(SDL_Window* window) : window_(window) {}
  SDL_Window* GetSdlWindow() const override { return window_; }
  bool GetSize(RenderContextDesc&) override { return false; }

 private:
  SDL_Window* window_;
};

// Answers each id with the same frame, so the font finds the one glyph sheet whatever it asks for.
// Scene fills in the frame's record before it creates the font.
class SheetSource : public GlyphTextureSource {
 public:
  std::shared_ptr<TextureFrame> Find(int32_t) override { return frame; }
  std::shared_ptr<TextureFrame> frame = std::make_shared<TextureFrame>();
};

// A window of screen size, the renderer over it, a font whose glyphs are 6 x 8
// cells of a 128 x 160 sheet, and a 64 x 64 sprite texture.
struct Scene {
  // Each early return leaves ready false, which the benchmarks test before they draw anything.
  Scene() {
    // The static makes SDL's video start-up run once per process; later scenes reuse the result, a
    // failure included.
    static const bool videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!videoUp) return;
    // SDL reads these attributes when it creates the window and its context, so they have to be
    // set first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    sdlWindow = SDL_CreateWindow("text bench", 0, 0, kScreenWidth, kScreenHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (sdlWindow == nullptr) return;
    window = std::make_shared<ScreenWindow>(sdlWindow);
    RenderDevice& device = RenderDevice::Create();
    RenderContextConfig config;
    config.width = kScreenWidth;
    config.height = kScreenHeight;
    config.window = window;
    device.SetMainContext(std::make_unique<RenderContext>(config));
    device.SetThreadRenderContext(device.MainContext());
    if (!device.MainContext()->DetectGpuCapabilities()) return;
    context = device.MainContext();
    context->BeginFrame();
    owner.context = context;
    owner.programCache = &programs;
    renderer = std::make_unique<Renderer2D>(owner);
    if (!renderer->Setup()) return;
    metrics = MakeShared<FontMetrics>();
    // Glyphs lie in 16 columns of 8 texels and 16 rows of 10, which fills the 128 x 160 sheet.
    // Glyph 65 gets x = (65 % 16) * 8 = 8 and y = (65 / 16) * 10 = 40.
    for (int g = 0; g < 256; ++g) {
      metrics->advance[static_cast<size_t>(g)] = 6;
      metrics->rows[static_cast<size_t>(g)] = 8;
      metrics->firstRow[static_cast<size_t>(g)] = 1;
      metrics->glyphs[static_cast<size_t>(g)] = {static_cast<int16_t>((g % 16) * 8),
                                                 static_cast<int16_t>((g / 16) * 10), 6, 8};
    }
    metrics->value1 = 128;
    metrics->value2 = 160;
    metrics->lineHeight = 10;
    metrics->ascent = 8;
    metrics->descent = 2;
    auto record = std::make_shared<TextureRecord>();
    record->texture = Texture(128, 160);
    record->subImages.push_back(SubImage{0, 0, 1, 1, 128, 160, 0});
    source.frame->record = record;
    font = std::make_unique<text::Font>(&source, metrics);
    sprite = Texture(64, 64);
    ready = font->GetGlyphTexture() != nullptr && sprite != nullptr;
    // Optional warm-up: an empty fill, an empty quad and a one-pixel quad, each flushed by itself,
    // so that what these first draws cost falls before the timed loop.
    if (ready && getenv("TEXT16_BWARM")) {
      Push();
      renderer->FillRectSimple(0, 0, 0, 0, 0x202020FFu);
      renderer->Flush();
      renderer->DrawQuad(0, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0, sprite.get(), false);
      renderer->Flush();
      renderer->DrawQuad(0, 0, 1, 1, 0xFFFFFFFFu, 0, 0, 0.1f, 0.1f, sprite.get(), false);
      renderer->Flush();
      renderer->PopState();
      glFinish();
    }
  }

  // GL objects are released while the context still exists, then the device that owns the context,
  // and the SDL window last. This also runs after an early return, hence the null test on the
  // window.
  ~Scene() {
    renderer.reset();
    programs.Clear();
    font.reset();
    source.frame.reset();
    sprite.reset();
    RenderDevice::Destroy();
    window.reset();
    if (sdlWindow != nullptr) SDL_DestroyWindow(sdlWindow);
  }

  // Fills the texture with one uniform value at four bytes a texel, so 128 x 160 takes 81920
  // bytes. Returns null when the levels cannot be allocated.
  static std::shared_ptr<GlTexture> Texture(int32_t width, int32_t height) {
    std::vector<uint8_t> texels(static_cast<size_t>(width * height * 4), 200);
    auto texture = std::make_shared<GlTexture2D>();
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = 7;
    desc.levels = 1;
    MipLevelData level{texels.data(), texels.size(), 0};
    if (!texture->AllocateLevels(desc, &level, texels.size())) return nullptr;
    return texture;
  }

  // Pushes a state whose viewport is the whole screen. The caller balances each call with
  // renderer->PopState().
  void Push() {
    PipelineState state;
    const Viewport full{0, 0, kScreenWidth, kScreenHeight, 0.0f, 1.0f};
    state.GetOutput().SetViewports(&full, 1);
    renderer->PushState(state);
    state.Release();
  }

  SDL_Window* sdlWindow = nullptr;
  std::shared_ptr<ScreenWindow> window;
  // Borrowed from the device, so it is invalid once RenderDevice::Destroy has run.
  RenderContext* context = nullptr;
  Renderer2DOwner owner;
  ProgramCache programs;
  std::unique_ptr<Renderer2D> renderer;
  SharedRef<FontMetrics> metrics;
  SheetSource source;
  std::unique_ptr<text::Font> font;
  std::shared_ptr<GlTexture> sprite;
  bool ready = false;
};

const std::string kLine =
    "The quick brown fox jumps over the lazy dog <col=ff8000>0123456789</col> and <u>underlines</u> too, "
    "again and again.";

void BM_GlyphsThroughTheBatcher(benchmark::State& state) {
  Scene scene;
  if (!scene.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  scene.Push();
  int64_t glyphs = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    scene.font->DrawText(*scene.renderer, kLine, 10, 10, 0, 0xFFFFFFFFu);
    glyphs += 100;
    // At 100 per call this ends a frame after every 400 lines of text, and the cost of doing so
    // stays inside the measured time.
    if (glyphs % 40000 == 0) {
      scene.renderer->OnFrame();
      scene.context->EndFrame();
      RenderDevice::Get()->NotifyFrameListeners();
      scene.context->BeginFrame();
    }
  }
  // Work still batched or queued has to be finished before the clock stops, or the rate would
  // leave it out.
  scene.renderer->Flush();
  glFinish();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  state.SetItemsProcessed(glyphs);
  if (ms > 0.0) bench::RecordFigure("glyphs per millisecond through the batcher", glyphs / ms, "(shown)", true);
  scene.renderer->PopState();
}
// With no fixed iteration count the library may call the function several times with growing
// counts, and each call builds a new Scene.
BENCHMARK(BM_GlyphsThroughTheBatcher);

void BM_FullScreenOfTextAndSprites(benchmark::State& state) {
  Scene scene;
  if (!scene.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  double worst = 0.0;
  std::vector<double> frames;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    scene.renderer->OnFrame();
    if (getenv("TEXT16_DUMP")) fprintf(stderr, "frame start %.1f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    scene.Push();
    if (!getenv("NOFILL")) scene.renderer->FillRectSimple(0, 0, kScreenWidth, kScreenHeight, 0x202020FFu);
    // The counter is static, so laps are printed for the first six frames of the process only.
    static int dumpedFrames = 0; const bool dumped = dumpedFrames >= 6;
    // A lap flushes and waits for the GPU, which splits the batches and lengthens the frame;
    // figures taken with TEXT16_LAPS set do not compare with ordinary ones.
    auto lap = [&](const char* what) { if (dumped || !getenv("TEXT16_LAPS")) return; scene.renderer->Flush(); glFinish(); fprintf(stderr, "%s %.1f\n", what, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()); };
    lap("fill");
    // 64 rows of 11 pixels cover 704 of the 720 lines; the last row starts at y = 693.
    for (int row = 0; row < 64; ++row) {
      if (row < 3 || row % 8 == 0) lap("row");
      const int y = row * 11;
      // NOSHADOW is tested first, so with both variables set the text is still drawn, without the
      // second colour.
      if (getenv("NOSHADOW")) scene.font->DrawText(*scene.renderer, kLine, 4, y, 0, 0xFFFFFFFFu); else if (!getenv("NOTEXT")) scene.font->DrawText(*scene.renderer, kLine, 4, y, 0, 0xFFFFFFFFu, 0x000000FFu);
      scene.renderer->DrawQuad(1200, y, 1232, y + 11, 0xFFFFFFFFu, 0, 0, 1, 1, scene.sprite.get(), false);
      scene.renderer->DrawQuad(1240, y, 1272, y + 11, 0xFFFFFF80u, 0, 0, 0.5f, 0.5f, scene.sprite.get(), false);
    }
    scene.renderer->PopState();
    glFinish();
    lap("end"); ++dumpedFrames;
    // The frame time is taken before EndFrame and the listeners, so neither counts towards the
    // median or the slowest frame.
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    worst = ms > worst ? ms : worst;
    frames.push_back(ms);
    if (getenv("TEXT16_DUMP")) fprintf(stderr, "created %llu\n", (unsigned long long)scene.renderer->BuffersCreated());
    { auto t0 = std::chrono::steady_clock::now();
    scene.context->EndFrame();
    auto t1 = std::chrono::steady_clock::now();
    RenderDevice::Get()->NotifyFrameListeners();
    scene.context->BeginFrame();
    auto t2 = std::chrono::steady_clock::now();
    if (getenv("TEXT16_DUMP") && frames.size() < 4) fprintf(stderr, "endframe %.1f listeners+begin %.1f\n", std::chrono::duration<double, std::milli>(t1 - t0).count(), std::chrono::duration<double, std::milli>(t2 - t1).count()); }
  }
  // The typical frame too: on a shared machine the slowest one mostly
  // measures who else had the processor.
  if (getenv("TEXT16_DUMP")) { for (size_t i=0;i<frames.size();++i) fprintf(stderr,"%.1f ", frames[i]); fprintf(stderr,"\n"); }
  // Sorting loses the order in which the frames ran, so the dump above has to come first.
  std::sort(frames.begin(), frames.end());
  // For 120 frames this is element 60, the upper of the two middle values; with no frames it is 0.
  const double median = frames.empty() ? 0.0 : frames[frames.size() / 2];
  state.counters["p50_ms"] = median;
  bench::RecordFigure("full 1280 x 720 screen of text and sprites, median frame in ms", median, "(info)", true);
  // Only the slowest frame is held to the 16 ms limit; the median is recorded for information and
  // always passes.
  bench::RecordFigure("full 1280 x 720 screen of text and sprites, slowest frame in ms", worst, "< 16", worst < 16.0);
}
// The fixed count spares the library's trial runs, so median and slowest come from the same 120
// frames, the cold first ones included.
BENCHMARK(BM_FullScreenOfTextAndSprites)->Iterations(120)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hlx
