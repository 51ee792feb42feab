// SampleFormat: how one sample is stored in a SampleBuffer.
//
// The descriptors are immutable and live for the whole process; buffers
// point at one of them. FloatPlanar holds decoded sounds, mix buffers and
// the master bus, Int16Interleaved the output buffers handed to the sound
// card, EncodedBytes the still-encoded parts of streamed sounds; NoFormat is
// the format of an idle mixer channel. Any thread may read them.
#pragma once

#include <cstdint>

namespace hlx {

struct SampleFormat {
  uint32_t id;              // the encoding, 0 to 6
  uint32_t bytesPerSample;
  uint32_t shift;           // log2 of bytesPerSample
  bool interleaved;         // channels share one plane, frame after frame
  bool encoded;             // compressed bytes, not samples
};

enum SampleFormatId : uint32_t {
  kFormatNone = 0,
  kFormatUInt8 = 1,
  kFormatUInt8Offset = 2,
  kFormatInt16 = 3,
  kFormatInt16Offset = 4,
  kFormatFloat = 5,
  kFormatEncoded = 6,
};

// The descriptor of an encoding in its planar or interleaved variant; the
// encodings that have one variant only answer it for both.
const SampleFormat& FindSampleFormat(uint32_t id, bool interleaved);

const SampleFormat& NoFormat();
const SampleFormat& FloatPlanar();
const SampleFormat& Int16Interleaved();
const SampleFormat& EncodedBytes();

// One sample at `at` as a float: normalised as the format's table says when
// `normalise` is set, else an integer sample as its integer value.
float LoadSample(const SampleFormat& format, const uint8_t* at, bool normalise);
// Adds the float e to the sample at `at` with the format's accumulate rule.
void AccumulateSample(const SampleFormat& format, uint8_t* at, float e);

}  // namespace hlx
