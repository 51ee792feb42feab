/*
 * Decodes one animated float channel into keys and evaluates it at a given time. Decode reads the
 * keys, then evaluates one frame outside each end for the constants EvaluateClamped returns there.
 * EvaluateAt finds the segment holding the time, rebuilds the evaluator's coefficients when the
 * segment index changed, and evaluates a polynomial; weighted segments first ask SolveCubic for
 * the curve parameter. Times outside the keys can go through InfinityAt, which extends an end
 * tangent or maps the time back inside. The cache is keyed by segment index alone, so an evaluator
 * needs segment -1 before serving another curve.
 */
#include "anim/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace hlx {

void CurveEvaluatorArray::Resize(uint32_t count) {
  if (count == evaluators_.size()) {
    // Segment -1 fails the cached test in EvaluateAt, so the next evaluation searches again and
    // rebuilds the coefficients; the old numbers need no clearing.
    for (CurveEvaluator& e : evaluators_) e.segment = -1;
    return;
  }
  if (count == 0) {
    evaluators_.clear();
    evaluators_.shrink_to_fit();
    return;
  }
  // An array of 4 asked for 6 stays at 4 with its cached segments; a Resize(0) in between is what
  // lets it become 6.
  if (!evaluators_.empty()) return;
  evaluators_.assign(count, CurveEvaluator{});
}

int32_t AnimationCurve::Decode(AnimationCurve& curve, ByteBuffer& buffer) {
  const uint16_t count = buffer.ReadUInt16();
  curve.kind = buffer.ReadUInt8();
  curve.preInfinity = buffer.ReadUInt8();
  curve.postInfinity = buffer.ReadUInt8();
  curve.weighted = buffer.ReadUInt8() != 0 ? 1 : 0;
  // 22 bytes per key: refuse a count the buffer cannot hold before allocating.
  if (buffer.Failed() || static_cast<uint64_t>(count) * 22 > buffer.Remaining()) {
    curve.keys.clear();
    return -1;
  }
  curve.keys.assign(count, CurveKey{});
  for (CurveKey& key : curve.keys) {
    // The 16 bits are reinterpreted as signed, so 0xFFFF is frame -1 and keys may start before
    // frame 0.
    key.time = static_cast<int16_t>(buffer.ReadUInt16());
    key.value = buffer.ReadFloat();
    key.inTangentX = buffer.ReadFloat();
    key.inTangentY = buffer.ReadFloat();
    key.outTangentX = buffer.ReadFloat();
    key.outTangentY = buffer.ReadFloat();
  }
  if (buffer.Failed()) {
    curve.keys.clear();
    return -1;
  }
  CurveEvaluator fresh;
  if (count == 0) {
    curve.valueBefore = 0.0f;
    curve.valueAfter = 0.0f;
  } else {
    // The step outside is taken in float, so a key at the int16_t limit cannot wrap. For a last
    // key at frame 10 the second call evaluates frame 11 under the post-infinity mode.
    curve.valueBefore = Evaluate(&curve, fresh, static_cast<float>(curve.keys.front().time) - 1.0f);
    curve.valueAfter = Evaluate(&curve, fresh, static_cast<float>(curve.keys.back().time) + 1.0f);
  }
  return count;
}

