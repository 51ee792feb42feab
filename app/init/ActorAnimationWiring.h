// DefinitionSequenceSource: the client's sequences for actor animation,
// made from the animation definitions: frame lengths from the definition's
// durations, one frame per frame id, taken from the frame groups the ids
// name (group in the high 16 bits, file in the low 16). A sequence is handed
// out once all its groups are loaded; until then GetSequence answers null and
// is asked again next tick. Groups that have not arrived after
// kFrameWaitMs give a sequence without their frames (empty frames apply
// nothing; the sequence still plays its timing).
//
// Owned by ClientEntities; the definition manager and cache manager are the
// application's and outlive it (null definitions: no sequences; null cache:
// timing only). Built sequences are kept by id and shared with every actor
// that plays them. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "anim/FrameGroupCache.h"
#include "app/init/CacheAnimationFiles.h"
#include "scene/actors/ActorAnimation.h"

namespace hlx {

class CacheManager;
class DefinitionManager;

class DefinitionSequenceSource final : public SequenceSource {
 public:
  static constexpr uint64_t kFrameWaitMs = 10000;

  DefinitionSequenceSource(DefinitionManager* definitions, CacheManager* cache)
      : definitions_(definitions), files_(cache), frameGroups_(cache != nullptr ? &files_ : nullptr), hasCache_(cache != nullptr) {}
  std::shared_ptr<const AnimationSequence> GetSequence(int32_t id) override;

 private:
  DefinitionManager* definitions_;
  CacheAnimationFiles files_;
  FrameGroupCache frameGroups_;
  bool hasCache_;
  std::unordered_map<int32_t, std::shared_ptr<const AnimationSequence>> built_;
  std::unordered_map<int32_t, uint64_t> firstAsked_;  // ms, sequences waiting for frames
};

// The clock the actors' animation players read (the frame clock, ns).
uint64_t ActorAnimationClockNs();

}  // namespace hlx
