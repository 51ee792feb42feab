// Owns: DefinitionSequenceSource (held by ClientEntities) and the sequences it built.
// Binds: the definition and cache managers and, once running, the asset workers to the actors' animation.
// Order: made in the client init with the entity tables, before the sequence assets that share its provider.
//
// DefinitionSequenceSource: the client's sequences for actor animation,
// made from the animation definitions: frame lengths from the definition's
// durations, one frame per frame id, taken from the frame groups the ids
// name (group in the high 16 bits, file in the low 16). A sequence is handed
// out once all its groups are loaded; until then GetSequence answers null and
// is asked again next tick. Once the asset worker pool runs (`workers`
// answers it), each sequence's data is built there through the sequence's
// asset set; before that the data is built on the calling thread. Groups
// that have not arrived after kFrameWaitMs give a sequence without their
// frames (empty frames apply nothing; the sequence still plays its timing).
//
// Owned by ClientEntities; the definition manager and cache manager are the
// application's and outlive it (null definitions: no sequences; null cache:
// timing only). Built sequences are kept by id and shared with every actor
// that plays them. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "anim/FrameGroupCache.h"
#include "anim/jobs/AssetSet.h"
#include "app/init/models/CacheAnimationFiles.h"
#include "scene/actors/ActorAnimation.h"

namespace hlx {

class AssetWorkerPool;
class CacheManager;
class DefinitionManager;

class DefinitionSequenceSource final : public SequenceSource {
 public:
  static constexpr uint64_t kFrameWaitMs = 10000;

  DefinitionSequenceSource(DefinitionManager* definitions, CacheManager* cache)
      : definitions_(definitions),
        files_(cache),
        provider_(cache != nullptr ? &files_ : nullptr, &FrameClockMs),
        hasCache_(cache != nullptr) {}
  std::shared_ptr<const AnimationSequence> GetSequence(int32_t id) override;
  // The frame-group and clip caches, shared with the world's sequence assets.
  SequenceProvider* Provider() { return &provider_; }

  // The asset worker pool the builds go to, or null while there is none.
  std::function<AssetWorkerPool*()> workers;

 private:
  static uint64_t FrameClockMs();
  // The sequence's data built through its asset set; null while pending.
  std::shared_ptr<const AnimationSequence> BuildOnWorkers(int32_t id, AssetWorkerPool& pool,
                                                          const std::vector<uint32_t>& frameIds,
                                                          const std::vector<int32_t>& durations);

  struct SequenceBuild {
    std::unique_ptr<AssetSet> set;
    AnimationDataHandle handle;
  };

  DefinitionManager* definitions_;
  CacheAnimationFiles files_;
  SequenceProvider provider_;
  bool hasCache_;
  std::unordered_map<int32_t, SequenceBuild> builds_;  // sequences building on the workers
  std::unordered_map<int32_t, std::shared_ptr<const AnimationSequence>> built_;
  std::unordered_map<int32_t, uint64_t> firstAsked_;  // ms, sequences waiting for frames
};

// The clock the actors' animation players read (the frame clock, ns).
uint64_t ActorAnimationClockNs();

}  // namespace hlx
