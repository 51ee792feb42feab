/*
 * Mixes the playing channels into the master bus and keeps the tree of volume buses that scales
 * them. MixerTick holds DeviceMutex while it runs MixVoices, RefreshBusGains and the device's
 * FillOutput, so the output is converted from the mix just made. Plain sources are added straight
 * to the master buffer. Streamed sound goes through three steps: ParseChunk queues decoded blocks,
 * FeedStream moves them into the channel buffer, and MixVoices adds that buffer to the master.
 * MixerLock guards the channels, busMutex_ the bus list.
 */
#include "audio/Mixer.h"

#include <algorithm>
#include <cstring>

#include "audio/AudioDevice.h"
#include "audio/AudioLocks.h"
#include "core/threads/WorkerRegistry.h"

namespace hlx {
namespace {

constexpr uint32_t kStereo = 2;

// The argument order matters for NaN: std::max returns its first argument when the comparison
// fails, so NaN becomes 0.
float Clamp01(float value) { return std::min(1.0f, std::max(0.0f, value)); }

}  // namespace

// Each level is clamped before its child multiplies it: a parent gain of 2 counts as 1, so a child
// at 0.5 gives 0.5, not 1.
float MixBus::EffectiveGain() const {
  const float own = gain.load(std::memory_order_relaxed);
  if (parent == nullptr) return Clamp01(own);
  return Clamp01(own * parent->EffectiveGain());
}

bool MixBus::IsInChain(int32_t busId) const {
  for (const MixBus* bus = this; bus != nullptr; bus = bus->parent.get()) {
    if (bus->id == busId) return true;
  }
  return false;
}

MixerWorker::MixerWorker(DeviceHolder* holder) : holder_(holder) {
  tickInterval_ = kTickMs;
  realTimePriority_ = 1;
}

void MixerWorker::MixerTick(float elapsedSeconds) {
  if (holder_ == nullptr) return;
  // Held for the whole pass, so the device in the holder cannot be swapped between the steps
  // below. Without a running device the worker just slows to the idle interval.
  std::lock_guard<std::mutex> lock(DeviceMutex());
  AudioDevice* device = holder_->device.get();
  if (device == nullptr || device->GetMixer() == nullptr || device->State() != kDeviceRunning) {
    tickInterval_ = kIdleTickMs;
    return;
  }
  Mixer& mixer = *device->GetMixer();
  mixer.MixVoices(elapsedSeconds);
  // Runs after the mix, so a changed volume is heard from the next pass on.
  mixer.RefreshBusGains();
  device->FillOutput(elapsedSeconds);
  // Set on this thread, read by this thread's loop only.
  tickInterval_ = mixer.AnyChannelInUse() || device->StreamSlotsInUse() > 0 ? kTickMs : kIdleTickMs;
}

Mixer::Mixer(AudioDevice& device, DeviceHolder* holder, WorkerRegistry& registry, int32_t sampleRate,
             uint32_t mixFrames, int32_t maxVoices)
    : device_(device), registry_(registry), maxVoices_(maxVoices) {
  masterBus_ = std::make_shared<MixBus>();
  masterBus_->id = 0;
  masterBus_->sampleRate = sampleRate;
  masterBus_->mixBuffer =
      std::make_unique<SampleBuffer>(mixFrames, kStereo, static_cast<uint32_t>(sampleRate), FloatPlanar());
  buses_.reserve(32);
  buses_.push_back(masterBus_);
  for (MixerChannel& channel : channels_) {
    channel.device = &device_;
    channel.format = &NoFormat();
    channel.channelBuffer =
        std::make_shared<SampleBuffer>(kChannelBufferFrames, kStereo, static_cast<uint32_t>(sampleRate), FloatPlanar());
  }
  // Started last: the thread may run at once, so the buses and channels must be ready.
  auto worker = std::make_shared<MixerWorker>(holder);
  // Without a worker nothing is mixed.
  if (registry_.StartThread(MixerWorker::kRoleName, worker)) worker_ = std::move(worker);
}

Mixer::~Mixer() {
  if (worker_ != nullptr) registry_.StopThread(worker_);
  worker_.reset();
  std::lock_guard<std::mutex> lock(MixerLock());
  for (MixerChannel& channel : channels_) {
    ClearChannel(channel);
    channel.channelBuffer.reset();
  }
}

bool Mixer::AnyChannelInUse() const {
  for (const MixerChannel& channel : channels_) {
    if (channel.state.load() != kChannelFree) return true;
  }
  return false;
}

void Mixer::WakeWorker() {
  if (worker_ != nullptr) worker_->WakeForTick();
}

// Parents must be added before their children: an unknown parentId leaves the parent null, and the
// bus becomes a root. An id already present changes nothing.
void Mixer::AddBus(int32_t id, int32_t sampleRate, int32_t parentId, const VolumeSource& volumeSource,
                   float rankWeight) {
  std::lock_guard<std::mutex> lock(busMutex_);
  std::shared_ptr<MixBus> parent;
  for (const auto& bus : buses_) {
    if (bus->id == id) return;
    if (bus->id == parentId) parent = bus;
  }
  auto bus = std::make_shared<MixBus>();
  bus->id = id;
  bus->sampleRate = sampleRate;
  bus->parent = std::move(parent);
  bus->rankWeight = rankWeight;
  if (volumeSource) bus->volumeSource = volumeSource;
  buses_.push_back(std::move(bus));
}

bool Mixer::CreateDefaultBuses(const std::array<VolumeSource, 5>& sources) {
  struct Row {
    int32_t id;
    int32_t parent;
    int32_t source;  // 1 to 5, 0 for none
    float rankWeight;
  };
  static constexpr Row kTree[] = {
      {1, 0, 1, 0.2f},  {2, 0, 2, 1.0f},  {3, 0, 3, 1.0f},  {4, 0, 4, 0.8f},   {5, 0, 5, 1.0f},
      {6, 1, 0, 1.0f},  {10, 1, 0, 1.0f}, {9, 1, 0, 1.0f},  {11, 1, 0, 1.0f},  {12, 1, 0, 1.0f},
      {7, 2, 0, 1.0f},  {13, 4, 0, 1.0f}, {15, 13, 0, 1.0f}, {14, 13, 0, 1.0f}, {8, 5, 0, 1.0f},
  };
  const VolumeSource none;
  // Rows stand parent first, as 4, 13, 15 do. Source numbers count from 1, so row 4 reads
  // sources[3]; a row with 0 gets no source, and RefreshBusGains leaves its gain alone.
  for (const Row& row : kTree) {
    AddBus(row.id, masterBus_->sampleRate, row.parent, row.source != 0 ? sources[row.source - 1] : none,
           row.rankWeight);
  }
  return true;
}

std::shared_ptr<MixBus> Mixer::FindBus(int32_t id) {
  std::lock_guard<std::mutex> lock(busMutex_);
  for (const auto& bus : buses_) {
    if (bus->id == id) return bus;
  }
  return nullptr;
}

float Mixer::BusGain(int32_t id) {
  std::shared_ptr<MixBus> bus = FindBus(id);
  return bus != nullptr ? bus->EffectiveGain() : 0.0f;
}

// The volume sources are called with busMutex_ held, so they must not call FindBus, BusGain or
// AddBus, which take the same non-recursive mutex.
void Mixer::RefreshBusGains() {
  std::lock_guard<std::mutex> lock(busMutex_);
  for (const auto& bus : buses_) {
    if (bus->volumeSource) bus->gain.store(bus->volumeSource(), std::memory_order_relaxed);
  }
}

// The caller holds MixerLock, as the destructor does, because the mix pass reads these fields.
void Mixer::ClearChannel(MixerChannel& channel) {
  channel.paused.store(0);
  channel.bus.reset();
  channel.masterBus.reset();
  if (channel.Streamed()) {
    if (channel.channelBuffer) channel.channelBuffer->SetPitch(256);
  } else if (channel.source) {
    channel.source->SetPitch(256);
  }
  {
    std::lock_guard<std::mutex> blocks(channel.blocksMutex);
    channel.blocks.clear();
  }
  // Lower than any loudness a non-negative volume can give, so a cleared channel sorts last in
  // RankVoices.
  channel.loudness = -1.0f;
  channel.source.reset();
  channel.parts.reset();
  channel.format = &NoFormat();
  channel.pan.store(0.0f);
  channel.loops = 0;
  channel.loopsLeft = 0;
  channel.volume.store(1.0f);
  channel.gain.store(1.0f);
  channel.ended = 0;
  channel.virtualVoice.store(0);
  if (channel.channelBuffer) channel.channelBuffer->Reset();
  channel.bytesDecoded = 0;
  channel.partLength = 0;
  channel.streamSlot = nullptr;
  channel.state.store(kChannelFree);
  channel.busId = 0;
  channel.partIndex = 0;
  channel.category = kCategoryDefault;
}

// Loudest first: the voices beyond the limit are the quietest ones.
void Mixer::RankVoices() {
  // Ranks by the loudness of the previous pass, since MixVoices works out new values only after
  // this.
  std::array<MixerChannel*, kChannelCount> order;
  for (int32_t i = 0; i < kChannelCount; ++i) order[static_cast<size_t>(i)] = &channels_[static_cast<size_t>(i)];
  // Equal loudness keeps array order; std::sort needs no scratch memory, so the pass never allocates.
  std::sort(order.begin(), order.end(), [](const MixerChannel* a, const MixerChannel* b) {
    return a->loudness > b->loudness || (a->loudness == b->loudness && a < b);
  });
  int32_t count = 0;
  for (MixerChannel* channel : order) {
    if (channel->state.load() != kChannelPlaying) continue;
    // Music takes a place in the count even though the ranking never stops it.
    ++count;
    if (channel->category == kCategoryMusic || channel->category == kCategoryMusicInterrupt) {
      channel->virtualVoice.store(0);
    } else if (count > kStopAboveCount) {
      channel->state.store(kChannelVoiceLimited);
    } else {
      // With maxVoices_ at 56, playing channels 1 to 55 stay audible and the 56th turns virtual.
      // The flag is rewritten at each ranking, so a voice can come back.
      channel->virtualVoice.store(count >= maxVoices_ ? 1 : 0);
    }
  }
}

// Streamed sound: decoded blocks into the channel buffer, parts into the stream.
void Mixer::FeedStream(MixerChannel& channel) {
  SampleBuffer& buffer = *channel.channelBuffer;
  size_t queued;
  {
    std::lock_guard<std::mutex> lock(channel.blocksMutex);
    if (!buffer.Sealed() && buffer.FreeFrames(0) >= 1 && !channel.blocks.empty()) {
      SampleBuffer& block = *channel.blocks.front();
      std::pair<uint32_t, uint32_t> result{0, 0};
      const float pan = channel.pan.load(std::memory_order_relaxed);
      const bool silent = channel.virtualVoice.load() != 0;
      for (uint32_t b = 0; b < buffer.Channels(); ++b) {
        const uint32_t a = block.HasChannel(b) ? b : 0;  // a mono block feeds both sides
        // Gain is 1 because MixVoices applies the volume when it adds this buffer to the master;
        // pan belongs here, since that later step has none. Positions move after the loop, so both
        // sides start at the same frame.
        result = buffer.MixFrom(block, a, b, 1.0f, pan, silent);
      }
      buffer.AdvanceWrite(result.second);
      block.Consume(result.first, false);
      if (block.Readable(0) < 1) channel.blocks.pop_front();
    }
    queued = channel.blocks.size();
  }
  if (channel.streamSlot == nullptr || channel.parts == nullptr) return;
  const SampleBufferList& parts = *channel.parts;
  if (channel.partIndex >= static_cast<int32_t>(parts.size())) {
    // With all parts handed over, the sound still ends only once the decoder has consumed the last
    // one and both queue and buffer are empty; otherwise its tail would be cut off.
    if (buffer.Readable(0) == 0 && queued == 0 && channel.bytesDecoded >= channel.partLength) {
      channel.partIndex = 0;
      // Zero finishes, a negative count loops without end, and 2 gives three plays in all. With
      // partIndex back at 0, the next pass appends the first part again.
      if (channel.loopsLeft == 0) {
        channel.state.store(kChannelFinished);
        channel.ended = 1;
      } else if (channel.loopsLeft > 0) {
        channel.loopsLeft -= 1;
      }
    }
  } else if (channel.bytesDecoded >= channel.partLength && queued <= static_cast<size_t>(kMaxQueuedBlocks)) {
    // A part is appended only after the one before was consumed, because bytesDecoded and
    // partLength describe a single part.
    const SampleBuffer& part = *parts[static_cast<size_t>(channel.partIndex)];
    channel.partIndex += 1;
    channel.bytesDecoded = 0;
    channel.partLength = static_cast<int32_t>(part.Capacity());
    channel.streamSlot->Append(part.Plane(0).data.data(), 0, part.Capacity());
  }
}

void Mixer::MixVoices(float elapsedSeconds) {
  MixBus& master = *masterBus_;
  SampleBuffer& masterBuffer = *master.mixBuffer;
  // Grows to the longest run of frames a channel adds in this pass. Voices write from the same
  // offset and the position moves once, at the end: runs of 400 and 1024 frames advance it by
  // 1024.
  master.framesMixed.store(0);
  rankCountdown_ -= elapsedSeconds;

  {
    std::lock_guard<std::mutex> lock(MixerLock());
    if (rankCountdown_ <= 0.0f) {
      rankCountdown_ = kRankPeriodSeconds;
      RankVoices();
    }
    for (MixerChannel& channel : channels_) {
      const int32_t state = channel.state.load();
      if (state == kChannelFree) continue;
      const float volume = channel.volume.load(std::memory_order_relaxed);
      const float gain = channel.gain.load(std::memory_order_relaxed);
      // Bus volume is left out and only the channel's own bus weight counts: on bus 1, volume 1
      // and gain 1 give 0.2.
      channel.loudness = volume * gain * (channel.bus != nullptr ? channel.bus->rankWeight : 1.0f);
      if (state != kChannelPlaying) continue;

      const bool streamed = channel.Streamed();
      if (streamed && channel.streamSlot == nullptr && channel.parts != nullptr && !channel.parts->empty()) {
        // Without a free slot the channel tries again on the next pass.
        if (StreamSlot* slot = device_.AcquireStreamSlot()) {
          channel.streamSlot = slot;
          MixerChannel* target = &channel;
          slot->SetOutput([target](ByteBuffer& chunk) { target->ParseChunk(chunk); });
          const SampleBuffer& part = *(*channel.parts)[static_cast<size_t>(channel.partIndex)];
          channel.partIndex += 1;
          channel.bytesDecoded = 0;
          channel.partLength = static_cast<int32_t>(part.Capacity());
          slot->Open(part.Plane(0).data.data(), 0, part.Capacity());
        }
      }
      // This only sets the flag; a channel that grows louder again waits for the next RankVoices
      // to clear it.
      if (channel.loudness < kSilentLoudness) channel.virtualVoice.store(1);

      bool mix = true;
      if (channel.ended != 0) {
        if (channel.channelBuffer->Readable(0) == 0) {
          channel.state.store(kChannelFinished);
          continue;
        }
      } else if (!streamed && channel.source != nullptr) {
        PcmSource& source = *channel.source;
        if (source.Cursor() >= source.Frames()) {
          // Rewound before the loop test, so a finished source is back at frame 0. A loopsLeft of
          // 1 plays it twice.
          source.SetCursor(0);
          if (channel.loopsLeft == 0) {
            channel.state.store(kChannelFinished);
            channel.ended = 1;
            continue;
          }
          if (channel.loopsLeft > 0) channel.loopsLeft -= 1;
        }
      } else if (streamed) {
        FeedStream(channel);
        if (channel.state.load() != kChannelPlaying) continue;
      }
      if (!mix) continue;

      // Tested after FeedStream, so a paused stream still fills its buffer, while its read
      // position, like a plain source's cursor, stands still.
      if (channel.paused.load() != 0 || channel.bus == nullptr || channel.masterBus == nullptr) continue;
      const float g = volume * gain * channel.bus->EffectiveGain();
      const float pan = channel.pan.load(std::memory_order_relaxed);
      const bool silent = channel.virtualVoice.load() != 0;
      if (!streamed) {
        if (channel.source == nullptr || masterBuffer.Sealed()) continue;
        PcmSource& source = *channel.source;
        std::pair<uint32_t, uint32_t> result{0, 0};
        for (uint32_t b = 0; b < masterBuffer.Channels(); ++b) {
          const uint32_t a = source.HasChannel(b) ? b : 0;
          result = masterBuffer.MixFrom(source, a, b, g, pan, silent);
        }
        if (static_cast<int32_t>(result.second) > master.framesMixed.load()) {
          master.framesMixed.store(static_cast<int32_t>(result.second));
        }
        source.SetCursor(source.Cursor() + result.first);
      } else {
        SampleBuffer& from = *channel.channelBuffer;
        const uint32_t n = std::min(masterBuffer.FreeFrames(0), from.Readable(0));
        if (!silent && n > 0) {
          const uint32_t fromFrames = from.Frames();
          const uint32_t toFrames = masterBuffer.Frames();
          for (uint32_t b = 0; b < masterBuffer.Channels(); ++b) {
            const uint32_t a = from.HasChannel(b) ? b : 0;
            const uint8_t* src = from.Plane(a).data.data();
            uint8_t* dst = masterBuffer.MutablePlane(b).data.data();
            const uint32_t readAt = from.ReadOffset(a);
            const uint32_t writeAt = masterBuffer.WriteOffset(b);
            for (uint32_t k = 0; k < n; ++k) {
              float s;
              float d;
              // Both buffers are rings: from frame 4000 of 4096, k = 100 lands on frame 4. The
              // 64-bit sum cannot wrap before the modulo.
              const uint64_t si = (uint64_t{readAt} + k) % fromFrames;
              const uint64_t di = (uint64_t{writeAt} + k) % toFrames;
              std::memcpy(&s, src + si * 4, 4);
              std::memcpy(&d, dst + di * 4, 4);
              d += g * s;
              std::memcpy(dst + di * 4, &d, 4);
            }
          }
        }
        if (static_cast<int32_t>(n) > master.framesMixed.load()) master.framesMixed.store(static_cast<int32_t>(n));
        // Consumed even when silent, so a virtual stream keeps its place in time.
        from.Consume(n, true);
      }
    }
  }
  if (!masterBuffer.Sealed()) masterBuffer.AdvanceWrite(static_cast<uint32_t>(master.framesMixed.load()));
}

void MixerChannel::ParseChunk(ByteBuffer& chunk) {
  // The mix pass reads and resets bytesDecoded under this lock; blocksMutex is taken after it,
  // never before.
  std::lock_guard<std::mutex> lock(MixerLock());
  const uint8_t code = chunk.ReadUInt8();
  if (code == kChunkConsumed) {
    const uint32_t consumed = chunk.ReadUInt32();
    if (!chunk.Failed()) bytesDecoded += static_cast<int32_t>(consumed);
    return;
  }
  if (code != kChunkDecoded) return;
  const uint32_t consumed = chunk.ReadUInt32();
  const uint32_t frames = chunk.ReadUInt32();
  const uint32_t channels = chunk.ReadUInt8();
  const uint32_t rate = chunk.ReadUInt32();
  chunk.SetPosition(kChunkHeaderBytes);
  if (chunk.Failed()) return;
  // Counted before the block is checked: a dropped block must still count, or FeedStream would
  // wait forever for bytesDecoded to reach partLength.
  bytesDecoded += static_cast<int32_t>(consumed);
  // A block must hold what it says; anything else is dropped.
  if (channels == 0 || rate == 0 || frames == 0 ||
      uint64_t{frames} * channels * 4 > chunk.Remaining()) {
    // For example, 1024 stereo frames need 1024 * 2 * 4 = 8192 bytes. The product is formed in 64
    // bits, so a huge frame count cannot wrap and pass.
    return;
  }
  auto block = std::make_unique<SampleBuffer>(frames, channels, rate, FloatPlanar());
  const uint8_t* samples = chunk.Data() + kChunkHeaderBytes;
  for (uint32_t c = 0; c < block->Channels(); ++c) {
    uint8_t* to = block->MutablePlane(c).data.data();
    // Splits interleaved samples into planes: in stereo, frame 3 of channel 1 is float 3 * 2 + 1 =
    // 7, at byte 28.
    for (uint32_t k = 0; k < frames; ++k) std::memcpy(to + uint64_t{k} * 4, samples + (uint64_t{k} * channels + c) * 4, 4);
  }
  if (!block->Sealed()) block->AdvanceWrite(frames);
  std::lock_guard<std::mutex> blocksLock(blocksMutex);
  blocks.push_back(std::move(block));
}

}  // namespace hlx
