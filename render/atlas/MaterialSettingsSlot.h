// MaterialSettingsSlot: the twelve 32-bit words (a 3 x 4 block of RGBA8
// texels of the settings texture) that tell a model shader where a
// material's textures lie in its atlas and how to shade it. Word k is texel
// (k mod 3, k div 3); byte 0 of a word is its R byte (the lowest byte of
// the value), a 16-bit quantity is two bytes high byte first. Two layouts:
// the standard one (two textures) and the three-texture one.
//
// Every float is clamped to its field's range before it is converted, so no
// value (infinite, NaN or out of range) can overflow its bytes.
//
// A plain value; any thread.
#pragma once

#include <cstdint>

#include "render/atlas/MaterialDefinition.h"

namespace hlx {

struct MaterialSettingsSlot {
  static constexpr int32_t kWords = 12;
  static constexpr int32_t kSlotsPerRow = 42;
  static constexpr int32_t kSlotRows = 32;
  static constexpr int32_t kSlotCount = 1344;
  static constexpr int32_t kTextureSide = 128;

  uint32_t words[kWords] = {};
  bool threeTexture = false;
  bool dirty = false;

  uint8_t Byte(int32_t word, int32_t byte) const { return static_cast<uint8_t>(words[word] >> (8 * byte)); }

  // Clears the words and encodes the shading parameters.
  void EncodeParameters(const MaterialParameters& p);
  // Writes the texture positions and sizes (cells), and sets the dirty flag.
  void PackTileCoordinates(const int32_t columns[3], const int32_t rows[3], const int32_t sizes[3]);

  // Texel position of slot u in the settings texture.
  static int32_t SlotX(int32_t slot) { return 3 * (slot % kSlotsPerRow); }
  static int32_t SlotY(int32_t slot) { return 4 * (slot / kSlotsPerRow); }
  static uint8_t WrappingByte(int32_t wrapU, int32_t wrapV);
};

}  // namespace hlx
