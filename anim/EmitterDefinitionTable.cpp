/*
 * Converts emitter records from archive units into the values emitters read at run time.
 * PrepareDefinitions sizes the runtime list, brings its entries to reset values and passes each to
 * PrepareEmitterDefinition, which scales the numbers and derives slopes towards the middle keys.
 * Middle key times are percentages of the maximum lifetime, so lifetimes are converted before
 * speed, keyed value and colour.
 */
#include "anim/EmitterDefinitionTable.h"

#include <algorithm>
#include <utility>

namespace hlx {
namespace {

// Moves the top byte to the bottom: ARGB 0x80FF0000 becomes RGBA 0xFF000080.
uint32_t EmitterRotateLeft8(uint32_t v) { return (v << 8) | (v >> 24); }

int32_t EmitterChannel(uint32_t rgba, int channel) {
  // channel 0 red (bits 24-31), 1 green, 2 blue, 3 alpha (bits 0-7)
  return static_cast<int32_t>((rgba >> (24 - 8 * channel)) & 0xFF);
}

}  // namespace

// Expects e at reset values: the colour slopes and the id lists are written only on some paths, so
// a reused record would keep its old ones.
void PrepareEmitterDefinition(const EmitterDefinitionRecord& d, int32_t index, EmitterDefinition& e) {
  e.index = index;
  std::copy(std::begin(d.angles), std::end(d.angles), e.angles);
  e.paramA = d.paramA;
  e.paramB = d.paramB;
  e.paramC = d.paramC;
  e.paramD = d.paramD;
  e.speedDampingMode = d.speedDampingMode;
  e.flagA = d.flagA != 0;
  e.flagB = d.flagB != 0;
  e.flagC = d.flagC != 0;
  e.flagE = d.flagE != 0;
  e.colourOnGradient = d.colourOnGradient != 0;
  e.scaledMin = d.scaledRange[0];
  e.scaledMax = d.scaledRange[1];
  e.steppedMin = d.steppedRange[0];
  e.steppedMax = d.steppedRange[1];
  e.stepCount = static_cast<float>(d.stepCount);

  // A raw rate of 64 becomes 50 per second, and 50 lifetime ticks become 1 second.
  e.emissionRateMin = static_cast<float>(d.emissionRateRaw[0]) * 0.78125f;
  e.emissionRateMax = static_cast<float>(d.emissionRateRaw[1]) * 0.78125f;
  e.lifetimeMin = static_cast<float>(d.lifetimeTicks[0]) * 0.02f;
  e.lifetimeMax = static_cast<float>(d.lifetimeTicks[1]) * 0.02f;
  const float lifetime = e.lifetimeMax;

  // Speed: a middle key equal to both ends of the range is no middle key.
  constexpr float kSpeedUnit = 0.00019073486328125f;  // 25 / 131072
  const float s0 = static_cast<float>(d.speedRange[0]) * kSpeedUnit;
  const float s1 = static_cast<float>(d.speedRange[1]) * kSpeedUnit;
  const float sm = static_cast<float>(d.speedMiddleRaw) * kSpeedUnit;
  e.speedMin = s0;
  e.speedMax = s1;
  if (d.speedMiddleRaw != -1 && !(s0 == s1 && s1 == sm)) {
    e.speedMiddle = sm;
    const float t = static_cast<float>(d.speedMiddlePercent) * 0.01f * lifetime;
    if (t == 0.0f) {
      // No time to reach the key in: the key counts as missing, no slope.
      e.speedMiddleTime = kNoMiddleKey;
      e.speedSlope = kNoMiddleKey;
    } else {
      e.speedMiddleTime = t;
      // This is sm minus the average of s0 and s1, per second: ends 2 and 4, middle 6 and t 1.5
      // give (6 - 3) / 1.5 = 2.
      e.speedSlope = (sm + ((s0 - s1) * 0.5f - s0)) / t;
    }
  } else {
    e.speedMiddle = kNoMiddleKey;
    e.speedMiddleTime = kNoMiddleKey;
    e.speedSlope = kNoMiddleKey;
  }

  float damping = static_cast<float>(d.speedDampingRaw);
  if (damping != 0.0f) {
    // A raw 25600 gives 1.0 in mode 1 and 1/256 in any other mode; a negative result is raised to
    // 0 below.
    damping *= 3.90625e-5f;
    if (d.speedDampingMode != 1) damping *= 0.00390625f;
  }
  e.speedDamping = std::max(damping, 0.0f);

  // Keyed value in 32-bit integers (wrapping like the archive's arithmetic).
  const auto times4 = [](int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) * 4u); };
  const int32_t k0 = times4(d.keyedRange[0]);
  const int32_t k1 = times4(d.keyedRange[1]);
  const int32_t km = times4(d.keyedMiddleRaw);
  e.keyedMin = static_cast<float>(k0);
  e.keyedMax = static_cast<float>(k1);
  const bool keyedEqual = d.keyedRange[0] == d.keyedRange[1] && d.keyedRange[1] == d.keyedMiddleRaw;
  const float keyedTime = static_cast<float>(d.keyedMiddlePercent) * 0.01f * lifetime;
  // Unlike speed, a key time of 0 drops the middle value as well, and a missing key's slope is 0
  // rather than kNoMiddleKey.
  if (d.keyedMiddleRaw != -1 && !keyedEqual && keyedTime != 0.0f) {
    e.keyedMiddle = static_cast<float>(km);
    e.keyedMiddleTime = keyedTime;
    // For ends 40 and 80 and middle 100 (after times4), half is 20, average 60 and diff 40; over 2
    // seconds the slope is 20.
    const int32_t half = static_cast<int32_t>(static_cast<uint32_t>(k1) - static_cast<uint32_t>(k0)) >> 1;
    const int32_t average = static_cast<int32_t>(static_cast<uint32_t>(k0) + static_cast<uint32_t>(half));
    const int32_t diff = static_cast<int32_t>(static_cast<uint32_t>(km) - static_cast<uint32_t>(average));
    e.keyedSlope = static_cast<float>(diff) / keyedTime;
  } else {
    e.keyedMiddle = kNoMiddleKey;
    e.keyedMiddleTime = kNoMiddleKey;
    e.keyedSlope = 0.0f;
  }

  // Colours: ARGB becomes RGBA; two transparent ends mean an opaque colour.
  uint32_t c1 = EmitterRotateLeft8(d.colourFirstArgb);
  uint32_t c2 = EmitterRotateLeft8(d.colourSecondArgb);
  // This also applies when only the second colour is transparent and alphaMiddlePercent is 0. It
  // has to run before the channels are split, so that alphaLow and alphaHigh see the forced 0xFF.
  if ((c2 & 0xFF) == 0 && ((c1 & 0xFF) == 0 || d.alphaMiddlePercent == 0)) {
    c1 |= 0xFF;
    c2 |= 0xFF;
  }
  e.colourFirst = c1;
  e.colourSecond = c2;

  const bool hasMiddle = d.colourMiddleArgb != -1;
  const uint32_t middleArgb = static_cast<uint32_t>(d.colourMiddleArgb);
  const bool allEqual = d.colourFirstArgb == d.colourSecondArgb && d.colourSecondArgb == middleArgb;
  uint32_t p = 0;
  float tc = kNoMiddleKey, ta = kNoMiddleKey;
  if (!hasMiddle) {
    e.colourMiddle = 0;
    e.colourMiddleTime = kNoMiddleKey;
    e.alphaMiddleTime = kNoMiddleKey;
  } else {
    p = allEqual ? 0 : EmitterRotateLeft8(middleArgb);
    e.colourMiddle = p;
    tc = static_cast<float>(d.colourMiddlePercent) * 0.01f * lifetime;
    ta = lifetime * (static_cast<float>(d.alphaMiddlePercent) * 0.01f);
    e.colourMiddleTime = tc;
    e.alphaMiddleTime = ta;
  }

  int32_t* lows[4] = {&e.redLow, &e.greenLow, &e.blueLow, &e.alphaLow};
  int32_t* highs[4] = {&e.redHigh, &e.greenHigh, &e.blueHigh, &e.alphaHigh};
  int32_t* deltas[4] = {&e.redDelta, &e.greenDelta, &e.blueDelta, &e.alphaDelta};
  for (int ch = 0; ch < 4; ++ch) {
    *lows[ch] = EmitterChannel(c1, ch);
    *highs[ch] = EmitterChannel(c2, ch);
    *deltas[ch] = *highs[ch] - *lows[ch];
    // On a gradient the ends keep their order, first to second; otherwise they are sorted so that
    // low is not above high.
    if (!e.colourOnGradient && *lows[ch] > *highs[ch]) std::swap(*lows[ch], *highs[ch]);
  }

  if (hasMiddle) {
    // The second test finds colours that match only after alpha was forced: ends 0x00FF0000 and
    // middle 0xFFFF0000 all become 0xFF0000FF. The slopes then keep kNoMiddleKey.
    if (allEqual || (c1 == p && c2 == p)) {
      e.colourMiddle = 0;
    } else {
      float* slopes[3] = {&e.redSlope, &e.greenSlope, &e.blueSlope};
      if (tc != 0.0f) {
        for (int ch = 0; ch < 3; ++ch) {
          const float target = static_cast<float>(EmitterChannel(p, ch));
          *slopes[ch] = (target - (static_cast<float>(*deltas[ch]) * 0.5f + static_cast<float>(*lows[ch]))) *
                        (1.0f / tc);
        }
      }
      if (ta != 0.0f) {
        const float a = (static_cast<float>(EmitterChannel(p, 3)) -
                         (static_cast<float>(e.alphaDelta) * 0.5f + static_cast<float>(e.alphaLow))) /
                        ta;
        e.alphaSlope = a == 0.0f ? 255.0f : a;
      }
    }
  }

  if (!d.idList1.empty()) e.idList1 = d.idList1;
  if (!d.idList2.empty()) e.idList2 = d.idList2;
  if (!d.idList3.empty()) e.idList3 = d.idList3;
}

void EmitterDefinitionTable::PrepareDefinitions() {
  uint32_t count = definitionCount;
  const size_t available = decoded != nullptr ? decoded->size() : 0;
  if (count > available) count = static_cast<uint32_t>(available);
  // Find checks its index against this cut count, so it cannot reach past the records built below.
  runtimeCount = count;
  if (count == 0) {
    runtimeRecords.clear();
    runtimeRecords.shrink_to_fit();
    runtimeCapacity = 0;
    return;
  }
  // An unchanged count reuses the storage, so pointers from Find stay valid, though their contents
  // are rebuilt; a changed count frees it and leaves them dangling.
  if (runtimeCapacity == count) {
    for (EmitterDefinition& record : runtimeRecords) record.Reset();
  } else {
    // A changed non-zero count gets exactly one record per definition.
    runtimeRecords.clear();
    runtimeRecords.shrink_to_fit();
    runtimeRecords.resize(count);
    runtimeCapacity = count;
  }
  for (uint32_t i = 0; i < count; ++i) {
    PrepareEmitterDefinition((*decoded)[i], static_cast<int32_t>(i), runtimeRecords[i]);
  }
}

}  // namespace hlx
