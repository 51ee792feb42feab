// Particle emitter and effector definitions as the cache stores them (one
// file per definition, a sequence of opcodes ending with opcode 0), their
// decoders, and ParticleDefinitionLoader, which decodes every definition of
// the emitter group and the effector group once both are in the cache.
//
// Decoders read through a bounded ByteBuffer: a file that ends before its
// end opcode, or inside an operand, stops decoding there (fields already
// read stay, the operand cut short sets nothing) and is not counted as
// decoded. List counts are checked against the bytes left before storage is
// taken. Unknown opcodes carry no operand and are skipped.
//
// The loader owns its record arrays; it reaches the cache through the narrow
// ParticleDefinitionSource, which the renderer's owner implements over its
// archive set. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlx {

struct FloatRange {
  float min = 0.0f;
  float max = 0.0f;
};
struct IntRange {
  int32_t min = 0;
  int32_t max = 0;
};

struct ParticleEmitterDefinition {
  int32_t id = -1;
  int32_t reserved = 0;
  FloatRange angleRangeA;
  FloatRange angleRangeB;
  int32_t value2 = 0;
  IntRange range3;
  int32_t value4a = 0;
  int32_t value4b = 0;
  int32_t value22 = -1;
  int32_t value23 = 100;
  IntRange range5;
  int32_t value27 = -1;
  int32_t value28 = 100;
  IntRange range6;
  bool flag24 = true;
  int32_t value18 = -1;
  int32_t value20 = 100;
  int32_t value21 = 100;
  IntRange range7;
  IntRange range8;
  int32_t value12 = -2;
  int32_t value13 = -2;
  int32_t value14 = 0;
  bool flag16a = true;
  bool flag16b = true;
  int32_t values16[2] = {-1, -1};
  int32_t value19 = 0;
  bool flag26 = true;
  FloatRange angleRange35;
  int32_t value35 = 0;
  bool flag32 = true;
  bool flag33 = false;
  bool flag34 = true;
  bool flag36 = false;
  int32_t value15 = -1;
  FloatRange angleRange29;
  std::vector<int32_t> list10;
  std::vector<int32_t> list25;
  std::vector<int32_t> list9;
};

struct ParticleEffectorDefinition {
  int32_t reserved = 0;
  int32_t value6 = 0;
  float angle = 0.0f;
  int32_t value2 = 0;
  float vector[3] = {0.0f, 0.0f, 0.0f};
  int32_t mode = 0;
  int32_t value4 = 0;
  int32_t flag8 = 0;
  int32_t flag9 = 0;
  uint8_t flag10 = 0;
};

// One turn in 2048 steps from a big-endian 16-bit value, mapped to (-pi, pi].
float UnpackParticleAngle(uint16_t packed);

// True when the file was decoded up to its end opcode.
bool DecodeParticleEmitter(ParticleEmitterDefinition& out, const uint8_t* bytes, size_t length);
bool DecodeParticleEffector(ParticleEffectorDefinition& out, const uint8_t* bytes, size_t length);

// The cache as the loader sees it.
class ParticleDefinitionSource {
 public:
  enum class GroupState { Pending, Done };
  virtual ~ParticleDefinitionSource() = default;
  // Asks for a missing group; Done once the group and its archive are ready.
  virtual GroupState GroupExists(int32_t group) = 0;
  // Number of file slots of a ready group.
  virtual uint32_t FileSlotCount(int32_t group) = 0;
  // The bytes of one file; false when it cannot be fetched.
  virtual bool FetchFile(int32_t group, uint32_t file, std::vector<uint8_t>& out) = 0;
};

class ParticleDefinitionLoader {
 public:
  // Files of a group beyond this count are not decoded (a reference table
  // naming more slots than any real group has is bad data).
  static constexpr uint32_t kMaxDefinitions = 65536;

  ParticleDefinitionLoader(ParticleDefinitionSource* source, int32_t emitterGroup, int32_t effectorGroup)
      : source_(source), emitterGroup_(emitterGroup), effectorGroup_(effectorGroup) {}

  // True once both groups are decoded (now or earlier); false while either
  // group is not in the cache yet.
  bool Load();
  // Frees both record arrays; a later Load decodes again.
  void Clear();

  const std::vector<ParticleEmitterDefinition>& Emitters() const { return emitters_; }
  const std::vector<ParticleEffectorDefinition>& Effectors() const { return effectors_; }
  int32_t DecodedEmitterCount() const { return decodedEmitters_; }
  int32_t DecodedEffectorCount() const { return decodedEffectors_; }
  int32_t LastEmitterIndex() const { return lastEmitterIndex_; }
  int32_t LastEffectorIndex() const { return lastEffectorIndex_; }

 private:
  ParticleDefinitionSource* source_;
  int32_t emitterGroup_;
  int32_t effectorGroup_;
  int32_t decodedEmitters_ = 0;
  int32_t lastEmitterIndex_ = -1;
  bool emittersDone_ = false;
  std::vector<ParticleEmitterDefinition> emitters_;
  int32_t decodedEffectors_ = 0;
  int32_t lastEffectorIndex_ = -1;
  bool effectorsDone_ = false;
  std::vector<ParticleEffectorDefinition> effectors_;
};

}  // namespace hlx
