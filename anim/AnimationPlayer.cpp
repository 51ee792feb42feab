/*
 * Samples an animation pose, usually on a worker thread, and lets the owner apply it afterwards.
 * Update copies the bone centres and posts a task; WaitReady waits for that task or runs the
 * sample itself. RunSampleTask moves the requested slots into the current ones, chooses a track
 * and any blends, and samples it; ApplyBones and ApplyChannels read the chosen track. Player and
 * queued task share a counted SampleClaim, and whichever sets its taken flag first runs the
 * sample. The sample uses the player's own fields, so they must be left alone until it ends.
 */
#include "anim/AnimationPlayer.h"

#include <chrono>
#include <new>

#include "core/threads/ThreadPool.h"

namespace hlx {

namespace {

// Compares ids and not pointers, so two separately held bases with one id still blend. A missing
// base matches nothing.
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
  // A posted sample no worker has started is not run any more; one a worker
  // runs is waited for, since it reads the player.
  if (pending_ && claim_ != nullptr && claim_->taken.exchange(true, std::memory_order_acq_rel)) {
    claim_->finished.wait(false, std::memory_order_acquire);
  }
  Release(claim_);
}

AnimationPlayerPool::Ptr NewAnimationPlayer() { return AnimationPlayerPool::Acquire(); }

// The player and each queued task hold one count. The acquire-release decrement makes the other
// holders' writes visible to the one that deletes.
void AnimationPlayer::Release(SampleClaim* claim) {
  if (claim != nullptr && claim->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete claim;
}

// When taken is already set, this touches the claim and not the player, which may have been
// destroyed while the task was queued.
void AnimationPlayer::RunPosted(SampleClaim* claim) {
  if (!claim->taken.exchange(true, std::memory_order_acq_rel)) {
    try {
      claim->player->RunSampleTask();
    } catch (...) {
      claim->failure = std::current_exception();
    }
    // The failure is stored before this release, so a waiter that sees finished can read it.
    claim->finished.store(true, std::memory_order_release);
    claim->finished.notify_all();
  }
  Release(claim);
}

void AnimationPlayer::Update(int32_t tick, const BoneCentre* centres, uint64_t count, const float*) {
  requestedTick = tick;
  ready = 0;
  // The earlier sample may still be reading references_, so it has to end before the copy below.
  // This call can throw what that sample threw.
  if (pending_) WaitReady();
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
      // Keeps the failure for WaitReady, so a caller sees it at the same point as with a posted
      // sample. On success pending_ stays false, since nothing is left to wait for.
      failure_ = std::current_exception();
      pending_ = true;
    }
    return;
  }
  ThreadPool& target = pool != nullptr ? *pool : ThreadPool::Get();
  // The claim is used again once no earlier task holds it.
  if (claim_ == nullptr || claim_->holders.load(std::memory_order_acquire) != 1) {
    Release(claim_);
    claim_ = new SampleClaim;
    claim_->player = this;
  } else {
    // Reuse needs a holder count of 1: clearing taken while an old task was still queued would let
    // that task run an extra sample.
    claim_->taken.store(false, std::memory_order_relaxed);
    claim_->finished.store(false, std::memory_order_relaxed);
    claim_->failure = nullptr;
  }
  // The task's hold is counted before posting, because a worker may run and release it before
  // PostUnwaited returns.
  claim_->holders.fetch_add(1, std::memory_order_relaxed);
  pending_ = true;
  SampleClaim* claim = claim_;
  // Dropped unrun (the pool is stopping): the wait runs the sample here.
  if (!target.PostUnwaited([claim] { RunPosted(claim); }, "AnimationSample")) Release(claim);
}

void AnimationPlayer::WaitReady() {
  if (!pending_) throw std::future_error(std::future_errc::no_state);
  // Cleared before anything below can throw, so a failed sample is reported once and the player
  // can go on.
  pending_ = false;
  if (failure_) {
    const std::exception_ptr failure = std::move(failure_);
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }
  if (claim_ == nullptr) return;
  // A sample no worker has started yet is run here instead; one a worker
  // took is waited for, and what it threw is thrown here.
  if (!claim_->taken.exchange(true, std::memory_order_acq_rel)) {
    RunSampleTask();  // throws what the task would have thrown
    return;
  }
  claim_->finished.wait(false, std::memory_order_acquire);
  if (claim_->failure) {
    const std::exception_ptr failure = std::move(claim_->failure);
    claim_->failure = nullptr;
    std::rethrow_exception(failure);
  }
}

