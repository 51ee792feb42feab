/*
 * Decodes a fixed-length binary environment record into light, fog, scattering and colour values.
 * Read consumes the fields strictly in stored order, so moving one read shifts all that follow.
 * Values of a switched-off block are still read and then replaced by neutral ones. Decode puts the
 * result in a pooled record, and Default hands out one shared record with default values.
 */
#include "world/mapsquare/EnvironmentRecord.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/buffer/ByteBuffer.h"
#include "core/memory/FixedPool.h"

namespace hlx {
namespace {

constexpr int32_t kPoolSlots = 64;
using RecordPool = FixedPool<EnvironmentRecord, kPoolSlots>;

// Only the byte 1 counts as true; 2 or 255 reads as false.
bool Flag(ByteBuffer& in) { return in.ReadUInt8() == 1; }

void Floats(ByteBuffer& in, float* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = in.ReadFloat();
}

// The top byte is ignored: 0x00FF8000 gives 1.0, about 0.502 and 0.0.
void Rgb(uint32_t v, float* out) {
  out[0] = static_cast<float>((v >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((v >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(v & 0xFF) / 255.0f;
}

// NaN counts as zero.
float Chosen(float second, float first) { return second != 0.0f && !std::isnan(second) ? second : first; }

}  // namespace

// Fills a local record and copies it over at the very end, so a failed read leaves defaults and
// never a half-filled record. Longer input is accepted and its tail ignored.
bool EnvironmentRecord::Read(const uint8_t* data, size_t size, std::string* error) {
  *this = EnvironmentRecord{};
  if (data == nullptr || size < kEncodedSize) {
    if (error != nullptr) *error = "environment record of " + std::to_string(size) + " bytes, expected 199";
    return false;
  }
  ByteBuffer in;
  in.Resize(kEncodedSize);
  std::memcpy(in.Data(), data, kEncodedSize);
  in.SetPosition(0);
  EnvironmentRecord r;
  // Shifts the stored top byte out and puts 255 in the lowest: 0x00112233 becomes 0x112233FF.
  r.sunColour = (in.ReadUInt32() << 8) | 0xFFu;
  r.lightVector[0] = static_cast<float>(static_cast<int16_t>(in.ReadUInt16()));
  // The 16 bits are signed, and this axis is flipped: 0xFFFF is -1 and becomes 1.0.
  r.lightVector[1] = -static_cast<float>(static_cast<int16_t>(in.ReadUInt16()));
  r.lightVector[2] = static_cast<float>(static_cast<int16_t>(in.ReadUInt16()));
  // Stored in steps of 1/256, so 384 gives 1.5.
  for (float& factor : r.lightFactors) factor = static_cast<float>(in.ReadUInt16()) / 256.0f;
  r.lightExtra = in.ReadFloat();
  r.fogColour = (in.ReadUInt32() << 8) | 0xFFu;
  r.fogStart = in.ReadUInt16();
  r.fogEnabled = Flag(in);
  r.fogEnd = in.ReadFloat();
  r.fogDensity = in.ReadFloat();
  r.fogExponent = in.ReadFloat();
  r.fogExtra = in.ReadFloat();
  // Comes after the last fog read, because the bytes are present even when fog is off.
  if (!r.fogEnabled) {
    r.fogStart = 0;
    r.fogEnd = std::numeric_limits<float>::max();
  }
  r.scatteringEnabled = Flag(in);
  Floats(in, r.scatteringParameters, 4);
  Floats(in, r.scatteringTint, 3);
  Floats(in, r.outscatteringAmount, 3);
  Floats(in, r.inscatteringAmount, 3);
  if (!r.scatteringEnabled) {
    r.scatteringParameters[0] = 0.0f;
    for (int i = 0; i < 3; ++i) r.outscatteringAmount[i] = r.inscatteringAmount[i] = 0.0f;
  }
  Floats(in, r.values8, 8);
  Rgb(in.ReadUInt32(), r.colourA);
  Rgb(in.ReadUInt32(), r.colourB);
  r.flagC = Flag(in);
  r.countC = in.ReadUInt8();
  // Entry 3 is not in the data and keeps its default.
  for (int index : {0, 1, 2, 4, 5}) {
    r.timed[index].endValue = in.ReadFloat();
    r.timed[index].endTime = 0;
  }
  float six[6];
  Floats(in, six, 6);
  // The second three values win unless zero or NaN: 1, 2, 3, 0, 5, NaN gives 1, 5, 3.
  for (int i = 0; i < 3; ++i) r.triple[i] = Chosen(six[3 + i], six[i]);
  r.idA = static_cast<int16_t>(in.ReadUInt16());
  r.idB = static_cast<int16_t>(in.ReadUInt16());
  r.flagE = Flag(in);
  for (EnvironmentPair& pair : r.pairList) pair = EnvironmentPair{};
  for (int i = 0; i < 2; ++i) {
    r.pairList[i].id = static_cast<int16_t>(in.ReadUInt16());
    r.pairList[i].value = in.ReadFloat();
  }
  // One check after the last read covers them all.
  if (in.Failed()) {
    if (error != nullptr) *error = "environment record ends early";
    return false;
  }
  *this = r;
  return true;
}

const SharedRef<EnvironmentRecord>& EnvironmentRecord::Default() {
  // Acquired on the first call and then kept, so all callers share the same record.
  static const SharedRef<EnvironmentRecord> record = RecordPool::Acquire();
  return record;
}

SharedRef<EnvironmentRecord> EnvironmentRecord::Decode(const uint8_t* data, size_t size, std::string* error) {
  SharedRef<EnvironmentRecord> record = RecordPool::Acquire();
  // The pool may give nothing, so the record is tested before Read is called on it.
  if (!record || !record->Read(data, size, error)) return SharedRef<EnvironmentRecord>();
  return record;
}

}  // namespace hlx
