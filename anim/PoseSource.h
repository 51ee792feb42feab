// PoseSource: something that fills a LocalPose for the pose-source track —
// a crossfade between two sources (PoseTransition), a sampled clip played
// at its own clock (ClipPoseSource) or a held pose (LocalPosePoseSource).
// Status names the skeleton the pose belongs to; an empty holder (null
// base) means the source has nothing to give yet.
//
// The sources live inside their animation player and are used by its
// sample task only; a transition borrows its two sources from the player.
#pragma once

#include <cstdint>
#include <memory>

#include "anim/AnimationSequence.h"
#include "anim/LocalPose.h"

namespace hlx {

struct SkeletonHolder {
  std::shared_ptr<const FrameBase> base;
  uint8_t skeleton = 0;

  bool Ready() const { return base != nullptr; }
  // The holder's skeleton, null when the base has no such skeleton.
  const std::vector<SkeletonBone>* Skeleton() const;
};

class PoseSource {
 public:
  virtual void Sample(LocalPose& out, uint64_t now) = 0;
  virtual SkeletonHolder Status() = 0;

 protected:
  ~PoseSource() = default;
};

class PoseTransition final : public PoseSource {
 public:
  void Set(PoseSource* fromSource, PoseSource* toSource, uint64_t startNs, uint64_t durationNs);
  void Sample(LocalPose& out, uint64_t now) override;
  SkeletonHolder Status() override;

  PoseSource* from = nullptr;
  PoseSource* to = nullptr;
  uint64_t start = 0;
  uint64_t duration = 0;
};

class ClipPoseSource final : public PoseSource {
 public:
  // Takes the slot's state and sequence and its clip's base and skeleton.
  void Bind(const SequenceSlot& slot);
  void Sample(LocalPose& out, uint64_t now) override;
  SkeletonHolder Status() override { return slot.sequence ? holder : SkeletonHolder{}; }

  SequenceSlot slot;
  SkeletonHolder holder;
};

class LocalPosePoseSource final : public PoseSource {
 public:
  void Sample(LocalPose& out, uint64_t) override { out.Assign(pose); }
  SkeletonHolder Status() override { return holder; }

  LocalPose pose;
  SkeletonHolder holder;
};

}  // namespace hlx
