/*
 * Builds and copies point light records and holds the shared noise table. MakePointLight hands out
 * a record with fresh values, and CopyPlaced refills one from a source light at a new place. The
 * animation values come from the type only when the light names no definition; otherwise they stay
 * at their fresh values until StepPointLight takes them from the definition.
 */
#include "world/update/PointLight.h"

#include <cmath>

#include "core/memory/FixedPool.h"

namespace hlx {

const double* LightNoiseTable() {
  static const std::vector<double> table = [] {
    std::vector<double> t(PointLight::kNoiseEntries);
    for (int32_t i = 0; i < PointLight::kNoiseEntries; ++i) {
      // The 2048 entries run through eight equal cycles of 256. Each entry is the gap between a
      // straight ramp and a smooth step, lifted by 0.91744 and halved. At i = 128, f and s are
      // both 0.5, which gives 0.45872 again, as at i = 0.
      const double v = static_cast<double>(i) * 8.0 / 2048.0;
      const double f = v - std::floor(v);
      const double s = ((6.0 * f - 15.0) * f + 10.0) * f * f * f;
      t[static_cast<size_t>(i)] = 0.5 * (f - s + 0.91744);
    }
    return t;
  }();
  return table.data();
}

void PointLight::Reset() {
  // Building the table here puts its one-time cost at the making of a light instead of in a later
  // animation step.
  LightNoiseTable();
  *this = PointLight{};
}

// Floats must match exactly. The constantOne and enabled fields take no part.
bool PointLight::SameAs(const PointLight& o) const {
  return level == o.level && x == o.x && y == o.y && z == o.z && fromGround == o.fromGround && toTop == o.toTop &&
         colour == o.colour && radius == o.radius && footprintSize == o.footprintSize && reach == o.reach &&
         definitionId == o.definitionId && signedValue == o.signedValue && speed == o.speed &&
         phaseOffset == o.phaseOffset && amplitude == o.amplitude && base == o.base && type == o.type &&
         waveform == o.waveform && spans == o.spans;
}

void PointLight::DeriveAnimation(PointLight& light) {
  struct Preset {
    int32_t waveform, speed, amplitude, base;
  };
  // In each row amplitude and base add up to 2048, so a full wave of 2048 gives the same peak for
  // every type, and base is the floor the light never drops below. A negative type uses row 0,
  // like one above 16.
  static constexpr Preset kPointLightPresets[17] = {
      {0, 2048, 2048, 0},   {0, 2048, 2048, 0},   {1, 2048, 2048, 0},   {1, 4096, 2048, 0},
      {4, 2048, 2048, 0},   {4, 8192, 2048, 0},   {3, 2048, 768, 1280}, {3, 4096, 768, 1280},
      {3, 2048, 1024, 1024}, {3, 4096, 1024, 1024}, {3, 2048, 512, 1536}, {3, 4096, 512, 1536},
      {2, 2048, 2048, 0},   {2, 8192, 2048, 0},   {1, 2048, 768, 1280}, {1, 4096, 512, 1536},
      {1, 8192, 256, 1792},
  };
  const int32_t type = light.type >= 0 && light.type <= 16 ? light.type : 0;
  const Preset& p = kPointLightPresets[type];
  light.waveform = p.waveform;
  light.speed = p.speed;
  light.amplitude = p.amplitude;
  light.base = p.base;
}

void PointLight::CopyPlaced(PointLight& light, const PointLight& source, const float position[3], int32_t level) {
  // Reset wipes the target before the source is read, so the two must be different records.
  light.Reset();
  light.level = level == -1 ? source.level : level;
  light.x = position[0];
  light.y = position[1];
  light.z = position[2];
  light.fromGround = source.fromGround;
  light.toTop = source.toTop;
  light.spans = source.spans;
  light.colour = source.colour;
  light.radius = source.radius;
  light.reach = source.reach;
  light.type = source.type;
  light.phaseOffset = source.phaseOffset;
  light.signedValue = source.signedValue;
  light.definitionId = source.definitionId;
  if (light.definitionId == -1) DeriveAnimation(light);
}

SharedRef<PointLight> MakePointLight() {
  SharedRef<PointLight> light = FixedPool<PointLight, PointLight::kPoolSlots>::Acquire();
  // An empty reference is passed on unchanged, so callers have to check for it.
  if (light) light->Reset();
  return light;
}

}  // namespace hlx
