/*
 * Writes small PNG files in memory with the test writer, decodes them and compares the RGBA bytes,
 * the size and the number of bytes consumed. One pattern is encoded in several colour types and
 * bit depths, and each version must decode to the same pixels. Damaged, cut or oversized files
 * must fail and leave an empty image with nothing consumed. The last test decodes through a
 * ByteBuffer, whose position may advance on success only.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/diag/DiagnosticSink.h"
#include "core/image/Image.h"
#include "core/image/Png.h"
#include "tests/core/PngTestWriter.h"

namespace hlx {
namespace {

using test::MakePicture;
using test::PngPicture;
using test::WritePng;

// A 5 x 3 picture of white opaque (1) and black transparent (0) pixels; odd
// sizes so that every interlace pass has partial blocks.
constexpr int kW = 5, kH = 3;
constexpr int kPattern[kH][kW] = {{1, 0, 1, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 0}};

// The pixels a decoder must produce from kPattern: 1 becomes four bytes of 255 and 0 becomes four
// bytes of 0, row by row without padding.
std::vector<uint8_t> PatternRgba() {
  std::vector<uint8_t> out;
  for (const auto& row : kPattern)
    for (int v : row) {
      const uint8_t c = v ? 255 : 0;
      out.insert(out.end(), {c, c, c, c});
    }
  return out;
}

// Packs one sample per pixel at a bit depth below 8, first pixel in the high bits.
std::vector<uint8_t> PackRow(const std::vector<int>& samples, int bitDepth) {
  // Rounds up to whole bytes and starts at zero, which the OR below relies on: 5 samples take 1
  // byte at 1 bit, and 2 bytes at 2 bits.
  std::vector<uint8_t> row((samples.size() * bitDepth + 7) / 8);
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t bit = i * bitDepth;
    // At 2 bits, sample 0 is shifted by 6 and sample 3 by 0; sample 4 starts the next byte with a
    // shift of 6. A sample wider than bitDepth would spill into its neighbour.
    row[bit / 8] |= uint8_t(samples[i] << (8 - bitDepth - bit % 8));
  }
  return row;
}

PngPicture Grey1WithTrns() {
  PngPicture p = MakePicture(kW, kH, 1, PNG_COLOR_TYPE_GRAY);
  for (const auto& r : kPattern) p.rows.push_back(PackRow({r, r + kW}, 1));
  p.hasTransparentColour = true;
  // Sample 0 is the transparent one, so black pixels get alpha 0 and white ones stay opaque.
  p.transparentColour.gray = 0;
  return p;
}

PngPicture PaletteWithTrns() {
  PngPicture p = MakePicture(kW, kH, 2, PNG_COLOR_TYPE_PALETTE);
  for (const auto& r : kPattern) p.rows.push_back(PackRow({r, r + kW}, 2));
  // The pattern uses indices 0 and 1; the third colour is never drawn. Alpha is given for the
  // first two entries alone, so the alpha list is shorter than the palette.
  p.palette = {{0, 0, 0}, {255, 255, 255}, {9, 9, 9}};
  p.paletteAlpha = {0, 255};
  return p;
}

PngPicture Rgba16() {
  PngPicture p = MakePicture(kW, kH, 16, PNG_COLOR_TYPE_RGBA);
  for (const auto& r : kPattern) {
    std::vector<uint8_t> row;
    for (int x = 0; x < kW; ++x) {
      // The low bytes differ from the high bytes: only the high byte survives.
      if (r[x]) row.insert(row.end(), {255, 1, 255, 2, 255, 3, 255, 4});
      else row.insert(row.end(), {0, 0xAB, 0, 0xCD, 0, 0x12, 0, 0x34});
    }
    p.rows.push_back(row);
  }
  return p;
}

PngPicture InterlacedRgbWithTrns() {
  PngPicture p = MakePicture(kW, kH, 8, PNG_COLOR_TYPE_RGB, true);
  for (const auto& r : kPattern) {
    std::vector<uint8_t> row;
    for (int x = 0; x < kW; ++x) row.insert(row.end(), 3, r[x] ? 255 : 0);
    p.rows.push_back(row);
  }
  // The transparent colour itself stays as MakePicture left it. The expected pixels need it to be
  // black.
  p.hasTransparentColour = true;
  return p;
}

PngPicture InterlacedRgba() {
  PngPicture p = MakePicture(kW, kH, 8, PNG_COLOR_TYPE_RGBA, true);
  for (const auto& r : kPattern) {
    std::vector<uint8_t> row;
    for (int x = 0; x < kW; ++x) row.insert(row.end(), 4, r[x] ? 255 : 0);
    p.rows.push_back(row);
  }
  return p;
}

bool Decode(const std::vector<uint8_t>& file, Image& image, uint64_t& consumed) {
  return DecodePng(image, file.data(), file.size(), consumed);
}

std::vector<uint8_t> PixelsOf(const Image& image) {
  return std::vector<uint8_t>(image.Pixels(), image.Pixels() + image.ByteSize());
}

TEST(ImagePng, EveryEncodingOfOnePictureDecodesToTheSameRgba) {
  struct Case {
    const char* name;
    PngPicture picture;
  };
  const Case cases[] = {
      {"1-bit grey with tRNS", Grey1WithTrns()},
      {"2-bit palette with tRNS", PaletteWithTrns()},
      {"16-bit RGBA", Rgba16()},
      {"interlaced RGB with tRNS", InterlacedRgbWithTrns()},
      {"interlaced RGBA", InterlacedRgba()},
  };
  const std::vector<uint8_t> expected = PatternRgba();
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = WritePng(c.picture);
    // An empty file means that the writer failed, which must not be mistaken for a decoder fault.
    ASSERT_FALSE(file.empty()) << c.name;
    Image image;
    uint64_t consumed = 0;
    ASSERT_TRUE(Decode(file, image, consumed)) << c.name;
    EXPECT_EQ(consumed, file.size()) << c.name;
    EXPECT_EQ(image.Width(), kW) << c.name;
    EXPECT_EQ(image.Height(), kH) << c.name;
    EXPECT_EQ(PixelsOf(image), expected) << c.name;
  }
}

TEST(ImagePng, ImagesWithoutTransparencyGetOpaqueAlpha) {
  struct Case {
    const char* name;
    PngPicture picture;
    std::vector<uint8_t> expected;  // RGBA of a 2 x 1 image
  };
  PngPicture grey1 = MakePicture(2, 1, 1, PNG_COLOR_TYPE_GRAY);
  grey1.rows = {PackRow({0, 1}, 1)};
  PngPicture rgb = MakePicture(2, 1, 8, PNG_COLOR_TYPE_RGB);
  rgb.rows = {{10, 20, 30, 40, 50, 60}};
  PngPicture greyAlpha = MakePicture(2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA);
  greyAlpha.rows = {{100, 7, 200, 255}};
  PngPicture palette4 = MakePicture(2, 1, 4, PNG_COLOR_TYPE_PALETTE);
  // Palette samples are indices and are not scaled: 2 picks {7, 8, 9} and 1 picks {4, 5, 6}.
  palette4.rows = {PackRow({2, 1}, 4)};
  palette4.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  PngPicture grey16 = MakePicture(2, 1, 16, PNG_COLOR_TYPE_GRAY);
  // Samples are two bytes, high byte first. 0x12FF must become 0x12: the low byte is dropped, not
  // rounded up to 0x13.
  grey16.rows = {{0x12, 0xFF, 0xAB, 0x00}};
  PngPicture grey2 = MakePicture(2, 1, 2, PNG_COLOR_TYPE_GRAY);
  // Grey samples are scaled to the full range, 255 / 3 = 85 per step, so 1 gives 85 and 2 gives
  // 170.
  grey2.rows = {PackRow({1, 2}, 2)};
  const Case cases[] = {
      {"1-bit grey", grey1, {0, 0, 0, 255, 255, 255, 255, 255}},
      {"8-bit RGB", rgb, {10, 20, 30, 255, 40, 50, 60, 255}},
      {"grey with alpha", greyAlpha, {100, 100, 100, 7, 200, 200, 200, 255}},
      {"4-bit palette", palette4, {7, 8, 9, 255, 4, 5, 6, 255}},
      {"16-bit grey", grey16, {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}},
      {"2-bit grey", grey2, {85, 85, 85, 255, 170, 170, 170, 255}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = WritePng(c.picture);
    ASSERT_FALSE(file.empty()) << c.name;
    Image image;
    uint64_t consumed = 0;
    ASSERT_TRUE(Decode(file, image, consumed)) << c.name;
    EXPECT_EQ(PixelsOf(image), c.expected) << c.name;
  }
}

TEST(ImagePng, ReadsUpToTheEndOfTheFileOnly) {
  std::vector<uint8_t> file = WritePng(InterlacedRgba());
  const uint64_t length = file.size();
  // Bytes after the end of the PNG must neither fail the decode nor count as consumed.
  file.insert(file.end(), {1, 2, 3, 4, 5});
  Image image;
  uint64_t consumed = 0;
  ASSERT_TRUE(Decode(file, image, consumed));
  EXPECT_EQ(consumed, length);
}

// Index of the first byte of the named chunk's data.
size_t ChunkData(const std::vector<uint8_t>& file, const char* type) {
  // Starts at 12 because the 8-byte signature and the first chunk's 4-byte length come before the
  // first type name. The result 0 means not found, which cannot be a real data index.
  for (size_t i = 12; i + 4 <= file.size(); ++i) {
    if (std::memcmp(&file[i], type, 4) == 0) return i + 4;
  }
  return 0;
}

TEST(ImagePng, BadDataFailsWithAnEmptyImage) {
  const std::vector<uint8_t> good = WritePng(PaletteWithTrns());
  ASSERT_FALSE(good.empty());
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  std::vector<uint8_t> f = good;
  f[0] = 0x88;
  cases.push_back({"bad signature", f});
  f = good;
  // The header data is 13 bytes long, so this is the first byte of its CRC.
  f[ChunkData(good, "IHDR") + 13] ^= 0x01;  // IHDR CRC
  cases.push_back({"bad header CRC", f});
  f = good;
  f[ChunkData(good, "IDAT") + 2] ^= 0x40;  // data no longer matches its CRC
  cases.push_back({"bad image data CRC", f});
  f = good;
  f[ChunkData(good, "PLTE") + 1] ^= 0x01;
  cases.push_back({"bad palette CRC", f});
  cases.push_back({"empty", {}});
  cases.push_back({"not a PNG", std::vector<uint8_t>(100, 'x')});
  PngPicture wide = MakePicture(kMaxPngSide + 1, 1, 1, PNG_COLOR_TYPE_GRAY);
  // One bit per pixel for kMaxPngSide + 1 pixels, rounded up to whole bytes: (kMaxPngSide + 1 + 7)
  // / 8.
  wide.rows = {std::vector<uint8_t>((kMaxPngSide + 8) / 8, 0)};
  cases.push_back({"wider than the limit", WritePng(wide)});
  // Makes sure that the wide file was really written, as an empty one would be refused for another
  // reason.
  ASSERT_FALSE(cases.back().file.empty());
  // A text chunk that claims nearly 2 GB right after the header: refused
  // without libpng reserving that much.
  f = std::vector<uint8_t>(good.begin(), good.begin() + ChunkData(good, "IHDR") + 17);
  // Four bytes of length, most significant first, then four of chunk type, and just three bytes of
  // data.
  for (int b : {0x74, 0x74, 0x45, 0x58, 0x74, 0x45, 0x58, 0x74, 0x61, 0x62, 0x63}) f.push_back(static_cast<uint8_t>(b));
  cases.push_back({"text chunk longer than the file", f});

  for (const Case& c : cases) {
    Image image;
    // The image, its margin and consumed all start with non-zero values, so the zeros checked
    // below can only come from the failed decode.
    ASSERT_TRUE(image.Resize(4, 4));
    image.marginLeft = 2;
    uint64_t consumed = 77;
    EXPECT_FALSE(Decode(c.file, image, consumed)) << c.name;
    EXPECT_TRUE(image.IsEmpty()) << c.name;
    EXPECT_EQ(image.Width(), 0) << c.name;
    EXPECT_EQ(image.Height(), 0) << c.name;
    EXPECT_EQ(image.marginLeft, 0) << c.name;
    EXPECT_EQ(consumed, 0u) << c.name;
  }
}

// libpng's complaints reach the diagnostic chain, one report per rejected file.
TEST(ImagePng, LibpngMessagesGoToTheDiagnosticSink) {
  struct Collecting : DiagnosticSink {
    void Report(const char*, const char*, int, const char* format, va_list args) override {
      char text[256];
      std::vsnprintf(text, sizeof text, format, args);
      reports.emplace_back(text);
    }
    void Fail(const char*, const char*, int, const char*, va_list) override {}
    std::vector<std::string> reports;
  } sink;
  std::vector<uint8_t> file = WritePng(PaletteWithTrns());
  file[ChunkData(file, "IHDR") + 13] ^= 0x01;
  // The sink is a local object, so it is taken off again before any check. A failing ASSERT
  // returns from the test at once and would otherwise leave a dangling sink in the chain.
  PushDiagnosticSink(sink);
  Image image;
  uint64_t consumed = 0;
  const bool decoded = DecodePng(image, file.data(), file.size(), consumed);
  PopDiagnosticSink(sink);
  EXPECT_FALSE(decoded);
  ASSERT_EQ(sink.reports.size(), 1u);
  // rfind with position 0 matches at the start only, so this tests the prefix.
  EXPECT_EQ(sink.reports[0].rfind("PNG rejected: ", 0), 0u) << sink.reports[0];
}

TEST(ImagePng, EveryTruncationFails) {
  for (const PngPicture& picture : {Grey1WithTrns(), InterlacedRgbWithTrns()}) {
    const std::vector<uint8_t> file = WritePng(picture);
    // Runs from 0 to one byte short of the full file, so even a file lacking just the last byte of
    // its closing chunk must fail.
    for (size_t length = 0; length < file.size(); ++length) {
      // A copy of exactly this length, so reading past it is caught by the sanitizer too.
      const std::vector<uint8_t> cut(file.begin(), file.begin() + length);
      Image image;
      uint64_t consumed = 0;
      ASSERT_FALSE(DecodePng(image, cut.data(), cut.size(), consumed)) << "length " << length;
      ASSERT_TRUE(image.IsEmpty());
    }
  }
  Image image;
  uint64_t consumed = 0;
  EXPECT_FALSE(DecodePng(image, nullptr, 100, consumed));
}

TEST(ImagePng, DecodesFromAByteBufferAtItsPosition) {
  const std::vector<uint8_t> first = WritePng(Grey1WithTrns());
  const std::vector<uint8_t> second = WritePng(Rgba16());
  ByteBuffer buffer;
  buffer.Resize(3 + first.size() + second.size());
  buffer.WriteBytes("abc", 3);
  buffer.WriteBytes(first.data(), first.size());
  buffer.WriteBytes(second.data(), second.size());
  buffer.SetPosition(3);
  Image image;
  ASSERT_TRUE(DecodePng(image, buffer));
  // Stops right behind the first file, which lets the next call decode the second one without any
  // seeking.
  EXPECT_EQ(buffer.Position(), 3 + first.size());
  ASSERT_TRUE(DecodePng(image, buffer));
  EXPECT_EQ(buffer.Position(), buffer.Capacity());
  // The image still held the first picture, so this also shows that a used image can be decoded
  // into again.
  EXPECT_EQ(PixelsOf(image), PatternRgba());

  // Nothing left, a cut file and a failed buffer: false, position kept.
  EXPECT_FALSE(DecodePng(image, buffer));
  EXPECT_TRUE(image.IsEmpty());
  ByteBuffer cut;
  cut.Resize(first.size() - 1);
  cut.WriteBytes(first.data(), first.size() - 1);
  cut.SetPosition(0);
  EXPECT_FALSE(DecodePng(image, cut));
  EXPECT_EQ(cut.Position(), 0u);
  buffer.SetPosition(3);
  // The position is back at a complete PNG that decoded before, so the refusal can come only from
  // the failed state.
  buffer.MarkFailed();
  EXPECT_FALSE(DecodePng(image, buffer));
  EXPECT_EQ(buffer.Position(), 3u);
}

}  // namespace
}  // namespace hlx