namespace {

float Poly(const float c[4], float s) { return ((c[3] * s + c[2]) * s + c[1]) * s + c[0]; }

// Builds a cubic in frames since the start key, not in a 0 to 1 parameter. Each slope is tangent Y
// over X, and an X of 0 counts as flat. Values 0 to 10 over 2 frames with flat slopes give
// coefficients 0, 0, 7.5, -2.5, which at 2 is 30 - 20 = 10.
void HermiteSegment(CurveEvaluator& e, const CurveKey& s, const CurveKey& p) {
  const float t0 = s.time;
  const float d = static_cast<float>(p.time) - t0;
  const float m0 = s.outTangentX != 0.0f ? s.outTangentY / s.outTangentX : 0.0f;
  const float m1 = p.inTangentX != 0.0f ? p.inTangentY / p.inTangentX : 0.0f;
  const float a = m0 * d;
  const float b = m1 * d;
  const float dy = p.value - s.value;
  e.startTime = t0;
  e.endTime = p.time;
  e.timeCoefficients[0] = s.value;
  e.timeCoefficients[1] = m0;
  e.timeCoefficients[2] = d != 0.0f ? (3.0f * dy - 2.0f * a - b) / (d * d) : 0.0f;
  e.timeCoefficients[3] = d != 0.0f ? (a + b - 2.0f * dy) / (d * d * d) : 0.0f;
}

// Fills a weighted segment; false for a zero-length segment.
bool WeightedSegment(CurveEvaluator& e, const CurveKey& s, const CurveKey& p) {
  const float t0 = s.time;
  const float t1 = p.time;
  const float d = t1 - t0;
  if (d == 0.0f) return false;
  const float y0 = s.value;
  const float y3 = p.value;
  // The time axis is scaled so the keys sit at 0 and 1, and each inner control point lies a third
  // of its tangent away from its key. An out tangent X of 10 on a 10-frame segment gives x1 = 1/3.
  const float x1 = (s.outTangentX / 3.0f) / d;
  float x2 = (d - p.inTangentX / 3.0f) / d;
  float y1 = y0 + s.outTangentY / 3.0f;
  float y2 = y3 - p.inTangentY / 3.0f;
  // With inner points at 1/3 and 2/3 the time cubic reduces to s itself, so EvaluateWeighted can
  // skip the root search.
  e.linear = (x1 == 0.33333334f && x2 == 0.6666667f) ? 1 : 0;
  float w = x1 > 0.0f ? x1 : 0.0f;
  float limit = 0.0f;  // I
  float j = 0.0f;      // J
  int next;            // sub-step to continue at
  const bool pulled = w != x1 && x1 != 0.0f;
  if (x2 > 1.0f) {
    if (w > 1.0f) {
      j = 1.0f;
      next = 2;
    } else {
      y2 = y3;
      if (pulled) {
        limit = 1.0f;
        y1 = y0 + (s.outTangentY / 3.0f) * w / x1;
        next = 4;
      } else {
        x2 = 1.0f;
        next = 5;
      }
    }
  } else if (w > 1.0f || x2 < -1.0f) {
    j = x2;
    next = 2;
  } else if (pulled) {
    limit = x2;
    y1 = y0 + (s.outTangentY / 3.0f) * w / x1;
    next = 4;
  } else {
    next = 5;
  }
  if (next == 2) {
    float z = 1.0f - j;
    if (w > 1.0f || j < 0.0f) {
      const float k = w - 2.0f;
      // With z = 1 - j this is w*w + j*j - w*j - w - 1, so a result above -1 means the derivative
      // of the time cubic has two real roots and time could run backwards. For w = 1.5 and j = 0.5
      // it is -0.75, so the handles are shortened.
      if ((-1.0f - j) * z + (k + z) * w > -1.0000001f) {
        if (w < 1.3333333f) {
          // The bounds for z are the roots of z*z + k*z + (w-1)*(w-1) = 0, where the time cubic
          // just stops turning back. They meet at w = 4/3, z = 1/3, the pair used below for larger
          // w. The max keeps rounding from handing sqrt a negative number.
          const float l = std::sqrt(std::max(0.0f, k * k - 4.0f * (w - 1.0f) * (w - 1.0f)));
          const float m = (l - k) / 2.0f;
          if (m < 1.0000001f - j) {
            z = m - 1.1920929e-07f;
          } else {
            z = std::max(-(k + l) / 2.0f + 1.1920929e-07f, 1.0f - j);
          }
        } else {
          z = 0.33333322f;
          w = 1.3333333f;
        }
      }
    }
    limit = 1.0f - z;
    if (w != x1 && x1 != 0.0f) y1 = y0 + (s.outTangentY / 3.0f) * w / x1;
    next = 4;
  }
  if (next == 4) {
    // The value offset shrinks by the same ratio as the time offset, so the shortened handle keeps
    // its direction. An x2 of 1 has no time offset to divide by.
    if (x2 != 1.0f && x2 != limit) y2 = y3 + (1.0f - limit) * (p.inTangentY / 3.0f) / (x2 - 1.0f);
    x2 = limit;
  }
  e.startTime = t0;
  e.endTime = t1;
  e.timeCoefficients[0] = 0.0f;
  e.timeCoefficients[1] = 3.0f * w;
  e.timeCoefficients[2] = 3.0f * (x2 - 2.0f * w);
  e.timeCoefficients[3] = 1.0f - 3.0f * x2 + 3.0f * w;
  e.valueCoefficients[0] = y0;
  e.valueCoefficients[1] = 3.0f * (y1 - y0);
  e.valueCoefficients[2] = 3.0f * (y2 - 2.0f * y1 + y0);
  e.valueCoefficients[3] = y3 - 3.0f * y2 + 3.0f * y1 - y0;
  return true;
}

float EvaluateWeighted(const CurveEvaluator& e, float x) {
  float u;
  if (x == e.startTime) {
    u = 0.0f;
  } else if (x == e.endTime) {
    u = 1.0f;
  } else {
    u = (x - e.startTime) / (e.endTime - e.startTime);
  }
  float s = u;
  if (!e.linear) {
    // Subtracting u turns "time equals u" into a root search. It is done on a copy because the
    // evaluator's coefficients serve later calls in the same segment. A root count other than 1
    // falls back to s = 0, the start value.
    float c[4] = {e.timeCoefficients[0] - u, e.timeCoefficients[1], e.timeCoefficients[2], e.timeCoefficients[3]};
    float roots[3];
    s = SolveCubic(roots, c, 3, true, true) == 1 ? roots[0] : 0.0f;
  }
  return Poly(e.valueCoefficients, s);
}

float EvaluateAt(const AnimationCurve& curve, CurveEvaluator& e, float x, int depth);

// Counts how many key ranges lie between the time and the keys, then evaluates the matching time
// inside them. With keys from 0 to 10, time 23 gives whole = 1, h = 3 and crossed = 2: both cycle
// and oscillate read frame 3, and the offset mode adds twice the rise from first to last key. Time
// 13 oscillates back to frame 7.
float InfinityAt(const AnimationCurve& curve, bool pre, CurveEvaluator& e, float x, int depth) {
  const CurveKey& first = curve.keys.front();
  const CurveKey& last = curve.keys.back();
  const float tf = first.time;
  const float tl = last.time;
  const float yf = first.value;
  const float yl = last.value;
  const float period = tl - tf;
  if (period == 0.0f) return yf;
  // A second trip outside the keys (keys out of order) answers the end value.
  if (depth > 0) return pre ? yf : yl;
  const float q = x > tl ? (x - tl) / period : (x - tf) / period;
  float whole = std::trunc(q);
  // A quotient too large for a float would leave no usable fraction, so the time then counts as
  // exactly one range away.
  if (!std::isfinite(whole)) whole = 0.0f;
  const float fraction = std::isfinite(q) ? q - whole : 0.0f;
  const float h = std::fabs(fraction) * period;
  const float crossed = std::fabs(whole) + 1.0f;
  const bool odd = std::fmod(crossed, 2.0f) == 1.0f;
  const uint8_t mode = pre ? curve.preInfinity : curve.postInfinity;
  float t;
  if (pre) {
    switch (mode) {
      case AnimationCurve::kOscillate: t = odd ? tf + h : tl - h; break;
      case AnimationCurve::kCycle:
      case AnimationCurve::kCycleOffset: t = tl - h; break;
      case AnimationCurve::kLinear:
        return first.inTangentX != 0.0f ? yf - (tf - x) * first.inTangentY / first.inTangentX : yf;
      // Unknown modes take the distance into the period from the first key,
      // which stays inside the keys (from time 0 it would leave them again
      // whenever the first key is after 0).
      default: t = tf + h; break;
    }
  } else {
    switch (mode) {
      case AnimationCurve::kOscillate: t = odd ? tl - h : tf + h; break;
      case AnimationCurve::kCycle:
      case AnimationCurve::kCycleOffset: t = tf + h; break;
      case AnimationCurve::kLinear:
        return last.outTangentX != 0.0f ? yl + (x - tl) * last.outTangentY / last.outTangentX : yl;
      default: t = tf + h; break;
    }
  }
  const float r = EvaluateAt(curve, e, t, depth + 1);
  if (mode == AnimationCurve::kCycleOffset) return pre ? r - crossed * (yl - yf) : r + crossed * (yl - yf);
  return r;
}

float EvaluateAt(const AnimationCurve& curve, CurveEvaluator& e, float x, int depth) {
  const std::vector<CurveKey>& k = curve.keys;
  const int32_t n = static_cast<int32_t>(k.size());
  if (n == 0) return 0.0f;
  if (x < k[0].time) return curve.preInfinity != 0 ? InfinityAt(curve, true, e, x, depth) : k[0].value;
  if (x > k[n - 1].time) return curve.postInfinity != 0 ? InfinityAt(curve, false, e, x, depth) : k[n - 1].value;
  int32_t j;
  const int32_t cached = e.segment;
  // A segment includes its start key and excludes the next one, while the last key has no upper
  // limit. Playback that stays within a segment skips the search.
  if (cached >= 0 && cached < n && x >= k[cached].time && (cached == n - 1 || x < k[cached + 1].time)) {
    j = cached;
  } else {
    // Needs keys sorted by time. Among equal times the last key wins: for times 0, 5, 5, 9 and x =
    // 5 the search stops at index 3 and j is 2.
    const auto it = std::upper_bound(k.begin(), k.end(), x,
                                     [](float value, const CurveKey& key) { return value < key.time; });
    j = std::max<int32_t>(0, static_cast<int32_t>(it - k.begin()) - 1);
  }
  // The previous index lives on in cached; the rebuild tests below must compare with that, since
  // e.segment now already equals j.
  e.segment = j;
  const CurveKey& s = k[j];
  const CurveKey* p = j + 1 < n ? &k[j + 1] : nullptr;
  // This kind of key switches to the next value at once: with value 1 at frame 0 and 2 at frame 5,
  // x = 0 gives 1 and x = 0.5 gives 2. A zero out tangent, tested below, holds 1 until frame 5
  // instead.
  if (s.outTangentX != 0.0f && s.outTangentX == kTangentNotGiven && s.outTangentY == kTangentNotGiven) {
    return (x == static_cast<float>(s.time) || p == nullptr) ? s.value : p->value;
  }
  if (s.outTangentX == 0.0f && s.outTangentY == 0.0f) return s.value;
  if (p == nullptr) return s.value;
  if (curve.weighted) {
    if (cached != j && !WeightedSegment(e, s, *p)) return s.value;
    if (e.startTime == e.endTime) return s.value;
    return EvaluateWeighted(e, x);
  }
  if (cached != j) HermiteSegment(e, s, *p);
  return Poly(e.timeCoefficients, x - e.startTime);
}

}  // namespace

