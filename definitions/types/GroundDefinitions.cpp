/*
 * Decodes the two ground layers and converts overlay colours on the way. A 24-bit colour goes
 * through PaletteIndexOf to a 16-bit index, which picks an entry of the shared palette, and
 * ToPaletteColour adds an opaque low byte. The first conversion in the process builds the palette,
 * so it pays for all 65536 entries.
 */
#include "definitions/types/GroundDefinitions.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/image/Colour.h"

namespace hlx {

namespace {

constexpr uint32_t kPaletteSize = 65536;

uint32_t OverlayColour(int32_t rgb) {
  // The result 0 cannot be mistaken for a converted colour, since those end in 0xFF, black
  // included.
  return rgb == GroundOverlayDefinition::kNoColour ? 0 : ToPaletteColour(rgb);
}

}  // namespace

const int32_t* BuildHslPalette() {
  static std::unique_ptr<int32_t[]> palette;
  static std::once_flag once;
  std::call_once(once, [] {
    palette.reset(new (std::nothrow) int32_t[kPaletteSize]);
    // A failed allocation is final: the once-flag counts this return as done, so later calls get
    // null too.
    if (!palette) return;
    const double brightness = 0.685 + 0.03 * (static_cast<double>(std::rand()) / RAND_MAX);
    for (uint32_t index = 0; index < kPaletteSize; ++index) {
      // Each field names the middle of its band.
      const float h = static_cast<float>(index >> 10) / 64.0f + 1.0f / 128.0f;
      const float s = static_cast<float>((index >> 7) & 7) / 8.0f + 1.0f / 16.0f;
      const float l = static_cast<float>(index & 127) / 128.0f;
      float r = 0, g = 0, b = 0;
      HslToRgb(h, s, l, r, g, b);
      auto channel = [brightness](float c) {
        // An exponent below 1 lifts the middle tones: at 0.7 a channel of 0.5 becomes 157, not
        // 128. A full 1.0 gives 256, hence the clamp.
        const int32_t v = static_cast<int32_t>(std::pow(static_cast<double>(c), brightness) * 256.0);
        return v < 0 ? 0 : v > 255 ? 255 : v;
      };
      palette[index] = (channel(r) << 16) | (channel(g) << 8) | channel(b);
    }
  });
  return palette.get();
}

// Pure red 0xFF0000 has hue 0, saturation 1.0 clamped to 255 (band 7) and lightness 127, halved to
// 63. That makes 896 + 63 = 959, and scaling the lightness to 36 gives index 932.
uint32_t PaletteIndexOf(int32_t rgb) {
  const float r = static_cast<float>((rgb >> 16) & 0xFF) / 256.0f;
  const float g = static_cast<float>((rgb >> 8) & 0xFF) / 256.0f;
  const float b = static_cast<float>(rgb & 0xFF) / 256.0f;
  const float max = std::fmax(r, std::fmax(g, b));
  const float min = std::fmin(r, std::fmin(g, b));
  const float l = (max + min) * 0.5f;
  int32_t hue = 0;
  float s = 0.0f;
  // Greys skip this block, which would divide by zero, and keep hue and saturation 0.
  if (max != min) {
    const float d = max - min;
    s = l < 0.5f ? d / (max + min) : d / (2.0f - (max + min));
    float h;
    if (r == max) {
      h = (g - b) / d;
    } else if (g == max) {
      h = (b - r) / d + 2.0f;
    } else {
      h = (r - g) / d + 4.0f;
    }
    // One turn of six sectors becomes 256 steps. A red leaning to blue has a negative h: -1 gives
    // -43, then -11 after the shift, which the 16-bit mask below wraps to hue 53.
    const int32_t hi = static_cast<int32_t>(std::floor(h * 42.666668f));
    hue = (hi >> 2) * 1024;  // arithmetic shift, then into bits 10-15
  }
  int32_t si = static_cast<int32_t>(std::floor(s * 256.0f));
  si = si < 0 ? 0 : si > 255 ? 255 : si;
  const int32_t li = static_cast<int32_t>(std::floor(l * 256.0f));
  int32_t light = 0;
  if (li > 255) {
    light = 127;
    si >>= 4;
  } else if (li >= 0) {
    light = li >> 1;
    // The lighter the colour, the more saturation it loses: at lightness 200 a saturation of 255
    // drops to 63, band 1 instead of 7.
    if (li > 243) {
      si >>= 4;
    } else if (li > 217) {
      si >>= 3;
    } else if (li > 192) {
      si >>= 2;
    } else if (li > 179) {
      si >>= 1;
    }
  }
  uint32_t index = static_cast<uint32_t>(hue + ((si >> 5) << 7) + light) & 0xFFFF;
  index = (index & 0xFF80) | (((index & 0x7F) * 74) / 127);
  return index;
}

uint32_t ToPaletteColour(int32_t rgb) {
  const int32_t* palette = BuildHslPalette();
  if (palette == nullptr) return 0xFF;
  return (static_cast<uint32_t>(palette[PaletteIndexOf(rgb)]) << 8) | 0xFF;
}

const AssetStatus& GroundUnderlayDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1:
      // The three bytes are consumed only to reach the next opcode; the colour stays 0.
      ReadUInt24(buffer);
      colour = 0;
      break;
    case 2: texture = ReadNullableId16(buffer); break;
    case 3: textureScale = static_cast<float>(buffer.ReadUInt16()) / 128.0f; break;
    case 4: flag4 = 0; break;
    default: break;
  }
  return kAssetDone;
}

const AssetStatus& GroundOverlayDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: colour = OverlayColour(ReadUInt24(buffer)); break;
    case 2: texture = buffer.ReadUInt8(); break;
    case 3: texture = ReadNullableId16(buffer); break;
    case 7: secondaryColour = OverlayColour(ReadUInt24(buffer)); break;
    case 9: textureScale = static_cast<float>(buffer.ReadUInt16()) / 128.0f; break;
    case 10: flag10 = 0; break;
    case 11: option11 = buffer.ReadUInt8(); break;
    case 12: flag12 = 1; break;
    case 13: rawColour13 = ReadUInt24(buffer); break;
    // A stored 16 gives the default of 64.
    case 14: scaled14 = buffer.ReadUInt8() * 4; break;
    case 16: option16 = buffer.ReadUInt8(); break;
    case 20: value20 = buffer.ReadUInt16(); break;
    case 21: flag21 = buffer.ReadUInt8() != 0 ? 1 : 0; break;
    case 22: value22 = buffer.ReadUInt16(); break;
    default: break;
  }
  return kAssetDone;
}

}  // namespace hlx
