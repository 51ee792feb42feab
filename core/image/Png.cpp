#include "core/image/Png.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "core/buffer/ByteBuffer.h"
#include "core/diag/DiagnosticSink.h"
#include "core/image/Image.h"
#include "core/memory/Allocator.h"

namespace hlx {
namespace {

// The largest block libpng may ask for. Its own buffers are a few rows at
// most (the image's rows are ours); a chunk's stated length is read before
// its data, and without a bound one lying header has it ask for gigabytes.
constexpr png_alloc_size_t kMaxPngAllocation = 64u << 20;

png_voidp BoundedMalloc(png_structp, png_alloc_size_t size) {
  return size <= kMaxPngAllocation ? std::malloc(size) : nullptr;
}

void BoundedFree(png_structp, png_voidp block) { std::free(block); }

struct PngSource {
  const uint8_t* data;
  uint64_t size;
  uint64_t position;
};

// libpng pulls its bytes through here; asking for more than is left is a
// libpng error, so truncated data fails instead of reading past the end.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->size - source->position) {
    png_error(png, "PNG data ends early");
  }
  std::memcpy(out, source->data + source->position, length);
  source->position += length;
}

// libpng's own messages go to the client's diagnostics, not to standard
// error. An error must not return to libpng: it leaves through the jump
// buffer that Decode set, and this frame holds nothing with a destructor.
[[noreturn]] void RouteError(png_structp png, png_const_charp message) {
  DiagnosticReport(nullptr, __FILE__, __LINE__, "PNG rejected: %s", message != nullptr ? message : "");
  png_longjmp(png, 1);
}

void RouteWarning(png_structp, png_const_charp message) {
  DiagnosticReport(nullptr, __FILE__, __LINE__, "PNG warning: %s", message != nullptr ? message : "");
}

// Everything between setjmp and the last libpng call stays free of objects
// with destructors: a libpng error returns through longjmp.
bool Decode(png_structp png, png_infop info, Image& image, PngSource& source) {
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    Free(rows);
    return false;
  }
  png_set_read_fn(png, &source, ReadFromMemory);
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  if (!image.Resize(static_cast<int32_t>(width), static_cast<int32_t>(height))) {
    png_error(png, "PNG image too large");
  }

  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
  }
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
    png_set_tRNS_to_alpha(png);
  } else if ((colourType & PNG_COLOR_MASK_ALPHA) == 0) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  if (bitDepth == 16) {
    png_set_strip_16(png);
  }
  if (bitDepth < 8) {
    png_set_packing(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != uint64_t(width) * 4) {
    png_error(png, "PNG rows are not 8-bit RGBA after conversion");
  }

  rows = static_cast<png_bytep*>(Allocate(sizeof(png_bytep) * (height == 0 ? 1 : height)));
  if (rows == nullptr) {
    png_error(png, "out of memory for PNG rows");
  }
  for (png_uint_32 y = 0; y < height; ++y) {
    rows[y] = image.PixelAt(0, static_cast<int32_t>(y));
  }
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  Free(rows);
  return true;
}

}  // namespace

bool DecodePng(Image& image, const uint8_t* data, uint64_t size, uint64_t& consumed) {
  consumed = 0;
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, RouteError, RouteWarning, nullptr,
                                             BoundedMalloc, BoundedFree);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  PngSource source{data, data != nullptr ? size : 0, 0};
  const bool ok = info != nullptr && Decode(png, info, image, source);
  png_destroy_read_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr, nullptr);
  if (!ok) {
    image.Clear();
    return false;
  }
  consumed = source.position;
  return true;
}

bool DecodePng(Image& image, ByteBuffer& buffer) {
  if (buffer.Failed()) {
    image.Clear();
    return false;
  }
  uint64_t consumed = 0;
  const uint64_t remaining = buffer.Remaining();
  const uint8_t* start = remaining != 0 ? buffer.Data() + buffer.Position() : nullptr;
  if (!DecodePng(image, start, remaining, consumed)) {
    return false;
  }
  buffer.SetPosition(buffer.Position() + consumed);
  return true;
}

}  // namespace hlx