float AnimationCurve::Evaluate(const AnimationCurve* curve, CurveEvaluator& evaluator, float time) {
  if (curve == nullptr) return 0.0f;
  return EvaluateAt(*curve, evaluator, time, 0);
}

float AnimationCurve::EvaluateInfinity(const AnimationCurve& curve, bool pre, CurveEvaluator& evaluator, float time) {
  if (curve.keys.empty()) return 0.0f;
  return InfinityAt(curve, pre, evaluator, time, 0);
}

// Outside the keys the result is constant whatever the infinity mode: a linear curve rising 2 per
// frame stays at its last value plus 2. The two constants come from Decode, so a curve filled in
// another way must set them itself.
float AnimationCurve::EvaluateClamped(const AnimationCurve* curve, CurveEvaluator& evaluator, float time) {
  if (curve == nullptr || curve->keys.empty()) return 0.0f;
  if (time < curve->keys.front().time) return curve->valueBefore;
  if (time > curve->keys.back().time) return curve->valueAfter;
  return Evaluate(curve, evaluator, time);
}

namespace {

constexpr float kEpsilon = 1.1920929e-07f;  // 2^-23

float PolyN(const float* c, int32_t degree, float s) {
  float r = 0.0f;
  for (int32_t i = degree; i >= 0; --i) r = r * s + c[i];
  return r;
}

// Root in [a, b] where the polynomial changes sign, by secant steps kept
// inside the bracket, falling back to bisection.
float BracketedRoot(const float* c, int32_t degree, float a, float b, float fa, float fb) {
  for (int i = 0; i < 100; ++i) {
    float m = fb != fa ? b - fb * (b - a) / (fb - fa) : 0.5f * (a + b);
    // The negated test also catches a NaN from the secant step.
    if (!(m > a && m < b)) m = 0.5f * (a + b);
    const float fm = PolyN(c, degree, m);
    if (fm == 0.0f) return m;
    // The end whose sign matches is replaced, so the signs at a and b stay opposite and the root
    // stays between them.
    if ((fm < 0.0f) == (fa < 0.0f)) {
      a = m;
      fa = fm;
    } else {
      b = m;
      fb = fm;
    }
    if (b - a <= 2.3841858e-07f * std::max(std::fabs(m), kEpsilon)) break;
    // Alternate a bisection to guarantee progress.
    if (i % 2 == 1) {
      const float mid = 0.5f * (a + b);
      const float fmid = PolyN(c, degree, mid);
      if (fmid == 0.0f) return mid;
      if ((fmid < 0.0f) == (fa < 0.0f)) {
        a = mid;
        fa = fmid;
      } else {
        b = mid;
        fb = fmid;
      }
    }
  }
  return 0.5f * (a + b);
}

}  // namespace

