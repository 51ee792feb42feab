// Interfaces on the machine's GL driver: a screen of 500 mixed components
// (rectangles, outlines, lines, text and sprites) drawn by the interface
// manager through the canvas over the 2-D batcher, flushed and finished on
// the GPU, as components per millisecond; and one tick of the tree pass over
// 2,000 components against 1 ms. The figures mean what they say only in a
// release build on an idle machine.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/BenchTable.h"
#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"
#include "interface/InterfaceManager.h"
#include "interface/Renderer2DCanvas.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/gl/RenderWindow.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ProgramCache.h"
#include "render/textures/GlTexture.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/support/GlLeakSuppressions.h"
#include "text/Font.h"
#include "text/Renderer2D.h"

namespace hlx {
namespace {

// Times the interface code in two ways: drawing a mixed screen through a real GL context, and
// ticking a larger tree without drawing. MixedScreen builds the records for both, a root followed
// by a grid of components. For drawing, Scene sets up the window, device, renderer, font and
// sprite, and its Load puts the records into the manager; each iteration then pushes a state,
// draws, pops it and waits for the GPU. The tick benchmark needs no Scene, just a manager over
// records in memory and a moving pointer.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;

// Does not own the SDL window: Scene creates it and destroys it after this wrapper is gone.
class ScreenWindow : public RenderWindow {
 public:
  explicit ScreenWindow(SDL_Window* window) : window_(window) {}
  SDL_Window* GetSdlWindow() const override { return window_; }
  bool GetSize(RenderContextDesc&) override { return false; }

