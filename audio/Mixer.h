// Mixer, MixBus, MixerChannel and MixerWorker: the mix of every sounding voice.
//
// The output device owns one Mixer. The mixer owns 64 channels, the bus tree
// and its worker thread ("MixerWorker", 1 ms ticks at real-time priority),
// whose tick runs the mix pass and the device's output conversion with the
// device mutex held. While every channel is free (nothing sounds) or the
// device is not running, the worker ticks only every kIdleTickMs, which
// still refills the device's silent buffers in time; starting a channel
// wakes it at once (Mixer::WakeWorker) and the 1 ms ticks come back. Buses are gain nodes: a channel is mixed with its own
// volume and gain times the clamped gains along its bus chain. Only the
// master bus (id 0) carries audio; every channel adds into its buffer.
//
// A channel plays a decoded sound (a PcmSource over the sound's float
// buffer) or a streamed sound (its encoded parts fed to a borrowed stream
// slot; decoded blocks come back into the channel's queue and pass through
// the channel's own buffer, where they are resampled and panned).
//
// Once a second the loudest 55 playing channels stay audible; the next two
// keep time silently and any further ones are stopped, so the voices the
// limit cuts are always the quietest. Music (category 10) and sounds that
// interrupt it (11) are never cut.
//
// Locks, always in this order: the device mutex (the tick), the mixer lock
// (the mix pass; the main thread to claim, bind, pause and release channels
// and to queue blocks), a channel's blocksMutex. busMutex is taken alone.
// Volume, gain and pan are written by the main thread every frame and read
// by the mix: they are atomics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/SampleBuffer.h"
#include "core/buffer/ByteBuffer.h"
#include "core/threads/WorkerThread.h"

namespace hlx {

class AudioDevice;
class StreamSlot;
class WorkerRegistry;
struct DeviceHolder;

using SampleBufferList = std::vector<std::shared_ptr<SampleBuffer>>;
using VolumeSource = std::function<float()>;

class MixBus {
 public:
  virtual ~MixBus() = default;

  // clamp(gain x parent's effective gain, 0, 1); each level is clamped first.
  float EffectiveGain() const;
  // Whether this bus or one of its ancestors has the id.
  bool IsInChain(int32_t busId) const;

  int32_t sampleRate = 0;
  std::unique_ptr<SampleBuffer> mixBuffer;  // the master bus only
  std::atomic<int32_t> framesMixed{0};
  std::atomic<float> gain{1.0f};
  std::shared_ptr<MixBus> parent;
  float rankWeight = 1.0f;
  int32_t id = 0;
  VolumeSource volumeSource;
};

enum ChannelState : int32_t {
  kChannelFree = 0,
  kChannelClaimed = 1,
  kChannelBound = 2,
  kChannelPlaying = 3,
  kChannelVoiceLimited = 4,
  kChannelFinished = 5,
};

inline constexpr int32_t kCategoryMusic = 10;
inline constexpr int32_t kCategoryMusicInterrupt = 11;
inline constexpr int32_t kCategoryDefault = 12;

struct MixerChannel {
  AudioDevice* device = nullptr;  // the device that owns the mixer
  std::atomic<uint8_t> virtualVoice{0};
  float loudness = -1.0f;
  uint8_t ended = 0;
  std::atomic<float> volume{1.0f};
  std::atomic<float> gain{1.0f};
  std::atomic<float> pan{0.0f};
  int32_t loops = 0;
  int32_t loopsLeft = 0;
  const SampleFormat* format = nullptr;  // NoFormat while free
  std::atomic<int32_t> state{kChannelFree};
  std::shared_ptr<PcmSource> source;
  std::shared_ptr<SampleBufferList> parts;
  std::mutex blocksMutex;
  std::deque<std::unique_ptr<SampleBuffer>> blocks;  // guarded by blocksMutex
  std::shared_ptr<SampleBuffer> channelBuffer;
  int32_t bytesDecoded = 0;
  int32_t partLength = 0;
  StreamSlot* streamSlot = nullptr;
  int32_t partIndex = 0;
  std::shared_ptr<MixBus> bus;
  std::shared_ptr<MixBus> masterBus;
  std::atomic<uint8_t> paused{0};
  int32_t busId = 0;
  int32_t category = kCategoryDefault;

  bool Streamed() const { return format != nullptr && format->encoded; }
  // The chunk parser installed on the channel's stream slot (main thread).
  void ParseChunk(ByteBuffer& chunk);
};

class MixerWorker final : public WorkerThread {
 public:
  static constexpr const char* kRoleName = "MixerWorker";
  static constexpr int32_t kTickMs = 1;
  static constexpr int32_t kIdleTickMs = 20;

  explicit MixerWorker(DeviceHolder* holder);
  void Tick(uint64_t nowNs, float elapsedSeconds) override { MixerTick(elapsedSeconds); }
  void MixerTick(float elapsedSeconds);

 private:
  DeviceHolder* holder_;  // the sound manager's; outlives the device and so this worker
};

class Mixer {
 public:
  static constexpr int32_t kChannelCount = 64;
  static constexpr uint32_t kChannelBufferFrames = 2048;
  static constexpr int32_t kMaxQueuedBlocks = 49;
  static constexpr int32_t kStopAboveCount = 57;
  static constexpr float kRankPeriodSeconds = 1.0f;
  static constexpr float kSilentLoudness = 0.01f;

  // Builds the master bus and the channels and starts the worker in `registry`.
  Mixer(AudioDevice& device, DeviceHolder* holder, WorkerRegistry& registry, int32_t sampleRate, uint32_t mixFrames,
        int32_t maxVoices);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  void AddBus(int32_t id, int32_t sampleRate, int32_t parentId, const VolumeSource& volumeSource, float rankWeight);
  // The default bus tree over the five volume sources (effects, main music,
  // login music, background effects, speech).
  bool CreateDefaultBuses(const std::array<VolumeSource, 5>& volumeSources);
  std::shared_ptr<MixBus> FindBus(int32_t id);
  float BusGain(int32_t id);  // 0 for an unknown bus
  void RefreshBusGains();     // each bus with a volume source takes its value

  void MixVoices(float elapsedSeconds);
  // Whether any channel is other than free (mixer lock not needed: states are atomic).
  bool AnyChannelInUse() const;
  // Any thread: the worker ticks now (a channel has started).
  void WakeWorker();

  const std::shared_ptr<MixBus>& MasterBus() const { return masterBus_; }
  MixerChannel& Channel(int32_t index) { return channels_[static_cast<size_t>(index)]; }
  bool HasWorker() const { return worker_ != nullptr; }
  int32_t MaxVoices() const { return maxVoices_; }

  // Releases everything the channel holds and makes it free (mixer lock held).
  static void ClearChannel(MixerChannel& channel);

 private:
  void RankVoices();
  void FeedStream(MixerChannel& channel);

  AudioDevice& device_;
  WorkerRegistry& registry_;
  std::shared_ptr<MixBus> masterBus_;
  std::mutex busMutex_;
  std::vector<std::shared_ptr<MixBus>> buses_;  // guarded by busMutex_; master first
  std::array<MixerChannel, kChannelCount> channels_;
  std::shared_ptr<MixerWorker> worker_;
  float rankCountdown_ = kRankPeriodSeconds;  // mixer thread
  int32_t maxVoices_;
};

}  // namespace hlx
