// Atlas pages (rectangle packing, slots, texture coordinates) and the sprite
// atlas: run-time pictures, sprites loaded from the image archive of a real
// cache, pending entries and the page classes.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TextureManagerFixture.h"
#include "render/atlas/AtlasPage.h"
#include "render/atlas/SpriteAtlas.h"

namespace hlx::test {
namespace {

std::vector<AtlasRect> Rects(std::initializer_list<AtlasRect> list) { return std::vector<AtlasRect>(list); }

TEST(AtlasPage, FreeRectanglesAfterAllocations) {
  struct Case {
    int32_t size;
    std::vector<AtlasRect> requests;  // width and height of each
    std::vector<AtlasRect> freeAfter;
  };
  const Case cases[] = {
      // Leftover height 4046 > leftover width 3996: the bottom part takes the full width.
      {4096, {{0, 0, 100, 50}}, Rects({{100, 0, 3996, 50}, {0, 50, 4096, 4046}})},
      // Leftover width larger: the right part takes the full height.
      {64, {{0, 0, 10, 60}}, Rects({{10, 0, 54, 64}, {0, 60, 10, 4}})},
      // An exact fit is taken before an earlier, larger rectangle.
      {64, {{0, 0, 64, 32}, {0, 0, 64, 32}}, Rects({})},
      {64, {{0, 0, 32, 64}, {0, 0, 16, 64}}, Rects({{48, 0, 16, 64}})},
  };
  for (const Case& c : cases) {
    AtlasPage page(nullptr, c.size, 0, false);
    for (const AtlasRect& r : c.requests) ASSERT_TRUE(page.Allocate(AtlasPage::kNoKey, r.width, r.height).ok);
    EXPECT_EQ(page.freeRects, c.freeAfter) << c.size;
  }
  AtlasPage page(nullptr, 64, 0, false);
  const AtlasAllocation a = page.Allocate(7, 10, 10);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.serial, 1u);
  EXPECT_EQ(a.slot, 0);
  EXPECT_EQ(page.freeArea, 64 * 64 - 100);
  EXPECT_FALSE(page.Allocate(7, 4, 4).ok) << "a key already present";
  EXPECT_FALSE(page.Allocate(8, 65, 4).ok) << "larger than every rectangle";
  EXPECT_EQ(page.keys.size(), 1u);
  EXPECT_EQ(page.FindKey(7), 0);
}

TEST(AtlasPage, SlotsGrowBy256AndCoordinatesShrinkByTheInset) {
  AtlasPage page(nullptr, 2048, 0, false);
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(page.Allocate(AtlasPage::kNoKey, 4, 4).ok);
  EXPECT_EQ(page.slots.size(), 256u);
  const AtlasAllocation extra = page.Allocate(AtlasPage::kNoKey, 4, 4);
  ASSERT_TRUE(extra.ok);
  EXPECT_EQ(extra.slot, 256);
  EXPECT_EQ(page.slots.size(), 512u);
  EXPECT_EQ(page.slotReferences.size(), 512u);
  page.StoreSlot(1, AtlasRect{0, 0, 10, 10}, 3, {1, 2, 3, 4}, 1, 8, 8);
  const AtlasSlot& slot = page.slots[3];
  EXPECT_FLOAT_EQ(slot.u0, 1.0f / 2048);
  EXPECT_FLOAT_EQ(slot.v0, 1.0f / 2048);
  EXPECT_FLOAT_EQ(slot.du, 8.0f / 2048);
  EXPECT_FLOAT_EQ(slot.dv, 8.0f / 2048);
  EXPECT_EQ(slot.values, (std::vector<uint32_t>{1, 2, 3, 4}));
}

using SpriteAtlasTest = TextureManagerTest;

std::vector<uint8_t> ReadPage(const AtlasPage& page, const AtlasRect& rect) {
  std::vector<uint8_t> all(static_cast<size_t>(page.size) * page.size * 4);
  glBindTexture(GL_TEXTURE_2D, page.texture->name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  std::vector<uint8_t> out;
  for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
    const uint8_t* row = all.data() + (static_cast<size_t>(y) * page.size + rect.x) * 4;
    out.insert(out.end(), row, row + rect.width * 4);
  }
  return out;
}

TEST_F(SpriteAtlasTest, RuntimePicturesGetKeysMinus2Minus3) {
  SpriteAtlas& atlas = textures.Sprites();
  std::vector<uint8_t> pixels(3 * 2 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 1);
  const uint32_t record[4] = {9, 8, 7, 6};
  SharedRef<SpriteEntry> first = atlas.Create(pixels.data(), 3, 2, 0, record, SharedRef<AtlasPage>());
  SharedRef<SpriteEntry> second = atlas.Create(nullptr, 5, 5, 1, record, SharedRef<AtlasPage>());
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->key, -2);
  EXPECT_EQ(second->key, -3);
  ASSERT_EQ(atlas.Pages().size(), 1u);
  const AtlasPage& page = *atlas.Pages()[0];
  // A large page, smaller on a device of the lowest video memory class
  // (Mesa's software rasteriser is one).
  EXPECT_EQ(page.size, device->memory.videoMemoryClass == 0 ? SpriteAtlas::kLowMemoryPageSide
                                                             : SpriteAtlas::kLargePageSide);
  EXPECT_FALSE(page.small);
  EXPECT_EQ(first->page.get(), &page);
  EXPECT_EQ(page.slots[static_cast<size_t>(first->slot)].values, (std::vector<uint32_t>{9, 8, 7, 6}));
  EXPECT_EQ(ReadPage(page, page.slots[static_cast<size_t>(first->slot)].rect), pixels);
  // Found again by key, without a load.
  EXPECT_EQ(atlas.Find(-2, SharedRef<AtlasPage>()).get(), first.get());
  // A rendered key that no producer added: empty, no page, nothing pending.
  EXPECT_FALSE(atlas.Find((int64_t{1} << 17) | 5, SharedRef<AtlasPage>()));
  EXPECT_TRUE(atlas.Pending().empty());
  // A picture larger than any page is refused without making pages.
  EXPECT_FALSE(atlas.Create(nullptr, 5000, 4, 0, record, SharedRef<AtlasPage>()));
  EXPECT_EQ(atlas.Pages().size(), 1u);
  // Without an owner nothing is created.
  SpriteAtlas unowned;
  EXPECT_FALSE(unowned.Create(pixels.data(), 3, 2, 0, record, SharedRef<AtlasPage>()));
}

