/*
 * Checks the sample buffer's ring positions, pitch, sample formats and resampling mix with small
 * inputs whose results can be worked out by hand. Tests write raw floats into a plane, publish
 * them with AdvanceWrite, and then read through the buffer, through a PcmSource or by mixing into
 * a second buffer. Raw plane reads show what was stored, whatever the read position is.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "audio/SampleBuffer.h"

namespace hlx {
namespace {

// Writes from the current write offset and wraps at the plane end, but does not move the write
// position. The caller must follow it with AdvanceWrite before the values count as readable.
void WriteFloats(SampleBuffer& buffer, uint32_t channel, const std::vector<float>& values) {
  uint8_t* to = buffer.MutablePlane(channel).data.data();
  const uint32_t start = buffer.WriteOffset(channel);
  for (size_t k = 0; k < values.size(); ++k) {
    std::memcpy(to + ((start + k) % buffer.Frames()) * 4, &values[k], 4);
  }
}

// `element` is an absolute index into the plane, not an offset from the read position, so consumed
// frames can be inspected too.
float FloatAt(const SampleBuffer& buffer, uint32_t channel, uint32_t element) {
  float value;
  std::memcpy(&value, buffer.Plane(channel).data.data() + element * 4, 4);
  return value;
}

TEST(SampleBuffer, ChannelsOutOfRangeReadNothing) {
  SampleBuffer stereo(64, 2, 44100, FloatPlanar());
  stereo.AdvanceWrite(10);
  EXPECT_EQ(stereo.Readable(0), 10u);
  EXPECT_EQ(stereo.Readable(2), 0u);
  EXPECT_EQ(stereo.ReadSample(5, 0, true), 0.0f);
  EXPECT_FALSE(stereo.HasChannel(2));
}

TEST(SampleBuffer, PitchScalesTheBaseRate) {
  struct Case {
    uint32_t pitch;
    uint32_t rate;
  };
  // 0 behaves like 1: baseRate / 256, truncated.
  for (const Case& c : {Case{256, 44100}, Case{512, 88200}, Case{128, 22050}, Case{0, 172}, Case{1, 172}}) {
    SampleBuffer buffer(16, 1, 44100, FloatPlanar());
    EXPECT_TRUE(buffer.SetPitch(c.pitch));
    EXPECT_EQ(buffer.Rate(), c.rate) << c.pitch;
  }
}

TEST(SampleBuffer, InterleavedCountsOneChannelsBytes) {
  SampleBuffer out(1024, 2, 44100, Int16Interleaved());
  // Both channels share plane 0: 1024 frames * 2 channels * 2 bytes = 4096 bytes. The readable
  // counter holds only one channel's share, 2048.
  EXPECT_EQ(out.Plane(0).data.size(), 4096u);
  out.AdvanceWrite(1024);
  EXPECT_EQ(out.Readable(0), 1024u);
  EXPECT_EQ(out.Plane(0).readable.load(), 2048u);
  EXPECT_EQ(out.FreeFrames(0), 0u);
}

TEST(SampleBuffer, ConsumeWithZeroFillWrapsAroundThePlaneEnd) {
  SampleBuffer buffer(8, 1, 44100, FloatPlanar());
  buffer.AdvanceWrite(6);
  buffer.Consume(6, false);  // read and write positions at 6
  WriteFloats(buffer, 0, {1, 2, 3, 4});
  buffer.AdvanceWrite(4);  // frames 6, 7, 0, 1
  // Reading starts at frame 6, so offset 2 wraps to frame 0, which holds the third value written.
  EXPECT_EQ(buffer.ReadSample(0, 2, false), 3.0f);
  buffer.Consume(4, true);
  // The first Consume cleared nothing, but frames 0 to 5 had not been written by then, so all
  // eight must be zero here.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(FloatAt(buffer, 0, i), 0.0f) << i;
  EXPECT_EQ(buffer.Readable(0), 0u);
  EXPECT_EQ(buffer.FreeFrames(0), 8u);
}

TEST(SampleBuffer, FormatsReadAndAccumulateAsTheirRulesSay) {
  struct Case {
    uint32_t id;
    float stored;        // value accumulated into a zeroed sample
    float normalised;    // read back normalised
  };
  // Storing truncates: 0.5 * 127 = 63.5 becomes 63, and 0.5 * 32767 becomes 16383. In the offset
  // formats a level of 0 is stored at the middle, 127 or 32767, and reading back normalised
  // divides by the full range without taking the middle off, giving about 0.5.
  const Case cases[] = {
      {kFormatUInt8, 0.5f, 63.0f / 127.0f},
      {kFormatUInt8Offset, 0.0f, 127.0f / 255.0f},
      {kFormatInt16, 0.5f, 16383.0f / 32767.0f},
      {kFormatInt16Offset, 0.0f, 32767.0f / 65535.0f},
      {kFormatFloat, 0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    for (bool interleaved : {false, true}) {
      const SampleFormat& format = FindSampleFormat(c.id, interleaved);
      uint8_t sample[4] = {};
      AccumulateSample(format, sample, c.stored);
      EXPECT_FLOAT_EQ(LoadSample(format, sample, true), c.normalised) << c.id;
    }
  }
  uint8_t none[4] = {};
  EXPECT_EQ(LoadSample(EncodedBytes(), none, true), 0.0f);
}

TEST(PcmSource, SourcesOverOneBufferAdvanceIndependently) {
  auto buffer = std::make_shared<SampleBuffer>(16, 1, 22050, FloatPlanar());
  WriteFloats(*buffer, 0, {0, 1, 2, 3, 4, 5, 6, 7});
  buffer->AdvanceWrite(8);
  PcmSource first(buffer);
  PcmSource second(buffer);
  // Eight frames are readable, so cursor 8 leaves none and cursor 3 leaves five. Offset 1 from
  // cursor 3 is frame 4, whose value is 4.
  first.SetCursor(8);
  second.SetCursor(3);
  EXPECT_EQ(first.Readable(0), 0u);
  EXPECT_EQ(second.Readable(0), 5u);
  EXPECT_EQ(second.ReadSample(0, 1, false), 4.0f);
  EXPECT_EQ(second.ReadOffset(0), 3u);
  // Pitch set on a source changes that source's rate only; the shared buffer keeps 22050.
  second.SetPitch(512);
  EXPECT_EQ(second.Rate(), 44100u);
  EXPECT_EQ(buffer->Rate(), 22050u);
}

TEST(SampleBufferMix, PansWithConstantPower) {
  struct Case {
    float pan;
    float left;
    float right;
  };
  // At the centre each side gets 0.7071, and the squares add up to 1, so the power matches that of
  // a hard-panned sound.
  for (const Case& c : {Case{-1.0f, 1.0f, 0.0f}, Case{0.0f, 0.70710677f, 0.70710677f}, Case{1.0f, 0.0f, 1.0f}}) {
    auto source = std::make_shared<SampleBuffer>(4, 1, 44100, FloatPlanar());
    WriteFloats(*source, 0, {1, 1, 1, 1});
    source->AdvanceWrite(4);
    SampleBuffer master(8, 2, 44100, FloatPlanar());
    for (uint32_t b = 0; b < 2; ++b) {
      // Each call fills one output channel from the same mono channel. The second call still finds
      // all four frames, because MixFrom reports what it used without moving the source's read
      // position.
      const auto [consumed, produced] = master.MixFrom(*source, 0, b, 1.0f, c.pan, false);
      EXPECT_EQ(consumed, 4u);
      EXPECT_EQ(produced, 4u);
    }
    EXPECT_NEAR(FloatAt(master, 0, 2), c.left, 1e-5f) << c.pan;
    EXPECT_NEAR(FloatAt(master, 1, 2), c.right, 1e-5f) << c.pan;
  }
}

TEST(SampleBufferMix, ResamplesHalfRateAndInterpolatesOthers) {
  // 22050 Hz into 44100 Hz: each source frame is used twice.
  auto half = std::make_shared<SampleBuffer>(8, 1, 22050, FloatPlanar());
  WriteFloats(*half, 0, {0, 1, 2, 3});
  half->AdvanceWrite(4);
  SampleBuffer master(16, 1, 44100, FloatPlanar());
  auto [consumed, produced] = master.MixFrom(*half, 0, 0, 1.0f, -1.0f, false);
  EXPECT_EQ(produced, 8u);
  EXPECT_EQ(consumed, 4u);
  const float expected[] = {0, 0, 1, 1, 2, 2, 3, 3};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_NEAR(FloatAt(master, 0, i), expected[i], 1e-6f) << i;

  // 48000 Hz into 44100 Hz: interpolated, about 1.088 source frames per frame.
  auto fast = std::make_shared<SampleBuffer>(2048, 1, 48000, FloatPlanar());
  std::vector<float> ramp(2000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) * 0.001f;
  WriteFloats(*fast, 0, ramp);
  fast->AdvanceWrite(2000);
  SampleBuffer out(1024, 1, 44100, FloatPlanar());
  std::tie(consumed, produced) = out.MixFrom(*fast, 0, 0, 1.0f, -1.0f, false);
  // The output's 1024 frames are the limit here: they need about 1114.6 source frames, reported as
  // 1115, and 2000 are available. Output frame 100 falls at source position 108.84, between two
  // steps of the ramp.
  EXPECT_EQ(produced, 1024u);
  EXPECT_EQ(consumed, static_cast<uint32_t>(std::llround(1024.0 * 48000.0 / 44100.0)));
  EXPECT_NEAR(FloatAt(out, 0, 100), 100.0f * 48000.0f / 44100.0f * 0.001f, 1e-4f);

  // Too few source frames for one output frame at this ratio are dropped.
  auto tail = std::make_shared<SampleBuffer>(8, 1, 96000, FloatPlanar());
  // At 96000 / 44100 one output frame spans about 2.18 source frames, and only one is left.
  // Reporting it as consumed lets a caller move past the remainder instead of waiting on it.
  tail->AdvanceWrite(1);
  SampleBuffer small(8, 1, 44100, FloatPlanar());
  std::tie(consumed, produced) = small.MixFrom(*tail, 0, 0, 1.0f, 0.0f, false);
  EXPECT_EQ(consumed, 1u);
  EXPECT_EQ(produced, 0u);
}

TEST(SampleBufferMix, SilentMixAdvancesLikeAnAudibleOne) {
  auto source = std::make_shared<SampleBuffer>(8, 1, 44100, FloatPlanar());
  WriteFloats(*source, 0, {1, 1, 1, 1, 1, 1});
  source->AdvanceWrite(6);
  SampleBuffer master(8, 1, 44100, FloatPlanar());
  // The last argument asks for a silent mix: the counts are those of a normal mix, so a silent
  // voice keeps its place in time, while the master stays at zero.
  const auto [consumed, produced] = master.MixFrom(*source, 0, 0, 1.0f, 0.0f, true);
  EXPECT_EQ(consumed, 6u);
  EXPECT_EQ(produced, 6u);
  EXPECT_EQ(FloatAt(master, 0, 0), 0.0f);
}

}  // namespace
}  // namespace hlx
