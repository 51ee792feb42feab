/*
 * Advances each effect's wave in Update and holds the result in value, which Apply then adds to
 * the view's translation or uses as a turn. Apply changes no effect state, so it can run
 * repeatedly between updates.
 */
#include "camera/CameraEffect.h"

#include <cmath>
#include <cstdlib>

#include "camera/CameraFocus.h"
#include "camera/CameraMotion.h"
#include "world/update/TransformUtilities.h"

namespace hlx {

void OscillationCameraEffect::Update(float dt) {
  phase += dt * speed;
  value = std::sin(phase) * amplitude;
}

void OscillationCameraEffect::Apply(Matrix& view) const {
  switch (kind) {
    case 0: view.m[12] += value; break;
    case 1: view.m[13] += value; break;
    case 2: view.m[14] += value; break;
    case 3: Matrix4::MultiplyMatrix3(view, Matrix3::RotationX(value)); break;
    case 4: Matrix4::MultiplyMatrix3(view, Matrix3::RotationY(value)); break;
    case 5: Matrix4::MultiplyMatrix3(view, Matrix3::RotationZ(value)); break;
    default: break;
  }
}

bool OscillationCameraEffect::Decode(ByteBuffer& buffer) {
  const uint8_t k = buffer.ReadUInt8();
  // Read into locals first, so short data leaves the running effect unchanged.
  float a, s;
  if (buffer.Failed() || !ReadCameraFloat(buffer, a) || !ReadCameraFloat(buffer, s)) return false;
  kind = k;
  amplitude = a;
  speed = s;
  phase = 0.0f;
  return true;
}

void RollCameraEffect::Apply(Matrix& view) const { Matrix4::MultiplyMatrix3(view, Matrix3::RotationZ(angle)); }

bool RollCameraEffect::Decode(ByteBuffer& buffer) {
  float a;
  if (!ReadCameraFloat(buffer, a)) return false;
  angle = a;
  return true;
}

JitterCameraEffect::JitterCameraEffect(int32_t id, float amplitude_, float speed_, float phase_, float jitter_,
                                       std::function<int32_t()> random)
    : CameraEffect(-1, id),
      amplitude(amplitude_),
      speed(speed_),
      phase(phase_),
      jitter(jitter_),
      random_(std::move(random)) {}

void JitterCameraEffect::Update(float dt) {
  phase += dt * speed;
  const int32_t r = random_ ? random_() : std::rand();
  // The small factor is 1 / 2^31, scaling r to 0..1. The noise spans -jitter to jitter + 1: -2 to
  // 3 for jitter 2.
  value = std::sin(phase) * amplitude - jitter + (2.0f * jitter + 1.0f) * 4.656612873077393e-10f * static_cast<float>(r);
}

namespace {

// Truncates a float to angle units without overflowing on huge values.
int32_t TruncateUnits(float v) {
  // The negated test also catches NaN, which fails both comparisons.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<int32_t>(v);
}

}  // namespace

void JitterCameraEffect::Apply(Matrix& view) const {
  switch (id) {
    case 0: view.m[12] += value; break;
    case 1: view.m[13] += value; break;
    case 2: view.m[14] += value; break;
    case 3: Matrix4::MultiplyMatrix3(view, Matrix3::RotationY(AngleUnitsToRadians(TruncateUnits(value)))); break;
    case 4: {
      const float b = AngleUnitsToRadians(TruncateUnits(value));
      Vector3 v(view.m[2] + view.m[3], view.m[6] + view.m[7], view.m[10] + view.m[11]);
      const float vl = v.LengthSquared();
      if (vl > 0.0f) v = v * (1.0f / std::sqrt(vl));
      Vector3 h(v.x, 0.0f, v.z);
      const float hl = h.LengthSquared();
      if (hl > 0.0f) h = h * (1.0f / std::sqrt(hl));
      // Rounding can push the dot product past 1, where acos gives NaN.
      const float phi = std::acos(std::fmax(-1.0f, std::fmin(1.0f, v.Dot(h))));
      // Limits phi - a to 0.3927..1.1781 (22.5 to 67.5 degrees). With phi 0.5 and b 0.3, 0.2 is
      // too low, so a becomes 0.1073.
      float a = phi - b < 0.3926991f ? phi - 0.3926991f : b;
      if (phi - b > 1.1780972f) a += phi - b - 1.1780972f;
      Matrix4::MultiplyMatrix3(view, Matrix3::RotationX(a));
      break;
    }
    default: break;
  }
}

}  // namespace hlx
