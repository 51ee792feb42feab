// Texture files: the decoders against the files tools/texgen writes, and
// every check against truncated, corrupt and oversized files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TexGenFixture.h"
#include "render/texfiles/TextureFile.h"

namespace hlx::test {
namespace {

// Picks the decoder by the format name. The kind matters only to the uncompressed decoder, which
// also takes every name not listed here, and maxSize stands in for the device's texture limit.
bool Decode(const std::vector<uint8_t>& bytes, const std::string& format, int kind, TextureData& out,
            int32_t maxSize = 16384) {
  ByteBuffer file = ToBuffer(bytes);
  TextureFileLimits limits;
  limits.maxTextureSize = maxSize;
  if (format == "DXT1" || format == "DXT5") return DecodeDdsTexture(file, limits, out);
  if (format == "ETC2") return DecodeKtxTexture(file, limits, out);
  return DecodeUncompressedTexture(file, kTextureKinds[kind], limits, out);
}

TEST(TextureFiles, ChainSizesOfTheFormat) {
  // Four bytes per texel over square levels: (64 + 16 + 4) * 4 = 336, and six faces make 2016. Odd
  // widths round down, so 5 gives 5, 2, 1 and (25 + 4 + 1) * 4 = 120.
  EXPECT_EQ(UncompressedChainBytes(8, 3, 1), 336u);
  EXPECT_EQ(UncompressedChainBytes(8, 3, kCubeFaces), 2016u);
  EXPECT_EQ(UncompressedChainBytes(5, 3, 1), 120u);
  EXPECT_EQ(UncompressedChainBytes(8, 0, 1), 0u);
  // The chain ends at width 1: 8, 4, 2, 1 is four levels and 5, 2, 1 is three.
  EXPECT_EQ(MaxLevelsForWidth(8), 4u);
  EXPECT_EQ(MaxLevelsForWidth(5), 3u);
}

TEST(TextureFiles, GeneratedFilesDecodeToTheirPixels) {
  const TexGenFolder& files = TextureFiles();
  ASSERT_FALSE(files.dir.empty()) << "texgen failed";
  // Without a minimum, an empty record list would skip the loop and check no decoder.
  ASSERT_GE(files.records.size(), 9u);
  for (const Json::Value& record : files.records) {
    const std::string name = record["name"].asString();
    TextureData data;
    ASSERT_TRUE(Decode(files.Bytes(record["file"].asString()), record["format"].asString(), record["kind"].asInt(),
                       data))
        << name;
    const std::vector<uint8_t> expected = files.Bytes(record["pixels"].asString());
    EXPECT_EQ(data.byteSize, expected.size()) << name;
    EXPECT_EQ(data.byteSize, record["byte_size"].asUInt()) << name;
    EXPECT_EQ(data.width, record["width"].asUInt()) << name;
    EXPECT_EQ(data.height, record["height"].asUInt()) << name;
    EXPECT_EQ(data.levelCount, record["levels"].asUInt()) << name;
    // A header-only file has no pixels, and the data pointer of an empty vector may be null, which
    // memcmp must not be given.
    if (!expected.empty()) {
      EXPECT_EQ(std::memcmp(data.pixels.data(), expected.data(), expected.size()), 0) << name;
    }
  }
  // The format's own examples.
  EXPECT_EQ((*files.Find("rgba_8x3"))["byte_size"].asUInt(), 336u);
  EXPECT_EQ((*files.Find("rgba_cube_8x3"))["byte_size"].asUInt(), 2016u);
  EXPECT_EQ((*files.Find("rgba_5x3"))["byte_size"].asUInt(), 120u);
  EXPECT_EQ((*files.Find("dds_header_only"))["byte_size"].asUInt(), 0u);
  EXPECT_EQ((*files.Find("etc2_cube_8x2"))["levels"].asUInt(), 2u);
}

TEST(TextureFiles, EveryTruncationFails) {
  const TexGenFolder& files = TextureFiles();
  ASSERT_FALSE(files.dir.empty());
  for (const char* name : {"rgba_8x3", "rgba_cube_8x3", "dxt1_16x4", "etc2_16x2", "etc2_cube_8x2"}) {
    const Json::Value& record = *files.Find(name);
    const std::vector<uint8_t> whole = files.Bytes(record["file"].asString());
    // Stops one byte short of the full file, so the test also shows that the last byte is
    // required. Each length gets a fresh record, which must still be empty after the failure.
    for (size_t length = 0; length < whole.size(); ++length) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      TextureData data;
      EXPECT_FALSE(Decode(cut, record["format"].asString(), record["kind"].asInt(), data))
          << name << " cut to " << length;
      EXPECT_TRUE(data.IsEmpty());
    }
  }
}

// One byte changed at an offset: every case must fail and leave the record as it was.
TEST(TextureFiles, CorruptHeadersFail) {
  const TexGenFolder& files = TextureFiles();
  ASSERT_FALSE(files.dir.empty());
  struct Case {
    const char* name;
    size_t offset;
    uint8_t value;
    int32_t maxSize;
    const char* why;
  };
  // An uncompressed file starts with its level count, then width and height with the high byte
  // first: 0x40 at offset 1 turns width 8 into 0x40000008, and 9 at offset 8 makes the height 9.
  // In the DDS and KTX files the first image starts at offset 5, so "5 + 16" is byte 16 of the DDS
  // header. The rgba_32x6 case writes back the level count it already has; the limit of 16 alone
  // makes it fail.
  const Case cases[] = {
      {"rgba_8x3", 0, 0, 16384, "no levels"},
      {"rgba_8x3", 0, 5, 16384, "more levels than the width allows"},
      {"rgba_8x3", 8, 9, 16384, "height differs from width"},
      {"rgba_8x3", 1, 0x40, 16384, "width beyond the device maximum"},
      {"rgba_32x6", 0, 6, 16, "width above a small device's maximum"},
      {"dxt1_16x4", 5, 'X', 16384, "DDS magic"},
      {"dxt1_16x4", 5 + 16, 0, 16384, "DDS width 0"},
      {"dxt1_16x4", 5 + 28, 9, 16384, "DDS levels beyond the size"},
      {"dxt1_16x4", 0, 0, 16384, "no images"},
      {"etc2_16x2", 5, 0, 16384, "KTX identifier"},
      {"etc2_16x2", 5 + 12, 2, 16384, "KTX byte order"},
      {"etc2_16x2", 5 + 56, 0, 16384, "KTX no levels"},
      {"etc2_16x2", 5 + 63, 0x10, 16384, "KTX key/value bytes beyond the image"},
      {"etc2_cube_8x2", 0, 7, 16384, "more images than the container holds"},
      {"etc2_16x2", 5 + 64 + 28, 0x7F, 16384, "KTX level size beyond the image"},
  };
  for (const Case& c : cases) {
    const Json::Value& record = *files.Find(c.name);
    std::vector<uint8_t> bytes = files.Bytes(record["file"].asString());
    ASSERT_LT(c.offset, bytes.size()) << c.why;
    bytes[c.offset] = c.value;
    TextureData data;
    // A marker value: a decoder that wrote the width before it finished checking would overwrite
    // the 77.
    data.width = 77;
    EXPECT_FALSE(Decode(bytes, record["format"].asString(), record["kind"].asInt(), data, c.maxSize)) << c.why;
    EXPECT_EQ(data.width, 77u) << c.why;
  }
}

TEST(TextureFiles, OtherCases) {
  // An empty KTX container is an empty record.
  TextureData data;
  // The single byte is an image count of 0. The KTX decoder accepts that, while the DDS decoder
  // refuses it in the "no images" case above.
  EXPECT_TRUE(Decode({0}, "ETC2", 0, data));
  EXPECT_TRUE(data.IsEmpty());
  // The uncompressed decoder serves kinds 0 and 1 only.
  const TexGenFolder& files = TextureFiles();
  ASSERT_FALSE(files.dir.empty());
  // This file decodes under its own kind in the earlier test, so the kind alone causes the
  // refusal.
  EXPECT_FALSE(Decode(files.Bytes("rgba_8x3.tex"), "RGBA", 2, data));
  // A huge level count with a huge width is refused before any allocation.
  EXPECT_FALSE(Decode({32, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}, "RGBA", 0, data, 0x7FFFFFFF));
}

}  // namespace
}  // namespace hlx::test
