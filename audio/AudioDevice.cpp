#include "audio/AudioDevice.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "audio/AudioLocks.h"
#include "core/threads/WorkerRegistry.h"

namespace hlx {
namespace {

constexpr uint32_t kOutputChannels = 2;
constexpr uint32_t kOutputFrameBytes = 4;  // a 16-bit stereo frame

std::atomic<uint64_t> nextSerial{1};

// The system sound library writes its own error lines to the terminal while
// SDL looks for a card, a dozen of them on a machine that has none. The
// client reports a missing output device itself, once, so the library's
// lines are dropped: it is loaded here first (SDL's own load then finds it)
// and given a handler that writes nothing. Without the library there is
// nothing to quiet.
using SoundLibraryErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                          const char* format, ...);
void DropSoundLibraryError(const char*, int, const char*, int, const char*, ...) {}

void QuietSoundLibrary() {
  static const bool quieted = [] {
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) return false;
    using SetHandler = int (*)(SoundLibraryErrorHandler);
    auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
    // The library stays loaded for the process: SDL keeps using it.
    return set != nullptr && set(&DropSoundLibraryError) == 0;
  }();
  (void)quieted;
}

void SdlCallback(void* device, Uint8* stream, int length) {
  static_cast<AudioDevice*>(device)->FeedCallback(stream, length);
}

int16_t ToOutputSample(float value) {
  const float scaled = value * 32767.0f;
  if (!(scaled == scaled)) return 0;
  if (scaled < -32767.0f) return -32768;
  if (scaled > 32767.0f) return 32767;
  return static_cast<int16_t>(scaled);  // truncated towards zero
}

}  // namespace

AudioDevice::AudioDevice(WorkerRegistry& registry, const AudioConfig& config)
    : registry_(registry), config_(config), serial_(nextSerial.fetch_add(1)) {
  for (auto& flag : slotInUse_) flag.store(0);
  // A slot whose thread does not start is left without a stream.
  for (auto& slot : streamSlots_) slot = std::make_unique<StreamSlot>(registry_);
  for (auto& buffer : outputBuffers_) {
    buffer = std::make_unique<SampleBuffer>(static_cast<uint32_t>(config_.deviceFrames), kOutputChannels,
                                            static_cast<uint32_t>(config_.sampleRate), Int16Interleaved());
  }
}

AudioDevice::~AudioDevice() {
  // The mixer's worker stops before the buffers it converts into go away.
  mixer_.reset();
  for (auto& slot : streamSlots_) slot.reset();
}

bool AudioDevice::Open(DeviceHolder* holder, const AudioConfig& config) {
  // The sizes of the buffers stay those the device was made with.
  config_.maxVoices = config.maxVoices;
  if (mixer_ == nullptr) {
    // The new mixer's thread may already tick and ask this device for its
    // mixer: the pointer is published under the device mutex it reads it under.
    auto mixer = std::make_unique<Mixer>(*this, holder, registry_, config_.sampleRate,
                                         static_cast<uint32_t>(std::max(config_.mixFrames, 1)), config_.maxVoices);
    std::lock_guard<std::mutex> lock(DeviceMutex());
    mixer_ = std::move(mixer);
  }
  std::lock_guard<std::mutex> lock(DeviceMutex());
  mixer_->MasterBus()->mixBuffer->Reset();
  for (auto& buffer : outputBuffers_) buffer->Reset();
  return true;
}

void AudioDevice::Stop() {
  state_.store(kDeviceStopped);
  writeIndex_ = 0;
  readIndex_.store(0);
}

StreamSlot* AudioDevice::AcquireStreamSlot() {
  for (int32_t i = 0; i < kStreamSlots; ++i) {
    uint8_t expected = 0;
    if (slotInUse_[static_cast<size_t>(i)].compare_exchange_strong(expected, 1)) {
      slotsInUse_.fetch_add(1);
      return streamSlots_[static_cast<size_t>(i)].get();
    }
  }
  return nullptr;
}

void AudioDevice::ReleaseStreamSlot(StreamSlot* slot) {
  for (int32_t i = 0; i < kStreamSlots; ++i) {
    if (streamSlots_[static_cast<size_t>(i)].get() != slot) continue;
    uint8_t expected = 1;
    // Only a slot that was lent out is counted back.
    if (slotInUse_[static_cast<size_t>(i)].compare_exchange_strong(expected, 0)) {
      std::atomic_thread_fence(std::memory_order_seq_cst);
      slotsInUse_.fetch_sub(1);
    }
    return;
  }
}

