// SampleBuffer and PcmSource: every piece of audio the client holds in memory.
//
// A SampleBuffer is a ring buffer of at most two channels with one plane per
// channel (or one interleaved plane), a read and a write position per plane
// and a SampleFormat. Positions and counts are bytes of one channel (frames
// times bytesPerSample), also for interleaved buffers, where the byte of
// position p lies at p x channels. A sealed buffer was filled once by its
// creator and is never written through the ring operations.
//
// PcmSource is a cursor over a shared SampleBuffer, so that several voices
// play one decoded sound at once, each from its own position; it never
// changes the buffer. Both answer the SampleSource interface that the mix
// reads through.
//
// Ownership: the buffer owns its planes; sources and users hold buffers by
// shared pointer. Threads: a buffer has no lock. The counters are atomic so
// that one writer thread and one reader thread can share a buffer (a decoded
// sound is filled on the main thread while the mixer reads it); everything
// else is serialised by the mixer lock or the device mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "audio/SampleFormat.h"

namespace hlx {

struct SamplePlane {
  std::vector<uint8_t> data;
  std::atomic<uint32_t> writePos{0};
  std::atomic<uint32_t> readPos{0};
  std::atomic<uint32_t> free{0};
  std::atomic<uint32_t> readable{0};
};

// What the mix reads: a buffer or a cursor over one.
class SampleSource {
 public:
  virtual ~SampleSource() = default;
  virtual uint32_t Readable(uint32_t channel) const = 0;  // frames
  virtual uint32_t Channels() const = 0;
  virtual bool HasChannel(uint32_t channel) const = 0;
  virtual uint32_t Rate() const = 0;
  // The frame-th unread frame of a channel (wrapping at the plane's end); 0
  // for a channel out of range.
  virtual float ReadSample(uint32_t channel, uint32_t frame, bool normalise) const = 0;
  virtual bool SetPitch(uint32_t pitch) = 0;  // 1/256 units; 256 is the base rate
  virtual const SamplePlane& Plane(uint32_t channel) const = 0;
  virtual uint32_t ReadOffset(uint32_t channel) const = 0;  // element index of the unread data
  virtual uint32_t Frames() const = 0;
  virtual const SampleFormat& Format() const = 0;
};

class SampleBuffer : public SampleSource {
 public:
  static constexpr uint32_t kMaxChannels = 2;

  // Channels beyond two are not held: the buffer keeps the first two.
  SampleBuffer(uint32_t frames, uint32_t channels, uint32_t rate, const SampleFormat& format);
  ~SampleBuffer() override = default;
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;

  uint32_t Readable(uint32_t channel) const override;
  uint32_t Channels() const override { return channels_; }
  bool HasChannel(uint32_t channel) const override { return channel < channels_; }
  uint32_t Rate() const override { return rate_.load(std::memory_order_relaxed); }
  float ReadSample(uint32_t channel, uint32_t frame, bool normalise) const override;
  bool SetPitch(uint32_t pitch) override;
  const SamplePlane& Plane(uint32_t channel) const override;
  uint32_t ReadOffset(uint32_t channel) const override;
  uint32_t Frames() const override { return frames_; }
  const SampleFormat& Format() const override { return *format_; }

  SamplePlane& MutablePlane(uint32_t channel) { return const_cast<SamplePlane&>(Plane(channel)); }
  // Frames that can still be written to a channel; 0 when sealed or out of range.
  uint32_t FreeFrames(uint32_t channel) const;
  // Element index of the write position of a channel in its plane.
  uint32_t WriteOffset(uint32_t channel) const;
  uint32_t Capacity() const { return capacity_; }
  uint32_t BaseRate() const { return baseRate_; }
  bool Sealed() const { return sealed_.load() != 0; }
  void Seal() { sealed_.store(1); }

  void AdvanceWrite(uint32_t frames);
  void Consume(uint32_t frames, bool zeroFill);
  void Reset();

  // Resamples, pans and adds channel `a` of a source into channel `b` of this
  // buffer at its write position (the write position does not move).
  // Answers {source frames consumed, frames produced}.
  std::pair<uint32_t, uint32_t> MixFrom(const SampleSource& source, uint32_t a, uint32_t b, float gain, float pan,
                                        bool silent);

 private:
  uint32_t UsedPlanes() const { return format_->interleaved ? 1 : channels_; }

  const SampleFormat* format_;
  SamplePlane planes_[kMaxChannels];
  uint32_t capacity_;  // bytes of one channel
  uint32_t channels_;
  std::atomic<uint32_t> rate_;
  uint32_t baseRate_;
  std::atomic<uint8_t> sealed_{0};
  uint32_t frames_;
};

class PcmSource : public SampleSource {
 public:
  explicit PcmSource(std::shared_ptr<SampleBuffer> buffer)
      : buffer_(std::move(buffer)), rate_(buffer_->Rate()) {}

  uint32_t Readable(uint32_t channel) const override;
  uint32_t Channels() const override { return buffer_->Channels(); }
  bool HasChannel(uint32_t channel) const override { return buffer_->HasChannel(channel); }
  uint32_t Rate() const override { return rate_.load(std::memory_order_relaxed); }
  float ReadSample(uint32_t channel, uint32_t frame, bool normalise) const override {
    return buffer_->ReadSample(channel, frame + cursor_, normalise);
  }
  bool SetPitch(uint32_t pitch) override;
  const SamplePlane& Plane(uint32_t channel) const override { return buffer_->Plane(channel); }
  uint32_t ReadOffset(uint32_t) const override { return cursor_; }
  uint32_t Frames() const override { return buffer_->Frames(); }
  const SampleFormat& Format() const override { return buffer_->Format(); }

  uint32_t Cursor() const { return cursor_; }
  void SetCursor(uint32_t cursor) { cursor_ = cursor; }
  const std::shared_ptr<SampleBuffer>& Buffer() const { return buffer_; }

 private:
  std::shared_ptr<SampleBuffer> buffer_;
  uint32_t cursor_ = 0;  // frames already played; mixer thread (or under the mixer lock)
  std::atomic<uint32_t> rate_;
};

}  // namespace hlx
