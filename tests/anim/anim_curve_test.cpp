// Curve evaluation: Hermite and weighted segments, stepped and flat keys,
// every infinity mode (unknown ones bounded), the segment cache, the cubic
// solver, and sampling a clip into a local pose.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "anim/AnimationCurve.h"
#include "anim/CurveClip.h"
#include "anim/LocalPose.h"
#include "tests/anim/AnimFileWriter.h"

namespace hlx {
namespace {

// The default tangents have slope 1 on both sides, so keys (0, 0) and (10, 10) form a straight
// line. The incoming tangent comes before the outgoing one.
CurveKey Key(int16_t t, float v, float ix = 1, float iy = 1, float ox = 1, float oy = 1) {
  CurveKey k;
  k.time = t;
  k.value = v;
  k.inTangentX = ix;
  k.inTangentY = iy;
  k.outTangentX = ox;
  k.outTangentY = oy;
  return k;
}

// A fresh evaluator for each call, so no cached segment can influence the result.
float At(const AnimationCurve& c, float t) {
  CurveEvaluator e;
  return AnimationCurve::Evaluate(&c, e, t);
}

TEST(AnimCurve, HermiteLinearAndSingleKey) {
  AnimationCurve c;
  c.keys = {Key(0, 0), Key(10, 10)};
  EXPECT_FLOAT_EQ(At(c, 5), 5.0f);
  AnimationCurve one;
  one.keys = {Key(4, 3)};
  // One key gives a constant curve before, at and after its time.
  for (float t : {-5.0f, 4.0f, 100.0f}) EXPECT_FLOAT_EQ(At(one, t), 3.0f);
  CurveEvaluator e;
  EXPECT_EQ(AnimationCurve::Evaluate(nullptr, e, 1), 0.0f);
}

TEST(AnimCurve, SteppedAndFlatKeys) {
  AnimationCurve stepped;
  // An outgoing tangent that is not given makes a step: the key's own value holds just at its
  // time, and any later time already has the next key's value.
  stepped.keys = {Key(0, 0, 1, 1, kTangentNotGiven, kTangentNotGiven), Key(10, 10)};
  EXPECT_FLOAT_EQ(At(stepped, 0), 0.0f);
  EXPECT_FLOAT_EQ(At(stepped, 0.5f), 10.0f);
  EXPECT_FLOAT_EQ(At(stepped, 9), 10.0f);
  AnimationCurve flat;
  // A zero outgoing tangent holds the value 2 up to the next key, even at 9.9.
  flat.keys = {Key(0, 2, 1, 1, 0, 0), Key(10, 10)};
  EXPECT_FLOAT_EQ(At(flat, 9.9f), 2.0f);
}

TEST(AnimCurve, InfinityModes) {
  const float a = 1, b = 4;
  AnimationCurve base;
  base.keys = {Key(0, a, 1, 0.2f, 1, 0.2f), Key(10, b, 1, 0.5f, 1, 0.5f)};
  const float at7 = At(base, 7), at3 = At(base, 3);
  struct Case {
    // Time -3 lies 3 before a range of length 10. Mode 2 repeats the range and reads time 7, mode
    // 3 does the same but lowers it by the rise of 3, mode 4 mirrors and reads time 3, mode 0
    // holds the first value, and mode 1 follows the slope 0.2 down to 0.4.
    uint8_t mode;
    float expected;
  } pre[] = {{0, a}, {2, at7}, {3, at7 - (b - a)}, {4, at3}, {1, a - 3 * 0.2f}};
  for (const Case& c : pre) {
    AnimationCurve curve = base;
    curve.preInfinity = c.mode;
    EXPECT_NEAR(At(curve, -3), c.expected, 1e-5f) << int(c.mode);
  }
  AnimationCurve post;
  // The outgoing slope is 1/2, so 4 past the last key gives 5 + 4 * 0.5 = 7. The incoming slope of
  // 1 would give 9.
  post.keys = {Key(0, 0), Key(10, 5, 1, 1, 2, 1)};
  post.postInfinity = 1;
  EXPECT_FLOAT_EQ(At(post, 14), 7.0f);
}

TEST(AnimCurve, UnknownModesEndWhenTheFirstKeyIsLate) {
  AnimationCurve curve;
  // Between the keys the curve turns at about 2.27 and 1.73, so a result taken from inside the
  // range stays within the bounds 1 to 3.
  curve.keys = {Key(20, 1), Key(30, 3)};
  for (uint8_t mode : {5, 9, 255}) {
    curve.preInfinity = mode;
    curve.postInfinity = mode;
    const float before = At(curve, 3);
    const float after = At(curve, 47);
    EXPECT_GE(before, 1.0f);
    EXPECT_LE(before, 3.0f);
    EXPECT_GE(after, 1.0f);
    EXPECT_LE(after, 3.0f);
  }
  // Keys out of order cannot loop either.
  AnimationCurve unordered;
  // The last key is 10 before the first, so the range has a negative length; the test asks just
  // for an answer that is finite.
  unordered.keys = {Key(30, 1), Key(20, 3)};
  unordered.preInfinity = 2;
  unordered.postInfinity = 4;
  EXPECT_TRUE(std::isfinite(At(unordered, 25)));
  EXPECT_TRUE(std::isfinite(At(unordered, 5)));
}

TEST(AnimCurve, SegmentCacheIsReusedAndReplaced) {
  AnimationCurve c;
  c.keys = {Key(0, 0), Key(10, 10), Key(20, 0)};
  CurveEvaluator e;
  AnimationCurve::Evaluate(&c, e, 2);
  EXPECT_EQ(e.segment, 0);
  e.timeCoefficients[0] = 100;  // a reused segment keeps what is cached
  // At the start of the segment just the constant coefficient counts, so 100 proves that the
  // planted value was used and not computed again.
  EXPECT_FLOAT_EQ(AnimationCurve::Evaluate(&c, e, 0), 100.0f);
  // Time 15 belongs to the next segment, so the planted coefficients must be replaced.
  EXPECT_FLOAT_EQ(AnimationCurve::Evaluate(&c, e, 15), At(c, 15));
  EXPECT_EQ(e.segment, 1);
}

TEST(AnimCurve, WeightedSegments) {
  AnimationCurve c;
  c.weighted = 1;
  // x1 = 1/3 and x2 = 2/3 exactly: time is linear in the parameter.
  c.keys = {Key(0, 0, 3, 1, 3, 1), Key(3, 3, 3, 1, 3, 1)};
  CurveEvaluator e;
  // The tangents at both ends are equal, so the curve is symmetric and half the time gives half
  // the value.
  const float mid = AnimationCurve::Evaluate(&c, e, 1.5f);
  EXPECT_EQ(e.linear, 1);
  EXPECT_NEAR(mid, 1.5f, 1e-5f);
  // An out tangent of x 5 D pulls the control time back to 4/3.
  AnimationCurve steep;
  steep.weighted = 1;
  steep.keys = {Key(0, 0, 1, 1, 50, 5), Key(10, 1, 10, 1, 10, 1)};
  CurveEvaluator s;
  const float v = AnimationCurve::Evaluate(&steep, s, 5);
  EXPECT_EQ(s.linear, 0);
  // The time curve is a cubic from 0 to 1 with inner control times x1 = 4/3 and x2 = 2/3. Its
  // linear term is 3 * x1 = 4 and its square term 3 * (x2 - 2 * x1) = -6. Unbounded, x1 would be
  // 50 / 30 = 5/3.
  EXPECT_FLOAT_EQ(s.timeCoefficients[1], 3.0f * 1.3333333f);
  EXPECT_FLOAT_EQ(s.timeCoefficients[2], 3.0f * ((1.0f - 0.33333322f) - 2.0f * 1.3333333f));
  EXPECT_TRUE(std::isfinite(v));
}

TEST(AnimCurve, ClampedUsesDecodedEnds) {
  test::AnimBytes b;
  b.U16(2).U8(0).U8(2).U8(2).U8(0);
  b.U16(0).F32(0).F32(1).F32(1).F32(1).F32(1);
  b.U16(10).F32(10).F32(1).F32(1).F32(1).F32(1);
  ByteBuffer buffer;
  b.Fill(buffer);
  AnimationCurve c;
  ASSERT_EQ(AnimationCurve::Decode(c, buffer), 2);
  // The stored ends are the values one step outside the keys: time -1 wraps to 9 and time 11 wraps
  // to 1.
  EXPECT_FLOAT_EQ(c.valueBefore, 9.0f);  // cycle: the value at 9
  EXPECT_FLOAT_EQ(c.valueAfter, 1.0f);   // cycle: the value at 1
  CurveEvaluator e;
  // Far outside, the stored end is returned; repeating the cycle at -50 would give 0 instead.
  EXPECT_FLOAT_EQ(AnimationCurve::EvaluateClamped(&c, e, -50), 9.0f);
  EXPECT_FLOAT_EQ(AnimationCurve::EvaluateClamped(&c, e, 5), 5.0f);
  AnimationCurve empty;
  test::AnimBytes none;
  none.U16(0).U8(0).U8(0).U8(0).U8(0);
  // Fill resizes the buffer and rewinds it, so the one used above can be filled again.
  none.Fill(buffer);
  EXPECT_EQ(AnimationCurve::Decode(empty, buffer), 0);
  EXPECT_EQ(empty.valueBefore, 0.0f);
  EXPECT_EQ(empty.valueAfter, 0.0f);
}

TEST(AnimCurve, SolveCubicRoots) {
  // Coefficients run from the constant term upwards. The cubic is (x - 0.2)(x - 0.3)(x - 1), whose
  // root at 1 is still expected; 2 + x has its root at -2, which is not reported.
  struct Case {
    float c[4];
    int32_t degree;
    std::vector<float> roots;
  } cases[] = {
      {{-0.5f, 1, 0, 0}, 1, {0.5f}},
      {{0.125f - 0.0f, -0.75f, 1, 0}, 2, {0.25f, 0.5f}},
      {{-0.06f, 0.56f, -1.5f, 1}, 3, {0.2f, 0.3f, 1.0f}},
      {{2, 1, 0, 0}, 1, {}},
  };
  for (const Case& c : cases) {
    float roots[3];
    const int32_t n = SolveCubic(roots, c.c, c.degree, true, true);
    // Stops the test on a wrong count, before the loop reads roots that were not filled in.
    ASSERT_EQ(n, static_cast<int32_t>(c.roots.size()));
    for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(roots[i], c.roots[i], 1e-4f);
  }
  float roots[3];
  const float zero[4] = {0, 0, 0, 0};
  // With all coefficients zero every x is a solution; -1 tells this apart from 0, which means no
  // root was found.
  EXPECT_EQ(SolveCubic(roots, zero, 3, true, true), -1);
}

TEST(AnimCurve, EvaluatorArrayReuse) {
  CurveEvaluatorArray a;
  a.Resize(3);
  a[1].segment = 4;
  // Resizing to the same count resets the entries, so the cached segment 4 goes back to -1.
  a.Resize(3);
  EXPECT_EQ(a[1].segment, -1);
  // An array that already has entries keeps its count when asked for a different non-zero one; 0
  // empties it.
  a.Resize(5);
  EXPECT_EQ(a.Count(), 3u);
  a.Resize(0);
  EXPECT_EQ(a.Count(), 0u);
}

TEST(AnimPose, ResizeAssignAndBlend) {
  LocalPose p;
  p.Resize(3, true);
  p[0].translation[0] = 5;
  // With false a different count is refused and the contents stay. The same count, below, resets
  // the bones, and true allows the count to change.
  p.Resize(5, false);
  EXPECT_EQ(p.Count(), 3u);
  EXPECT_EQ(p[0].translation[0], 5.0f);
  p.Resize(3, false);
  EXPECT_EQ(p[0].translation[0], 0.0f);
  p.Resize(5, true);
  EXPECT_EQ(p.Count(), 5u);
  p[2].scale[1] = 2;
  // Assigning a pose to itself must keep its contents.
  p.Assign(p);
  EXPECT_EQ(p[2].scale[1], 2.0f);
  // Opposite hemispheres: the fade goes the short way and does not flip.
  const Quaternion r = BlendRotation(Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, -1), 0.5f);
  EXPECT_FLOAT_EQ(r.w, 1.0f);
  // The blend is a plain average that is not brought back to unit length: normalised, both parts
  // would be about 0.707.
  const Quaternion half = BlendRotation(Quaternion(0, 0, 0, 1), Quaternion(0, 0, 1, 0), 0.5f);
  EXPECT_FLOAT_EQ(half.z, 0.5f);
  EXPECT_FLOAT_EQ(half.w, 0.5f);
  EXPECT_TRUE(CanCrossfade(4, 4));
  EXPECT_FALSE(CanCrossfade(4, 5));
}

TEST(AnimPose, SampleBindPoseAndCurves) {
  // Slots: origin, rotate, translate, origin (bone 1's origin is the last slot).
  test::AnimBytes b;
  // Bone 0 owns the origin in slot 0 and the rotate and translate slots after it. Bone 1 has just
  // the final origin slot.
  const std::vector<uint8_t> kinds = {0, 2, 1, 0};
  b.U16(kinds.size());
  for (uint8_t k : kinds) b.U8(k);
  for (size_t i = 0; i < 12; ++i) b.U8(0);
  for (size_t i = 0; i < 4; ++i) b.Smart(0);
  b.U16(2).U8(1);
  for (int bone = 0; bone < 2; ++bone) {
    // 0xFFFF marks the root, which has no parent; bone 1 hangs from bone 0.
    b.U16(bone == 0 ? 0xFFFF : 0);
    float m[16];
    std::copy(test::kIdentity16, test::kIdentity16 + 16, m);
    m[12] = 3;
    m[14] = 4;
    m[0] = 2;
    b.Matrix(m).F32(0).F32(0).F32(0);
  }
  b.U16(2).U16(0).U16(1);
  ByteBuffer buffer;
  b.Fill(buffer);
  auto base = std::make_shared<FrameBase>();
  ASSERT_TRUE(FrameBase::Decode(*base, 1, buffer));
  ASSERT_EQ(base->boneOriginSlots[1], 3);

  CurveClip clip;
  clip.base = base;
  clip.endFrame = 10;
  clip.curves.resize(4);
  LocalPose pose;
  pose.Resize(2, true);
  CurveEvaluatorTable table = clip.MakeEvaluatorTable();
  CurveClip::SampleLocalPose(clip, pose, table, 0);
  EXPECT_FLOAT_EQ(pose[0].translation[0], 3.0f);
  // The bind matrix holds z = 4, and sampling flips its sign.
  EXPECT_FLOAT_EQ(pose[0].translation[2], -4.0f);
  EXPECT_FLOAT_EQ(pose[1].translation[0], 0.0f);  // origin is the last slot
  // Bone 1 stays at identity although its bind matrix scales x by 2, because no slot follows its
  // origin.
  EXPECT_FLOAT_EQ(pose[1].scale[0], 1.0f);
  EXPECT_FLOAT_EQ(pose[1].rotation.w, 1.0f);

  clip.curves[2].assign(3, AnimationCurve{});
  // Slot 2 is the translate slot, and index 1 is its y curve, which reads 5 at time 5.
  clip.curves[2][1].keys = {Key(0, 0), Key(10, 10)};
  // The first table was made while the slot had no curves, so it has to be made again to match
  // them.
  table = clip.MakeEvaluatorTable();
  CurveClip::SampleLocalPose(clip, pose, table, 5);
  EXPECT_FLOAT_EQ(pose[0].translation[0], 3.0f);  // x has no keys: bind value
  EXPECT_FLOAT_EQ(pose[0].translation[1], 5.0f);
}

TEST(AnimPose, EulerFromMatrix) {
  float a[3];
  EulerFromMatrix(Matrix::kIdentity, a);
  EXPECT_FLOAT_EQ(a[0], 0);
  EXPECT_FLOAT_EQ(a[1], 0);
  EXPECT_FLOAT_EQ(a[2], 0);
  Matrix m;
  m.m[6] = 1;
  m.m[1] = 0.5f;
  EulerFromMatrix(m, a);
  // An entry of 1 turns the first angle to a quarter turn, where the other two angles rotate about
  // the same axis. The second then carries the whole rotation, atan2(0.5, 1) or about 0.46, and
  // the third is set to 0.
  EXPECT_FLOAT_EQ(a[0], -static_cast<float>(M_PI) / 2);
  EXPECT_FLOAT_EQ(a[1], std::atan2(0.5f, 1.0f));
  EXPECT_FLOAT_EQ(a[2], 0);
}

}  // namespace
}  // namespace hlx
