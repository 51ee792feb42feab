// Feeds arbitrary bytes to the particle emitter and effector decoders: a
// file cut short stops decoding, lists hold no more values than the bytes
// carried, and ranges come out ordered once the end opcode is read.
#include <cstdint>
#include <cstdlib>

#include "anim/ParticleDefinitions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hlx::ParticleEmitterDefinition emitter;
  const bool ended = hlx::DecodeParticleEmitter(emitter, data, size);
  if (emitter.list9.size() * 2 > size || emitter.list10.size() * 2 > size || emitter.list25.size() * 2 > size)
    std::abort();
  if (ended && (emitter.range3.min > emitter.range3.max || emitter.angleRangeA.min > emitter.angleRangeA.max))
    std::abort();
  hlx::ParticleEffectorDefinition effector;
  hlx::DecodeParticleEffector(effector, data, size);
  return 0;
}
