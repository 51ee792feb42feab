// AnimationDefinition: one animation of an entity (archive 20, id split by
// 7 bits): its frames with durations and frame ids, a second frame-id list,
// per-frame extras (AnimationFrameExtras, made on first use), a link to a
// flag-set definition (kind 77) resolved while decoding, and small values.
// PostDecode settles the two modes from the flag set and sums the durations.
//
// AnimationDefinitionProvider is the kind's provider: it knows the flag-set
// provider (made before it, kept by the manager for as long) and keeps two
// front caches of what the entity model sets build from the definitions;
// Clear and ReleaseUnused treat cache B before cache A.
//
// Owns its arrays, extras and flag-set reference. Bounds: reads go through
// the bounded ByteBuffer; a frame-extra index outside the frame lists is
// read and dropped. Threads: decoded on the loading thread (the flag-set
// lookup locks that store), read-only after; front caches main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "definitions/Definition.h"
#include "definitions/providers/ProviderFrontCache.h"
#include "definitions/stores/DefinitionProvider.h"
#include "definitions/types/SmallDefinitions.h"

namespace hlx {

struct AnimationFrameExtras {
  std::vector<std::vector<int32_t>> frameLists;
  std::vector<uint8_t> frameBytes;     // empty, or one per frame list (255 until set)
  std::vector<uint16_t> framePairA;    // empty, or one per frame list (256 until set)
  std::vector<uint16_t> framePairB;
  int32_t value22 = -1;
};

class AnimationDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = -1;  // block allocator
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;
  void PostDecode() override;
  // The frame extras, made with their defaults when there are none yet.
  AnimationFrameExtras& GetFrameExtras();

  DefinitionRef<FlagSetDefinition> flagSet;
  std::vector<uint32_t> frameIds;
  std::vector<uint32_t> secondFrameIds;
  std::vector<int32_t> frameDurations;
  int32_t value25 = -1;
  int32_t value2 = -1;
  int32_t value5 = 5;
  int32_t value6 = -1;
  int32_t value7 = -1;
  int32_t value8 = 99;
  int32_t totalDuration = 0;
  int32_t mode9 = 4;   // 4: unset
  int32_t mode10 = 3;  // 3: unset
  int32_t value11 = 2;
  SharedRef<AnimationFrameExtras> frameExtras;
};

class AnimationDefinitionProvider final : public TypedDefinitionProvider<AnimationDefinition> {
 public:
  static constexpr int32_t kFrontCacheEntries = 256;
  AnimationDefinitionProvider(CachePolicy policy, CacheManager* cacheManager, const ArchiveInfo* archive,
                              const DefinitionKindKey* key, uint32_t capacity,
                              TypedDefinitionProvider<FlagSetDefinition>* flagSets)
      : TypedDefinitionProvider(policy, cacheManager, archive, key, capacity), flagSets_(flagSets) {}

  void Clear() override;
  void ReleaseUnused(uint32_t age) override;
  TypedDefinitionProvider<FlagSetDefinition>* FlagSets() const { return flagSets_; }

  LruIdHashMap<BuiltObject, kFrontCacheEntries> frontCache{kFrontCacheEntries};
  LruIdHashMap<BuiltObject, kFrontCacheEntries> frontCache2{kFrontCacheEntries};

 private:
  TypedDefinitionProvider<FlagSetDefinition>* flagSets_;  // the manager's; outlives this provider
};

}  // namespace hlx
