/*
 * Builds a copy of an image level with its edge texels repeated outwards on all four sides.
 * PadTileLevel checks the input, then pads plain texels itself or hands block formats to
 * PadBlocks. PadBlocks copies the nearest source block to each output position and, for DXT1 and
 * DXT5 border blocks, has the clamp helpers rewrite the texel indices in place. No pixel is
 * decoded or compressed again.
 */
#include "render/atlas/TileBorder.h"

#include <algorithm>
#include <cstring>

#include "render/textures/TextureFormat.h"

namespace hlx {
namespace {

constexpr int kDxt1 = 25;
constexpr int kDxt1Srgb = 26;
constexpr int kDxt5 = 27;
constexpr int kDxt5Srgb = 28;

// The source texel of output texel (r, c) of a clamped block: a fixed row
// and/or column, or the texel's own (-1).
int SourceTexel(int r, int c, int rowFix, int colFix) {
  // With rowFix 3 and no colFix, texel (1, 2) reads 3 * 4 + 2 = 14. With both fixed, all 16 texels
  // read the same corner.
  return (rowFix >= 0 ? rowFix : r) * 4 + (colFix >= 0 ? colFix : c);
}

// Colour part of a DXT block (8 bytes): 2 endpoints, then 2-bit indices,
// texel i at bits 2i of a little-endian 32-bit word.
void ClampColourBlock(uint8_t* block, int rowFix, int colFix) {
  uint32_t indices = 0;
  std::memcpy(&indices, block + 4, 4);
  // Built apart from `indices`, since a source texel may be read again after its own place was
  // written. With rowFix 0 and a first index byte of 0xE4, all four output bytes become 0xE4. The
  // endpoints stay, so each index keeps its colour.
  uint32_t out = 0;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const uint32_t index = (indices >> (2 * SourceTexel(r, c, rowFix, colFix))) & 3u;
      out |= index << (2 * (r * 4 + c));
    }
  }
  std::memcpy(block + 4, &out, 4);
}

// Alpha part of a DXT5 block (8 bytes): 2 endpoints, then 3-bit indices,
// texel i at bits 3i of a little-endian 48-bit word.
void ClampAlphaBlock(uint8_t* block, int rowFix, int colFix) {
  uint64_t indices = 0;
  // Assembled byte by byte because the 48 bits fill no whole integer type; texel 15 ends up in
  // bits 45 to 47.
  for (int i = 0; i < 6; ++i) indices |= uint64_t{block[2 + i]} << (8 * i);
  uint64_t out = 0;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const uint64_t index = (indices >> (3 * SourceTexel(r, c, rowFix, colFix))) & 7u;
      out |= index << (3 * (r * 4 + c));
    }
  }
  for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(out >> (8 * i));
}

bool PadBlocks(const uint8_t* level, uint32_t w, uint32_t h, uint32_t border, int format,
               std::vector<uint8_t>& out) {
  // 16 texels * bits / 8 is bits * 2, so 4 bits per texel make 8 byte blocks.
  const uint32_t blockBytes = TextureFormatBits(format) * 2;  // 16 texels
  const uint32_t bw = w / 4;
  const uint32_t bh = h / 4;
  const uint32_t pad = border / 4;
  const uint32_t ow = bw + 2 * pad;
  const uint32_t oh = bh + 2 * pad;
  const bool dxt1 = format == kDxt1 || format == kDxt1Srgb;
  const bool dxt5 = format == kDxt5 || format == kDxt5Srgb;
  out.assign(uint64_t{ow} * oh * blockBytes, 0);
  for (uint32_t y = 0; y < oh; ++y) {
    // Taking the maximum before subtracting keeps the unsigned value from wrapping. With bh 4 and
    // pad 2, rows 0 to 7 read source rows 0, 0, 0, 1, 2, 3, 3, 3; rowFix is 0 for the first two, 3
    // for the last two and -1 between.
    const uint32_t sy = std::min(std::max(y, pad) - pad, bh - 1);
    const int rowFix = y < pad ? 0 : (y >= pad + bh ? 3 : -1);
    for (uint32_t x = 0; x < ow; ++x) {
      const uint32_t sx = std::min(std::max(x, pad) - pad, bw - 1);
      const int colFix = x < pad ? 0 : (x >= pad + bw ? 3 : -1);
      uint8_t* block = out.data() + (uint64_t{y} * ow + x) * blockBytes;
      std::memcpy(block, level + (uint64_t{sy} * bw + sx) * blockBytes, blockBytes);
      // Inner blocks stay exact copies.
      if (rowFix < 0 && colFix < 0) continue;
      if (dxt1) ClampColourBlock(block, rowFix, colFix);
      // A DXT5 block holds its alpha half in the first 8 bytes and its colour half in the last 8.
      if (dxt5) {
        ClampAlphaBlock(block, rowFix, colFix);
        ClampColourBlock(block + 8, rowFix, colFix);
      }
    }
  }
  return true;
}

}  // namespace

bool PadTileLevel(const uint8_t* level, uint64_t bytes, uint32_t w, uint32_t h, uint32_t border, int format,
                  std::vector<uint8_t>& out) {
  // These limits keep an output side within 0x4000 + 2 * 0x4000 = 0xC000 texels, so the 32-bit
  // sums below cannot wrap.
  if (level == nullptr || w == 0 || h == 0 || w > 0x4000 || h > 0x4000 || border > 0x4000) return false;
  const uint32_t bits = TextureFormatBits(format);
  if (bits == 0) return false;
  if (bytes < ImageByteSize(static_cast<int32_t>(w), static_cast<int32_t>(h), format)) return false;
  if (IsBlockCompressed(format)) {
    if (w % 4 != 0 || h % 4 != 0 || border % 4 != 0) return false;
    return PadBlocks(level, w, h, border, format, out);
  }
  const uint32_t texel = bits / 8;
  if (texel == 0) return false;
  const uint32_t ow = w + 2 * border;
  const uint32_t oh = h + 2 * border;
  // `level` must not point into `out`, whose old contents are lost here.
  out.assign(uint64_t{ow} * oh * texel, 0);
  for (uint32_t y = 0; y < oh; ++y) {
    // Border rows reuse the first or last source row and get the same left and right fill, which
    // also makes the corners: a row A B with border 1 becomes A A B B.
    const uint32_t sy = std::min(std::max(y, border) - border, h - 1);
    const uint8_t* row = level + uint64_t{sy} * w * texel;
    uint8_t* target = out.data() + uint64_t{y} * ow * texel;
    for (uint32_t x = 0; x < border; ++x) std::memcpy(target + uint64_t{x} * texel, row, texel);
    std::memcpy(target + uint64_t{border} * texel, row, uint64_t{w} * texel);
    for (uint32_t x = border + w; x < ow; ++x) std::memcpy(target + uint64_t{x} * texel, row + uint64_t{w - 1} * texel, texel);
  }
  return true;
}

}  // namespace hlx
