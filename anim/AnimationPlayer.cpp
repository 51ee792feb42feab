#include "anim/AnimationPlayer.h"

#include "core/threads/ThreadPool.h"

namespace hlx {

AnimationPlayer::AnimationPlayer() = default;

AnimationPlayer::~AnimationPlayer() {
  if (pending_.valid()) pending_.wait();
}

AnimationPlayerPool::Ptr NewAnimationPlayer() { return AnimationPlayerPool::Acquire(); }

void AnimationPlayer::Update(int32_t tick, const BoneCentre*, uint64_t, const float*) {
  requestedTick = tick;
  ready = 0;
  if (pending_.valid()) WaitReady();
  ThreadPool& target = pool != nullptr ? *pool : ThreadPool::Get();
  pending_ = target.Post([this] { RunSampleTask(); }, "AnimationSample");
}

void AnimationPlayer::WaitReady() {
  std::future<void> future = std::move(pending_);
  future.get();  // rethrows what the task threw
}

void AnimationPlayer::Reset() {
  if (pending_.valid()) WaitReady();
  ready = 1;
  active = 0;
  primaryPlaying = 0;
  hasOutput = 0;
  state = 2;
}

void AnimationPlayer::RunSampleTask() {
  const uint64_t now = clock != nullptr ? clock() : 0;
  SequenceSlot& requested = slots[kRequestedPrimary];
  SequenceSlot& current = slots[kCurrentPrimary];
  SequenceSlot& previous = slots[kPreviousPrimary];
  if (current.sequence == requested.sequence) {
    current = requested;
  } else {
    previous = current;
    current = requested;
    primarySwitchTime = now;
  }
  if (!primaryPlaying || !current.sequence || !current.sequence->clip) return;
  const SkeletalSequence& sequence = *current.sequence;
  sequence.Sample(current.state, now, pose);
  // Fade from the previous clip only when both animate the same base.
  if (previous.sequence && previous.sequence->clip && now < primarySwitchTime + kPrimarySwitchNs &&
      CanCrossfade(previous.sequence->clip->base ? previous.sequence->clip->base->id : -1,
                   sequence.clip->base ? sequence.clip->base->id : -2)) {
    LocalPose from;
    previous.sequence->Sample(previous.state, now, from);
    const float x = static_cast<float>(now - primarySwitchTime) / static_cast<float>(kPrimarySwitchNs);
    LocalPose to;
    to.Assign(pose);
    LocalPose::Blend(pose, from, to, x);
  }
  const FrameBase* base = sequence.clip->base.get();
  if (base == nullptr || sequence.clip->skeletonIndex >= base->skeletons.size()) return;
  const std::vector<SkeletonBone>& skeleton = base->skeletons[sequence.clip->skeletonIndex];
  std::vector<Matrix> world;
  pose.ToWorldMatrices(world, skeleton);
  skinning.assign(world.size(), Matrix{});
  for (size_t i = 0; i < world.size() && i < skeleton.size(); ++i) skinning[i] = SkinningMatrix(skeleton[i], world[i]);
  hasOutput = 1;
}

}  // namespace hlx
