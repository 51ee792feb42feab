// Feeds arbitrary bytes to the animation base, frame and curve decoders:
// the first byte picks how the rest is split between a base file and a frame
// or curve file read against it. Nothing may read out of bounds or loop, and
// a decoded clip must sample and evaluate without leaving its arrays.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "anim/AnimationFrame.h"
#include "anim/CurveClip.h"
#include "anim/FrameBase.h"

namespace {

void Fill(hlx::ByteBuffer& buffer, const uint8_t* data, size_t size) {
  buffer.Resize(size);
  buffer.SetPosition(0);
  if (size > 0) buffer.WriteBytes(data, size);
  buffer.SetPosition(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t split = std::min<size_t>(size - 1, data[0] * 4u);
  hlx::ByteBuffer baseBytes;
  Fill(baseBytes, data + 1, split);
  auto base = std::make_shared<hlx::FrameBase>();
  if (!hlx::FrameBase::Decode(*base, 0, baseBytes)) return 0;
  if (base->labelBones.size() != base->highestLabel + 1) std::abort();
  hlx::ByteBuffer rest;
  Fill(rest, data + 1 + split, size - 1 - split);
  hlx::AnimationFrame frame;
  if (hlx::AnimationFrame::Decode(frame, base, rest)) {
    for (const hlx::FrameTransform& t : frame.transforms) {
      if (t.slot < 0 || static_cast<uint32_t>(t.slot) >= base->SlotCount()) std::abort();
    }
  }
  rest.SetPosition(0);
  hlx::CurveClip clip;
  if (hlx::CurveClip::Decode(clip, 0, base, rest)) {
    hlx::LocalPose pose;
    pose.Resize(static_cast<uint32_t>(base->boneCount), true);
    hlx::CurveEvaluatorTable table = clip.MakeEvaluatorTable();
    for (float t : {-3.0f, 0.0f, 2.5f, 40000.0f}) hlx::CurveClip::SampleLocalPose(clip, pose, table, t);
    for (size_t slot = 0; slot < clip.curves.size(); ++slot) {
      for (size_t k = 0; k < clip.curves[slot].size(); ++k) {
        hlx::CurveEvaluator e;
        for (float t : {-70000.0f, -1.0f, 0.5f, 7.0f, 70000.0f}) hlx::AnimationCurve::Evaluate(&clip.curves[slot][k], e, t);
      }
    }
  }
  return 0;
}
