// Sprite files written by tools/defgen from the format as written: both
// variants decoded to the pixels and margins the generator lists, the
// format's own edge cases, malformed files failing their decode, and a
// decoded sprite and the generator's font drawn through the batcher.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Renderer2DFixture.h"
#include "render/texfiles/TextureFile.h"
#include "tests/cache/vs5_fixture.h"
#include "tests/support/CacheGen.h"
#include "text/Font.h"
#include "text/SpriteFile.h"
#include "text/SpriteGlyphSource.h"

namespace hlx::test {
namespace {

struct SpriteExamples {
  std::string dir;
  Json::Value listing;
};

const SpriteExamples& Examples() {
  static ScratchFolder root;
  static const SpriteExamples made = [] {
    SpriteExamples e;
    const std::string dir = root.Path() + "/sprites";
    const std::string line = std::string(HLX_PYTHON) + " " + ToolPath("defgen/sprites.py") + " write --out " + dir +
                             " > " + dir + ".log 2>&1";
    if (std::system(line.c_str()) == 0) {
      e.dir = dir;
      e.listing = ReadJson(dir + "/sprites.json");
    }
    return e;
  }();
  return made;
}

ByteBuffer BufferOf(const std::vector<uint8_t>& bytes) {
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  buffer.SetPosition(0);
  if (!bytes.empty()) buffer.WriteBytes(bytes.data(), bytes.size());
  buffer.SetPosition(0);
  return buffer;
}

bool Decode(const std::vector<uint8_t>& bytes, std::vector<Image>& images) {
  ByteBuffer buffer = BufferOf(bytes);
  return DecodeSpriteFile(images, buffer);
}

TEST(SpriteFile, BothVariantsDecodeToTheGeneratorsPixels) {
  const SpriteExamples& e = Examples();
  ASSERT_FALSE(e.dir.empty()) << "the generator failed";
  for (const char* group : {"1", "2"}) {
    std::vector<Image> images;
    ASSERT_TRUE(Decode(ReadBytes(e.dir + "/sprite_" + group + ".bin"), images)) << group;
    const Json::Value& want = e.listing[group];
    ASSERT_EQ(images.size(), want.size()) << group;
    for (Json::ArrayIndex i = 0; i < want.size(); ++i) {
      const Image& image = images[i];
      EXPECT_EQ(image.Width(), want[i]["size"][0].asInt());
      EXPECT_EQ(image.Height(), want[i]["size"][1].asInt());
      const int32_t margins[4] = {image.marginLeft, image.marginTop, image.marginRight, image.marginBottom};
      for (int k = 0; k < 4; ++k) EXPECT_EQ(margins[k], want[i]["margins"][k].asInt()) << group << " " << i;
      for (Json::ArrayIndex p = 0; p < want[i]["pixels"].size(); ++p) {
        for (int c = 0; c < 4; ++c) {
          EXPECT_EQ(image.Pixels()[p * 4 + static_cast<uint32_t>(c)], want[i]["pixels"][p][c].asInt())
              << group << " image " << i << " pixel " << p << " channel " << c;
        }
      }
    }
  }
}

TEST(SpriteFile, EdgeCasesOfTheFormat) {
  std::vector<Image> images;
  EXPECT_FALSE(Decode({0x00}, images)) << "one byte";
  // N = 0 with the 5-byte frame block: true and an empty list.
  images.resize(3);
  EXPECT_TRUE(Decode({0, 0, 0, 0, 0, 0, 0}, images));
  EXPECT_TRUE(images.empty());
  // A true-colour file whose first byte is not 0 leaves the list alone.
  images.resize(2);
  EXPECT_TRUE(Decode({1, 0, 0, 1, 0, 1, 9, 9, 9, 0x80, 0x01}, images));
  EXPECT_EQ(images.size(), 2u);
  // Alpha flag 2: no alpha bytes, every pixel opaque.
  ASSERT_TRUE(Decode({0, 2, 0, 1, 0, 1, 7, 8, 9, 0x80, 0x01}, images));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Pixels()[3], 255);
  // An all-255 alpha plane keeps index-0 pixels transparent.
  const std::vector<uint8_t> plane = {2, 0, 1, 255, 255,  // flags, indices 0 and 1, alphas
                                      0, 0, 0,            // palette entry 1: black, stored 0
                                      0, 2, 0, 1, 1,      // frame 2 x 1, P = 1
                                      0, 0, 0, 0, 0, 2, 0, 1, 0, 1};
  ASSERT_TRUE(Decode(plane, images));
  EXPECT_EQ(images[0].Pixels()[3], 0);
  EXPECT_EQ(images[0].Pixels()[6], 1) << "black is stored as blue 1";
  EXPECT_EQ(images[0].Pixels()[7], 255);
}

TEST(SpriteFile, MalformedFilesFailWithoutReadingOutside) {
  const std::vector<uint8_t> good = ReadBytes(Examples().dir + "/sprite_1.bin");
  ASSERT_FALSE(good.empty());
  std::vector<Image> images;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"trailer claims many images", {0, 0, 0x7F, 0xFF}},
      {"true colour larger than the file", {0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x01}},
      {"palette larger than the file", {0, 2, 0, 2, 200, 0, 0, 0, 0, 0, 2, 0, 2, 0, 1}},
  };
  std::vector<uint8_t> cut(good.begin() + 3, good.end());
  cases.push_back({"image data cut short", cut});
  std::vector<uint8_t> index = good;
  index[1] = 9;  // an index past the palette of two colours
  cases.push_back({"index past the palette", index});
  for (const Case& c : cases) {
    EXPECT_FALSE(Decode(c.bytes, images)) << c.what;
    EXPECT_TRUE(images.empty()) << c.what;
  }
}

