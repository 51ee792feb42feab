// SkeletalSequence: the skeletal use of an AnimationSequence — a CurveClip
// sampled once into one LocalPose per whole tick (AnimationSequence::Build
// splits the ticks over the thread pool's workers, one ClipRangeTask each),
// and the reading of those poses at a clock time (AnimationSequence::Sample).
#pragma once

#include "anim/AnimationSequence.h"

namespace hlx {

using SkeletalSequence = AnimationSequence;

}  // namespace hlx
