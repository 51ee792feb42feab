/*
 * Fills one static table on the first request and returns the same pointer on each call; a
 * concurrent first caller waits in call_once until the fill is done.
 */
#include "script/vm/HslColourTable.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "core/image/NoiseTable.h"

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
  // With a largest rand() of 2147483647 the exponent lies between 0.685 and about 0.715.
  const float exponent = 0.685f + static_cast<float>(std::rand()) * 1.3969838e-11f;
  for (int32_t hue = 0; hue < 64; ++hue) {
    for (int32_t saturation = 0; saturation < 8; ++saturation) {
      for (int32_t lightness = 0; lightness < 128; ++lightness) {
        float r, g, b;
        GameHsvChannels(hue, saturation, lightness, r, g, b);
        // A full channel is 256 and carries into the one above, so white gives 16843008 - 16777216
        // = 65792.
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
