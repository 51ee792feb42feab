// The two ground layers of map squares (groups 1 and 4 of the configuration
// archive): GroundUnderlayDefinition, the base texture of a tile, and
// GroundOverlayDefinition, a layer over it whose colours are turned into the
// client's palette colours (0xRRGGBBAA) when it is decoded; 0xFF00FF is "no
// colour" (0). Also the palette: 65536 24-bit colours indexed by a 16-bit
// HSL value (hue bits 10-15, saturation 7-9, lightness 0-6), built once per
// process on first use.
//
// Nothing is owned beyond the fields. Threads: the palette is built under a
// once-guard, so decoders on any thread may convert; the definitions are
// read-only once published.
#pragma once

#include <cstdint>

#include "definitions/Definition.h"

namespace hlx {

// The palette of 65536 entries, built on first use (its brightness exponent
// drawn once, between 0.685 and 0.715); null if it could not be built.
const int32_t* BuildHslPalette();
// The 16-bit palette index of a 24-bit RGB colour, lightness scaled to 0..74.
uint32_t PaletteIndexOf(int32_t rgb);
// (palette[index] << 8) | 0xFF, or 0xFF without a palette.
uint32_t ToPaletteColour(int32_t rgb);

class GroundUnderlayDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 128;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  int32_t colour = 0;
  int32_t texture = -1;
  float textureScale = 1.0f;
  uint8_t flag4 = 1;
  uint8_t fixedFlag = 1;
};

class GroundOverlayDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 128;
  static constexpr int32_t kNoColour = 0xFF00FF;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  uint32_t colour = 0;
  int32_t texture = -1;
  float textureScale = 1.0f;
  uint32_t secondaryColour = 0;
  int32_t option11 = 8;
  uint8_t flag12 = 0;
  uint8_t flag10 = 1;
  uint8_t fixedFlag = 1;
  int32_t rawColour13 = 0;
  int32_t scaled14 = 64;
  int32_t option16 = 255;
  int32_t value20 = 63;
  uint8_t flag21 = 0;
  int32_t value22 = 64;
};

}  // namespace hlx
