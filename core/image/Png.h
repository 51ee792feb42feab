// PNG decoding into an Image, through libpng, from bytes in memory.
//
// Every colour type and bit depth becomes 8-bit RGBA: palettes and grey are
// expanded to RGB, a tRNS chunk becomes the alpha channel (else alpha is 255),
// 16-bit samples keep their high byte and interlaced images are
// de-interlaced. The whole file is read through IEND.
#pragma once

#include <cstdint>

namespace hlx {

class ByteBuffer;
class Image;

// Largest width and height accepted; larger headers fail before any pixel
// memory is taken.
inline constexpr uint32_t kMaxPngSide = 16384;

// Decodes the PNG that starts at data (size bytes available). On success the
// image holds the picture, consumed is the number of bytes read (up to the
// end of IEND) and the answer is true. On any failure - bad signature, CRC
// error, corrupt or truncated data, a size over the limits - the image is
// empty (margins 0), consumed is 0 and the answer is false. libpng's errors
// and warnings go to the diagnostic sink chain (DiagnosticReport).
bool DecodePng(Image& image, const uint8_t* data, uint64_t size, uint64_t& consumed);
// The PNG at the buffer's read position; on success the position moves past
// the bytes read. On failure the position stays where it was. A buffer that
// has already failed gives false.
bool DecodePng(Image& image, ByteBuffer& buffer);

}  // namespace hlx
