// The shared body of the texture-file fuzz targets: the bytes after `skip`
// go to a decoder, which must answer true with a record whose pixels it owns
// in full, or false leaving the record as it was, and never read out of
// bounds.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/texfiles/TextureFile.h"

template <class Decode>
int FuzzTextureFile(const uint8_t* data, size_t size, size_t skip, Decode decode) {
  if (size < skip) return 0;
  hlx::ByteBuffer file;
  file.Resize(size - skip);
  if (size > skip) std::memcpy(file.Data(), data + skip, size - skip);
  hlx::TextureFileLimits limits;
  limits.maxTextureSize = 4096;
  hlx::TextureData out;
  out.width = 12345;
  if (decode(file, limits, out)) {
    if (out.byteSize != out.pixels.count() || out.width > 4096 || out.height > 4096) std::abort();
    // Touch the last byte so a short allocation shows up under the sanitizer.
    if (out.byteSize != 0) {
      volatile uint8_t last = out.pixels.data()[out.byteSize - 1];
      (void)last;
    }
  } else if (out.width != 12345) {
    std::abort();
  }
  return 0;
}