void AnimationPlayer::Reset() {
  // Waits first because a running sample would write some of these fields again. activeTrack keeps
  // its pointer, but with hasOutput at 0 the Apply calls return at once.
  if (pending_) WaitReady();
  ready = 1;
  active = 0;
  primaryPlaying = 0;
  secondaryPlaying = 0;
  hasOutput = 0;
  state = 2;
  layerMask = nullptr;
}

void AnimationPlayer::Renew() {
  if (pending_) {
    try {
      WaitReady();
    } catch (...) {
    }
  }
  // A claim a queued task still holds stays with the task; the next post
  // makes one.
  SampleClaim* claim = claim_;
  if (claim != nullptr && claim->holders.load(std::memory_order_acquire) != 1) {
    Release(claim);
    claim = nullptr;
  }
  // With claim_ null the destructor below releases nothing, and the saved claim survives. Its
  // player pointer stays right because the new player is built at the same address.
  claim_ = nullptr;
  std::vector<BoneCentre> references = std::move(references_);
  references.clear();
  // The frame tracks' pose room stays too, at defaults (identity bones):
  // the next sample sizes it again only for a model with more bones.
  PoseBuffer frames[2] = {std::move(frameTracks[0].pose), std::move(frameTracks[1].pose)};
  PoseBuffer baked[2] = {std::move(bakedTracks[0].pose), std::move(bakedTracks[1].pose)};
  this->~AnimationPlayer();
  new (this) AnimationPlayer();
  claim_ = claim;
  references_ = std::move(references);
  for (int32_t i = 0; i < 2; ++i) {
    frameTracks[i].pose = std::move(frames[i]);
    frameTracks[i].pose.ResetToDefaults();
    bakedTracks[i].pose = std::move(baked[i]);
    bakedTracks[i].pose.ResetToDefaults();
  }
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

// Routes one layer to a single track: clips to the sampled track, sequences with bones above the
// threshold to the baked track, the rest to the frame track. The layer's other tracks are reset.
// currentPoseSource becomes null so that RunSampleTask does not store this result as the held
// pose.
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

// Returns pointers into the player's own members, so each use has a fixed place: clip sources 0
// and 1 with transition 3 here, 2 and 3 with transition 1 for the secondary layer, and transitions
// 0 and 2 for fading that layer in and out. Sharing one would overwrite a blend nested in another.
PoseSource* AnimationPlayer::PrimaryPoseSource(uint64_t now) {
  const SequenceSlot& current = slots[kCurrentPrimary];
  if (!HasClip(current)) return nullptr;
  const SequenceSlot& previous = slots[kPreviousPrimary];
  // The end is exclusive: a switch at 1000 lasting 200 blends at 1199 and plays the current clip
  // alone at 1200.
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
  // Without a clip the pose saved when the layer stopped stands in, so this method never returns
  // null and callers use its result unchecked.
  fadeSource.pose.Assign(fade.pose);
  fadeSource.holder = fade.holder;
  return &fadeSource;
}

void AnimationPlayer::RunSampleTask() {
  // Read once, so every fade in this sample is measured against the same moment.
  const uint64_t now = clock != nullptr ? clock() : 0;
  uint64_t* switchTimes[2] = {&primarySwitchTime, &secondarySwitchTime};
  for (int32_t layer = 0; layer < 2; ++layer) {
    SequenceSlot& requested = slots[kRequestedPrimary + layer];
    SequenceSlot& current = slots[kCurrentPrimary + layer];
    SequenceSlot& previous = slots[kPreviousPrimary + layer];
    // The same sequence only refreshes the slot's other fields. A different one moves the old slot
    // to previous and stamps the time, which starts a blend.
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
  // secondaryTransition still holds the last sample's state, so 1 here with secondaryPlaying at 0
  // marks the first sample after a stop.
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
    // Stamped only on the layer's first sample; stamping each time would keep the fade-in at its
    // start.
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
        // Poses over different bases have no matching bones to blend, so the primary layer takes
        // over at once.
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
      // A mask uses both layers together, without fades. Without one, blending needs a clip on
      // both layers; a layer lacking a clip is played alone, the secondary being checked first.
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
  // Any pose-source result is kept, but the next sample uses it only if the secondary layer was
  // playing in this one and has stopped since. Otherwise it is marked invalid there.
  if (activeTrack == &poseSourceTrack && currentPoseSource != nullptr) {
    held.pose.Assign(poseSourceTrack.pose);
    held.holder = currentPoseSource->Status();
    held.valid = 1;
  }
}

}  // namespace hlx
