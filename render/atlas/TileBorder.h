// TileBorder: the border texels around a tile image of the material atlas.
//
// A tile image that carries no border of its own is surrounded by `border`
// texels on every side that repeat its edge texels (clamp), so filtering and
// lower levels near a tile's edge never read a neighbouring tile. Texel
// formats are padded texel by texel. Block-compressed formats are padded in
// whole 4 x 4 blocks: for DXT1 and DXT5 each border block is its nearest edge
// block with its texel indices rewritten to repeat that block's edge row,
// column or corner (the same texels as a clamp); for ETC2 the nearest edge
// block is repeated as it is (its index layout depends on the block's mode).
//
// Bounds: PadTileLevel refuses (false, `out` untouched) a level whose byte
// count is short, a format without bits, and for block formats a width,
// height or border that is not a multiple of 4.
//
// Plain functions without state; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

// `level`: `bytes` bytes of a w x h image in texture format `format`.
// `out` receives (w + 2 border) x (h + 2 border) texels of the same format.
bool PadTileLevel(const uint8_t* level, uint64_t bytes, uint32_t w, uint32_t h, uint32_t border, int format,
                  std::vector<uint8_t>& out);

}  // namespace hlx
