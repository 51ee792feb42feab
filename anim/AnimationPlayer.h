// AnimationPlayer: animates one model. The model's meshes hold a pointer to
// it (through the model's ModelAnimationPlayer interface); each Update posts
// one sample task to the thread pool and keeps its future, and every user
// waits on that future (WaitReady) before touching the player again, so at
// most one sample task per player runs at a time.
//
// This player plays skeletal sequences on the primary layer: the task moves
// the requested slot on to current (the old current becoming previous),
// samples the current sequence at the animation clock, fades from the
// previous sequence over 300 ms when both animate the same base, and leaves
// the bones' skinning matrices in `skinning`. Players come from a pool of
// 4096 slots with its own mutex, then from the heap.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "anim/LocalPose.h"
#include "anim/SkeletalSequence.h"
#include "core/memory/FixedPool.h"
#include "core/math/Matrix.h"
#include "model/mesh/GpuBufferSet.h"

namespace hlx {

class ThreadPool;

struct SequenceSlot {
  ClipState state;
  std::shared_ptr<const SkeletalSequence> sequence;
};

class AnimationPlayer final : public ModelAnimationPlayer {
 public:
  static constexpr uint64_t kPrimarySwitchNs = 300000000;

  enum Slot { kRequestedPrimary = 0, kRequestedSecondary, kCurrentPrimary, kCurrentSecondary, kPreviousPrimary,
              kPreviousSecondary, kSlotCount };

  AnimationPlayer();
  ~AnimationPlayer() override;

  // The pool the sample tasks go to (the shared pool when not set) and the
  // clock they read (nanoseconds); both set before the first Update.
  ThreadPool* pool = nullptr;
  uint64_t (*clock)() = nullptr;

  void Update(int32_t tick, const BoneCentre* centres, uint64_t count, const float* matrix) override;
  bool Pending() const { return pending_.valid(); }
  void WaitReady();
  void Reset();
  // Runs on a worker: brings the slots up to date and samples.
  void RunSampleTask();

  SequenceSlot slots[kSlotCount];
  uint8_t primaryPlaying = 0;
  uint8_t hasOutput = 0;
  uint64_t primarySwitchTime = 0;
  LocalPose pose;
  std::vector<Matrix> skinning;

 private:
  std::future<void> pending_;
};

inline constexpr int32_t kAnimationPlayerPoolSlots = 4096;
using AnimationPlayerPool = FixedUniquePool<AnimationPlayer, kAnimationPlayerPoolSlots>;

// A new player from the pool, or from the heap once all slots are in use.
AnimationPlayerPool::Ptr NewAnimationPlayer();

}  // namespace hlx
