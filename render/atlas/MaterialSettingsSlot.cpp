/*
 * Turns material parameters and tile positions into the packed bytes of one settings slot.
 * EncodeParameters must run first: it zeroes the words and sets threeTexture, which
 * PackTileCoordinates then reads to pick the layout. The two write different bytes of the same
 * words, so the tile step leaves the shading bytes intact. Fractions are truncated, not rounded.
 */
#include "render/atlas/MaterialSettingsSlot.h"

#include <cmath>

namespace hlx {
namespace {

// Truncates toward zero after clamping to [0, max]; NaN gives 0.
uint32_t Fixed(double value, double max) {
  if (!(value > 0.0)) return 0;
  if (value >= max) return static_cast<uint32_t>(max);
  return static_cast<uint32_t>(value);
}

double Clamp(double v, double lo, double hi) {
  if (!(v >= lo)) return lo;  // NaN clamps low
  return v > hi ? hi : v;
}

void SetByte(uint32_t& word, int32_t byte, uint32_t value) {
  word = (word & ~(0xFFu << (8 * byte))) | ((value & 0xFFu) << (8 * byte));
}
// Leaves bits already set in the byte standing, so the byte must be zero beforehand to end up with
// exactly this value.
void OrByte(uint32_t& word, int32_t byte, uint32_t value) { word |= (value & 0xFFu) << (8 * byte); }
void Set16(uint32_t& word, int32_t byte, uint32_t value) {
  SetByte(word, byte, value >> 8);
  SetByte(word, byte + 1, value);
}
// A signed value in [-2, 2] as 16 bits.
uint32_t Signed16(float v) { return Fixed((Clamp(v, -2.0, 2.0) + 2.0) * 16383.75, 65535.0); }
void Pair16(uint32_t& word, const float v[2]) {
  Set16(word, 0, Signed16(v[0]));
  Set16(word, 2, Signed16(v[1]));
}

// The same value is stored at three scales: byte 0 covers 0 to 1, byte 1 covers 1 to 3 and the
// last two bytes cover 0 to 10. For 1.5 they hold 255, 63 and 9830; zero, negative and NaN input
// gives 0 in all of them.
void Refraction(uint32_t& word, float r) {
  const double v = Clamp(r, -1.0, 1.0e9);
  SetByte(word, 0, v >= 1.0 ? 255u : (v > 0.0 ? Fixed(v * 255.0, 255.0) : 0u));
  SetByte(word, 1, v >= 3.0 ? 255u : (v > 1.0 ? Fixed(std::fmod((v - 1.0) * 127.5, 256.0), 255.0) : 0u));
  Set16(word, 2, v >= 10.0 ? 65535u : (v > 0.0 ? Fixed(v * 6553.5, 65535.0) : 0u));
}

uint32_t Fresnel(float f) { return f >= 10.0f ? 65535u : (f > 0.0f ? Fixed(f * 6553.5, 65535.0) : 0u); }

}  // namespace

// For wrapU 0 and wrapV 1 the result is 1 | 8 = 9. If either axis is kNoWrap, the other one is
// ignored too.
uint8_t MaterialSettingsSlot::WrappingByte(int32_t wrapU, int32_t wrapV) {
  if (wrapU == kNoWrap || wrapV == kNoWrap) return 0;
  uint8_t b = 0;
  if (wrapU == 0 || wrapU == 3) b |= 1;
  if (wrapV == 0 || wrapV == 3) b |= 2;
  if (wrapU == 1) b |= 4;
  if (wrapV == 1) b |= 8;
  return b;
}

void MaterialSettingsSlot::EncodeParameters(const MaterialParameters& p) {
  for (uint32_t& w : words) w = 0;
  threeTexture = p.threeTexture;
  // Shifted up by 8 so that negative scales fit an unsigned field: 1.0 gives 9 * 2550 = 22950.
  const uint32_t normal = Fixed((Clamp(p.normalScale, -8.0, 32.0) + 8.0) * 2550.0, 65535.0);
  const uint8_t wrapping = WrappingByte(p.wrapU, p.wrapV);
  if (!threeTexture) {
    SetByte(words[1], 3, wrapping);
    Pair16(words[2], p.uvAnimation);
    Set16(words[3], 0, Fixed(Clamp(p.specular, 5.0, 32.0) * 255.0, 65535.0));
    Set16(words[3], 2, normal);
    Refraction(words[4], p.refraction);
    Pair16(words[5], p.viewportUvScale);
    Pair16(words[6], p.viewportUvAnimation);
    return;
  }
  const double emissive = Clamp(p.emissiveScale, 0.0, 32.0);
  Set16(words[1], 2, emissive <= 0.0 ? 0u : Fixed(emissive * 2047.96875, 65535.0));
  SetByte(words[2], 3, wrapping);
  Pair16(words[3], p.uvAnimation);
  Set16(words[4], 0, Fixed(Clamp(p.specularScale, 0.01, 8192.0) * 7.9998779296875, 65535.0));
  Set16(words[4], 2, normal);
  // A zero colour leaves the whole word 0, including byte 3, which is 255 for any other colour.
  if (p.emissiveColour != 0) {
    SetByte(words[5], 0, p.emissiveColour >> 16);
    SetByte(words[5], 1, p.emissiveColour >> 8);
    SetByte(words[5], 2, p.emissiveColour);
    SetByte(words[5], 3, 255);
  }
  Refraction(words[6], p.refraction);
  SetByte(words[7], 0, Fixed(Clamp(p.nonMetalSpecular, 0.0, 1.0) * 255.0, 255.0));
  const uint32_t fresnel = Fresnel(p.fresnelExponent);
  SetByte(words[7], 1, fresnel >> 8);
  SetByte(words[7], 2, fresnel);
  Pair16(words[8], p.viewportUvScale);
  Pair16(words[9], p.viewportUvAnimation);
}

void MaterialSettingsSlot::PackTileCoordinates(const int32_t columns[3], const int32_t rows[3],
                                               const int32_t sizes[3]) {
  uint32_t high = 0;
  for (int32_t t = 0; t < 3; ++t) {
    // A position can need a ninth bit: column 300 is stored as byte 44 with bit 2t set here.
    if (columns[t] >= 256) high |= 1u << (2 * t);
    if (rows[t] >= 256) high |= 1u << (2 * t + 1);
  }
  SetByte(words[0], 0, static_cast<uint32_t>(columns[0]));
  SetByte(words[0], 1, static_cast<uint32_t>(rows[0]));
  SetByte(words[0], 2, static_cast<uint32_t>(columns[1]));
  SetByte(words[0], 3, static_cast<uint32_t>(rows[1]));
  if (!threeTexture) {
    SetByte(words[1], 0, static_cast<uint32_t>(sizes[0]));
    SetByte(words[1], 1, static_cast<uint32_t>(sizes[1]));
    // Two textures use four of the six high bits, hence the mask. The OR relies on
    // EncodeParameters having zeroed this byte.
    OrByte(words[1], 2, high & 0x0F);
  } else {
    SetByte(words[1], 0, static_cast<uint32_t>(columns[2]));
    SetByte(words[1], 1, static_cast<uint32_t>(rows[2]));
    SetByte(words[2], 0, static_cast<uint32_t>(sizes[0]));
    SetByte(words[2], 1, static_cast<uint32_t>(sizes[1]));
    SetByte(words[2], 2, static_cast<uint32_t>(sizes[2]));
    OrByte(words[7], 3, high);
  }
  dirty = true;
}

}  // namespace hlx
