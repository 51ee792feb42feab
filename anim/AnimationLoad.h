// RunAnimationLoadJob: makes an AnimationSequence playable from its loaded
// frames on the asset worker that loaded them. A frame sequence gets its
// start ticks and one baked frame per frame (blocks of the baked-frame
// pool, then the heap); a skeletal sequence (one with a CurveClip) is
// sampled once per tick over the thread pool (AnimationSequence::Build).
//
// The caller holds the request's lock; the sequence is not yet shared with
// any player (players read it only once `loaded` is 1). A second load of the
// same sequence replaces every reference of the first.
#pragma once

#include <memory>
#include <vector>

#include "anim/AnimationSequence.h"
#include "anim/FrameSampling.h"

namespace hlx {

class ThreadPool;

// frames and lengths.lengths have one entry per frame (the shorter count
// is used); pool null samples a clip on the calling thread.
void RunAnimationLoadJob(AnimationSequence& sequence, const std::vector<std::shared_ptr<const AnimationFrame>>& frames,
                         const FrameLengths& lengths, const BoneReferences& references,
                         std::shared_ptr<const CurveClip> clip, ThreadPool* pool);

}  // namespace hlx
