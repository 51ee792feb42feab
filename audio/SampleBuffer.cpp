/*
 * Moves audio through ring buffers and mixes one source channel into one destination channel at a
 * time. A writer places samples at the write position, then calls AdvanceWrite to publish them; a
 * reader takes them and calls Consume to hand the room back. MixFrom moves neither side: it adds
 * samples and reports two frame counts, so several sources can be summed over the same frames
 * before the write position advances. Buffer positions count bytes of one channel, and the
 * format's shift turns them into frames.
 */
#include "audio/SampleBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hlx {
namespace {

constexpr float kQuarterPi = 0.7853982f;

float LoadFloat(const uint8_t* at) {
  float value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void AddFloat(uint8_t* at, float e) {
  float value;
  std::memcpy(&value, at, sizeof value);
  value += e;
  std::memcpy(at, &value, sizeof value);
}

// Zeroes `bytes` bytes of a ring of `size` bytes from `from`, in two runs
// when they cross the end.
void ZeroRing(std::vector<uint8_t>& data, uint64_t size, uint64_t from, uint64_t bytes) {
  // The early return also keeps the modulo below from dividing by zero. Worked case: size 100,
  // from 90, bytes 30 clears 10 bytes at the end, then 20 at the start.
  if (size == 0 || bytes == 0) return;
  bytes = std::min(bytes, size);
  from %= size;
  const uint64_t first = std::min(bytes, size - from);
  std::memset(data.data() + from, 0, first);
  if (bytes > first) std::memset(data.data(), 0, bytes - first);
}

}  // namespace

// The format is kept by address, so it must outlive the buffer. Capacity covers one channel even
// when interleaved: 100 stereo frames of 2 bytes give a capacity of 200 and one plane of 400
// bytes.
SampleBuffer::SampleBuffer(uint32_t frames, uint32_t channels, uint32_t rate, const SampleFormat& format)
    : format_(&format),
      capacity_(frames * format.bytesPerSample),
      channels_(std::min(channels, kMaxChannels)),
      rate_(rate),
      baseRate_(rate),
      frames_(format.bytesPerSample == 0 ? 0 : (frames * format.bytesPerSample) >> format.shift) {
  const uint32_t planeBytes = format.interleaved ? capacity_ * channels_ : capacity_;
  for (uint32_t p = 0; p < UsedPlanes(); ++p) {
    planes_[p].data.assign(planeBytes, 0);
    planes_[p].free.store(capacity_);
  }
}

const SamplePlane& SampleBuffer::Plane(uint32_t channel) const {
  if (format_->interleaved || channel >= kMaxChannels) return planes_[0];
  return planes_[channel];
}

uint32_t SampleBuffer::Readable(uint32_t channel) const {
  if (channel >= channels_) return 0;
  // The acquire pairs with the release in AdvanceWrite: a reader that sees the new count also sees
  // the samples written before it.
  return Plane(channel).readable.load(std::memory_order_acquire) >> format_->shift;
}

uint32_t SampleBuffer::FreeFrames(uint32_t channel) const {
  // A sealed buffer reports no room, which makes MixFrom return {0, 0} before it touches the data.
  if (channel >= channels_ || Sealed()) return 0;
  return Plane(channel).free.load(std::memory_order_acquire) >> format_->shift;
}

uint32_t SampleBuffer::ReadOffset(uint32_t channel) const {
  const uint32_t element = Plane(channel).readPos.load(std::memory_order_relaxed) >> format_->shift;
  // Points at the first channel's element of the frame; the channel's own offset is not added.
  // Stereo 16-bit data with readPos 6 is at frame 3, element 6.
  return format_->interleaved ? element * channels_ : element;
}

uint32_t SampleBuffer::WriteOffset(uint32_t channel) const {
  const uint32_t element = Plane(channel).writePos.load(std::memory_order_relaxed) >> format_->shift;
  return format_->interleaved ? element * channels_ : element;
}

float SampleBuffer::ReadSample(uint32_t channel, uint32_t frame, bool normalise) const {
  if (channel >= channels_ || capacity_ == 0) return 0.0f;
  const SamplePlane& plane = Plane(channel);
  const uint64_t bps = format_->bytesPerSample;
  // Wraps in one-channel bytes before the interleaving is applied. With 2-byte stereo, readPos 4
  // and frame 1 give position 6, so the left sample is at byte 12 and the right one at 14.
  const uint64_t position = (plane.readPos.load(std::memory_order_relaxed) + uint64_t{frame} * bps) % capacity_;
  const uint64_t at = format_->interleaved ? position * channels_ + channel * bps : position;
  return LoadSample(*format_, plane.data.data() + at, normalise);
}

bool SampleBuffer::SetPitch(uint32_t pitch) {
  // Scaled from the base rate, so repeated calls do not build on each other; 128 on a 44100 buffer
  // gives 22050 each time. A pitch of 0 counts as 1.
  const float scale = static_cast<float>(pitch != 0 ? pitch : 1) * (1.0f / 256.0f);
  rate_.store(static_cast<uint32_t>(scale * static_cast<float>(baseRate_)), std::memory_order_relaxed);
  return true;
}

void SampleBuffer::AdvanceWrite(uint32_t frames) {
  if (capacity_ == 0) return;
  for (uint32_t p = 0; p < UsedPlanes(); ++p) {
    SamplePlane& plane = planes_[p];
    // Never more than the free room, so free + readable stays the capacity.
    const uint32_t bytes = std::min<uint64_t>(uint64_t{frames} * format_->bytesPerSample, plane.free.load());
    // The sum is taken in 64 bits so that it cannot overflow before the wrap: capacity 8192,
    // position 8000 and 400 bytes end at 208.
    plane.writePos.store(static_cast<uint32_t>((uint64_t{plane.writePos.load()} + bytes) % capacity_));
    plane.free.fetch_sub(bytes);
    // Raised last, since this release is what lets the reader use the samples.
    plane.readable.fetch_add(bytes, std::memory_order_release);
  }
}

void SampleBuffer::Consume(uint32_t frames, bool zeroFill) {
  if (capacity_ == 0) return;
  for (uint32_t p = 0; p < UsedPlanes(); ++p) {
    SamplePlane& plane = planes_[p];
    const uint32_t bytes = std::min<uint64_t>(uint64_t{frames} * format_->bytesPerSample, plane.readable.load());
    // MixFrom adds to what the ring holds, so played frames must be zeroed before their room is
    // reused or the old sound would be mixed in again. This happens before the release of the free
    // count below.
    if (zeroFill) {
      const uint64_t scale = format_->interleaved ? channels_ : 1;
      ZeroRing(plane.data, capacity_ * scale, plane.readPos.load() * scale, bytes * scale);
    }
    plane.readPos.store(static_cast<uint32_t>((uint64_t{plane.readPos.load()} + bytes) % capacity_));
    plane.readable.fetch_sub(bytes);
    plane.free.fetch_add(bytes, std::memory_order_release);
  }
}

void SampleBuffer::Reset() {
  const bool sealed = Sealed();
  for (uint32_t p = 0; p < UsedPlanes(); ++p) {
    SamplePlane& plane = planes_[p];
    plane.readPos.store(0);
    plane.readable.store(0);
    // A sealed buffer keeps its samples, write position and free count, as nothing would fill it
    // again through the ring.
    if (!sealed) {
      plane.writePos.store(0);
      plane.free.store(capacity_);
      std::fill(plane.data.begin(), plane.data.end(), 0);
    }
  }
}

std::pair<uint32_t, uint32_t> SampleBuffer::MixFrom(const SampleSource& source, uint32_t a, uint32_t b, float gain,
                                                    float pan, bool silent) {
  const uint32_t room = FreeFrames(b);
  const uint32_t available = source.Readable(a);
  if (room == 0 || available == 0) return {0, 0};
  const uint32_t destRate = Rate();
  const uint32_t sourceRate = source.Rate();
  // Checked before the rates are divided. Nothing is consumed here, so the source keeps its
  // frames.
  if (destRate == 0) return {0, 0};
  // A source without a rate can never be played: its frames are dropped.
  if (sourceRate == 0) return {available, 0};
  const float t = static_cast<float>(destRate);
  const float u = static_cast<float>(sourceRate);
  const bool sameRate = destRate == sourceRate;
  uint32_t v;
  if (sameRate) {
    v = std::min(available, room);
  } else {
    // Rounds down to whole output frames the source can cover: 100 frames from 48000 to 44100 give
    // 91.875, so 91.
    const double scaled = static_cast<double>(available) * (static_cast<double>(t) / static_cast<double>(u));
    v = static_cast<uint32_t>(std::min<double>(room, std::floor(scaled)));
    // The few source frames left cannot make one output frame: drop them.
    if (v == 0) return {available, 0};
  }

  // A silent mix skips the samples only; the counts below come out the same, so an unheard voice
  // keeps its time.
  if (!silent) {
    // Constant-power pan: -1 gives angle 0, all in the even channel; 0 gives about 0.707 in both;
    // 1 puts everything in the odd channel.
    const float angle = (1.0f + pan) * kQuarterPi;
    const float level = ((b & 1) ? std::sin(angle) : std::cos(angle)) * gain;
    const uint32_t sourceFrames = source.Frames();
    const bool floatSource = source.Format().id == kFormatFloat && !source.Format().interleaved;
    const SamplePlane& from = source.Plane(a);
    const uint32_t sourceOffset = source.ReadOffset(a);
    const uint8_t* sourceData = from.data.data();
    // The sample k frames past the source's unread start.
    auto sample = [&](uint64_t k) -> float {
      // Planar float is read straight from the plane; other formats go through ReadSample, which
      // converts them. Both count k from the source's unread start, including a PcmSource's
      // cursor.
      if (!floatSource) return source.ReadSample(a, static_cast<uint32_t>(k), true);
      const uint64_t index = (sourceOffset + k) % sourceFrames;
      return LoadFloat(sourceData + index * 4);
    };
    SamplePlane& to = MutablePlane(b);
    const bool floatDest = format_->id == kFormatFloat && !format_->interleaved;
    const uint64_t destStart = Plane(b).writePos.load() >> format_->shift;
    const float ratio = sameRate ? 1.0f : t / u;
    const float step = (1.0f / t) * u;
    for (uint32_t i = 0; i < v; ++i) {
      float s;
      if (sameRate) {
        s = sample(i);
      } else if (ratio == 2.0f) {
        // At exactly double the rate each source frame is repeated, without interpolation: outputs
        // 0 and 1 both take frame 0.
        s = sample(i / 2);
      } else {
        // Linear interpolation at source position p: 1.5 gives the midpoint of frames 1 and 2. On
        // a whole position both neighbours are the same frame, so the sample passes unchanged.
        const float p = step * static_cast<float>(i);
        const float f = std::floor(p);
        const float c = std::ceil(p);
        const float sf = sample(static_cast<uint64_t>(f));
        const float sc = sample(static_cast<uint64_t>(c));
        s = sf + (sc - sf) * (p - f);
      }
      const uint64_t frame = (destStart + i) % frames_;
      if (floatDest) {
        AddFloat(to.data.data() + frame * 4, s * level);
      } else {
        const uint64_t bps = format_->bytesPerSample;
        const uint64_t at = format_->interleaved ? frame * bps * channels_ + b * bps : frame * bps;
        AccumulateSample(*format_, to.data.data() + at, s * level);
      }
    }
  }
  const double exact = static_cast<double>(v) * static_cast<double>(u) / static_cast<double>(t);
  // Converts the output count back to source frames, capped at what was there. The 91 frames above
  // use 99.05, so 99 are consumed; the one left over makes no whole output frame and, if still
  // alone on the next call, is dropped.
  const uint32_t consumed = std::min<uint32_t>(available, static_cast<uint32_t>(std::llround(exact)));
  return {consumed, v};
}

// Channel 0's count stands for every channel. The cursor is subtracted from it: 1000 readable
// frames with the cursor at 300 leave 700, and a cursor at or past the end gives 0.
uint32_t PcmSource::Readable(uint32_t channel) const {
  if (!buffer_->HasChannel(channel)) return 0;
  const uint32_t readable = buffer_->Readable(0);
  return readable > cursor_ ? readable - cursor_ : 0;
}

// Changes only this cursor's rate, so other voices on the same buffer keep theirs.
bool PcmSource::SetPitch(uint32_t pitch) {
  const float rate = static_cast<float>(rate_.load(std::memory_order_relaxed));
  rate_.store(static_cast<uint32_t>(rate * static_cast<float>(pitch) * (1.0f / 256.0f)), std::memory_order_relaxed);
  return true;
}

}  // namespace hlx
