// Texture uploads and read-back on Mesa: staged against direct region
// uploads (MB/s of the call, and frames until the region is visible in the
// texture) and the frames a pixel read-back takes to become readable.
//   xvfb-run -a build/test/bench/render_bench --benchmark_filter='Staged|Direct|Readback'
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "GlBenchSupport.h"
#include "render/gl/GlFunctions.h"
#include "render/staging/ReadbackRing.h"
#include "render/staging/StagedTexture.h"

namespace hlx {
namespace {

constexpr int32_t kSide = 64;  // region side in texels (RGBA8: 16 KiB)
constexpr int32_t kTextureSide = 1024;

void PresentFrame(RenderContext& context) {
  context.BeginFrame();
  context.EndFrame();
  RenderDevice::Get()->NotifyFrameListeners();
}

uint32_t FirstTexel(const GlTexture& texture) {
  std::vector<uint32_t> texels(static_cast<size_t>(kTextureSide) * kTextureSide, 0);
  Gl().BindTexture(GL_TEXTURE_2D, texture.name);
  Gl().GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  RestoreBoundTexture();
  return texels[0];
}

void RunUploads(benchmark::State& state, bool direct) {
  GlSetup setup;
  if (!setup.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  RenderContext& context = *setup.context;
  StagedTexture texture;
  texture.Allocate(kTextureSide, kTextureSide, 1, 0, false, 0x20, 0);
  std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide, 0xFF00FF00u);
  // Frames until a region reaches the texture, measured once.
  texture.UpdateRegion(0, 0, 0, kSide, kSide, 7, pixels.data(), direct);
  int frames = 0;
  while (FirstTexel(texture) != 0xFF00FF00u && frames < 100) {
    PresentFrame(context);
    ++frames;
  }
  state.counters["frames_until_visible"] = frames;
  int i = 0;
  for (auto _ : state) {
    const int32_t x = (i % (kTextureSide / kSide)) * kSide;
    const int32_t y = (i / (kTextureSide / kSide) % (kTextureSide / kSide)) * kSide;
    texture.UpdateRegion(0, x, y, kSide, kSide, 7, pixels.data(), direct);
    if (++i % 64 == 0) PresentFrame(context);
  }
  Gl().Finish();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}

void BM_StagedRegionUpload(benchmark::State& state) { RunUploads(state, false); }
void BM_DirectRegionUpload(benchmark::State& state) { RunUploads(state, true); }
BENCHMARK(BM_StagedRegionUpload);
BENCHMARK(BM_DirectRegionUpload);

void BM_ReadbackLatency(benchmark::State& state) {
  GlSetup setup;
  if (!setup.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  RenderContext& context = *setup.context;
  ReadbackRing readback(2, 64, 64, 7);
  double frames = 0;
  for (auto _ : state) {
    context.BeginFrame();
    context.Clear(readback.GetRenderSlot(), 1.0f, 0.0f, 0.0f, 1.0f);
    const int32_t slot = readback.writeSlot;
    readback.ReadImage();
    context.SetFramebuffer(nullptr);
    context.EndFrame();
    int waited = 0;
    while (readback.countdowns[static_cast<size_t>(slot)] >= 1 && waited < 100) {
      RenderDevice::Get()->NotifyFrameListeners();
      ++waited;
    }
    frames += waited;
    // The ring's read slot is the one just written once both advanced.
    ReadbackImage image;
    readback.Read(image);
    benchmark::DoNotOptimize(image.data);
    readback.UnmapRead();
  }
  state.counters["frames_until_readable"] = frames / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadbackLatency);

}  // namespace
}  // namespace hlx
