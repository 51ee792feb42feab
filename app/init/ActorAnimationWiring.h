// DefinitionSequenceSource: the client's sequences for actor animation,
// made from the animation definitions: frame lengths from the definition's
// durations, one frame slot per frame id. Frames whose files are not loaded
// are empty and apply nothing; the sequence still plays its timing.
//
// Owned by ClientEntities; the definition manager is the application's and
// outlives it (null: no sequences). Built sequences are kept by id and shared
// with every actor that plays them. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "scene/actors/ActorAnimation.h"

namespace hlx {

class DefinitionManager;

class DefinitionSequenceSource final : public SequenceSource {
 public:
  explicit DefinitionSequenceSource(DefinitionManager* definitions) : definitions_(definitions) {}
  std::shared_ptr<const AnimationSequence> GetSequence(int32_t id) override;

 private:
  DefinitionManager* definitions_;
  std::unordered_map<int32_t, std::shared_ptr<const AnimationSequence>> built_;
};

// The clock the actors' animation players read (the frame clock, ns).
uint64_t ActorAnimationClockNs();

}  // namespace hlx
