// Decodes arbitrary bytes as an animation base followed by a frame or a
// curve file read against it (the first byte picks the split), then samples
// and evaluates what decoded. Shared by the fuzz target and the tests:
// nothing may read out of bounds or loop; returns false when a decoded
// object breaks its own bounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "anim/AnimationFrame.h"
#include "anim/CurveClip.h"
#include "anim/FrameBase.h"

namespace hlx::fuzz {

inline void FillAnimBuffer(hlx::ByteBuffer& buffer, const uint8_t* data, size_t size) {
  buffer.Resize(size);
  buffer.SetPosition(0);
  if (size > 0) buffer.WriteBytes(data, size);
  buffer.SetPosition(0);
}

inline bool DecodeAnimationFiles(const uint8_t* data, size_t size) {
  if (size < 1) return true;
  const size_t split = std::min<size_t>(size - 1, data[0] * 4u);
  hlx::ByteBuffer baseBytes;
  FillAnimBuffer(baseBytes, data + 1, split);
  auto base = std::make_shared<hlx::FrameBase>();
  if (!hlx::FrameBase::Decode(*base, 0, baseBytes)) return true;
  if (base->labelBones.size() != base->highestLabel + 1) return false;
  hlx::ByteBuffer rest;
  FillAnimBuffer(rest, data + 1 + split, size - 1 - split);
  hlx::AnimationFrame frame;
  if (hlx::AnimationFrame::Decode(frame, base, rest)) {
    for (const hlx::FrameTransform& t : frame.transforms) {
      if (t.slot < 0 || static_cast<uint32_t>(t.slot) >= base->SlotCount()) return false;
    }
  }
  rest.SetPosition(0);
  hlx::CurveClip clip;
  if (hlx::CurveClip::Decode(clip, 0, base, rest)) {
    hlx::LocalPose pose;
    pose.Resize(static_cast<uint32_t>(base->boneCount), true);
    hlx::CurveEvaluatorTable table = clip.MakeEvaluatorTable();
    for (float t : {-3.0f, 0.0f, 2.5f, 40000.0f}) hlx::CurveClip::SampleLocalPose(clip, pose, table, t);
    hlx::AnimationFrame built;
    hlx::AnimationFrame::BuildFromCurves(built, base, clip, table, 1.5f);
    for (size_t slot = 0; slot < clip.curves.size(); ++slot) {
      for (size_t k = 0; k < clip.curves[slot].size(); ++k) {
        hlx::CurveEvaluator e;
        for (float t : {-70000.0f, -1.0f, 0.5f, 7.0f, 70000.0f}) {
          hlx::AnimationCurve::Evaluate(&clip.curves[slot][k], e, t);
        }
      }
    }
  }
  return true;
}

}  // namespace hlx::fuzz