TEST(SpriteFile, ImageLoadKeepsTheFirstImageOfTheSet) {
  const SpriteExamples& e = Examples();
  ASSERT_FALSE(e.dir.empty()) << "the generator failed";
  // The palette set's first image of two, and the true-colour set's one.
  for (const char* group : {"1", "2"}) {
    ByteBuffer buffer = BufferOf(ReadBytes(e.dir + "/sprite_" + group + ".bin"));
    Image image;
    ASSERT_TRUE(Image::Load(image, buffer)) << group;
    const Json::Value& want = e.listing[group][0];
    EXPECT_EQ(image.Width(), want["size"][0].asInt()) << group;
    EXPECT_EQ(image.Height(), want["size"][1].asInt()) << group;
    const int32_t margins[4] = {image.marginLeft, image.marginTop, image.marginRight, image.marginBottom};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(margins[k], want["margins"][k].asInt()) << group;
    for (Json::ArrayIndex p = 0; p < want["pixels"].size(); ++p) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(image.Pixels()[p * 4 + static_cast<uint32_t>(c)], want["pixels"][p][c].asInt()) << group;
      }
    }
  }
  // A file that fails its decode, and a set without images, leave the
  // destination as it was.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool decodes;
  };
  const Case cases[] = {
      {"trailer claims many images", {0, 0, 0x7F, 0xFF}, false},
      {"no image in the set", {0, 0, 0, 0, 0, 0, 0}, true},
      {"true colour not starting with 0", {1, 0, 0, 1, 0, 1, 9, 9, 9, 0x80, 0x01}, true},
  };
  for (const Case& c : cases) {
    Image image;
    ASSERT_TRUE(image.Resize(3, 4));
    image.Pixels()[0] = 77;
    ByteBuffer buffer = BufferOf(c.bytes);
    EXPECT_EQ(Image::Load(image, buffer), c.decodes) << c.what;
    EXPECT_EQ(image.Width(), 3) << c.what;
    EXPECT_EQ(image.Height(), 4) << c.what;
    EXPECT_EQ(image.Pixels()[0], 77) << c.what;
  }
  // The image archive's decoder of the texture manager: the same first
  // image, and a set without images does not decode.
  SpriteFileImageDecoder decoder;
  ByteBuffer colour = BufferOf(ReadBytes(e.dir + "/sprite_2.bin"));
  Image picture;
  ASSERT_TRUE(decoder.Decode(colour, picture));
  EXPECT_EQ(picture.Width(), 2);
  EXPECT_EQ(picture.Pixels()[4], 50);
  ByteBuffer none = BufferOf({0, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(decoder.Decode(none, picture));
}

using SpriteDrawTest = Renderer2DTest;

TEST_F(SpriteDrawTest, ADecodedSpriteAndTheGeneratorsFontDrawThroughTheBatcher) {
  std::vector<Image> images;
  ASSERT_TRUE(Decode(ReadBytes(Examples().dir + "/sprite_2.bin"), images));
  std::shared_ptr<TextureRecord> record = MakeImageTextureRecord(images[0]);
  ASSERT_TRUE(record);
  record->texture->ApplySampler(SamplerState::PointClamp(), true);
  ClearWindow(0, 0, 0);
  // A sprite without margins, neither rotated nor tiled, drawn at its size.
  renderer->DrawQuad(4, 4, 6, 5, 0xFFFFFFFFu, 0, 0, 1, 1, record->texture.get(), false);
  renderer->Flush();
  const std::vector<uint8_t> left = At(4, 4);
  EXPECT_NEAR(left[0], 10 * 40 / 255, 1) << "blended by its alpha 40";
  EXPECT_NEAR(At(5, 4)[0], 50 * 80 / 255, 1);

  // The generator's font and sheet: "L" lands where its rows say.
  const std::vector<uint8_t> metricsBytes = ReadBytes(Examples().dir + "/font_metrics.bin");
  ByteBuffer metricsBuffer = BufferOf(metricsBytes);
  SharedRef<FontMetrics> metrics = MakeShared<FontMetrics>();
  ASSERT_TRUE(metrics->Decode(metricsBuffer));
  EXPECT_EQ(metrics->advance['A'], Examples().listing["font"]["advance_65"].asInt());
  struct SheetSource : GlyphTextureSource {
    std::shared_ptr<TextureFrame> frame = std::make_shared<TextureFrame>();
    std::shared_ptr<TextureFrame> Find(int32_t) override { return frame; }
  } source;
  ASSERT_TRUE(Decode(ReadBytes(Examples().dir + "/font_sheet.bin"), images));
  source.frame->record = MakeImageTextureRecord(images[0]);
  ASSERT_TRUE(source.frame->record);
  source.frame->record->texture->ApplySampler(SamplerState::PointClamp(), true);
  text::Font font(&source, metrics);
  ClearWindow(0, 0, 0);
  EXPECT_EQ(font.DrawText(*renderer, "L", 20, 20, 0, 0xFFFFFFFFu), 6);
  renderer->Flush();
  // Its stem is column 0, rows 1 .. 7 of the glyph (sheet rows 1 .. 7 of the cell).
  EXPECT_EQ(At(20, 22), Rgba(255, 255, 255));
  EXPECT_EQ(At(20, 28), Rgba(255, 255, 255));
  EXPECT_EQ(At(24, 28), Rgba(255, 255, 255)) << "the foot";
  EXPECT_EQ(At(22, 24), Rgba(0, 0, 0));
}

}  // namespace
}  // namespace hlx::test
