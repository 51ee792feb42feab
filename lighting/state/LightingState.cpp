/*
 * Evaluates the timed sun and ambient values at a given time and uploads them as one block image.
 * Set and Update both end in the same upload, so the image and the buffer are refreshed together.
 * The direction goes through the spherical blend and is then reversed, while the colours come
 * straight from their transitions.
 */
#include "lighting/state/LightingState.h"

#include <algorithm>
#include <cmath>

#include "render/shaders/ShaderInputNames.h"

namespace hlx {
namespace {

constexpr ShaderInputName kInvSunDirection{"uInvSunDirection", HashFnv1("uInvSunDirection"), 2, 0, 14};
constexpr ShaderInputName kAmbientColour{"uAmbientColour", HashFnv1("uAmbientColour"), 2, 0, 14};
constexpr ShaderInputName kSunColour{"uSunColour", HashFnv1("uSunColour"), 2, 0, 14};
// uDummy is never set as a plain uniform.
constexpr UniformMember kSunlightMembers[] = {{&kInvSunDirection, 0, 1}, {&kAmbientColour, 16, 1}, {&kSunColour, 32, 1}};

// v scaled by 1/|v|; a zero (or NaN) length leaves it zero.
void Normalise(float v[3]) {
  const float lengthSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  // Written as a negated test so that NaN, which fails every comparison, takes the zero branch
  // too.
  if (!(lengthSquared > 0.0f)) {
    v[0] = v[1] = v[2] = 0.0f;
    return;
  }
  const float inverse = 1.0f / std::sqrt(lengthSquared);
  v[0] *= inverse;
  v[1] *= inverse;
  v[2] *= inverse;
}

}  // namespace

const UniformMember* SunlightMembers(uint32_t& count) {
  count = 3;
  return kSunlightMembers;
}

void LightingParams::SetDefaults(LightingParams& params) {
  params = LightingParams{};
  // Its length is about 0.762, so the stored direction is about (0, -0.919, 0.394).
  float direction[3] = {0.0f, -0.7f, 0.3f};
  Normalise(direction);
  params.sunDirection.endValue = {direction[0], direction[1], direction[2]};
  params.sunColour.endValue = {1.5f, 1.5f, 1.5f};
  params.furtherColour.endValue = {0.2f, 0.2f, 0.2f};
  params.ambientColour.endValue = {0.5f, 0.5f, 0.5f};
}

LightingState::LightingState() : buffer(4, sizeof(SunlightImage), kSunlightMembers, 3) {
  LightingParams::SetDefaults(params);
}

void LightingState::Set(const LightingParams& newParams, uint64_t now) {
  params = newParams;
  Update(now);
}

void LightingState::SunDirectionAt(const Vec3Transition& direction, uint64_t now, float out[3]) {
  if (now >= direction.endTime) {
    std::copy(direction.endValue.begin(), direction.endValue.end(), out);
    return;
  }
  if (now < direction.startTime) {
    std::copy(direction.startValue.begin(), direction.startValue.end(), out);
    return;
  }
  const auto& a = direction.startValue;
  const auto& b = direction.endValue;
  // Rounding can push the dot product of two unit vectors just past 1, where acos would return
  // NaN.
  const float c = std::clamp(b[0] * a[0] + b[1] * a[1] + b[2] * a[2], -1.0f, 1.0f);
  const float theta = std::acos(c);
  const float f = direction.Fraction(now);
  // The part of b at right angles to a, which together with a spans the plane of the turn.
  // Example: a = (0, -1, 0), b = (1, 0, 0) and f = 0.5 give theta = 90 degrees, p = b and a result
  // of about (0.707, -0.707, 0). Equal directions give a zero p and theta 0, so the result stays
  // at a.
  float p[3] = {b[0] - c * a[0], b[1] - c * a[1], b[2] - c * a[2]};
  Normalise(p);
  const float cosine = std::cos(theta * f);
  const float sine = std::sin(theta * f);
  for (int i = 0; i < 3; ++i) out[i] = a[i] * cosine + p[i] * sine;
}

void LightingState::Update(uint64_t now) {
  float d[3];
  SunDirectionAt(params.sunDirection, now, d);
  Normalise(d);
  // The block holds the direction towards the sun, the reverse of the way the light travels.
  float inverse[3] = {-d[0], -d[1], -d[2]};
  Normalise(inverse);
  image.invSunDirection[0] = inverse[0];
  image.invSunDirection[1] = inverse[1];
  image.invSunDirection[2] = inverse[2];
  image.invSunDirection[3] = 0.0f;
  const auto ambient = params.ambientColour.At(now);
  image.ambientColour[0] = ambient[0];
  image.ambientColour[1] = ambient[1];
  image.ambientColour[2] = ambient[2];
  image.ambientColour[3] = 1.0f;
  const auto sun = params.sunColour.At(now);
  image.sunColour[0] = sun[0];
  image.sunColour[1] = sun[1];
  image.sunColour[2] = sun[2];
  image.dummy = 1.0f;
  buffer.Upload(&image);
}

}  // namespace hlx
