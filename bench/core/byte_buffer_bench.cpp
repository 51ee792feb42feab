// ByteBuffer reads with their bounds checks against an unchecked loop over
// the same bytes in the same run, reported as bytes per second.
#include "core/buffer/ByteBuffer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint64_t kBytes = 1 << 20;

void FillBuffer(hlx::ByteBuffer& buffer) {
  buffer.Resize(kBytes);
  for (uint64_t i = 0; i < kBytes; ++i) buffer.Data()[i] = static_cast<uint8_t>(i * 131 + 7);
}

void BM_ByteBufferReadUInt32Bounded(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  for (auto _ : state) {
    buffer.SetPosition(0);
    uint32_t sum = 0;
    for (uint64_t i = 0; i < kBytes / 4; ++i) sum += buffer.ReadUInt32();
    benchmark::DoNotOptimize(sum);
    if (buffer.Failed()) state.SkipWithError("buffer failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ByteBufferReadUInt32Bounded);

void BM_ByteBufferReadUInt32Unchecked(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  for (auto _ : state) {
    const uint8_t* data = buffer.Data();
    uint64_t position = 0;
    uint32_t sum = 0;
    for (uint64_t i = 0; i < kBytes / 4; ++i) {
      const uint8_t* p = data + position;
      sum += (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
      position += 4;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ByteBufferReadUInt32Unchecked);

void BM_ByteBufferReadSmartBounded(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  for (auto _ : state) {
    buffer.SetPosition(0);
    uint32_t sum = 0;
    while (buffer.Remaining() >= 2) sum += buffer.ReadSmart();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ByteBufferReadSmartBounded);

void BM_ByteBufferReadSmartUnchecked(benchmark::State& state) {
  hlx::ByteBuffer buffer;
  FillBuffer(buffer);
  for (auto _ : state) {
    const uint8_t* data = buffer.Data();
    uint64_t position = 0;
    uint32_t sum = 0;
    while (kBytes - position >= 2) {
      if (data[position] < 128) {
        sum += data[position++];
      } else {
        sum += static_cast<uint16_t>(((data[position] << 8) | data[position + 1]) - 32768);
        position += 2;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ByteBufferReadSmartUnchecked);

}  // namespace
