// AnimationBakeTask: one thread-pool task that bakes a range of a skeletal
// clip's frames into pooled FrameSamples for the clip's asset set.
//
// AssetSet::Update sizes the set's frame samples and frame states to the
// clip's frame count, splits the frames over the thread pool's workers and
// posts one task per range. A task takes its curve evaluators once, from its
// worker's block pools, and for every frame i of its range, in order,
// evaluates the clip at time i into a sample from FrameSamplePool, stores it
// as entry i of the frame samples (releasing what was there: an earlier
// sample, or the frame of a frame group) and sets entry i of the frame states
// to its state value. Afterwards it gives the evaluators back.
//
// Ownership: the task holds a reference to the clip for as long as it runs;
// the arrays it writes are the asset set's, which waits for its tasks before
// it lets anything else touch them (and in its destructor). The evaluator
// storage is the task's own and never leaves its thread.
//
// Threads: the tasks of one clip run at once on different workers over
// ranges that do not overlap, so every entry has one writer and needs no
// lock; nobody reads an entry before the task of its range has finished.
// The sample pool's mutex is held only while a slot is taken or given back,
// never while a frame is evaluated.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/CurveClip.h"
#include "anim/jobs/AnimationDataRequest.h"

namespace hlx {

struct AnimationBakeTask {
  uint64_t first = 0;  // the frames first <= i < end
  uint64_t end = 0;
  std::shared_ptr<const CurveClip> animation;     // the curve set; kept alive while the task runs
  AnimationFrameRecords* frameSamples = nullptr;  // the target set's, sized before the task is posted
  std::vector<uint32_t>* frameStates = nullptr;   // likewise
  uint32_t state = 1;                             // stored for every baked frame

  // The body. Frames past either array are not baked: arrays the caller
  // sized too short are never written past their end.
  void operator()() const;
};

}  // namespace hlx
