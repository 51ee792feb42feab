// The texture manager and its files without GL: a cache hit of
// GetHALTexture (a hash lookup and a relink, no allocation), the decoders'
// MB/s per format against a bare memcpy of the same pixels, and the cost of
// one atlas-page allocation as a 4096 page fills.
//   build/test/bench/render_bench --benchmark_filter='TextureHit|Decode|Memcpy|AtlasPage'
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/common/CountingAllocator.h"
#include "render/atlas/AtlasPage.h"
#include "render/texfiles/TextureFile.h"
#include "render/texman/TextureManager.h"

namespace hlx {
namespace {

// Every lookup is meant to hit: the cache is filled with ids 0 to 31 first, and the loop asks for
// no other id.
void TextureHit(benchmark::State& state) {
  TextureManager textures;
  // 32 texture objects that were never given GL storage: a hit never touches GL.
  for (uint32_t id = 0; id < 32; ++id) {
    // The key has to be built from the same kind, id, format class and flag that the loop passes
    // to GetHALTexture, or the lookup would miss.
    textures.GetGpuCache().Insert(TextureManager::TextureKey(kTexture2D, id, kFormatClassRgba, false),
                                  MakeShared<GlTexture2D>());
  }
  uint32_t id = 0;
  CountingAllocator allocator;
  // Pushed only after the cache is filled, so the insertions above are not part of the count.
  AllocatorStack::Current()->PushAllocator(&allocator);
  for (auto _ : state) {
    benchmark::DoNotOptimize(textures.GetHALTexture(kTexture2D, id, kFormatClassRgba, 0, false).get());
    // 7 shares no factor with 32, so the walk 0, 7, 14, 21, 28, 3 and so on visits all 32 ids
    // before one repeats.
    id = (id + 7) & 31;
  }
  // The allocator is a local of this function, so it must leave the stack before the function
  // returns.
  AllocatorStack::Current()->PopAllocator();
  state.counters["allocs/hit"] =
      state.iterations() > 0 ? static_cast<double>(allocator.count.load()) / static_cast<double>(state.iterations()) : 0;
}
BENCHMARK(TextureHit);

// Highest byte first: 1024 is written as 00 00 04 00.
void Put32Be(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Lowest byte first: 1024 is written as 00 04 00 00.
void Put32Le(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

constexpr uint32_t kSide = 1024;

// A file of each kind with kSide x kSide level 0 and a full chain.
std::vector<uint8_t> File(int format, uint64_t& pixelBytes) {
  std::vector<uint8_t> out;
  const uint32_t levels = MaxLevelsForWidth(kSide);
  if (format == 0) {
    pixelBytes = UncompressedChainBytes(kSide, levels, 1);
    out.push_back(static_cast<uint8_t>(levels));
    Put32Be(out, kSide);
    Put32Be(out, kSide);
    out.resize(out.size() + pixelBytes, 0x5A);
    return out;
  }
  std::vector<uint32_t> levelBytes;
  pixelBytes = 0;
  for (uint32_t l = 0; l < levels; ++l) {
    const uint32_t w = kSide >> l;
    // Blocks of 4 x 4 texels at 16 bytes each, with partial blocks rounded up: level 0 takes 256 *
    // 256 * 16 = 1,048,576 bytes, and a level 2 or 1 texels wide still takes one block of 16.
    levelBytes.push_back(((w + 3) / 4) * ((w + 3) / 4) * 16);
    pixelBytes += levelBytes.back();
  }
  out.push_back(1);
  if (format == 1) {
    // The length covers the 4-byte magic, the 124-byte DDS header and the pixels, but not the five
    // bytes written before them.
    Put32Be(out, static_cast<uint32_t>(128 + pixelBytes));
    const size_t at = out.size();
    out.resize(at + 128, 0);
    std::memcpy(&out[at], "DDS ", 4);
    // Offsets count from the magic, not from the start of the buffer: header size, height, width
    // and mip count. The DDS format stores them little-endian, unlike the length in front. The
    // other header fields stay zero.
    for (auto [offset, value] : {std::pair<size_t, uint32_t>{4, 124}, {12, kSide}, {16, kSide}, {28, levels}}) {
      for (int i = 0; i < 4; ++i) out[at + offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    out.resize(out.size() + pixelBytes, 0x5A);
    return out;
  }
  // 64 is the 12-byte identifier plus 13 header words of 4 bytes; each level then adds its own
  // 4-byte size field.
  Put32Be(out, static_cast<uint32_t>(64 + 4 * levels + pixelBytes));
  out.insert(out.end(), kKtxIdentifier, kKtxIdentifier + 12);
  for (uint32_t v : {kKtxEndianness, 0u, 1u, 0u, 0x9278u, 0x1908u, kSide, kSide, 0u, 0u, 1u, levels, 0u}) Put32Le(out, v);
  // Largest level first, each behind its size. Level sizes are multiples of 16, so the 4-byte
  // alignment KTX asks for needs no padding.
  for (uint32_t bytes : levelBytes) {
    Put32Le(out, bytes);
    out.resize(out.size() + bytes, 0x5A);
  }
  return out;
}

void Decode(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  uint64_t pixelBytes = 0;
  // The file is built once, before the timed loop, so only decoding is measured.
  const std::vector<uint8_t> bytes = File(format, pixelBytes);
  ByteBuffer file;
  file.Resize(bytes.size());
  std::memcpy(file.Data(), bytes.data(), bytes.size());
  TextureFileLimits limits;
  for (auto _ : state) {
    // The buffer is shared by all iterations, so position and failure state are reset before each
    // decode.
    file.SetPosition(0);
    file.ClearFailure();
    TextureData data;
    const bool ok = format == 0   ? DecodeUncompressedTexture(file, kTexture2D, limits, data)
                    : format == 1 ? DecodeDdsTexture(file, limits, data)
                                  : DecodeKtxTexture(file, limits, data);
    if (!ok) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(data.pixels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixelBytes));
  state.SetLabel(format == 0 ? "uncompressed" : format == 1 ? "DDS" : "KTX");
}
BENCHMARK(Decode)->Arg(0)->Arg(1)->Arg(2);

// The baseline for Decode: the same byte count as the uncompressed file's pixels. The destination
// is created and sized in each iteration, so its cost is timed along with the copy.
void Memcpy(benchmark::State& state) {
  const uint64_t bytes = UncompressedChainBytes(kSide, MaxLevelsForWidth(kSide), 1);
  std::vector<uint8_t> source(bytes, 0x5A);
  for (auto _ : state) {
    ByteArray copy;
    copy.Resize(bytes);
    std::memcpy(copy.data(), source.data(), bytes);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(Memcpy);

// Allocation cost while a page fills: the page starts over when it is full.
void AtlasPageFill(benchmark::State& state) {
  // A fixed seed repeats the same random sequence on each run, so runs stay comparable.
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> side(8, 72);
  auto page = std::make_unique<AtlasPage>(nullptr, 4096, 0, false);
  for (auto _ : state) {
    // A request that does not fit is dropped, not retried on the new page. The failed attempt
    // itself is timed; replacing the page is not.
    if (!page->Allocate(AtlasPage::kNoKey, side(random), side(random)).ok) {
      state.PauseTiming();
      page = std::make_unique<AtlasPage>(nullptr, 4096, 0, false);
      state.ResumeTiming();
    }
  }
  // A snapshot of the last page only, so it depends on how full that page was when the loop ended.
  state.counters["free_rects"] = static_cast<double>(page->freeRects.size());
}
BENCHMARK(AtlasPageFill);

}  // namespace
}  // namespace hlx
