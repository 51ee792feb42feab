// Writes small PNG files in memory with libpng's own writer, so the decoder
// tests and benchmarks carry no binary fixtures.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace hlx::test {

// The writer does not check sizes: rows needs one entry per line of height, each long enough for
// the width at this depth and colour type. An RGBA row of 3 pixels at 8 bits takes 12 bytes.
struct PngPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  int bitDepth = 8;
  int colourType = PNG_COLOR_TYPE_RGBA;
  bool interlaced = false;
  std::vector<std::vector<uint8_t>> rows;  // packed as PNG stores them
  std::vector<png_color> palette;
  std::vector<uint8_t> paletteAlpha;       // tRNS of a palette image
  bool hasTransparentColour = false;       // tRNS of a grey or RGB image
  png_color_16 transparentColour{};
};

// Rows and palette are left empty for the caller to fill before writing.
inline PngPicture MakePicture(uint32_t width, uint32_t height, int bitDepth, int colourType,
                              bool interlaced = false) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.bitDepth = bitDepth;
  p.colourType = colourType;
  p.interlaced = interlaced;
  return p;
}

// libpng hands over the file in pieces, so each call appends to the vector registered as its io
// pointer.
inline void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A null flush callback would make libpng fall back to its stdio one, which would treat the vector
// as a FILE.
inline void FlushNothing(png_structp) {}

// Empty on a libpng error.
inline std::vector<uint8_t> WritePng(const PngPicture& picture) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  for (const auto& row : picture.rows) {
    // libpng takes non-const row pointers; they borrow the picture's memory, so it must stay
    // unchanged until the image is written.
    rows.push_back(const_cast<png_bytep>(row.data()));
  }
  // An error in a later libpng call jumps back here with a non-zero result. The vectors are
  // declared above so that the jump skips no destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, AppendToVector, FlushNothing);
  png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colourType,
               picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!picture.palette.empty()) {
    png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
  }
  if (!picture.paletteAlpha.empty()) {
    // The alpha list may be shorter than the palette; the remaining entries are opaque.
    png_set_tRNS(png, info, picture.paletteAlpha.data(), static_cast<int>(picture.paletteAlpha.size()),
                 nullptr);
  } else if (picture.hasTransparentColour) {
    png_color_16 colour = picture.transparentColour;
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  // Header, palette and transparency must be set by now, since this writes them out ahead of the
  // pixels.
  png_write_info(png, info);
  // For Adam7 this call makes all seven passes itself, so the rows are always given in full.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace hlx::test
