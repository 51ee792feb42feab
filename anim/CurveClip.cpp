/*
 * Decodes a skeletal clip from bytes into lists of curves, one list per slot of its frame base,
 * and samples those curves at a given time into a local pose. Decode has to succeed first, as the
 * sampler needs the base it stores. Both SampleLocalPose overloads share one sampler and differ
 * only in where the curve evaluators are kept, which is with the caller and not in the clip.
 * Whatever a clip does not animate is read from the skeleton's bind pose.
 */
#include "anim/CurveClip.h"

#include <algorithm>
#include <cmath>

#include "core/math/Quaternion.h"

namespace hlx {

namespace {
// Maps component - 1 to a curve index within the slot: component 5 gives 1, the second curve.
// Components 13 to 15 give 3 to 5, which no list made by Decode holds, so their keys are dropped.
constexpr uint8_t kComponentCurve[16] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 3, 4, 5, 0};
}  // namespace

bool CurveClip::Decode(CurveClip& clip, int32_t id, std::shared_ptr<const FrameBase> base, ByteBuffer& buffer) {
  // The clip is cleared first and gets its base only at the very end, so a failed decode leaves a
  // clip without a base, for which the sampler returns without touching the pose.
  clip = CurveClip{};
  if (!base) return false;
  clip.id = id;
  buffer.ReadUInt8();
  buffer.ReadUInt16();  // base id: the caller found the base by it
  clip.startFrame = buffer.ReadUInt16();
  clip.endFrame = buffer.ReadUInt16();
  clip.skeletonIndex = buffer.ReadUInt8();
  const uint16_t entries = buffer.ReadUInt16();
  if (buffer.Failed()) return false;
  if (!base->skeletons.empty() && clip.skeletonIndex >= base->skeletons.size()) return false;
  const uint32_t slots = base->SlotCount();
  clip.curves.resize(slots);
  std::vector<uint8_t> touched(slots, 0);
  for (uint32_t e = 0; e < entries; ++e) {
    const uint8_t kind = buffer.ReadUInt8();
    const int32_t slot = buffer.ReadSignedSmart();
    const uint8_t component = buffer.ReadUInt8();
    if (buffer.Failed() || kind > 4 || slot < 0 || static_cast<uint32_t>(slot) >= slots || component < 1 ||
        component > 16) {
      return false;
    }
    // The first entry of a slot fixes how many curves it has; later entries, even of another kind,
    // add to that list and must not clear it.
    if (!touched[slot]) {
      touched[slot] = 1;
      const uint32_t count = kind == 0 ? 0 : (kind == 4 ? 1 : 3);
      clip.curves[slot].assign(count, AnimationCurve{});
    }
    if (kind == 3) clip.hasKind3 = 1;
    if (kind == 4) clip.hasKind4 = 1;
    const uint32_t index = kComponentCurve[component - 1];
    AnimationCurve scratch;
    // A component the slot's list does not have (a kind-0 slot, a scale
    // component of a rotation entry) is read and dropped.
    const bool keep = !(kind == 3 && index > 2) && index < clip.curves[slot].size();
    AnimationCurve& target = keep ? clip.curves[slot][index] : scratch;
    if (AnimationCurve::Decode(target, buffer) < 0) return false;
  }
  clip.base = std::move(base);
  return true;
}

// The table has the same shape as curves, because the sampler looks up evaluators by the same slot
// and curve index.
CurveEvaluatorTable CurveClip::MakeEvaluatorTable() const {
  CurveEvaluatorTable table(curves.size());
  for (size_t i = 0; i < curves.size(); ++i) table[i].assign(curves[i].size(), CurveEvaluator{});
  return table;
}

void EulerFromMatrix(const Matrix& m, float angles[3]) {
  // Rounding can push the element slightly past 1, where asin would give NaN.
  const float m6 = std::fmax(-1.0f, std::fmin(1.0f, m.m[6]));
  const float ax = -std::asin(m6);
  angles[0] = ax;
  // Within about 0.3 degrees of a quarter turn, the elements used here all approach zero and atan2
  // would return noise. The other branch then puts the whole remaining turn into angles[1] and
  // sets angles[2] to 0.
  if (std::fabs(std::cos(std::asin(m6))) > 0.005f) {
    angles[1] = std::atan2(m.m[2], m.m[10]);
    angles[2] = std::atan2(m.m[4], m.m[5]);
  } else {
    angles[1] = std::atan2(m.m[1], m.m[0]);
    angles[2] = 0.0f;
  }
}

