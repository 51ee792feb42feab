// Frames built from curve clips: the form that the frame tracks apply.
#include <algorithm>
#include <cmath>

#include "anim/AnimationDefaults.h"
#include "anim/AnimationFrame.h"
#include "anim/CurveClip.h"

namespace hlx {

namespace {

// Translate and Rotate both take their bone frames through this helper, so they work in the same
// mirrored space.
Matrix WorldMirrored(const SkeletonBone& bone) {
  Matrix m;
  Matrix::Multiply(m, bone.worldBind, AnimationDefaults::Get().mirrorZTransform);
  return m;
}

}  // namespace

// Evaluates up to three channels and converts them to what the apply functions read from a
// transform: offsets, sines with cosines, or plain factors. A channel without a curve reads 0.
void FrameTransformFromCurves(FrameTransform& t, TransformKind kind, int32_t slot,
                              const std::vector<AnimationCurve>& curves, std::vector<CurveEvaluator>& evaluators,
                              const float pivot[3], float time, const SkeletonBone* bone) {
  t.slot = slot;
  const size_t n = std::min(curves.size(), evaluators.size());
  auto has = [&](size_t k) { return k < n; };
  auto hasKeys = [&](size_t k) { return k < n && !curves[k].keys.empty(); };
  float v[3];
  for (size_t k = 0; k < 3; ++k) v[k] = has(k) ? AnimationCurve::EvaluateClamped(&curves[k], evaluators[k], time) : 0.0f;
  switch (kind) {
    case TransformKind::Translate:
      if (bone != nullptr) {
        for (size_t k = 0; k < 3; ++k) {
          // A curve that exists but has no keys holds the bind translation, which the inverse bind
          // below takes back to no offset on a resting bone.
          if (has(k) && !hasKeys(k)) v[k] = bone->localBind.m[12 + k];
        }
        const float in[4] = {v[0], v[1], v[2], 1.0f};
        float p[4];
        bone->inverseLocalBind.TransformVector4(in, p);
        // The offset is a direction, so just the upper 3x3 of the world matrix turns it; the
        // bone's position is left out.
        const Matrix w = WorldMirrored(*bone);
        const float* W = w.m;
        v[0] = p[0] * W[0] + p[1] * W[4] + p[2] * W[8];
        v[1] = -(p[0] * W[1] + p[1] * W[5] + p[2] * W[9]);
        v[2] = -(p[0] * W[2] + p[1] * W[6] + p[2] * W[10]);
      }
      // With a bone this cancels the negation of y above, so only z ends up flipped; without one
      // it is the single flip y gets.
      v[1] = -v[1];
      break;
    case TransformKind::Rotate:
      if (bone != nullptr) {
        float e[3];
        EulerFromMatrix(bone->inverseLocalBind, e);
        for (size_t k = 0; k < 3; ++k) {
          if (has(k) && !hasKeys(k)) v[k] = e[k];
        }
        const Matrix3 r3 = Matrix3::FromQuaternion(Quaternion::FromEuler(v[1], v[0], v[2]));
        Matrix r;
        for (int row = 0; row < 3; ++row) {
          for (int col = 0; col < 3; ++col) r.m[row * 4 + col] = r3.m[row * 3 + col];
        }
        // The result is the curve rotation times the parent's world, inverted, times the bone's
        // own world: a rotation relative to the bind pose, not the curve's own angles.
        if (bone->parent != nullptr) Matrix::Multiply(r, r, WorldMirrored(*bone->parent));
        r.Invert();
        Matrix::Multiply(r, r, WorldMirrored(*bone));
        float a[3];
        EulerFromMatrix(r, a);
        // Rotations travel as sines in values and cosines beside them, the pair RotationFromSinCos
        // takes. Negating x and y changes only their sines, as cosine is even.
        v[0] = std::sin(-a[0]);
        v[1] = std::sin(-a[1]);
        v[2] = std::sin(a[2]);
        for (int k = 0; k < 3; ++k) t.cosines[k] = std::cos(a[k]);
        t.rotation = Quaternion::FromMatrix3(RotationFromSinCos(v, t.cosines));
      }
      break;
    case TransformKind::TextureRotation:
      // ApplyTextureTransform reads the angle from the first value, while the curves carry it in
      // the third.
      v[0] = v[2];
      break;
    case TransformKind::Origin:
    case TransformKind::TextureOffset:
      v[1] = -v[1];
      break;
    default: break;
  }
  for (int k = 0; k < 3; ++k) {
    t.values[k] = v[k];
    t.pivot[k] = pivot[k];
  }
  t.mode = 0;
  // The pivot is stored in the transform itself, so no slot has to be looked up for it.
  t.pivotSlot = -1;
}

void AnimationFrame::BuildFromCurves(AnimationFrame& frame, std::shared_ptr<const FrameBase> base,
                                     const CurveClip& clip, std::vector<std::vector<CurveEvaluator>>& table,
                                     float time) {
  frame = AnimationFrame{};
  if (!base) return;
  const std::vector<SkeletonBone>* skeleton =
      clip.skeletonIndex < base->skeletons.size() ? &base->skeletons[clip.skeletonIndex] : nullptr;
  const size_t slots = std::min<size_t>(clip.curves.size(), base->SlotCount());
  // The caller keeps the table between calls; it is rebuilt only when it has too few rows for the
  // slots.
  if (table.size() < slots) table = clip.MakeEvaluatorTable();
  size_t moving = 0;
  for (size_t i = 0; i < slots; ++i) moving += clip.curves[i].empty() ? 0 : 1;
  frame.transforms.reserve(moving);
  const SkeletonBone* bone = nullptr;
  float pivot[3] = {0, 0, 0};
  size_t origin = 0;
  for (size_t i = 0; i < slots; ++i) {
    const TransformKind kind = base->slotKinds[i];
    // An origin slot sets the bone and pivot for the slots after it, up to the next origin. For
    // kinds Origin, Rotate, Origin, Translate, the last slot uses originBones[1].
    if (kind == TransformKind::Origin) {
      // An origin slot past the stored origin bones (or without a skeleton)
      // drives no bone.
      bone = nullptr;
      if (skeleton != nullptr && origin < base->originBones.size()) {
        const int32_t index = base->originBones[origin];
        if (index >= 0 && static_cast<size_t>(index) < skeleton->size()) {
          bone = &(*skeleton)[index];
          for (int k = 0; k < 3; ++k) pivot[k] = bone->worldBind.m[12 + k];
        }
      }
      // Counts origin slots even when they drive no bone, or later ones would read the wrong
      // entry.
      ++origin;
    }
    // This test must follow the origin handling: an origin without curves still has to switch the
    // bone.
    if (clip.curves[i].empty()) continue;
    FrameTransform t;
    FrameTransformFromCurves(t, kind, static_cast<int32_t>(i), clip.curves[i], table[i], pivot, time, bone);
    frame.transforms.push_back(t);
  }
  // Moved last, because the loop reads slot kinds and bones through base.
  frame.base = std::move(base);
  frame.ready = 1;
}

}  // namespace hlx
