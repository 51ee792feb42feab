/*
 * Turns particle definition files into records by running through their opcodes, and loads both
 * groups of them from a source that may not be ready yet. Each decoder copies a file into a
 * bounded buffer, reads an opcode and its operands, and stores them only after checking that the
 * reads succeeded. The loader handles the emitter and effector groups independently and remembers
 * which is finished, so Load can be called repeatedly until it returns true.
 */
#include "anim/ParticleDefinitions.h"

#include <cstring>
#include <utility>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

namespace {

constexpr float kShortAngle = 0.0030679617f;     // 2 pi / 2048
constexpr float kPackedAngle = 0.0003834952f;    // 2 pi / 16384
constexpr float kEffectorAngle = 0.0030694604f;  // 2 pi / 2047
constexpr float kEffectorScale = 0.0015894572f;  // 2500 / 1572864

void Fill(ByteBuffer& buffer, const uint8_t* bytes, size_t length) {
  buffer.Resize(length);
  // An empty file may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (length != 0) std::memcpy(buffer.Data(), bytes, length);
  buffer.SetPosition(0);
}

template <typename T>
void Order(T& range) {
  if (range.min > range.max) std::swap(range.min, range.max);
}

// A list of n big-endian shorts after its count byte; false (nothing set)
// when the file holds fewer.
bool ReadShortList(ByteBuffer& buffer, std::vector<int32_t>& list) {
  const uint8_t n = buffer.ReadUInt8();
  if (buffer.Failed() || buffer.Remaining() < static_cast<uint64_t>(n) * 2) return false;
  // Filled aside and moved in, so a repeated opcode replaces the earlier list instead of extending
  // it. A count of 0 succeeds with an empty list.
  std::vector<int32_t> values(n);
  for (int32_t& v : values) v = buffer.ReadUInt16();
  list = std::move(values);
  return true;
}

// Angle ranges of opcodes 29 and 35: a flag byte, then two packed angles
// (min, max) or one that sets both.
bool ReadPackedRange(ByteBuffer& buffer, FloatRange& range, bool& two) {
  two = buffer.ReadUInt8() != 0;
  const uint16_t first = buffer.ReadUInt16();
  const uint16_t second = two ? buffer.ReadUInt16() : first;
  if (buffer.Failed()) return false;
  range = {UnpackParticleAngle(first), UnpackParticleAngle(second)};
  return true;
}

}  // namespace

float UnpackParticleAngle(uint16_t packed) {
  const int32_t s = static_cast<int16_t>(packed);
  // Scaling by 8 turns 2048 steps into the 16384 of kPackedAngle, and the remainder drops whole
  // turns. For 1536 this gives 12288, which is above the half turn of 8192, so it becomes -4096,
  // or -pi/2. An input of 1024 lands on 8192 and stays at +pi.
  int32_t t = (8 * s) % 16384;
  // The C++ remainder keeps the sign of its dividend, so negative inputs are first lifted into 0
  // to 16383.
  if (t < 0) t += 16384;
  if (t > 8192) t -= 16384;
  return static_cast<float>(t) * kPackedAngle;
}

