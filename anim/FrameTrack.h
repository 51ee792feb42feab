// FrameTrack, InterleavedFrameTrack and BakedFrameTrack: the tracks that
// play frame sequences. A FrameTrack interpolates the transforms of the
// current and next frame and applies them live to its own pose (or to a
// base pose it is given); the interleaved track plays two sequences split
// by a per-slot layer mask into one pose; a BakedFrameTrack blends the
// pre-baked poses of the two frames matrix by matrix.
//
// Owned by the animation player; see AnimationTrack for threads. The layer
// mask, base pose and second slot are borrowed from the player and must
// outlive the sample.
#pragma once

#include <cstdint>
#include <vector>

#include "anim/AnimationSequence.h"
#include "anim/AnimationTrack.h"

namespace hlx {

class FrameTrack final : public AnimationTrack {
 public:
  void Sample(const TrackInput& input) override;
  void Apply(BoneMatrix* output, uint64_t count, const IndexPairs& mapping) override;
  void ApplyChannels(float* output, uint64_t count, const IndexPairs& mapping, int32_t kind) override;
  void Reset() override;

  PoseBuffer pose;
  PoseBuffer* basePose = nullptr;
  const std::vector<uint8_t>* layerMask = nullptr;
  uint8_t acceptedMask = 1;
  SequenceSlot slot;
  const SequenceSlot* second = nullptr;  // only sizes the pose
};

class InterleavedFrameTrack final : public AnimationTrack {
 public:
  void Sample(const TrackInput& input) override;
  void Apply(BoneMatrix* output, uint64_t count, const IndexPairs& mapping) override;
  void ApplyChannels(float* output, uint64_t count, const IndexPairs& mapping, int32_t kind) override;
  void Reset() override { layerMask = nullptr; }

  const std::vector<uint8_t>* layerMask = nullptr;
  FrameTrack first;
  FrameTrack second;
  SequenceSlot firstSlot;
  SequenceSlot secondSlot;
};

class BakedFrameTrack final : public AnimationTrack {
 public:
  void Sample(const TrackInput& input) override;
  void Apply(BoneMatrix* output, uint64_t count, const IndexPairs& mapping) override;
  void ApplyChannels(float* output, uint64_t count, const IndexPairs& mapping, int32_t kind) override;
  void Reset() override { sampled = 0; }

  PoseBuffer pose;
  SequenceSlot slot;
  uint8_t wholePose = 0;

 private:
  struct Pair {
    const BakedFrame* current = nullptr;
    const BakedFrame* next = nullptr;
    float fraction = 0.0f;
    bool started = false;
  };
  Pair Find(uint64_t now) const;
  uint64_t now_ = 0;
};

}  // namespace hlx
