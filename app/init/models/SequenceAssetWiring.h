// Owns: ClientSequenceAssets (held by ClientEntities) and its weak map of sequence assets.
// Binds: the definition manager and the actors' sequence provider to the world's animation objects.
// Order: made in the client init right after the actors' sequence source.
//
// ClientSequenceAssets: the client's answer to the world's animation objects
// (sequence instances, entity model sets, the interface models' animations)
// about a sequence id, over the definition manager's animation definitions
// (kind 12): the sequence's asset set (its frame ids and durations, built
// through the actors' sequence provider on the asset workers) with its
// loop-back length and maximum loops, and the definition's timing mode and
// frame-sound table.
//
// Owned by ClientEntities next to the actors' sequence source, whose
// provider it shares (that source outlives it); the definition manager is
// the application's. One SequenceAssets per id is kept while anyone holds
// it (the map keeps weak references and drops expired ones as it grows).
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "world/mapsquare/EntityModelSet.h"
#include "world/mapsquare/SequenceAssetSource.h"

namespace hlx {

class DefinitionManager;
class AnimationDefinition;

class ClientSequenceAssets final : public SequenceAssetSource {
 public:
  // More frames than this is not a real animation: nothing is built.
  static constexpr size_t kMaxFrames = 4096;
  static constexpr size_t kSweepAt = 1024;

  ClientSequenceAssets(DefinitionManager* definitions, SequenceProvider* provider)
      : definitions_(definitions), provider_(provider) {}

  bool Ready() override;
  std::shared_ptr<SequenceAssets> GetSequenceAssets(int32_t sequenceId) override;
  std::shared_ptr<const SequenceDefinitionView> GetSequenceDefinition(int32_t sequenceId) override;

 private:
  DefinitionManager* definitions_;
  SequenceProvider* provider_;
  std::unordered_map<int32_t, std::weak_ptr<SequenceAssets>> assets_;
  std::unordered_map<int32_t, std::weak_ptr<const SequenceDefinitionView>> views_;
};

// The frame-sound table of an animation definition's frame extras.
std::shared_ptr<const SequenceFrameSounds> FrameSoundsOf(const AnimationDefinition& definition);

}  // namespace hlx
