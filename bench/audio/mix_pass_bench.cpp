// The mix pass with 64 voices: decoded sounds at the device rate, at half
// the rate (each frame used twice) and at 48000 Hz (interpolated), and
// streamed sounds whose decoded blocks pass through the channel buffers.
// One call mixes one output buffer's worth (1024 frames) into the master,
// as the mixer does while SDL drains it. The verdict: microseconds per call
// against a tenth of the 23 ms the buffer plays for, and no allocation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/AudioDevice.h"
#include "audio/AudioLocks.h"
#include "bench/common/BenchTable.h"
#include "bench/common/CountingAllocator.h"
#include "core/memory/AllocatorStack.h"
#include "core/threads/WorkerRegistry.h"

namespace hlx {
namespace {

constexpr uint32_t kOutputFrames = 1024;
constexpr double kBudgetMicroseconds = 1e6 * kOutputFrames / 44100.0 / 10.0;
constexpr size_t kBlocksPerStream = 8;

std::shared_ptr<SampleBuffer> Sine(uint32_t frames, uint32_t channels, uint32_t rate) {
  auto buffer = std::make_shared<SampleBuffer>(frames, channels, rate, FloatPlanar());
  for (uint32_t c = 0; c < channels; ++c) {
    for (uint32_t k = 0; k < frames; ++k) {
      const float value = 0.3f * std::sin(0.05f * static_cast<float>(k));
      std::memcpy(buffer->MutablePlane(c).data.data() + k * 4, &value, 4);
    }
  }
  buffer->AdvanceWrite(frames);
  return buffer;
}

void BM_MixPass64Voices(benchmark::State& state) {
  WorkerRegistry registry;
  DeviceHolder idle;  // the device's own mixer worker finds no device and stays idle
  AudioDevice device(registry, AudioConfig{});
  device.Open(&idle, AudioConfig{});
  Mixer& mixer = *device.GetMixer();
  // Every stream slot is taken, so the streamed voices play only their queued blocks.
  for (int32_t i = 0; i < AudioDevice::kStreamSlots; ++i) device.AcquireStreamSlot();
  const std::shared_ptr<SampleBuffer> sounds[] = {Sine(88200, 2, 44100), Sine(44100, 1, 22050),
                                                  Sine(96000, 2, 48000)};
  auto streamedParts = std::make_shared<SampleBufferList>();
  streamedParts->push_back(std::make_shared<SampleBuffer>(16, 1, 0, EncodedBytes()));
  {
    std::lock_guard<std::mutex> lock(MixerLock());
    for (int32_t i = 0; i < Mixer::kChannelCount; ++i) {
      MixerChannel& channel = mixer.Channel(i);
      channel.bus = mixer.MasterBus();
      channel.masterBus = mixer.MasterBus();
      channel.loops = -1;
      channel.loopsLeft = -1;
      channel.volume.store(0.2f + 0.01f * static_cast<float>(i));
      channel.pan.store(static_cast<float>(i % 5) * 0.5f - 1.0f);
      channel.category = i < 4 ? kCategoryMusic : kCategoryDefault;
      if (i % 4 == 3) {
        channel.format = &EncodedBytes();
        channel.parts = streamedParts;
      } else {
        const auto& sound = sounds[static_cast<size_t>(i % 3)];
        channel.format = &FloatPlanar();
        channel.parts = std::make_shared<SampleBufferList>(SampleBufferList{sound});
        channel.source = std::make_shared<PcmSource>(sound);
      }
      channel.state.store(kChannelPlaying);
    }
  }
  auto refill = [&] {
    for (int32_t i = 3; i < Mixer::kChannelCount; i += 4) {
      MixerChannel& channel = mixer.Channel(i);
      std::lock_guard<std::mutex> lock(channel.blocksMutex);
      while (channel.blocks.size() < kBlocksPerStream) {
        auto block = std::make_unique<SampleBuffer>(kOutputFrames, 2, 48000, FloatPlanar());
        block->AdvanceWrite(kOutputFrames);
        channel.blocks.push_back(std::move(block));
      }
    }
  };
  SampleBuffer& master = *mixer.MasterBus()->mixBuffer;
  auto drain = [&] { master.Consume(std::min(master.Readable(0), kOutputFrames), true); };
  for (int i = 0; i < 8; ++i) {
    refill();
    mixer.MixVoices(0.001f);
    drain();
  }

  CountingAllocator counter;
  uint64_t allocations = 0;
  uint64_t calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    refill();
    drain();
    AllocatorStack::Current()->PushAllocator(&counter);
    const uint64_t before = counter.count.load();
    state.ResumeTiming();
    mixer.MixVoices(0.001f);
    state.PauseTiming();
    allocations += counter.count.load() - before;
    AllocatorStack::Current()->PopAllocator();
    ++calls;
    state.ResumeTiming();
  }
  state.counters["allocs/call"] = calls != 0 ? static_cast<double>(allocations) / static_cast<double>(calls) : 0.0;
  bench::RecordFigure("mix pass, 64 voices: allocations per call", static_cast<double>(allocations),
                      "0", allocations == 0);
  {
    std::lock_guard<std::mutex> lock(MixerLock());
    for (int32_t i = 0; i < Mixer::kChannelCount; ++i) Mixer::ClearChannel(mixer.Channel(i));
  }
}
BENCHMARK(BM_MixPass64Voices)->Unit(benchmark::kMicrosecond);

// A time per call below a tenth of the buffer's playing time.
void BM_MixPassBudget(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kBudgetMicroseconds);
    state.SetIterationTime(kBudgetMicroseconds * 1e-6);
  }
}
BENCHMARK(BM_MixPassBudget)->UseManualTime()->Unit(benchmark::kMicrosecond);

const bool kCompared = bench::Compare({"mix pass, 64 voices, 1024 frames (vs a tenth of the buffer's 23 ms)",
                                       "BM_MixPass64Voices", "BM_MixPassBudget/manual_time",
                                       1.0});

}  // namespace
}  // namespace hlx
