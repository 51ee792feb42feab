// Feeds arbitrary bytes to the sprite file decoder: it must answer true with
// images whose pixels are all there, or false with an empty list, and never
// read outside the file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/image/Image.h"
#include "core/image/SpriteFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hlx::ByteBuffer file;
  file.Resize(size);
  file.SetPosition(0);
  if (size > 0) file.WriteBytes(data, size);
  file.SetPosition(0);
  std::vector<hlx::Image> images;
  if (hlx::DecodeSpriteFile(images, file)) {
    for (const hlx::Image& image : images) {
      if (image.Width() < 0 || image.Height() < 0) std::abort();
      if (image.Width() > 0 && image.Height() > 0) {
        volatile uint8_t last = image.Pixels()[uint64_t(image.Width()) * uint64_t(image.Height()) * 4 - 1];
        (void)last;
      }
    }
  } else if (!images.empty()) {
    std::abort();
  }
  return 0;
}