 private:
  SDL_Window* window_;
};

std::shared_ptr<GlTexture> Texture(int32_t width, int32_t height) {
  // Four bytes per texel, all 200: the 128 x 160 sheet takes 81,920 bytes. The vector has to live
  // until AllocateLevels returns, because the level points into it.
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

// Font 1 (6 x 8 glyph cells of a 128 x 160 sheet) and sprite 1 (32 x 32).
class Sources final : public FontSource, public InterfaceImageSource, public GlyphTextureSource {
 public:
  // The id is ignored, so every lookup gets the one frame, whose record Scene fills in later.
  std::shared_ptr<TextureFrame> Find(int32_t) override { return frame; }
  std::shared_ptr<text::Font> FindFont(int32_t id) override { return id == 1 ? font : nullptr; }
  CanvasStatus FindSprite(int32_t id, SpriteBoxImage& image) override {
    if (id != 1 || !sprite) return CanvasStatus::Failed;
    image = SpriteBoxImage{};
    // A bare pointer: the sprite stays owned by this object, which must outlive any drawing that
    // uses the image.
    image.texture = sprite.get();
    return CanvasStatus::Ready;
  }
  CanvasStatus FindWebImage(int32_t, SpriteBoxImage&) override { return CanvasStatus::Failed; }

  std::shared_ptr<TextureFrame> frame = std::make_shared<TextureFrame>();
  std::shared_ptr<text::Font> font;
  std::shared_ptr<GlTexture> sprite;
};

test::RecordSpec Root() {
  test::RecordSpec r;
  r.modes[0] = r.modes[1] = 1;
  r.extra = test::LayerExtra(0, 0);
  return r;
}

// n components in a grid: rectangles, outlines, lines, texts and sprites in turn.
std::vector<test::RecordSpec> MixedScreen(int n) {
  std::vector<test::RecordSpec> records = {Root()};
  for (int i = 0; i < n; ++i) {
    test::RecordSpec r;
    r.parent = 0;
    // 25 columns of 51 pixels: the last starts at 1224 and ends at 1272, inside the 1280 of the
    // screen. As 25 is a multiple of 5, each column holds a single kind of component.
    r.x = static_cast<int16_t>((i % 25) * 51);
    // The product is taken before the remainder, so rows wrap at the bottom. 500 components fill
    // rows 0 to 19, the last at 684; with 2,000, row 20 starts at 0 again and the grid lies four
    // deep.
    r.y = static_cast<int16_t>((i / 25) * 36 % kScreenHeight);
    r.width = 48;
    r.height = 32;
    switch (i % 5) {
      case 0: r.type = 3; r.extra = test::RectangleExtra(0x336699, true, 0); break;
      case 1: r.type = 3; r.extra = test::RectangleExtra(0xFFCC00, false, 64); break;
      // Every fifth component is a line, and the flag alternates between them: true for i = 2,
      // false for 7, true for 12.
      case 2: r.type = 9; r.extra = test::LineExtra(1, 0xFF0000, i % 2 == 0); break;
      case 3: r.type = 4; r.extra = test::TextExtra(1, 1, "Label <col=ff8000>42</col>", 0xFFFFFF, 0); break;
      default:
        r.type = 5;
        // Written field by field in a fixed order and width, so a change to the layout of type 5
        // has to be repeated here.
        r.extra = test::Bytes().u32(1).u16(0).u8(0).u8(0).u8(0).u32(0).u8(0).u8(0).u32(0).b;
        break;
    }
    r.hooks.push_back(test::Hook(4, 100));
    records.push_back(r);
  }
  return records;
}

struct Scene {
  // Each step that fails returns early and leaves ready false. The object is still fully
  // constructed then, so the destructor runs and has to cope with members that were never set.
  Scene() {
    // Static, so the video subsystem is started once for the process, however many scenes are
    // made.
    static const bool videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!videoUp) return;
    // SDL takes these attributes into account when the window is created, so they have to be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    sdlWindow = SDL_CreateWindow("interface bench", 0, 0, kScreenWidth, kScreenHeight,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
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
    // Opens the first frame here, because the benchmark loop ends a frame and begins the next at
    // the bottom of each iteration.
    context->BeginFrame();
    owner.context = context;
    owner.programCache = &programs;
    renderer = std::make_unique<Renderer2D>(owner);
    if (!renderer->Setup()) return;
    SharedRef<FontMetrics> metrics = MakeShared<FontMetrics>();
    metrics->id = 1;
    for (int g = 0; g < 256; ++g) {
      metrics->advance[static_cast<size_t>(g)] = 6;
      metrics->rows[static_cast<size_t>(g)] = 8;
      metrics->firstRow[static_cast<size_t>(g)] = 1;
      // Cells step 8 across and 10 down, 16 to a row. Glyph 65 lands at (8, 40) and glyph 255 at
      // (120, 150), so the last cell ends within the 128 x 160 sheet.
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
    sources.frame->record = record;
    sources.font = std::make_shared<text::Font>(&sources, metrics);
    sources.sprite = Texture(32, 32);
    host.width = kScreenWidth;
    host.height = kScreenHeight;
    ready = sources.font->GetGlyphTexture() != nullptr && sources.sprite != nullptr;
  }
  ~Scene() {
    // What was made on the context goes first, while the device still exists: the renderer before
    // the programs its owner points to, then the font, frame and sprite. The SDL window goes last,
    // after the device and the wrapper.
    renderer.reset();
    programs.Clear();
    sources.font.reset();
    sources.frame.reset();
    sources.sprite.reset();
    RenderDevice::Destroy();
    window.reset();
    if (sdlWindow != nullptr) SDL_DestroyWindow(sdlWindow);
  }
  // One tick after choosing the top-level interface brings it in; false means there is still none.
  bool Load(int components) {
    source.Add(1, MixedScreen(components));
    manager.SetTopLevelInterface(1);
    manager.Tick(true);
    return static_cast<bool>(manager.TopLevel());
  }
  // Each call needs a matching PopState on the renderer once drawing is done.
  void Push() {
    PipelineState state;
    const Viewport full{0, 0, kScreenWidth, kScreenHeight, 0.0f, 1.0f};
    state.GetOutput().SetViewports(&full, 1);
    renderer->PushState(state);
    state.Release();
  }

  SDL_Window* sdlWindow = nullptr;
  std::shared_ptr<ScreenWindow> window;
  RenderContext* context = nullptr;
  Renderer2DOwner owner;
  ProgramCache programs;
  std::unique_ptr<Renderer2D> renderer;
  Sources sources;
  test::MemoryInterfaces source;
  test::TestHost host;
  // Takes the host by reference and the source by address, so it is declared after both and
  // destroyed before them.
  InterfaceManager manager{host, &source, &CreateComponent, nullptr};
  bool ready = false;
};

void BM_ScreenOf500MixedComponents(benchmark::State& state) {
  Scene scene;
  if (!scene.ready || !scene.Load(500)) {
    state.SkipWithError("no GL context");
    return;
  }
  int64_t components = 0;
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    scene.renderer->OnFrame();
    scene.Push();
    Renderer2DCanvas canvas(*scene.renderer, &scene.sources, &scene.sources);
    canvas.Begin();
    scene.manager.Draw(canvas);
    canvas.End();
    scene.renderer->PopState();
    // Blocks until the GPU has finished, so the measured time covers the drawing itself and not
    // just the issuing of commands.
    glFinish();
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    components += 500;
    // Ending the frame, notifying listeners and beginning the next come after the clock is read,
    // so they stay out of total.
    scene.context->EndFrame();
    RenderDevice::Get()->NotifyFrameListeners();
    scene.context->BeginFrame();
  }
  state.SetItemsProcessed(components);
  // The total is in milliseconds: 50 iterations of 500 components in 100 ms would give 250.
  if (total > 0.0) bench::RecordFigure("components drawn per millisecond (500 mixed)", components / total, "(shown)", true);
}
BENCHMARK(BM_ScreenOf500MixedComponents)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_TreePassOver2000Components(benchmark::State& state) {
  test::MemoryInterfaces source;
  test::TestHost host;
  host.width = kScreenWidth;
  host.height = kScreenHeight;
  InterfaceManager manager{host, &source, &CreateComponent, nullptr};
  source.Add(1, MixedScreen(2000));
  manager.SetTopLevelInterface(1);
  // Loads the interface before the loop, so the timed ticks work on a tree that is already there.
  manager.Tick(true);
  if (!manager.TopLevel()) {
    state.SkipWithError("the interface did not load");
    return;
  }
  double worst = 0.0;
  float x = 0.0f;
  for (auto _ : state) {
    manager.Input().pointerX = x;
    manager.Input().pointerY = x / 2.0f;
    // The pointer sweeps across in steps of 7, reaches 1204 after 172 ticks and then returns to 0.
    // Its y is half of x, at most 602, so it stays on the screen while the component under it
    // keeps changing.
    x = x > 1200.0f ? 0.0f : x + 7.0f;
    const auto start = std::chrono::steady_clock::now();
    manager.Tick(true);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    worst = ms > worst ? ms : worst;
  }
  // The slowest tick decides, not the average, so a single one of 1 ms or more fails the row.
  bench::RecordFigure("tree pass over 2,000 components, slowest tick in ms", worst, "< 1", worst < 1.0);
}
BENCHMARK(BM_TreePassOver2000Components)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hlx