bool DecodeParticleEmitter(ParticleEmitterDefinition& d, const uint8_t* bytes, size_t length) {
  ByteBuffer b;
  Fill(b, bytes, length);
  for (;;) {
    const uint8_t op = b.ReadUInt8();
    // Tested before the switch so that a failed read is never taken for an opcode, in particular
    // not for the end opcode 0.
    if (b.Failed()) return false;
    switch (op) {
      case 0:
        // Files may give the ends of a range in either order. They are swapped only here, so a
        // file cut short can leave a range with min above max.
        Order(d.range8);
        Order(d.range7);
        Order(d.range3);
        Order(d.range5);
        Order(d.angleRangeA);
        Order(d.angleRangeB);
        Order(d.angleRange35);
        Order(d.angleRange29);
        return true;
      case 1: {
        uint16_t v[4];
        for (uint16_t& x : v) x = b.ReadUInt16();
        if (b.Failed()) return false;
        // Unsigned steps of 2048 to a turn: 512 becomes about 1.5708, a quarter turn. Unlike
        // UnpackParticleAngle, nothing is wrapped, so values from 2048 up exceed a full turn.
        d.angleRangeA = {v[0] * kShortAngle, v[1] * kShortAngle};
        d.angleRangeB = {v[2] * kShortAngle, v[3] * kShortAngle};
        break;
      }
      case 2: {
        const uint8_t v = b.ReadUInt8();
        if (b.Failed()) return false;
        d.value2 = v;
        break;
      }
      case 3:
      case 6: {
        const int32_t lo = static_cast<int32_t>(b.ReadUInt32());
        const int32_t hi = static_cast<int32_t>(b.ReadUInt32());
        if (b.Failed()) return false;
        (op == 3 ? d.range3 : d.range6) = {lo, hi};
        break;
      }
      case 4: {
        const uint8_t a = b.ReadUInt8();
        // The second byte is signed: 0xFF is stored as -1, while the first byte would give 255.
        const int8_t s = static_cast<int8_t>(b.ReadUInt8());
        if (b.Failed()) return false;
        d.value4a = a;
        d.value4b = s;
        break;
      }
      case 5: {
        const uint16_t v = b.ReadUInt16();
        if (b.Failed()) return false;
        // One value sets both ends. Opcode 31 writes the same range with separate ends, and
        // whichever comes later in the file wins.
        d.range5 = {v, v};
        break;
      }
      case 7:
      case 8:
      case 31: {
        const uint16_t lo = b.ReadUInt16();
        const uint16_t hi = b.ReadUInt16();
        if (b.Failed()) return false;
        (op == 7 ? d.range7 : op == 8 ? d.range8 : d.range5) = {lo, hi};
        break;
      }
      case 9:
        if (!ReadShortList(b, d.list9)) return false;
        break;
      case 10:
        if (!ReadShortList(b, d.list10)) return false;
        break;
      case 25:
        if (!ReadShortList(b, d.list25)) return false;
        break;
      case 12:
      case 13: {
        const int8_t v = static_cast<int8_t>(b.ReadUInt8());
        if (b.Failed()) return false;
        (op == 12 ? d.value12 : d.value13) = v;
        break;
      }
      case 14:
      case 15:
      case 17:
      case 27: {
        // Opcode 17 stores nothing, but its two bytes still have to be consumed or they would be
        // read as the next opcodes.
        const uint16_t v = b.ReadUInt16();
        if (b.Failed()) return false;
        if (op == 14) d.value14 = v;
        if (op == 15) d.value15 = v;
        if (op == 27) d.value27 = v;
        break;
      }
      case 16: {
        const uint8_t first = b.ReadUInt8();
        const uint16_t v0 = b.ReadUInt16();
        const uint16_t v1 = b.ReadUInt16();
        const uint8_t last = b.ReadUInt8();
        if (b.Failed()) return false;
        // Only a byte of exactly 1 gives true; 2 counts as false just like 0.
        d.flag16a = first == 1;
        d.values16[0] = v0;
        d.values16[1] = v1;
        d.flag16b = last == 1;
        break;
      }
      case 18:
      case 22: {
        const int32_t v = static_cast<int32_t>(b.ReadUInt32());
        if (b.Failed()) return false;
        (op == 18 ? d.value18 : d.value22) = v;
        break;
      }
      case 19:
      case 20:
      case 21:
      case 23:
      case 28: {
        const uint8_t v = b.ReadUInt8();
        if (b.Failed()) return false;
        if (op == 19) d.value19 = v;
        if (op == 20) d.value20 = v;
        if (op == 21) d.value21 = v;
        if (op == 23) d.value23 = v;
        if (op == 28) d.value28 = v;
        break;
      }
      // Flag opcodes have no operand: their presence alone moves the field away from its default.
      case 24: d.flag24 = false; break;
      case 26: d.flag26 = false; break;
      case 29: {
        bool two;
        if (!ReadPackedRange(b, d.angleRange29, two)) return false;
        break;
      }
      case 32: d.flag32 = false; break;
      case 33: d.flag33 = true; break;
      case 34: d.flag34 = false; break;
      case 35: {
        bool two;
        FloatRange range;
        if (!ReadPackedRange(b, range, two)) return false;
        // Stored before the extra byte is read, so the range stays even if the file ends there.
        // That byte exists only in the two-angle form; reading it after a single angle would
        // swallow the next opcode.
        d.angleRange35 = range;
        if (two) {
          const uint8_t v = b.ReadUInt8();
          if (b.Failed()) return false;
          d.value35 = v;
        }
        break;
      }
      case 36: d.flag36 = true; break;
      // Nothing is consumed here, so a new opcode that has operands needs its own case; otherwise
      // its operand bytes would run as opcodes.
      default: break;
    }
  }
}

