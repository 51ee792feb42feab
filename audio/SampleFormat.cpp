/*
 * Holds the fixed table of sample formats and converts single samples between their stored bytes
 * and float. The finders return references into static tables, so a SampleBuffer can keep the
 * address for its whole life. LoadSample and AccumulateSample both switch on the format's id, so a
 * new format needs a table row and a case in each.
 */
#include "audio/SampleFormat.h"

#include <cstdint>
#include <cstring>

namespace hlx {
namespace {

// The row index must equal the id, because lookups index by it. The shift is the base-2 logarithm
// of the sample size, so a byte count shifted right by it gives frames.
constexpr SampleFormat kPlanar[7] = {
    {0, 0, 0, false, false}, {1, 1, 0, false, false}, {2, 1, 0, false, false}, {3, 2, 1, false, false},
    {4, 2, 1, false, false}, {5, 4, 2, false, false}, {6, 1, 0, false, true},
};
constexpr SampleFormat kInterleaved[7] = {
    {0, 0, 0, false, false}, {1, 1, 0, true, false}, {2, 1, 0, true, false}, {3, 2, 1, true, false},
    {4, 2, 1, true, false},  {5, 4, 2, true, false}, {6, 1, 0, false, true},
};

// float to int32 that saturates instead of overflowing (NaN gives 0).
int32_t ToInt(float value) {
  // Only NaN differs from itself. Casting NaN or an out-of-range float to an integer is undefined,
  // hence the tests first; 2147483520 is the largest float below 2^31.
  if (!(value == value)) return 0;
  if (value >= 2147483520.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Low byte first, whatever the host's byte order; bytes FF FF give -1.
int16_t LoadInt16(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

// The 16-bit forms add the low and the high byte of the converted value
// separately; the buffers they write are zeroed first, so this stores it.
void AddInt16Bytes(uint8_t* at, int32_t value) {
  at[0] = static_cast<uint8_t>(at[0] + (value & 0xFF));
  at[1] = static_cast<uint8_t>(at[1] + ((value >> 8) & 0xFF));
}

}  // namespace

const SampleFormat& FindSampleFormat(uint32_t id, bool interleaved) {
  // An unknown id falls back to row 0, whose zero sample size gives a buffer no capacity.
  if (id > 6) id = 0;
  return interleaved ? kInterleaved[id] : kPlanar[id];
}

const SampleFormat& NoFormat() { return kPlanar[kFormatNone]; }
const SampleFormat& FloatPlanar() { return kPlanar[kFormatFloat]; }
const SampleFormat& Int16Interleaved() { return kInterleaved[kFormatInt16]; }
const SampleFormat& EncodedBytes() { return kPlanar[kFormatEncoded]; }

float LoadSample(const SampleFormat& format, const uint8_t* at, bool normalise) {
  switch (format.id) {
    case kFormatUInt8:
      return normalise ? static_cast<float>(at[0]) * (1.0f / 127.0f) : static_cast<float>(at[0]);
    case kFormatUInt8Offset:
      return normalise ? static_cast<float>(at[0]) * (1.0f / 255.0f) : static_cast<float>(at[0]);
    case kFormatInt16:
      return normalise ? static_cast<float>(LoadInt16(at)) * (1.0f / 32767.0f) : static_cast<float>(LoadInt16(at));
    case kFormatInt16Offset:
      return normalise ? static_cast<float>(LoadInt16(at)) * (1.0f / 65535.0f) : static_cast<float>(LoadInt16(at));
    case kFormatFloat: {
      float value;
      // Copied bytewise, as the pointer need not be aligned for a float. Float samples ignore the
      // normalise flag.
      std::memcpy(&value, at, sizeof value);
      return value;
    }
    default:
      return 0.0f;
  }
}

void AccumulateSample(const SampleFormat& format, uint8_t* at, float e) {
  switch (format.id) {
    case kFormatUInt8:
      at[0] = static_cast<uint8_t>(at[0] + ToInt(e * 127.0f));
      break;
    case kFormatUInt8Offset:
      // Shifts -1..1 up to 0..255: -1 stores 0, silence 127 (127.5 truncated) and 1 stores 255.
      at[0] = static_cast<uint8_t>(at[0] + ToInt((e + 1.0f) * 127.5f));
      break;
    case kFormatInt16:
      // For example 0.5 becomes 16383, stored as FF 3F.
      AddInt16Bytes(at, ToInt(e * 32767.0f));
      break;
    case kFormatInt16Offset:
      AddInt16Bytes(at, ToInt((e + 1.0f) * 32767.5f));
      break;
    case kFormatFloat: {
      float value;
      std::memcpy(&value, at, sizeof value);
      value += e;
      std::memcpy(at, &value, sizeof value);
      break;
    }
    default:
      break;
  }
}

}  // namespace hlx
