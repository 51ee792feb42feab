// Terrain files written for the tests from the file's layout: a level byte,
// then 66 x 66 tiles, column by column. Tiles default to the two bytes 0, h.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace hlx::test {

using TileBytes = std::function<std::vector<uint8_t>(int32_t x, int32_t z)>;

inline std::vector<uint8_t> FlatTile(uint8_t height) { return {0, height}; }

inline void AppendLevel(std::vector<uint8_t>& file, uint8_t level, const TileBytes& tile) {
  file.push_back(level);
  for (int32_t x = 0; x < 66; ++x) {
    for (int32_t z = 0; z < 66; ++z) {
      const std::vector<uint8_t> bytes = tile(x, z);
      file.insert(file.end(), bytes.begin(), bytes.end());
    }
  }
}

// A land tile: attribute byte r (water bit clear), height, underlay id + 1 as
// a one-byte smart, its colour, overlay id + 1 (0 = none) and the shape byte.
inline std::vector<uint8_t> LandTile(uint8_t r, uint8_t height, uint8_t underlayPlusOne, uint16_t hsl,
                                     uint8_t overlayPlusOne = 0, uint8_t shapeByte = 0) {
  std::vector<uint8_t> b = {r, height, underlayPlusOne};
  if (underlayPlusOne != 0) {
    b.push_back(static_cast<uint8_t>(hsl >> 8));
    b.push_back(static_cast<uint8_t>(hsl));
  }
  b.push_back(overlayPlusOne);
  if (overlayPlusOne != 0) b.push_back(shapeByte);
  return b;
}

// A water tile without overlay: water bit, height, surface, underlay + 1, colour, no overlay, water overlay + 1.
inline std::vector<uint8_t> WaterTile(uint8_t height, uint8_t surface, uint8_t underlayPlusOne, uint16_t hsl,
                                      uint8_t waterOverlayPlusOne) {
  std::vector<uint8_t> b = {0x10, height, surface, underlayPlusOne};
  if (underlayPlusOne != 0) {
    b.push_back(static_cast<uint8_t>(hsl >> 8));
    b.push_back(static_cast<uint8_t>(hsl));
  }
  b.push_back(0);
  b.push_back(waterOverlayPlusOne);
  return b;
}

}  // namespace hlx::test
