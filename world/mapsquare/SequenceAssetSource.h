// SequenceAssetSource, SequenceAssets and SequenceDefinitionView: what the
// world's animation objects (sequence instances, entity model sets, entity
// animators) ask of the definitions about one sequence id.
//
// SequenceAssets is a sequence's asset set (the builder of its frame data,
// anim/jobs/AssetSet.h) with the two values an AnimationState is made with
// (loop-back length and maximum loops) and the frame data a blended bind
// layers under (empty when the sequence has none). SequenceDefinitionView is
// the part of the sequence definition the advance reads: timing mode and
// frame-sound table.
//
// The source is implemented above the world (the client's definition
// manager) and outlives every object that asks it. Answers are shared: one
// SequenceAssets per id for as long as someone holds it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "anim/AnimationSequence.h"
#include "anim/jobs/AssetSet.h"

namespace hlx {

struct SequenceFrameSounds;

struct SequenceAssets {
  std::shared_ptr<AssetSet> set;
  int32_t loopFrames = -1;
  int32_t maximumLoops = 99;
  std::shared_ptr<const AnimationSequence> secondaryFrames;
};

struct SequenceDefinitionView {
  int32_t sequenceId = -1;
  int32_t timingMode = 0;
  std::shared_ptr<const SequenceFrameSounds> frameSounds;
};

class SequenceAssetSource {
 public:
  virtual ~SequenceAssetSource() = default;
  // The definitions are ready to be asked (the manager's state 4).
  virtual bool Ready() = 0;
  // The asset set of a sequence; empty while its definition loads or for an unknown id.
  virtual std::shared_ptr<SequenceAssets> GetSequenceAssets(int32_t sequenceId) = 0;
  // The sequence's definition as the advance reads it; empty while it loads.
  virtual std::shared_ptr<const SequenceDefinitionView> GetSequenceDefinition(int32_t sequenceId) = 0;
};

}  // namespace hlx
