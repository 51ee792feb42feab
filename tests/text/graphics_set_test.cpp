// The default graphics set and font handles: slot ids from the graphics
// defaults, the markup image table from the slot 7 sheet, sheets dropped by
// a device reset until the next refresh, and handles that resolve late.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "FontFixture.h"
#include "text/DefaultGraphicsSet.h"

namespace hlx::test {
namespace {

// Sheets by id, each image a 4 x 2 picture without a texture.
class SheetShelf : public SpriteSheetLoader {
 public:
  std::shared_ptr<SpriteSheet> LoadSheet(int32_t id) override {
    loads[id] += 1;
    if (!available.count(id)) return nullptr;
    auto sheet = std::make_shared<SpriteSheet>();
    for (int i = 0; i < available[id]; ++i) {
      sheet->images.push_back(InlineImage{4, 2, std::make_shared<TextureFrame>()});
    }
    return sheet;
  }
  std::map<int32_t, int> available;
  std::map<int32_t, int> loads;
};

class FontShelf : public FontSource {
 public:
  std::shared_ptr<text::Font> FindFont(int32_t id) override {
    asked = id;
    if (!ready) return nullptr;
    return std::make_shared<text::Font>(nullptr, MakeMetrics());
  }
  bool ready = false;
  int32_t asked = -1;
};

std::array<int32_t, 12> Defaults() { return {0, 1, 5, 3, 4, 5, 6, 70, 8, 9, 10, 110}; }

TEST(DefaultGraphicsSet, RefreshWaitsForTheImageSheetAndResetsDropSheets) {
  SheetShelf shelf;
  DefaultGraphicsSet set(shelf);
  EXPECT_FALSE(set.Refresh(Defaults())) << "the image sheet is not there yet";
  EXPECT_FALSE(set.Ready());
  EXPECT_FALSE(set.Sheet(11)) << "nothing loads before the set is ready";
  shelf.available[70] = 3;
  shelf.available[110] = 8;
  ASSERT_TRUE(set.Refresh(Defaults()));
  EXPECT_EQ(InlineImageList().size(), 3u);
  EXPECT_EQ(set.SlotAt(2).id, 5);
  set.SetScriptMarker(120);
  EXPECT_FALSE(set.MarkerSheet()) << "slot 12 chosen, not there";
  set.SetScriptMarker(-1);
  ASSERT_TRUE(set.MarkerSheet());
  EXPECT_EQ(set.MarkerSheet()->images.size(), 8u);
  // A reset keeps the ids, drops the sheets; lookups are empty until the refresh.
  set.RememberSheet(70, set.Sheet(7));
  set.SetScriptMarker(120);
  set.OnDeviceReset(0);
  EXPECT_FALSE(set.Ready());
  EXPECT_EQ(set.SlotAt(11).id, 110);
  EXPECT_FALSE(set.SlotAt(11).sheet);
  EXPECT_FALSE(set.Sheet(11));
  EXPECT_EQ(InlineImageList().size(), 3u) << "a zeroed table of the remembered sheet's size";
  EXPECT_FALSE(InlineImageList()[0].handle);
  ASSERT_TRUE(set.Refresh(Defaults()));
  EXPECT_EQ(set.SlotAt(12).id, -1) << "the script's marker is forgotten";
  InlineImageList().clear();
}

// The markup's image table holds the set's images and goes with the set;
// a later set (the next client of the process) builds its own, which an
// earlier set that goes after it leaves alone.
TEST(DefaultGraphicsSet, TheImageTableGoesWithTheSetThatBuiltIt) {
  SheetShelf shelf;
  shelf.available[70] = 3;
  {
    DefaultGraphicsSet set(shelf);
    ASSERT_TRUE(set.Refresh(Defaults()));
    ASSERT_EQ(InlineImageList().size(), 3u);
  }
  EXPECT_TRUE(InlineImageList().empty()) << "the images went with their set";
  auto earlier = std::make_unique<DefaultGraphicsSet>(shelf);
  ASSERT_TRUE(earlier->Refresh(Defaults()));
  shelf.available[70] = 2;
  {
    DefaultGraphicsSet later(shelf);
    ASSERT_TRUE(later.Refresh(Defaults()));
    ASSERT_EQ(InlineImageList().size(), 2u);
    const std::shared_ptr<TextureFrame> kept = InlineImageList()[0].handle;
    earlier.reset();
    ASSERT_EQ(InlineImageList().size(), 2u) << "the later set's table stays";
    EXPECT_EQ(InlineImageList()[0].handle, kept);
  }
  EXPECT_TRUE(InlineImageList().empty());
}

// Sprite sets by id (the head icons' sets): loaded once and kept, asked
// again while missing, and dropped by a device reset with their textures.
TEST(DefaultGraphicsSet, SpriteSetsLoadOnceAndGoWithAReset) {
  SheetShelf shelf;
  DefaultGraphicsSet set(shelf);
  EXPECT_FALSE(set.SpriteSet(-1));
  EXPECT_FALSE(set.SpriteSet(40)) << "not there yet";
  shelf.available[40] = 2;
  const std::shared_ptr<SpriteSheet> sheet = set.SpriteSet(40);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->images.size(), 2u);
  EXPECT_EQ(set.SpriteSet(40), sheet);
  EXPECT_EQ(shelf.loads[40], 2) << "one miss, one load, then kept";
  sheet->images[0].handle->record = std::make_shared<TextureRecord>();
  set.OnDeviceReset(0);
  EXPECT_FALSE(sheet->images[0].handle->record) << "the texture went with the device";
  ASSERT_TRUE(set.SpriteSet(40));
  EXPECT_NE(set.SpriteSet(40), sheet) << "loaded again";
  EXPECT_EQ(shelf.loads[40], 3);
}

TEST(FontHandle, ResolvesTheDefaultFontLate) {
  SheetShelf shelf;
  DefaultGraphicsSet set(shelf);
  FontShelf fonts;
  FontHandle early(&set, &fonts);
  EXPECT_FALSE(early.Get());
  EXPECT_EQ(early.FontId(), -1) << "slot 2 is -1 before the refresh";
  shelf.available[70] = 1;
  ASSERT_TRUE(set.Refresh(Defaults()));
  EXPECT_FALSE(early.Get()) << "the font is still loading";
  EXPECT_EQ(early.FontId(), 5);
  fonts.ready = true;
  ASSERT_TRUE(early.Get());
  EXPECT_EQ(fonts.asked, 5);
  FontHandle own(&set, &fonts, 9);
  ASSERT_TRUE(own.Get());
  EXPECT_EQ(fonts.asked, 9);
  InlineImageList().clear();
}

}  // namespace
}  // namespace hlx::test
