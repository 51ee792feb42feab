// AudioDevice and SdlAudioDevice: the bottom of the audio subsystem.
//
// The device owns the mixer, the six Vorbis stream slots (so at most six
// sounds decode at once) and three 16-bit stereo output buffers. The
// mixer's tick converts the master mix into whichever output buffer is
// empty; SDL's audio callback plays the buffers one after the other.
// AudioDevice has everything but the sound card; SdlAudioDevice adds the SDL
// device (signed 16-bit little-endian, two channels, 44100 Hz, 1024-frame
// buffers).
//
// Ownership: the sound manager's DeviceHolder holds the device; whoever
// replaces it swaps it under the device mutex and destroys the old one after
// unlocking, so the mixer's tick never waits on a device being torn down.
// Each device has a serial number, so that a stream slot borrowed from one
// device is never given back to its successor.
//
// Threads: SDL's audio thread touches only the output buffers and the read
// index, without a lock; the mixer refills a buffer only when nothing in it
// is left to read, and the callback moves on only from a buffer it has
// emptied, so both walk the buffers in the same order. FillOutput runs on the
// mixer thread with the device mutex held. Stream slot flags are atomic.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/Mixer.h"
#include "audio/SampleBuffer.h"
#include "audio/VorbisStream.h"

namespace hlx {

class WorkerRegistry;
class AudioDevice;

struct AudioConfig {
  int32_t maxVoices = 56;
  int32_t sampleRate = 44100;
  int32_t mixFrames = 4096;
  int32_t deviceFrames = 1024;
};

// The sound manager's holder of the current device; swapped under DeviceMutex.
struct DeviceHolder {
  std::shared_ptr<AudioDevice> device;
};

enum DeviceState : int32_t {
  kDeviceCreated = 0,
  kDeviceRunning = 1,
  kDeviceLost = 2,  // re-created by the sound manager's next update
  kDeviceStopped = 3,
};

class AudioDevice {
 public:
  static constexpr int32_t kStreamSlots = 6;
  static constexpr int32_t kOutputBuffers = 3;

  AudioDevice(WorkerRegistry& registry, const AudioConfig& config);
  virtual ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  virtual bool Open(DeviceHolder* holder, const AudioConfig& config);
  virtual void Stop();
  // The base device has no output of its own: pausing, resuming and filling
  // it do nothing (the SDL device overrides all three).
  virtual void Pause() {}
  virtual void Resume() {}
  virtual void FillOutput(float elapsedSeconds) {}

  StreamSlot* AcquireStreamSlot();  // null when all six are lent out
  void ReleaseStreamSlot(StreamSlot* slot);
  int32_t StreamSlotsInUse() const { return slotsInUse_.load(); }

  Mixer* GetMixer() { return mixer_.get(); }
  int32_t State() const { return state_.load(); }
  void SetState(int32_t state) { state_.store(state); }
  bool Opened() const { return opened_; }
  const AudioConfig& Config() const { return config_; }
  uint64_t Serial() const { return serial_; }
  SampleBuffer& OutputBuffer(int32_t index) { return *outputBuffers_[static_cast<size_t>(index)]; }
  int32_t ReadIndex() const { return readIndex_.load(); }
  int32_t WriteIndex() const { return writeIndex_; }

  // The body of SDL's audio callback: fills `length` bytes of 16-bit stereo.
  void FeedCallback(uint8_t* stream, int32_t length);

 protected:
  // Converts the master mix into the next empty output buffer (device mutex held).
  void ConvertMasterToOutput();

  WorkerRegistry& registry_;
  std::unique_ptr<Mixer> mixer_;
  AudioConfig config_;
  int32_t writeIndex_ = 0;  // mixer thread, under the device mutex
  bool opened_ = false;
  std::atomic<int32_t> state_{kDeviceCreated};
  std::array<std::unique_ptr<StreamSlot>, kStreamSlots> streamSlots_;
  std::array<std::atomic<uint8_t>, kStreamSlots> slotInUse_{};
  std::atomic<int32_t> slotsInUse_{0};
  std::array<std::unique_ptr<SampleBuffer>, kOutputBuffers> outputBuffers_;
  std::atomic<int32_t> readIndex_{0};
  uint64_t serial_;
};

class SdlAudioDevice final : public AudioDevice {
 public:
  SdlAudioDevice(WorkerRegistry& registry, const AudioConfig& config) : AudioDevice(registry, config) {}
  ~SdlAudioDevice() override;

  bool Open(DeviceHolder* holder, const AudioConfig& config) override;
  void Pause() override;
  void Resume() override;
  void FillOutput(float elapsedSeconds) override;

  uint32_t DeviceId() const { return deviceId_; }

 private:
  uint32_t deviceId_ = 0;
  bool subsystemStarted_ = false;
};

}  // namespace hlx
