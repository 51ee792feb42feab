// ParticleTypeLoading: the particle system's type tables from the game's
// particle definitions.
//
// The emitter definitions (group 0 of the particle archive, one file per
// definition) and the effector definitions (group 1) are decoded once both
// groups are local; the emitter definitions are prepared into the renderer's
// EmitterDefinitionTable and become the system's particle types (rates,
// lifetimes, speeds, sizes, colours and their keys, the material), the
// effector definitions its effector types. The decoded records are dropped
// afterwards.
//
// CacheParticleDefinitionSource reads the groups through the cache manager
// (borrowed). Main thread only, between particle update passes.
#pragma once

#include <cstdint>
#include <vector>

#include "anim/EmitterDefinitionFeed.h"
#include "anim/ParticleDefinitions.h"
#include "anim/ParticleSystem.h"

namespace hlx {

class CacheManager;

inline constexpr int32_t kParticleArchive = 27;
inline constexpr int32_t kParticleEmitterGroup = 0;
inline constexpr int32_t kParticleEffectorGroup = 1;

class CacheParticleDefinitionSource final : public ParticleDefinitionSource {
 public:
  CacheParticleDefinitionSource(CacheManager* cache, int32_t archiveId) : cache_(cache), archiveId_(archiveId) {}
  GroupState GroupExists(int32_t group) override;
  uint32_t FileSlotCount(int32_t group) override;
  bool FetchFile(int32_t group, uint32_t file, std::vector<uint8_t>& out) override;

 private:
  CacheManager* cache_;
  int32_t archiveId_;
};

// One particle type from one prepared emitter definition.
ParticleType MakeParticleType(const EmitterDefinition& d);
// One effector type from one decoded effector definition at `index`.
EffectorType MakeEffectorType(const ParticleEffectorDefinition& d, int32_t index);

class ParticleTypeLoader {
 public:
  explicit ParticleTypeLoader(ParticleDefinitionSource* source)
      : loader_(source, kParticleEmitterGroup, kParticleEffectorGroup) {}

  // While the system's tables are empty: decodes when both groups are
  // local and fills them. True once they are filled (now or before).
  bool Update(ParticleSystem& system);
  const EmitterDefinitionTable& Definitions() const { return table_; }

 private:
  ParticleDefinitionLoader loader_;
  std::vector<EmitterDefinitionRecord> records_;
  EmitterDefinitionTable table_;
  bool done_ = false;
};

}  // namespace hlx
