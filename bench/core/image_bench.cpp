/*
 * Times the decoding of one generated PNG by hlx::DecodePng and by libpng's simplified API. Both
 * benchmarks read the same encoded bytes, built once on first use and before either timed loop.
 * Both report speed in decoded RGBA bytes, so their rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/image/Image.h"
#include "core/image/Png.h"

namespace {

// A 1024 x 1024 RGBA picture with gradients and some noise, so the encoded
// size and filter choices resemble real pictures.
const std::vector<uint8_t>& TestPng() {
  static const std::vector<uint8_t> bytes = [] {
    constexpr int kSide = 1024;
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    std::mt19937 rng(3);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        uint8_t* p = &pixels[(size_t(y) * kSide + x) * 4];
        p[0] = uint8_t(x / 4);
        p[1] = uint8_t(y / 4);
        // x ^ y reaches 1023 and the noise adds up to 7; the cast keeps the low 8 bits, so the
        // pattern repeats every 256 pixels.
        p[2] = uint8_t((x ^ y) + (rng() & 7));
        // The left half is opaque and the right half has alpha 128 to 143, so the alpha channel
        // carries real data.
        p[3] = uint8_t(x < 512 ? 255 : 128 + (rng() & 15));
      }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed, which sizes the vector for the
    // second call; that call sets size to the bytes written, hence the resize.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
  }();
  return bytes;
}

void BM_DecodePng1024(benchmark::State& state) {
  const auto& file = TestPng();
  for (auto _ : state) {
    hlx::Image image;
    uint64_t consumed = 0;
    if (!hlx::DecodePng(image, file.data(), file.size(), consumed)) {
      // SkipWithError does not leave the loop by itself, so the break is needed.
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(image.Pixels());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_DecodePng1024)->Unit(benchmark::kMillisecond);

// The same bytes through libpng's simplified reader, for comparison.
void BM_LibpngSimplified1024(benchmark::State& state) {
  const auto& file = TestPng();
  // Allocated once outside the loop and reused, whereas the benchmark above makes a new Image on
  // each pass.
  std::vector<uint8_t> pixels(size_t(1024) * 1024 * 4);
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
      state.SkipWithError("begin failed");
      break;
    }
    // Set between the two calls: begin fills in the format found in the file, and finish converts
    // to whatever is set here.
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
      state.SkipWithError("finish failed");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_LibpngSimplified1024)->Unit(benchmark::kMillisecond);

}  // namespace
