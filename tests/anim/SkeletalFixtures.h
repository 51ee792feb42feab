// Small skeletal clips for the tests: a chain of bones over an encoded base,
// and a clip whose first bone moves along x with the frame number.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "anim/AnimationFrame.h"
#include "anim/CurveClip.h"
#include "tests/anim/AnimFileWriter.h"

namespace hlx::test {

// A base of one origin slot and one translate slot per bone, a chain of
// `bones` bones, identity bind matrices.
inline std::shared_ptr<FrameBase> ChainBase(int bones) {
  AnimBytes b;
  b.U16(2 * bones);
  for (int i = 0; i < bones; ++i) b.U8(0).U8(1);
  for (int i = 0; i < 6 * bones; ++i) b.U8(0);
  for (int i = 0; i < 2 * bones; ++i) b.Smart(0);
  b.U16(bones).U8(1);
  for (int i = 0; i < bones; ++i) {
    b.U16(static_cast<uint16_t>(i - 1));
    b.Matrix(kIdentity16).F32(0).F32(0).F32(0);
  }
  b.U16(bones);
  for (int i = 0; i < bones; ++i) b.U16(i);
  ByteBuffer buffer;
  b.Fill(buffer);
  auto base = std::make_shared<FrameBase>();
  EXPECT_TRUE(FrameBase::Decode(*base, 1, buffer));
  return base;
}

// Two bones; bone 0 translates x by the frame number up to `endFrame`.
inline std::shared_ptr<CurveClip> RampClip(uint16_t endFrame) {
  auto clip = std::make_shared<CurveClip>();
  clip->base = ChainBase(2);
  clip->endFrame = endFrame;
  clip->curves.resize(4);
  clip->curves[1].assign(3, AnimationCurve{});
  CurveKey a;
  a.time = 0;
  a.value = 0;
  a.outTangentX = a.outTangentY = a.inTangentX = a.inTangentY = 1;
  CurveKey b = a;
  b.time = static_cast<int16_t>(endFrame);
  b.value = endFrame;
  clip->curves[1][0].keys = {a, b};
  return clip;
}

}  // namespace hlx::test