// Works by recursion on the derivative: a cubic is split at the roots of its quadratic, which is
// split at the root of its line, and degree 1 is solved directly. Each sign change between split
// points then goes to BracketedRoot.
int32_t SolveCubic(float roots[3], const float input[4], int32_t degree, bool includeZero, bool includeOne) {
  degree = std::clamp<int32_t>(degree, 0, 3);
  float c[4] = {0, 0, 0, 0};
  const float e = kEpsilon * static_cast<float>(degree + 1);
  float sum = 0.0f;
  for (int32_t i = 0; i <= degree; ++i) sum += std::fabs(input[i]);
  // Written as a negation so that a NaN coefficient is refused as well.
  if (!(sum > e)) return -1;
  // Scaling makes the absolute coefficients add up to 1 without moving the roots, so the one
  // tolerance e fits curves of any size.
  for (int32_t i = 0; i <= degree; ++i) c[i] = input[i] / sum;
  while (degree > 0 && std::fabs(c[degree]) < e) --degree;
  if (degree == 0) return 0;
  if (degree == 1) {
    float r = -c[0] / c[1];
    const bool lowOk = includeZero ? r >= -e : r > e;
    const bool highOk = includeOne ? r <= 1.0f + e : r < 1.0f - e;
    if (!(lowOk && highOk)) return 0;
    roots[0] = std::clamp(r, 0.0f, 1.0f);
    return 1;
  }
  // Split [0, 1] at the turning points so each piece is monotonic.
  const float derivative[4] = {c[1], 2.0f * c[2], 3.0f * c[3], 0.0f};
  float turning[3];
  // Zero and one are excluded here because they are added to ends separately.
  int32_t turns = SolveCubic(turning, derivative, degree - 1, false, false);
  if (turns < 0) turns = 0;
  float ends[5];
  int32_t endCount = 0;
  ends[endCount++] = 0.0f;
  for (int32_t i = 0; i < turns; ++i) ends[endCount++] = turning[i];
  ends[endCount++] = 1.0f;
  int32_t count = 0;
  auto add = [&](float r) {
    if (count > 0 && std::fabs(r - roots[count - 1]) < e) {
      roots[count - 1] = 0.5f * (roots[count - 1] + r);
    } else if (count < 3) {
      roots[count++] = r;
    }
  };
  for (int32_t piece = 0; piece + 1 < endCount; ++piece) {
    const float a = ends[piece];
    const float b = ends[piece + 1];
    const float fa = PolyN(c, degree, a);
    const float fb = PolyN(c, degree, b);
    const bool aIsEnd = piece == 0;
    const bool bIsEnd = piece + 2 == endCount;
    // Catches a root that touches zero without changing sign. For 0.25 - s + s*s the split point
    // 0.5 evaluates to 0 and is added here, while the bracket test below skips both pieces.
    if (std::fabs(fa) < e && (!aIsEnd || includeZero)) add(a);
    if (std::fabs(fa) >= e && std::fabs(fb) >= e && (fa < 0.0f) != (fb < 0.0f)) {
      add(BracketedRoot(c, degree, a, b, fa, fb));
    }
    if (bIsEnd && std::fabs(fb) < e && includeOne) add(b);
  }
  return count;
}

}  // namespace hlx