bool DecodeParticleEffector(ParticleEffectorDefinition& d, const uint8_t* bytes, size_t length) {
  ByteBuffer b;
  Fill(b, bytes, length);
  for (;;) {
    const uint8_t op = b.ReadUInt8();
    if (b.Failed()) return false;
    switch (op) {
      case 0: return true;
      case 1: {
        const uint16_t v = b.ReadUInt16();
        if (b.Failed()) return false;
        // Here the full turn is 2047 steps, not 2048, so the largest value of that scale is
        // exactly one turn.
        d.angle = v * kEffectorAngle;
        break;
      }
      case 2:
      case 6: {
        const uint8_t v = b.ReadUInt8();
        if (b.Failed()) return false;
        (op == 2 ? d.value2 : d.value6) = v;
        break;
      }
      case 3: {
        int32_t v[3];
        for (int32_t& x : v) x = static_cast<int32_t>(b.ReadUInt32());
        if (b.Failed()) return false;
        // A raw 1572864 becomes 2500. The second component also changes sign, so the same raw
        // value gives -2500 there.
        d.vector[0] = static_cast<float>(v[0]) * kEffectorScale;
        d.vector[1] = -(static_cast<float>(v[1]) * kEffectorScale);
        d.vector[2] = static_cast<float>(v[2]) * kEffectorScale;
        break;
      }
      case 4: {
        const uint8_t mode = b.ReadUInt8();
        const int32_t v = static_cast<int32_t>(b.ReadUInt32());
        if (b.Failed()) return false;
        d.mode = mode;
        d.value4 = v;
        break;
      }
      case 8: d.flag8 = 1; break;
      case 9: d.flag9 = 1; break;
      case 10: d.flag10 = 1; break;
      default: break;
    }
  }
}

// A pending emitter group does not hold up the effectors: both groups are asked for in the same
// call, and the one that is ready is decoded at once. A finished group is not decoded again on
// later calls.
bool ParticleDefinitionLoader::Load() {
  if (!emittersDone_) {
    if (source_->GroupExists(emitterGroup_) == ParticleDefinitionSource::GroupState::Done) {
      uint32_t n = source_->FileSlotCount(emitterGroup_);
      if (n > kMaxDefinitions) n = kMaxDefinitions;
      // An empty group gives -1, the same as before loading.
      lastEmitterIndex_ = static_cast<int32_t>(n) - 1;
      emitters_.assign(n, ParticleEmitterDefinition{});
      std::vector<uint8_t> bytes;
      for (uint32_t i = 0; i < n; ++i) {
        // A file that cannot be fetched leaves a default record in place, so index and file number
        // still match. Its id stays -1, whereas a fetched file gets its id even if decoding then
        // fails.
        if (!source_->FetchFile(emitterGroup_, i, bytes)) continue;
        emitters_[i].id = static_cast<int32_t>(i);
        if (DecodeParticleEmitter(emitters_[i], bytes.data(), bytes.size())) ++decodedEmitters_;
      }
      emittersDone_ = true;
    }
  }
  if (effectorsDone_) return emittersDone_;
  if (source_->GroupExists(effectorGroup_) != ParticleDefinitionSource::GroupState::Done) return false;
  uint32_t n = source_->FileSlotCount(effectorGroup_);
  if (n > kMaxDefinitions) n = kMaxDefinitions;
  lastEffectorIndex_ = static_cast<int32_t>(n) - 1;
  effectors_.assign(n, ParticleEffectorDefinition{});
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < n; ++i) {
    if (!source_->FetchFile(effectorGroup_, i, bytes)) continue;
    if (DecodeParticleEffector(effectors_[i], bytes.data(), bytes.size())) ++decodedEffectors_;
  }
  effectorsDone_ = true;
  // Effectors can finish first; the result then stays false until a later call has decoded the
  // emitters.
  return emittersDone_;
}

void ParticleDefinitionLoader::Clear() {
  emitters_.clear();
  emitters_.shrink_to_fit();
  effectors_.clear();
  effectors_.shrink_to_fit();
  decodedEmitters_ = decodedEffectors_ = 0;
  lastEmitterIndex_ = lastEffectorIndex_ = -1;
  // Clearing these flags is what makes the next Load decode again; left set, it would return true
  // with empty arrays.
  emittersDone_ = effectorsDone_ = false;
}

}  // namespace hlx
