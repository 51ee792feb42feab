// AnimationPlayer: animates one model. The model's meshes hold a pointer to
// it (through the model's ModelAnimationPlayer interface); each Update posts
// one sample task to the thread pool, and every user waits for it
// (WaitReady) before touching the player again, so at most one sample task
// per player runs at a time. The task and its end are told through a record
// the player keeps from sample to sample (a crowd's players post every
// frame: a future and its packaged task would take two heap blocks a post). The users wait for the
// sample right after asking for it: a wait that finds the task not yet
// started by a worker runs it itself, so a caller never sleeps until a busy
// machine schedules a worker for a sample it could take at once (the task,
// when a worker reaches it, then finds it taken and does nothing).
//
// The player plays a primary and a secondary layer. Its users fill the
// requested slots and the playing bytes; the sample task moves the requested
// slots on to current (the old current becoming previous), chooses the
// track that plays them — the frame track, the baked-frame track (frame
// sequences moving more than 20 bones), the sampled-clip track, the
// interleaved track (two frame sequences split by a layer mask) or the
// pose-source track (skeletal clips with their crossfades: 300 ms between
// clips of one base on a layer, 200 ms into and 300 ms out of the secondary
// layer) — and samples it. The meshes then read bones and channels of the
// active track (ApplyBones, ApplyChannels).
//
// Players come from a pool of 4096 slots with its own mutex, then from the
// heap. The player owns its tracks, pose sources and snapshot poses; the
// sequences are shared. Renew makes a player as new in its place for a next
// user.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <vector>

#include "anim/CurveClipTrack.h"
#include "anim/FrameTrack.h"
#include "anim/LocalPose.h"
#include "anim/PoseSource.h"
#include "anim/SkeletalTracks.h"
#include "core/memory/FixedPool.h"
#include "model/mesh/GpuBufferSet.h"

namespace hlx {

class ThreadPool;

// A snapshot of the last skeletal output pose with the skeleton it belongs to.
struct HeldPose {
  LocalPose pose;
  SkeletonHolder holder;
  uint8_t valid = 0;
};

class AnimationPlayer final : public ModelAnimationPlayer {
 public:
  static constexpr uint64_t kPrimarySwitchNs = 300000000;
  static constexpr int32_t kBakedBoneThreshold = 20;

  enum Slot { kRequestedPrimary = 0, kRequestedSecondary, kCurrentPrimary, kCurrentSecondary, kPreviousPrimary,
              kPreviousSecondary, kSlotCount };

  AnimationPlayer();
  ~AnimationPlayer() override;
  AnimationPlayer(const AnimationPlayer&) = delete;
  AnimationPlayer& operator=(const AnimationPlayer&) = delete;

  // The pool the sample tasks go to (the shared pool when not set) and the
  // clock they read (nanoseconds); both set before the first Update.
  ThreadPool* pool = nullptr;
  uint64_t (*clock)() = nullptr;
  // Set by a user that poses its model from every sample right after asking
  // for it: Update then samples on the calling thread, since a posted task
  // would only wake a worker for the caller to wait on. A sample that throws
  // leaves its failure pending, for WaitReady to throw as a task's would.
  bool sampleOnCaller = false;

  void Update(int32_t tick, const BoneCentre* centres, uint64_t count, const float* matrix) override;
  bool Pending() const { return pending_; }
  // Waits for the pending sample task (running it here when no worker has
  // started it); throws std::future_error without one.
  void WaitReady();
  void Reset();
  // Makes the player as new for its next model (no slot, sequence, track,
  // pose, timing or sample of the last), keeping its sample claim, its
  // centres' room and its frame tracks' pose room (at defaults): an animator kept for the next actor keeps its player. A
  // pending sample is waited for first, and what it threw is dropped (the
  // user it was for is gone).
  void Renew();
  // Runs on a worker: brings the slots up to date, picks a track and samples it.
  void RunSampleTask();

  // Bones of the active track into output (count entries): all mapped
  // pairs when bone < 0, else only `bone` into entry 0. Nothing before the
  // first completed sample.
  void ApplyBones(BoneMatrix* output, uint64_t count, const IndexPairs& mapping, int32_t bone);
  void ApplyChannels(float* output, uint64_t count, const IndexPairs& mapping, int32_t kind);

  void SelectTrack(int32_t layer);
  PoseSource* PrimaryPoseSource(uint64_t now);
  PoseSource* SecondaryPoseSource(uint64_t now);

  SequenceSlot slots[kSlotCount];
  uint8_t primaryPlaying = 0;
  uint8_t secondaryPlaying = 0;
  uint8_t primaryTransition = 0;
  uint8_t secondaryTransition = 0;
  uint8_t hasOutput = 0;
  uint64_t primarySwitchTime = 0;
  uint64_t secondarySwitchTime = 0;
  uint64_t secondaryStartTime = 0;
  uint64_t secondaryStopTime = 0;
  const std::vector<uint8_t>* layerMask = nullptr;
  AnimationTrack* activeTrack = nullptr;

  InterleavedFrameTrack interleavedTrack;
  PoseSourceTrack poseSourceTrack;
  FrameTrack frameTracks[2];
  BakedFrameTrack bakedTracks[2];
  SampledClipTrack sampledClipTracks[2];
  CurveClipTrack curveClipTracks[2];

  PoseSource* currentPoseSource = nullptr;  // the cell the pose-source track reads
  PoseTransition transitions[4];  // secondary fade-in, secondary switch, secondary fade-out, primary switch
  ClipPoseSource clipSources[4];  // previous primary, current primary, previous secondary, current secondary
  LocalPosePoseSource fadeSource;
  HeldPose held;
  HeldPose fade;

  uint64_t primarySwitchNs = kPrimarySwitchNs;
  uint64_t secondarySwitchNs = 300000000;
  uint64_t secondaryFadeInNs = 200000000;
  uint64_t secondaryFadeOutNs = 300000000;

 private:
  // Who runs a posted sample: the worker or the waiting caller, whichever
  // takes it first, and, when the worker took it, its end. Held by the
  // player and by the posted task while it is queued; the last of them
  // deletes it. The task reads only this once the caller has taken the
  // sample (the player may be gone by then). Used again by the next post
  // once the task has let go of it.
  struct SampleClaim {
    AnimationPlayer* player = nullptr;
    std::atomic<int32_t> holders{1};
    std::atomic<bool> taken{false};
    std::atomic<bool> finished{false};  // the worker ran the sample
    std::exception_ptr failure;         // what it threw; read once finished
  };
  static void RunPosted(SampleClaim* claim);
  static void Release(SampleClaim* claim);

  std::vector<BoneCentre> references_;
  bool pending_ = false;        // a sample asked for and not yet waited for
  std::exception_ptr failure_;  // a sample run by the caller threw this
  SampleClaim* claim_ = nullptr;  // the last posted sample's
};

inline constexpr int32_t kAnimationPlayerPoolSlots = 4096;
using AnimationPlayerPool = FixedUniquePool<AnimationPlayer, kAnimationPlayerPoolSlots>;

// A new player from the pool, or from the heap once all slots are in use.
AnimationPlayerPool::Ptr NewAnimationPlayer();

}  // namespace hlx
