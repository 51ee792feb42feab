#include "anim/jobs/AnimationBakeTask.h"

#include <algorithm>

#include "core/containers/Array.h"

namespace hlx {

void AnimationBakeTask::operator()() const {
  if (!animation || frameSamples == nullptr || frameStates == nullptr) return;
  const CurveClip& clip = *animation;
  const uint64_t trackCount = clip.curves.size();
  // 1. The evaluators of every curve, once for the whole range: the curves'
  // evaluators keep the segment they last used, which the next frame's
  // evaluation mostly reuses. A buffer the block pools could not give
  // stays empty and its curves read as the bind pose.
  Array<Array<CurveEvaluator, ThreadBlockStorage>, ThreadBlockStorage> buffers;
  Array<CurveEvaluatorSpan, ThreadBlockStorage> tracks;
  if (trackCount != 0) {
    buffers.Allocate(trackCount);
    tracks.Allocate(buffers.count());
    for (uint64_t k = 0; k < tracks.count(); ++k) {
      buffers[k].Allocate(clip.curves[k].size());
      tracks[k] = CurveEvaluatorSpan{buffers[k].count(), buffers[k].data()};
    }
  }
  // 2. One sample per frame.
  const uint64_t limit = std::min<uint64_t>(frameSamples->size(), frameStates->size());
  for (uint64_t i = first; i < end && i < limit; ++i) {
    SharedRef<FrameSample> sample =
        FrameSamplePool::Acquire(clip, tracks.data(), tracks.count(), static_cast<float>(i));
    AnimationFrameRecord& record = (*frameSamples)[i];
    record.sample = std::move(sample);
    record.frame.reset();
    (*frameStates)[i] = state;
  }
  // 3. The evaluators go back to this worker's block pools as the arrays end.
}

}  // namespace hlx