namespace {

// The sampler over any evaluator storage: `evaluator(d, k)` answers the
// evaluator of curve k of slot d, or null when there is none (the curve then
// reads as the bind pose's value).
template <typename EvaluatorOf>
void SampleLocalPoseWith(const CurveClip& clip, LocalPose& pose, EvaluatorOf&& evaluator, float time) {
  if (!clip.base || clip.base->skeletons.empty() || clip.skeletonIndex >= clip.base->skeletons.size()) return;
  const FrameBase& base = *clip.base;
  const std::vector<SkeletonBone>& skeleton = base.skeletons[clip.skeletonIndex];
  const uint32_t slots = std::min<uint32_t>(base.SlotCount(), static_cast<uint32_t>(clip.curves.size()));
  // Pose entries beyond the skeleton's bones keep what they held before.
  const uint32_t count = std::min<uint32_t>(pose.Count(), static_cast<uint32_t>(skeleton.size()));
  for (uint32_t i = 0; i < count; ++i) {
    PoseEntry& entry = pose[i];
    // Each entry starts from scale 1, so a bone without transform slots does not keep values from
    // an earlier sample.
    entry = PoseEntry{};
    for (float& s : entry.scale) s = 1.0f;
    if (i >= base.boneOriginSlots.size()) continue;
    const SkeletonBone& bone = skeleton[i];
    const uint32_t first = static_cast<uint32_t>(base.boneOriginSlots[i]) + 1;
    // A bone's transforms are the slots after its origin slot, up to the next origin: with origins
    // at 4 and 8, slots 5 to 7 belong to the first bone.
    for (uint32_t d = first; d < slots && base.slotKinds[d] != TransformKind::Origin; ++d) {
      const std::vector<AnimationCurve>& c = clip.curves[d];
      auto value = [&](uint32_t k, float fallback) {
        if (k >= c.size() || c[k].keys.empty()) return fallback;
        CurveEvaluator* e = evaluator(d, k);
        return e != nullptr ? AnimationCurve::EvaluateClamped(&c[k], *e, time) : fallback;
      };
      switch (base.slotKinds[d]) {
        case TransformKind::Rotate: {
          float a[3];
          // Each angle falls back on its own, so a slot with keys for one axis keeps the bind
          // pose's other two. The fallback angles come from the inverse bind matrix, unlike scale
          // and translation.
          EulerFromMatrix(bone.inverseLocalBind, a);
          const float ax = value(0, a[0]);
          const float ay = value(1, a[1]);
          const float az = value(2, a[2]);
          const Quaternion q = Quaternion::FromEuler(ay, ax, az);
          // A quaternion and its negative are the same rotation, so this equals (-x, -y, z, w),
          // the rotation seen with the z axis mirrored. It goes with the negated z of Translate;
          // changing only one of them would pull bones out of place.
          entry.rotation = Quaternion(q.x, q.y, -q.z, -q.w);
          break;
        }
        case TransformKind::Scale: {
          float len[3];
          for (int r = 0; r < 3; ++r) {
            const float* row = &bone.localBind.m[r * 4];
            // The bind scale of an axis is the length of its matrix row: a row of (0, 2, 0) gives
            // 2.
            len[r] = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
          }
          entry.scale[0] = value(0, len[0]);
          entry.scale[1] = value(1, len[1]);
          entry.scale[2] = value(2, len[2]);
          entry.scale[3] = 1.0f;
          break;
        }
        case TransformKind::Translate:
          entry.translation[0] = value(0, bone.localBind.m[12]);
          entry.translation[1] = value(1, bone.localBind.m[13]);
          // The sign applies to the keyed value and the bind value alike, so both end up in the
          // same mirrored space.
          entry.translation[2] = -value(2, bone.localBind.m[14]);
          entry.translation[3] = 1.0f;
          break;
        default: break;
      }
    }
  }
}

}  // namespace

void CurveClip::SampleLocalPose(const CurveClip& clip, LocalPose& pose, CurveEvaluatorTable& table, float time) {
  const size_t slots = std::min<size_t>(clip.base ? clip.base->SlotCount() : 0, clip.curves.size());
  // Only the slot count is compared. A table made for another clip passes if it is long enough,
  // and curves it has no evaluator for then read as the bind pose.
  if (table.size() < slots) table = clip.MakeEvaluatorTable();
  SampleLocalPoseWith(
      clip, pose,
      [&table](uint32_t d, uint32_t k) { return k < table[d].size() ? &table[d][k] : nullptr; }, time);
}

// Here the evaluators lie in the caller's own spans, which are never grown: a slot or curve beyond
// them takes the bind value, and null tracks give the bind pose throughout.
void CurveClip::SampleLocalPose(const CurveClip& clip, LocalPose& pose, const CurveEvaluatorSpan* tracks,
                                uint64_t trackCount, float time) {
  SampleLocalPoseWith(
      clip, pose,
      [tracks, trackCount](uint32_t d, uint32_t k) -> CurveEvaluator* {
        if (tracks == nullptr || d >= trackCount || k >= tracks[d].count) return nullptr;
        return &tracks[d].evaluators[k];
      },
      time);
}

}  // namespace hlx
