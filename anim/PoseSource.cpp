/*
 * Produces the pose to show at a given time, either read from one bound clip or crossfaded between
 * two other sources. The caller asks Status for the skeleton, sizes the pose to its bones and then
 * calls Sample, which leaves that pose untouched when no source is ready.
 */
#include "anim/PoseSource.h"

namespace hlx {

const std::vector<SkeletonBone>* SkeletonHolder::Skeleton() const {
  if (!base || skeleton >= base->skeletons.size()) return nullptr;
  return &base->skeletons[skeleton];
}

void PoseTransition::Set(PoseSource* fromSource, PoseSource* toSource, uint64_t startNs, uint64_t durationNs) {
  from = fromSource;
  to = toSource;
  start = startNs;
  duration = durationNs;
}

// The from source names the skeleton while it is ready; the to source is asked only when from has
// none.
SkeletonHolder PoseTransition::Status() {
  SkeletonHolder a = from != nullptr ? from->Status() : SkeletonHolder{};
  if (a.Ready()) return a;
  return to != nullptr ? to->Status() : SkeletonHolder{};
}

void PoseTransition::Sample(LocalPose& out, uint64_t now) {
  const bool aReady = from != nullptr && from->Status().Ready();
  const bool bReady = to != nullptr && to->Status().Ready();
  LocalPose first;
  LocalPose second;
  first.Resize(out.Count(), false);
  second.Resize(out.Count(), false);
  auto take = [&](PoseSource* source, bool ready) {
    if (!ready) return;
    source->Sample(first, now);
    out.Assign(first);
  };
  // With start 100 and duration 50, a now of 125 gives x 0.5, and from 150 on the fade is over. A
  // zero duration skips it.
  if (duration != 0 && now < start + duration) {
    const float x = now > start ? static_cast<float>(now - start) / static_cast<float>(duration) : 0.0f;
    if (x != 0.0f && bReady) {
      if (x != 1.0f && aReady) {
        from->Sample(first, now);
        to->Sample(second, now);
        out.Resize(first.Count(), true);
        LocalPose::Blend(out, first, second, x);
      } else {
        take(to, true);
      }
    } else {
      take(from, aReady);
    }
    return;
  }
  if (bReady) {
    take(to, true);
  } else {
    take(from, aReady);
  }
}

void ClipPoseSource::Bind(const SequenceSlot& source) {
  slot = source;
  // Cleared first, so that rebinding to a slot without a clip doesn't keep the former clip's base.
  holder = SkeletonHolder{};
  if (slot.sequence && slot.sequence->clip) {
    holder.base = slot.sequence->clip->base;
    holder.skeleton = slot.sequence->clip->skeletonIndex;
  }
}

void ClipPoseSource::Sample(LocalPose& out, uint64_t now) {
  if (!slot.sequence) return;
  LocalPose sampled;
  slot.sequence->Sample(slot.state, now, sampled);
  out.Assign(sampled);
}

}  // namespace hlx
