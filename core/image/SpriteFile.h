// DecodeSpriteFile: the sprite files of the cache (a set of images in a
// palette variant or a true-colour variant, told apart by the file's last
// two bytes) turned into Image records. Image::Load keeps the first image
// of a set (the image archive's pictures, the cursors).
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

#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/image/Image.h"

namespace hlx {

bool DecodeSpriteFile(std::vector<Image>& images, ByteBuffer& file);

}  // namespace hlx
