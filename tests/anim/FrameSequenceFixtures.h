// Small frame sequences for the tests: a base whose slots move, rotate and
// tint a few bones and labels, and sequences of frames over it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "anim/AnimationLoad.h"
#include "anim/FrameTrack.h"

namespace hlx::test {

// Slots: 0 Origin, 1 Translate, 2 Rotate, 3 Scale on bone 0; 4 Colour and
// 5 Alpha on label 1; 6 TextureOffset on label 0; 7 Translate on bone 2.
inline std::shared_ptr<FrameBase> TestFrameBase() {
  auto base = std::make_shared<FrameBase>();
  base->id = 7;
  base->slotKinds = {TransformKind::Origin, TransformKind::Translate, TransformKind::Rotate, TransformKind::Scale,
                     TransformKind::Colour, TransformKind::Alpha, TransformKind::TextureOffset,
                     TransformKind::Translate};
  base->labelGroups = {{0}, {0}, {0}, {0}, {1}, {1}, {0}, {2}};
  base->ready = 1;
  return base;
}

inline FrameTransform SlotTransform(int32_t slot, float x, float y, float z) {
  FrameTransform t;
  t.slot = slot;
  t.values[0] = x;
  t.values[1] = y;
  t.values[2] = z;
  return t;
}

inline std::shared_ptr<const AnimationFrame> TestFrame(std::shared_ptr<FrameBase> base,
                                                       std::vector<FrameTransform> ts) {
  auto f = std::make_shared<AnimationFrame>();
  f->base = std::move(base);
  f->transforms = std::move(ts);
  f->ready = 1;
  return f;
}

// The frames loaded as the load job loads them, each held `lengths` ticks.
inline std::shared_ptr<AnimationSequence> TestSequence(std::vector<std::shared_ptr<const AnimationFrame>> frames,
                                                       std::vector<int32_t> lengths) {
  auto s = std::make_shared<AnimationSequence>();
  FrameLengths l;
  l.lengths = std::move(lengths);
  RunAnimationLoadJob(*s, frames, l, BoneReferences{}, nullptr, nullptr);
  return s;
}

}  // namespace hlx::test