void AudioDevice::FeedCallback(uint8_t* stream, int32_t length) {
  if (length <= 0) return;
  const uint32_t wanted = static_cast<uint32_t>(length) / kOutputFrameBytes;
  const int32_t index = readIndex_.load();
  SampleBuffer& buffer = *outputBuffers_[static_cast<size_t>(index)];
  const uint32_t available = buffer.Readable(0);
  const uint32_t n = std::min(wanted, available);
  uint32_t written = 0;
  if (n > 0) {
    const SamplePlane& plane = buffer.Plane(0);
    const uint64_t planeBytes = plane.data.size();
    const uint64_t from = uint64_t{buffer.ReadOffset(0)} * 2;  // element index of 16-bit samples
    const uint64_t bytes = uint64_t{n} * kOutputFrameBytes;
    const uint64_t first = std::min(bytes, planeBytes - from);
    std::memcpy(stream, plane.data.data() + from, first);
    if (bytes > first) std::memcpy(stream + first, plane.data.data(), bytes - first);
    buffer.Consume(n, false);
    written = static_cast<uint32_t>(bytes);
  }
  std::memset(stream + written, 0, static_cast<size_t>(length) - written);
  // Move on only from a buffer this call emptied: an empty buffer is the one
  // the mixer fills next, and skipping it would play the buffers out of order.
  // The test uses what this call saw, not the buffer's count now: the mixer
  // may refill the buffer the moment it is consumed.
  if (n > 0 && n == available) readIndex_.store((index + 1) % kOutputBuffers);
}

void AudioDevice::ConvertMasterToOutput() {
  SampleBuffer& out = *outputBuffers_[static_cast<size_t>(writeIndex_)];
  if (out.Readable(0) > 0) return;  // SDL has not finished it
  out.Reset();
  SampleBuffer& master = *mixer_->MasterBus()->mixBuffer;
  const uint32_t n = std::min(master.Readable(0), out.FreeFrames(0));
  const SampleFormat& format = out.Format();
  const uint32_t masterFrames = master.Frames();
  if (n > 0 && masterFrames > 0) {
    for (uint32_t c = 0; c < out.Channels(); ++c) {
      const uint32_t sourceChannel = master.HasChannel(c) ? c : 0;
      const uint8_t* from = master.Plane(sourceChannel).data.data();
      const uint32_t start = master.ReadOffset(sourceChannel);
      uint8_t* to = out.MutablePlane(c).data.data();
      for (uint32_t k = 0; k < n; ++k) {
        float value;
        std::memcpy(&value, from + uint64_t{(start + k) % masterFrames} * 4, sizeof value);
        if (format.id == kFormatInt16 && format.interleaved) {
          const int16_t sample = ToOutputSample(value);
          uint8_t* at = to + (uint64_t{k} * out.Channels() + c) * 2;
          at[0] = static_cast<uint8_t>(sample & 0xFF);
          at[1] = static_cast<uint8_t>((static_cast<uint16_t>(sample) >> 8) & 0xFF);
        } else if (format.id == kFormatFloat && !format.interleaved) {
          std::memcpy(to + uint64_t{k} * 4, &value, sizeof value);
        } else {
          const uint64_t bps = format.bytesPerSample;
          const uint64_t at = format.interleaved ? (uint64_t{k} * out.Channels() + c) * bps : uint64_t{k} * bps;
          AccumulateSample(format, to + at, value);
        }
      }
    }
  }
  // The whole buffer is playable: frames beyond n stay silent.
  out.AdvanceWrite(out.Frames());
  master.Consume(n, true);
  writeIndex_ = (writeIndex_ + 1) % kOutputBuffers;
}

SdlAudioDevice::~SdlAudioDevice() {
  if (deviceId_ != 0) SDL_CloseAudioDevice(deviceId_);
  if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioDevice::Open(DeviceHolder* holder, const AudioConfig& config) {
  AudioDevice::Open(holder, config);
  if (!subsystemStarted_) {
    QuietSoundLibrary();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      opened_ = false;
      return false;
    }
    subsystemStarted_ = true;
  }
  // Opening again replaces the SDL device instead of leaking it.
  if (deviceId_ != 0) {
    SDL_CloseAudioDevice(deviceId_);
    deviceId_ = 0;
  }
  SDL_AudioSpec want = {};
  want.freq = config_.sampleRate;
  want.format = AUDIO_S16LSB;
  want.channels = kOutputChannels;
  want.samples = static_cast<Uint16>(config_.deviceFrames);
  want.callback = SdlCallback;
  want.userdata = this;
  SDL_AudioSpec have = {};
  deviceId_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts if the card differs
  if (deviceId_ != 0) {
    Resume();
    opened_ = true;
    state_.store(kDeviceRunning);
  } else {
    opened_ = false;
  }
  return opened_;
}

void SdlAudioDevice::Pause() {
  if (deviceId_ != 0) SDL_PauseAudioDevice(deviceId_, 1);
}

void SdlAudioDevice::Resume() {
  if (deviceId_ != 0) SDL_PauseAudioDevice(deviceId_, 0);
}

void SdlAudioDevice::FillOutput(float) {
  if (state_.load() != kDeviceRunning || mixer_ == nullptr) return;
  ConvertMasterToOutput();
}

}  // namespace hlx
