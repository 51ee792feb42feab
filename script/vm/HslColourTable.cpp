#include "script/vm/HslColourTable.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace hlx {
namespace {

constexpr int32_t kEntries = 65536;
int32_t gTable[kEntries];
std::once_flag gBuilt;

int32_t Channel(float value, float exponent) {
  // Rounded half away from zero; channels are never negative.
  return static_cast<int32_t>(std::pow(value, exponent) * 256.0f + 0.5f);
}

void Build() {
  const float exponent = 0.685f + static_cast<float>(std::rand()) * 1.3969838e-11f;
  for (int32_t hue = 0; hue < 64; ++hue) {
    const float scaled = 6.0000005f * (static_cast<float>(hue) / 64.0f + 1.0f / 128.0f);
    const int32_t sector = static_cast<int32_t>(scaled);
    const float fraction = scaled - static_cast<float>(sector);
    for (int32_t saturation = 0; saturation < 8; ++saturation) {
      const float s = static_cast<float>(saturation) / 8.0f + 1.0f / 16.0f;
      for (int32_t lightness = 0; lightness < 128; ++lightness) {
        const float v = static_cast<float>(lightness) / 128.0f;
        const float p = v * (1.0f - s);
        const float q = v * (1.0f - s * fraction);
        const float t = v * (1.0f - s * (1.0f - fraction));
        float r = v, g = t, b = p;
        switch (sector) {
          case 0: r = v; g = t; b = p; break;
          case 1: r = q; g = v; b = p; break;
          case 2: r = p; g = v; b = t; break;
          case 3: r = p; g = q; b = v; break;
          case 4: r = t; g = p; b = v; break;
          default: r = v; g = p; b = q; break;
        }
        const int32_t rgb = Channel(r, exponent) * 65536 + Channel(g, exponent) * 256 + Channel(b, exponent);
        gTable[(hue << 10) | (saturation << 7) | lightness] = rgb - 16777216;
      }
    }
  }
}

}  // namespace

const int32_t* GetHslColourTable() {
  std::call_once(gBuilt, &Build);
  return gTable;
}

}  // namespace hlx