TEST_F(SpriteAtlasTest, ArchiveSpritesLoadWithAClampedBorder) {
  SpriteAtlas& atlas = textures.Sprites();
  atlas.SetWait(false);
  const int64_t key = 1;
  SharedRef<SpriteEntry> entry = atlas.Find(key, SharedRef<AtlasPage>());
  ASSERT_TRUE(entry);
  if (!entry->placed) {
    // Not local yet: the same pending entry on the next call.
    EXPECT_EQ(atlas.Find(key, SharedRef<AtlasPage>()).get(), entry.get());
    ASSERT_TRUE(session->RunUntil([&] { return entry->placed != 0; }, [&] { textures.Update(); }));
  }
  EXPECT_TRUE(atlas.Pending().empty());
  const AtlasPage& page = *entry->page;
  const AtlasSlot& slot = page.slots[static_cast<size_t>(entry->slot)];
  EXPECT_EQ(slot.rect.width, 5 + 2);
  EXPECT_EQ(slot.rect.height, 3 + 2);
  EXPECT_EQ(slot.inset, 1);
  EXPECT_EQ(slot.a, 5);
  EXPECT_EQ(slot.b, 3);
  const std::vector<uint8_t> source = TextureCache().Bytes(TextureCache().Find("image_1")->get("pixels", "").asString());
  const std::vector<uint8_t> placed = ReadPage(page, slot.rect);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 7; ++x) {
      const int32_t sx = x == 0 ? 0 : (x == 6 ? 4 : x - 1);
      const int32_t sy = y == 0 ? 0 : (y == 4 ? 2 : y - 1);
      EXPECT_EQ(std::memcmp(&placed[(y * 7 + x) * 4], &source[(sy * 5 + sx) * 4], 4), 0) << x << "," << y;
    }
  }
  // The same sprite with an outline and shadow colour is another entry.
  const int64_t outlined = key | (int64_t{1} << 19) | (int64_t{0x123456} << 21);
  SharedRef<SpriteEntry> other = atlas.Find(outlined, SharedRef<AtlasPage>());
  ASSERT_TRUE(other);
  EXPECT_NE(other.get(), entry.get());
}

TEST_F(SpriteAtlasTest, UnwantedPendingEntriesLeaveTheList) {
  SpriteAtlas& atlas = textures.Sprites();
  atlas.SetWait(false);
  // Group 60 is not in the archive: the entry waits until nobody wants it.
  SharedRef<SpriteEntry> entry = atlas.Find(60, SharedRef<AtlasPage>());
  ASSERT_TRUE(entry);
  EXPECT_EQ(atlas.Pending().size(), 1u);
  textures.Update();
  EXPECT_EQ(atlas.Pending().size(), 1u) << "still held by its caller";
  entry.Reset();
  textures.Update();
  EXPECT_TRUE(atlas.Pending().empty());
}

TEST_F(SpriteAtlasTest, VolumeTextureFromAStripOfSlices) {
  TextureManager::TextureRef volume;
  ASSERT_TRUE(session->RunUntil([&] {
    volume = textures.GetHALTexture(kTextureEncodedImage, 3, kFormatClassRgba, 0, true);
    return static_cast<bool>(volume);
  }));
  EXPECT_EQ(volume->target, static_cast<uint32_t>(GL_TEXTURE_3D));
  const std::vector<uint8_t> strip = TextureCache().Bytes(TextureCache().Find("image_3")->get("pixels", "").asString());
  std::vector<uint8_t> back(4 * 4 * 4 * 4);
  glBindTexture(GL_TEXTURE_3D, volume->name);
  glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  glBindTexture(GL_TEXTURE_3D, 0);
  // Slice z is the 4 x 4 block starting at column 4z of the strip.
  for (int z = 0; z < 4; ++z) {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(std::memcmp(&back[((z * 4 + y) * 4 + x) * 4], &strip[(y * 16 + z * 4 + x) * 4], 4), 0);
      }
    }
  }
  // The 5 x 3 picture is local (it loads as 2-D) but is no strip of slices.
  ASSERT_TRUE(session->RunUntil(
      [&] { return static_cast<bool>(textures.GetHALTexture(kTextureEncodedImage, 1, kFormatClassRgba, 0, false)); }));
  EXPECT_FALSE(textures.GetHALTexture(kTextureEncodedImage, 1, kFormatClassRgba, 0, true));
}

}  // namespace
}  // namespace hlx::test
