// AnimationDataRequest, AnimationDataInput, AnimationDataJob,
// AnimationDataResult and AnimationDataHandle: building the animation data
// of one sequence for one binding key on the asset workers.
//
// The sequence's asset set (AssetSet) gathers everything on the main
// thread — the per-frame records (frames of the frame groups, or samples
// baked from the skeletal clip), the frame durations and the skeletal
// clip — and makes a request with an empty AnimationSequence (the animation
// data; its first member is the loaded flag). The request copies all of it
// into its input; the job fills the sequence on a worker; Finish, on the
// main thread, makes the filled sequence the request's `data`.
// AnimationDataHandle is the caller's {data, request} pair and Resolve moves
// a finished request's data into it.
//
// Ownership: the request owns its input; the input owns copies of the
// records' references, the durations and the target entries, and one more
// use of the data and the clip; the job reads them in place. An input let
// go of leaves its lists, emptied with their room, to the next requests'
// inputs (a bounded process-wide list behind a lock). Inputs and results
// come from fixed pools of 96 slots, jobs from one of 192, requests from one
// of 96 (the heap when a pool is full).
//
// Threads: construction, Poll, Finish, Cancel and Resolve on the main thread;
// Run on one asset worker, holding the input's `lock` for the whole build.
// Cancel only try-locks that lock, so a cancel during a build leaves the
// input alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "anim/AnimationFrame.h"
#include "anim/AnimationSequence.h"
#include "anim/CurveClip.h"
#include "anim/FrameSample.h"
#include "anim/LocalPose.h"
#include "assets/pool/AssetPools.h"
#include "assets/pool/AssetRequest.h"

namespace hlx {

inline constexpr int32_t kAnimationDataRequestSlots = 96;

// One per-frame record: the frame of a frame group, or a sample baked from
// the skeletal clip. Both may be empty (a frame whose group holds nothing).
struct AnimationFrameRecord {
  std::shared_ptr<const AnimationFrame> frame;
  SharedRef<FrameSample> sample;
};
using AnimationFrameRecords = std::vector<AnimationFrameRecord>;

// One entry of the target model's entry array: three floats and an int.
struct AnimationTargetEntry {
  std::array<float, 3> position{0.0f, 0.0f, 0.0f};
  int32_t value = 0;
};
using AnimationTargetEntries = std::vector<AnimationTargetEntry>;

// Its lists, emptied, are kept for the next inputs when it goes (on
// whichever thread lets go of it last).
class AnimationDataInput final : public AssetObject {
 public:
  ~AnimationDataInput() override;

  std::mutex lock;  // held by the job for the whole build
  std::shared_ptr<AnimationSequence> data;
  AnimationFrameRecords loaded;
  std::vector<uint32_t> durations;
  AnimationTargetEntries targetEntries;
  std::shared_ptr<const CurveClip> base;
};

// What a finished job hands to Finish: one reference to the filled data.
class AnimationDataResult final : public AssetObject {
 public:
  std::shared_ptr<AnimationSequence> data;
};

class AnimationDataJob final : public AssetJob {
 public:
  int32_t GetKind() const override { return kAssetJobAnimationData; }
  // Always Done; an input without data leaves `result` empty.
  const AssetStatus& Run(void* context) override;
};

class AnimationDataRequest final : public AssetRequest {
 public:
  AnimationDataRequest(int32_t priority, const std::shared_ptr<AnimationSequence>& data,
                       const AnimationFrameRecords& loaded, const std::vector<uint32_t>& durations,
                       const AnimationTargetEntries* target, const std::shared_ptr<const CurveClip>& base);
  ~AnimationDataRequest() override;

  void Cancel() override;
  const AssetStatus& Poll(ArchiveSet* cacheContext, AssetDefinitionContext* definitionContext) override;
  SharedRef<AssetJob> CreateJob() override;
  SharedRef<AssetObject> Finish(const SharedRef<AssetObject>& finishedJobResult) override;
  SharedRef<AssetObject>* GetData() override { return &dataInput; }

  AnimationDataInput* Input() const { return static_cast<AnimationDataInput*>(dataInput.get()); }

  std::shared_ptr<AnimationSequence> data;  // empty until Finish
  SharedRef<AssetObject> dataInput;         // always an AnimationDataInput
};

// A new request from the request pool (the heap when the pool is full).
SharedRef<AnimationDataRequest> MakeAnimationDataRequest(int32_t priority,
                                                         const std::shared_ptr<AnimationSequence>& data,
                                                         const AnimationFrameRecords& loaded,
                                                         const std::vector<uint32_t>& durations,
                                                         const AnimationTargetEntries* target,
                                                         const std::shared_ptr<const CurveClip>& base);

// The caller's pair: the data it plays and the request that builds it.
struct AnimationDataHandle {
  std::shared_ptr<AnimationSequence> data;
  SharedRef<AnimationDataRequest> request;

  // Whether the handle holds loaded data, taking it from its finished
  // request when it can. Main thread.
  bool Resolve();
};

}  // namespace hlx
