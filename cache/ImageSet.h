// Image sets of the kind-3 archive: every group holds a set of images as PNG
// files with all their mip levels; on arrival the update worker converts it
// in place into raw RGBA pixels (level count, width and height of the first
// image, then each image's levels one after another), so that the texture
// code uploads without decoding.
//
// ConvertImageSet runs on the update worker, on a buffer no other thread
// sees yet; it uses only its argument and the calling thread's allocators.
#pragma once

#include <cstdint>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

inline constexpr uint64_t kImageSetHeaderBytes = 9;

// Replaces the downloaded image set in `buffer` by its converted form, the
// position at its end. A set of 0 images becomes an empty buffer. False, with
// an empty buffer, when the set cannot be converted whole: a PNG that does
// not decode, an image whose size or level count differs from the first, a
// level that does not fit its place, or a count or length past the end.
bool ConvertImageSet(ByteBuffer& buffer);

// The bytes of one image's chain of levels: the sum of (W >> l) x (H >> l) x 4.
uint64_t ImageChainBytes(uint32_t width, uint32_t height, uint32_t levels);

}  // namespace hlx
