/*
 * Plays frame sequences: a track finds the current and next frame for a time, interpolates between
 * them and hands out bones and channels through index mappings. Sample comes before Apply and
 * ApplyChannels, because it fills the pose or records the time those calls look up again. Live
 * frames are applied slot by slot to a pose, which two tracks can share when the first resets it
 * and the second carries on from there. Baked frames skip that walk, as their finished matrices
 * are blended directly.
 */
#include "anim/FrameTrack.h"

#include <algorithm>

#include "anim/AnimationDefaults.h"

namespace hlx {

namespace {

struct FramePair {
  std::shared_ptr<const AnimationFrame> current;
  std::shared_ptr<const AnimationFrame> next;
  float fraction = 0.0f;
};

// A start time still ahead counts as zero elapsed; the bare unsigned subtraction would wrap to a
// huge value.
uint64_t Elapsed(const ClipState& state, uint64_t now) { return now > state.startTime ? now - state.startTime : 0; }

FramePair FramesOf(const SequenceSlot& slot, uint64_t now) {
  FramePair p;
  if (!slot.sequence) return p;
  const AnimationSequence& s = *slot.sequence;
  const FramePosition at =
      FindFrame(s, Elapsed(slot.state, now), slot.state.loopFrames, slot.state.playMode, slot.state.wrap);
  // A negative index turns into a huge size_t in the cast, so this one test rejects both ends of
  // the range.
  if (static_cast<size_t>(at.current) < s.frames.size()) p.current = s.frames[static_cast<size_t>(at.current)];
  p.next = p.current;
  if (at.hasNext && static_cast<size_t>(at.next) < s.frames.size()) p.next = s.frames[static_cast<size_t>(at.next)];
  p.fraction = at.fraction;
  return p;
}

// The neutral value a slot blends from or to when only one frame has it. A scale of 2 found only
// in the next frame is thus 1.5 at fraction 0.5, since the missing side counts as 1.
FrameTransform DefaultTransform(TransformKind kind) {
  FrameTransform t;
  if (kind == TransformKind::Scale || kind == TransformKind::TextureScale) {
    for (float& v : t.values) v = 1.0f;
  }
  return t;
}

BoneMatrix BoneOf(const BakedFrame* frame, uint32_t j) {
  if (frame == nullptr || j >= frame->pose.boneMatrices.size()) return IdentityBone();
  return frame->pose.boneMatrices[j];
}

// True when a value stays at the current frame's instead of blending: bit 2 of the current frame's
// flag stops the blend out of it, bit 1 of the next frame's flag the blend into it.
// FrameTrack::Sample tests the mode bits of live transforms the same way. A missing frame or flag
// does not hold.
bool Holds(const BakedFrame* c, const BakedFrame* x, uint32_t j, const std::vector<uint8_t> BakedFrame::*flags) {
  if (c != nullptr && j < (c->*flags).size() && ((c->*flags)[j] & 2) != 0) return true;
  return x != nullptr && j < (x->*flags).size() && ((x->*flags)[j] & 1) != 0;
}

BoneMatrix BlendBone(const BakedFrame* c, const BakedFrame* x, uint32_t j, float f) {
  const BoneMatrix a = BoneOf(c, j);
  if (Holds(c, x, j, &BakedFrame::boneFlags)) return a;
  const BoneMatrix b = BoneOf(x, j);
  BoneMatrix r;
  for (int k = 0; k < 12; ++k) r.m[k] = a.m[k] + (b.m[k] - a.m[k]) * f;
  return r;
}

}  // namespace

void FrameTrack::Sample(const TrackInput& input) {
  const FramePair pair = FramesOf(slot, input.now);
  sampled = 1;
  // Without the current frame there is no slot table to walk: nothing is applied.
  if (slot.state.startTime == kNotStarted || !pair.current || !pair.current->base || !slot.sequence) return;
  const AnimationFrame& a = *pair.current;
  const AnimationFrame& b = pair.next ? *pair.next : a;
  // Only the track that owns the pose sizes and clears it. The second sequence's frames are
  // measured too, because its track later writes into this pose without reserving room.
  if (basePose == nullptr) {
    FrameExtents e = FrameIndexExtents(&a, &b);
    if (second != nullptr && second->sequence) {
      const FramePair other = FramesOf(*second, input.now);
      MergeExtents(e, FrameIndexExtents(other.current.get(), other.next.get()));
    }
    ReserveForExtents(pose, e);
    pose.ResetToDefaults();
  }
  PoseBuffer& target = basePose != nullptr ? *basePose : pose;
  const FrameBase& base = *a.base;
  const bool curves = slot.sequence->clip != nullptr;
  const float f = pair.fraction;
  float pivot[3] = {0, 0, 0};
  // ia and ib move through both transform lists once, alongside the slots, so each list must
  // ascend by slot. If a list names a slot twice, the first entry is used and the other is passed
  // over at the next slot.
  size_t ia = 0;
  size_t ib = 0;
  for (int32_t s = 0; s < static_cast<int32_t>(base.SlotCount()); ++s) {
    while (ia < a.transforms.size() && a.transforms[ia].slot < s) ++ia;
    while (ib < b.transforms.size() && b.transforms[ib].slot < s) ++ib;
    const bool hasI = ia < a.transforms.size() && a.transforms[ia].slot == s;
    const bool hasJ = ib < b.transforms.size() && b.transforms[ib].slot == s;
    if (!hasI && !hasJ) continue;
    const TransformKind kind = base.slotKinds[static_cast<size_t>(s)];
    // Origin slots ignore the mask, since the pivot they leave behind serves later slots of either
    // track. Slots past the end of the mask read as 0 and so go to the track whose acceptedMask is
    // 0.
    if (layerMask != nullptr && kind != TransformKind::Origin) {
      const uint8_t m = static_cast<size_t>(s) < layerMask->size() ? (*layerMask)[static_cast<size_t>(s)] : 0;
      if (m != acceptedMask) continue;
    }
    const FrameTransform I = hasI ? a.transforms[ia] : DefaultTransform(kind);
    const FrameTransform J = hasJ ? b.transforms[ib] : DefaultTransform(kind);
    const int32_t pivotSlot = I.pivotSlot != -1 ? I.pivotSlot : J.pivotSlot;
    float values[3] = {I.values[0], I.values[1], I.values[2]};
    Quaternion q = I.rotation;
    if ((I.mode & 2) == 0 && (J.mode & 1) == 0) {
      if (kind == TransformKind::Rotate) {
        q = SlerpRotation(I.rotation, J.rotation, f);
      } else {
        for (int k = 0; k < 3; ++k) values[k] = I.values[k] + (J.values[k] - I.values[k]) * f;
      }
    }
    // A sequence with a clip brings its pivot in the next frame's transform. Otherwise the pivot
    // is worked out with the target pose as the earlier slots left it, so slot order matters.
    if (curves) {
      for (int k = 0; k < 3; ++k) pivot[k] = J.pivot[k];
    } else {
      ComputeTransformPivot(base, kind, s, values, pivotSlot, pivot, target, input.references);
    }
    if (kind == TransformKind::Origin) continue;
    const std::vector<uint16_t>& group = base.labelGroups[static_cast<size_t>(s)];
    switch (ClassOf(kind)) {
      case TransformClass::Bone:
        ApplyBoneTransform(kind, values, Matrix3::FromQuaternion(q), pivot, group, target);
        break;
      case TransformClass::Colour:
        ApplyColourTransform(kind, values, curves, group, target);
        break;
      case TransformClass::Texture:
        ApplyTextureTransform(kind, values, group, target);
        break;
      case TransformClass::None:
        break;
    }
  }
}

void FrameTrack::Apply(BoneMatrix* output, uint64_t count, const IndexPairs& mapping) {
  CopyBones(basePose != nullptr ? *basePose : pose, output, count, mapping);
}

void FrameTrack::ApplyChannels(float* output, uint64_t count, const IndexPairs& mapping, int32_t kind) {
  CopyChannels(pose, output, count, mapping, kind);
}

// Drops the borrowed pointers; the slot and the contents of the pose stay.
void FrameTrack::Reset() {
  layerMask = nullptr;
  acceptedMask = 1;
  basePose = nullptr;
  second = nullptr;
  sampled = 0;
}

// Wires both tracks anew on each call: first takes the slots whose mask is 1, second those with 0,
// and both write into first.pose. First has to run before second because it clears that shared
// pose. Without a layer mask both apply all their slots.
void InterleavedFrameTrack::Sample(const TrackInput& input) {
  first.acceptedMask = 1;
  first.layerMask = layerMask;
  first.basePose = nullptr;
  first.slot = firstSlot;
  first.second = &secondSlot;
  second.acceptedMask = 0;
  second.layerMask = layerMask;
  second.second = nullptr;
  second.slot = secondSlot;
  second.basePose = &first.pose;
  first.Sample(input);
  second.Sample(input);
}

void InterleavedFrameTrack::Apply(BoneMatrix* output, uint64_t count, const IndexPairs& mapping) {
  first.Apply(output, count, mapping);
  second.Apply(output, count, mapping);
}

// Both sequences were applied to first.pose, so it holds the combined channels.
void InterleavedFrameTrack::ApplyChannels(float* output, uint64_t count, const IndexPairs& mapping, int32_t kind) {
  CopyChannels(first.pose, output, count, mapping, kind);
}

// The returned pointers are borrowed from the sequence. Unlike FramesOf, a missing next frame
// stays null, which sends callers to their single-frame branch.
BakedFrameTrack::Pair BakedFrameTrack::Find(uint64_t now) const {
  Pair p;
  if (!slot.sequence || slot.state.startTime == kNotStarted) return p;
  const AnimationSequence& s = *slot.sequence;
  p.started = true;
  const FramePosition at =
      FindFrame(s, Elapsed(slot.state, now), slot.state.loopFrames, slot.state.playMode, slot.state.wrap);
  if (static_cast<size_t>(at.current) < s.bakedFrames.size()) p.current = s.bakedFrames[at.current].get();
  if (at.hasNext && static_cast<size_t>(at.next) < s.bakedFrames.size()) p.next = s.bakedFrames[at.next].get();
  p.fraction = at.fraction;
  return p;
}

void BakedFrameTrack::Sample(const TrackInput& input) {
  // Kept for ApplyChannels, and for Apply when wholePose is 0: they find the frames again and
  // blend straight into the output.
  now_ = input.now;
  sampled = 1;
  if (wholePose == 0) return;
  // The clamp comes before the narrowing cast, where a count of 0x100000000 would become 0.
  pose.Grow(static_cast<uint32_t>(std::min<uint64_t>(input.references.count, 0xFFFFFFFFu)));
  const Pair p = Find(input.now);
  if (p.started && p.current != nullptr && p.next != nullptr) {
    pose.Grow(p.current->pose.bones);
    const uint32_t n = std::min<uint32_t>(p.current->pose.bones, static_cast<uint32_t>(pose.boneMatrices.size()));
    for (uint32_t j = 0; j < n; ++j) pose.boneMatrices[j] = BlendBone(p.current, p.next, j, p.fraction);
  } else if (p.started && (p.current != nullptr || p.next != nullptr)) {
    const BakedFrame* only = p.current != nullptr ? p.current : p.next;
    pose.Grow(only->pose.bones);
    const uint32_t n = std::min<uint32_t>(only->pose.bones, static_cast<uint32_t>(pose.boneMatrices.size()));
    for (uint32_t j = 0; j < n; ++j) pose.boneMatrices[j] = BoneOf(only, j);
  } else {
    std::fill(pose.boneMatrices.begin(), pose.boneMatrices.end(), BoneMatrix{});
  }
}

void BakedFrameTrack::Apply(BoneMatrix* output, uint64_t count, const IndexPairs& mapping) {
  if (wholePose != 0) {
    CopyBones(pose, output, count, mapping);
    return;
  }
  const Pair p = Find(now_);
  if (p.started && p.current != nullptr && p.next != nullptr) {
    for (const IndexPair& m : mapping) {
      // The first target out of range ends the copy, so the mapping must ascend by target: with
      // count 4 and targets 1, 5, 2, target 2 is not written.
      if (m.target >= count) break;
      output[m.target] = BlendBone(p.current, p.next, m.source, p.fraction);
    }
    return;
  }
  const BakedFrame* only = p.started ? (p.current != nullptr ? p.current : p.next) : nullptr;
  if (only != nullptr && count > 0) output[0] = BoneMatrix{};
  for (const IndexPair& m : mapping) {
    if (m.target >= count) break;
    output[m.target] = BoneOf(only, m.source);
  }
}

void BakedFrameTrack::ApplyChannels(float* output, uint64_t count, const IndexPairs& mapping, int32_t kind) {
  const Pair p = Find(now_);
  if (!p.started || (p.current == nullptr && p.next == nullptr)) {
    WriteDefaultChannels(output, count, kind);
    return;
  }
  if (p.current == nullptr || p.next == nullptr) {
    CopyChannels((p.current != nullptr ? p.current : p.next)->pose, output, count, mapping, kind);
    return;
  }
  const uint64_t group = ChannelGroup(kind);
  const float* defaults = DefaultChannels(kind);
  const uint64_t defaultCount = uint64_t{kDefaultChannelLabels} * group;
  const std::vector<uint8_t> BakedFrame::*flags =
      kind == kTextureChannel ? &BakedFrame::textureFlags : &BakedFrame::colourFlags;
  const std::vector<float>& cs = kind == kTextureChannel ? p.current->pose.texture : p.current->pose.colour;
  const std::vector<float>& xs = kind == kTextureChannel ? p.next->pose.texture : p.next->pose.colour;
  for (const IndexPair& m : mapping) {
    const uint64_t to = uint64_t{m.target} * group;
    // Here count is in floats, and a target that does not fit is skipped on its own, so the
    // mapping may be in any order.
    if (to + group > count) continue;
    const uint64_t from = uint64_t{m.source} * group;
    // Labels beyond the default table share its first group. A frame lacking the label uses this
    // fallback, so a label present in one frame only blends with its default.
    const float* fallback = from + group <= defaultCount ? defaults + from : defaults;
    const float* src = from + group <= cs.size() ? cs.data() + from : fallback;
    if (Holds(p.current, p.next, m.source, flags)) {
      std::copy_n(src, group, output + to);
      continue;
    }
    const float* dst = from + group <= xs.size() ? xs.data() + from : fallback;
    for (uint64_t k = 0; k < group; ++k) output[to + k] = src[k] + (dst[k] - src[k]) * p.fraction;
  }
}

}  // namespace hlx
