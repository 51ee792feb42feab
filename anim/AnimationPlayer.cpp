#include "anim/AnimationPlayer.h"

#include <chrono>

#include "core/threads/ThreadPool.h"

namespace hlx {

namespace {

bool SameBase(const SkeletonHolder& a, const SkeletonHolder& b) {
  return a.base != nullptr && b.base != nullptr && a.base->id == b.base->id;
}

bool HasClip(const SequenceSlot& slot) { return slot.sequence && slot.sequence->clip; }

int32_t ClipBaseId(const SequenceSlot& slot) {
  return HasClip(slot) && slot.sequence->clip->base ? slot.sequence->clip->base->id : -1;
}

}  // namespace

AnimationPlayer::AnimationPlayer() = default;

AnimationPlayer::~AnimationPlayer() {
  if (pending_.valid()) pending_.wait();
}

AnimationPlayerPool::Ptr NewAnimationPlayer() { return AnimationPlayerPool::Acquire(); }

void AnimationPlayer::Update(int32_t tick, const BoneCentre* centres, uint64_t count, const float*) {
  requestedTick = tick;
  ready = 0;
  if (pending_.valid()) WaitReady();
  // The task reads its own copy: the model may rebuild its centres meanwhile.
  if (centres != nullptr) {
    references_.assign(centres, centres + count);
  } else {
    references_.clear();
  }
  if (sampleOnCaller) {
    try {
      RunSampleTask();
    } catch (...) {
      std::promise<void> failed;
      failed.set_exception(std::current_exception());
      pending_ = failed.get_future();
    }
    return;
  }
  ThreadPool& target = pool != nullptr ? *pool : ThreadPool::Get();
  // A claim no earlier task holds any more is used again.
  if (claim_ == nullptr || claim_.use_count() != 1) {
    claim_ = std::make_shared<SampleClaim>();
  } else {
    claim_->taken.store(false, std::memory_order_relaxed);
  }
  pending_ = target.Post(
      [this, claim = claim_] {
        if (!claim->taken.exchange(true, std::memory_order_acq_rel)) RunSampleTask();
      },
      "AnimationSample");
}

void AnimationPlayer::WaitReady() {
  if (!pending_.valid()) throw std::future_error(std::future_errc::no_state);
  std::future<void> future = std::move(pending_);
  // A finished task (or one the pool dropped unrun) answers through its
  // future; one no worker has started yet is run here instead.
  const bool finished = future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  if (!finished && claim_ != nullptr && !claim_->taken.exchange(true, std::memory_order_acq_rel)) {
    RunSampleTask();  // throws what the task would have thrown
    return;
  }
  future.get();  // rethrows what the task threw
}

void AnimationPlayer::Reset() {
  if (pending_.valid()) WaitReady();
  ready = 1;
  active = 0;
  primaryPlaying = 0;
  secondaryPlaying = 0;
  hasOutput = 0;
  state = 2;
  layerMask = nullptr;
}

void AnimationPlayer::ApplyBones(BoneMatrix* output, uint64_t count, const IndexPairs& mapping, int32_t bone) {
  if (hasOutput == 0 || activeTrack == nullptr) return;
  if (bone < 0) {
    activeTrack->Apply(output, count, mapping);
  } else {
    activeTrack->ApplyOne(output, count, static_cast<uint16_t>(bone));
  }
}

void AnimationPlayer::ApplyChannels(float* output, uint64_t count, const IndexPairs& mapping, int32_t kind) {
  if (hasOutput == 0 || activeTrack == nullptr) return;
  activeTrack->ApplyChannels(output, count, mapping, kind);
}

void AnimationPlayer::SelectTrack(int32_t layer) {
  const SequenceSlot& slot = slots[kCurrentPrimary + layer];
  currentPoseSource = nullptr;
  if (HasClip(slot)) {
    sampledClipTracks[layer].slot = slot;
    activeTrack = &sampledClipTracks[layer];
    curveClipTracks[layer].Reset();
    frameTracks[layer].Reset();
    bakedTracks[layer].Reset();
    return;
  }
  if (slot.sequence && slot.sequence->highestBone > kBakedBoneThreshold) {
    bakedTracks[layer].wholePose = 0;
    bakedTracks[layer].slot = slot;
    activeTrack = &bakedTracks[layer];
    frameTracks[layer].Reset();
  } else {
    frameTracks[layer].Reset();
    frameTracks[layer].slot = slot;
    activeTrack = &frameTracks[layer];
    bakedTracks[layer].Reset();
  }
  sampledClipTracks[layer].Reset();
  curveClipTracks[layer].Reset();
}

PoseSource* AnimationPlayer::PrimaryPoseSource(uint64_t now) {
  const SequenceSlot& current = slots[kCurrentPrimary];
  if (!HasClip(current)) return nullptr;
  const SequenceSlot& previous = slots[kPreviousPrimary];
  if (HasClip(previous) && ClipBaseId(previous) == ClipBaseId(current) && now < primarySwitchTime + primarySwitchNs) {
    clipSources[0].Bind(previous);
    clipSources[1].Bind(current);
    transitions[3].Set(&clipSources[0], &clipSources[1], primarySwitchTime, primarySwitchNs);
    return &transitions[3];
  }
  clipSources[1].Bind(current);
  return &clipSources[1];
}

PoseSource* AnimationPlayer::SecondaryPoseSource(uint64_t now) {
  const SequenceSlot& current = slots[kCurrentSecondary];
  if (HasClip(current)) {
    const SequenceSlot& previous = slots[kPreviousSecondary];
    if (HasClip(previous) && ClipBaseId(previous) == ClipBaseId(current) &&
        now < secondarySwitchTime + secondarySwitchNs) {
      clipSources[2].Bind(previous);
      clipSources[3].Bind(current);
      transitions[1].Set(&clipSources[2], &clipSources[3], secondarySwitchTime, secondarySwitchNs);
      return &transitions[1];
    }
    clipSources[3].Bind(current);
    return &clipSources[3];
  }
  fadeSource.pose.Assign(fade.pose);
  fadeSource.holder = fade.holder;
  return &fadeSource;
}

void AnimationPlayer::RunSampleTask() {
  const uint64_t now = clock != nullptr ? clock() : 0;
  uint64_t* switchTimes[2] = {&primarySwitchTime, &secondarySwitchTime};
  for (int32_t layer = 0; layer < 2; ++layer) {
    SequenceSlot& requested = slots[kRequestedPrimary + layer];
    SequenceSlot& current = slots[kCurrentPrimary + layer];
    SequenceSlot& previous = slots[kPreviousPrimary + layer];
    if (current.sequence == requested.sequence) {
      current = requested;
    } else {
      previous = current;
      current = requested;
      *switchTimes[layer] = now;
    }
  }
  const uint8_t a = primaryPlaying;
  const uint8_t b = secondaryPlaying;
  const uint8_t s = secondaryTransition;
  enum class Route { PrimaryOnly, SecondaryOnly, Both };
  Route route;
  if (s == 1 && b == 0 && held.valid != 0) {
    // The secondary layer has just stopped: keep its last pose to fade out of.
    secondaryStopTime = now;
    fade.pose.Assign(held.pose);
    fade.holder = held.holder;
    held.valid = 0;
    primaryTransition = a;
    secondaryTransition = 0;
    if (a == 0) return;
    route = Route::PrimaryOnly;
  } else if (b == 1) {
    if (s == 0) secondaryStartTime = now;
    primaryTransition = a;
    secondaryTransition = 1;
    held.valid = 0;
    route = a == 0 ? Route::SecondaryOnly : Route::Both;
  } else {
    secondaryTransition = 0;
    held.valid = 0;
    primaryTransition = a;
    if (a == 0) return;
    route = Route::PrimaryOnly;
  }

  bool fadeIn = false;
  switch (route) {
    case Route::PrimaryOnly:
      if (!HasClip(slots[kCurrentPrimary])) {
        SelectTrack(0);
        break;
      }
      activeTrack = &poseSourceTrack;
      if (now < secondaryStopTime + secondaryFadeOutNs) {
        PoseSource* from = SecondaryPoseSource(now);
        PoseSource* to = PrimaryPoseSource(now);
        if (to != nullptr && SameBase(from->Status(), to->Status())) {
          transitions[2].Set(from, to, secondaryStopTime, secondaryFadeOutNs);
          currentPoseSource = &transitions[2];
        } else {
          currentPoseSource = to;
        }
      } else {
        currentPoseSource = PrimaryPoseSource(now);
      }
      poseSourceTrack.cell = &currentPoseSource;
      break;
    case Route::SecondaryOnly:
      if (!HasClip(slots[kCurrentSecondary])) {
        SelectTrack(1);
      } else {
        fadeIn = true;
      }
      break;
    case Route::Both:
      if (layerMask != nullptr) {
        interleavedTrack.layerMask = nullptr;
        interleavedTrack.firstSlot = slots[kCurrentPrimary];
        interleavedTrack.secondSlot = slots[kCurrentSecondary];
        interleavedTrack.layerMask = layerMask;
        activeTrack = &interleavedTrack;
        currentPoseSource = nullptr;
      } else if (!HasClip(slots[kCurrentSecondary])) {
        SelectTrack(1);
      } else if (!HasClip(slots[kCurrentPrimary])) {
        SelectTrack(0);
      } else {
        fadeIn = true;
      }
      break;
  }
  if (fadeIn) {
    activeTrack = &poseSourceTrack;
    if (now < secondaryStartTime + secondaryFadeInNs) {
      PoseSource* p = PrimaryPoseSource(now);
      PoseSource* sec = SecondaryPoseSource(now);
      if (p != nullptr && SameBase(p->Status(), sec->Status())) {
        transitions[0].Set(p, sec, secondaryStartTime, secondaryFadeInNs);
        currentPoseSource = &transitions[0];
      } else {
        currentPoseSource = sec;
      }
    } else {
      currentPoseSource = SecondaryPoseSource(now);
    }
    poseSourceTrack.cell = &currentPoseSource;
  }
  if (activeTrack == nullptr) return;
  TrackInput input;
  input.references = BoneReferences{references_.data(), references_.size()};
  input.now = now;
  activeTrack->Sample(input);
  hasOutput = 1;
  if (activeTrack == &poseSourceTrack && currentPoseSource != nullptr) {
    held.pose.Assign(poseSourceTrack.pose);
    held.holder = currentPoseSource->Status();
    held.valid = 1;
  }
}

}  // namespace hlx
