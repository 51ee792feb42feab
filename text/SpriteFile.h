// DecodeSpriteFile: the sprite files of the cache (a set of images in a
// palette variant or a true-colour variant, told apart by the file's last
// two bytes) turned into Image records; SpriteFormatDecoder hands the same
// decode to the sprite cache of the renderer.
//
// Every read goes through the bounded ByteBuffer and every size is checked
// against the file before anything is allocated: a file too short for its
// frame block, arrays, palette or pixel data, or with a palette index past
// its palette, fails (false) and the list is left empty. A true-colour file
// whose first byte is not 0 is not a sprite set: true with the list
// untouched.
//
// Stateless; any thread (the caller owns the list and the buffer).
#pragma once

#include <cstdint>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/image/Image.h"
#include "render/atlas/SpriteCache.h"

namespace hlx {

bool DecodeSpriteFile(std::vector<Image>& images, ByteBuffer& file);

// The sprite cache's decoder: frames with their RGBA texels and the image
// margins (left, top, right, bottom) as the frame header.
class SpriteFormatDecoder final : public SpriteFileDecoder {
 public:
  bool Decode(ByteBuffer& file, std::vector<SpriteFileFrame>& frames) override;
};

}  // namespace hlx
