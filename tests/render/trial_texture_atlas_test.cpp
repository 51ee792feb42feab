/*
 * Checks the atlas bookkeeping on the CPU: whether a list of materials is estimated to fit, and
 * what registering it then does. Registration gives a new key the next slot and finds cells for
 * its texture, which materials naming the same texture share. A registration that runs out of
 * slots or cells fails and empties the whole atlas, so callers lose earlier entries as well.
 * Atlases are also handed out per thread and category.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "render/atlas/TextureAtlas.h"

namespace hlx {
namespace {

// Only the first texture entry is filled. The default id of -1 stands for a material without a
// texture, which takes a slot but no cells.
MaterialItem Item(int32_t key, uint32_t size = 0, int32_t texture = -1) {
  MaterialItem item;
  item.key = key;
  item.textureIds[0] = texture;
  item.sizes[0] = size;
  return item;
}

TEST(TrialTextureAtlas, EstimateTableOfLargestTextures) {
  AtlasConfig config;  // 16-texel cells, 256 per side, padding 2
  TextureAtlas atlas(config, 0, false);
  // perRow = 4096 / (256 + 64) = 12: fits while textures + 3 < 144.
  struct Case {
    int textures;
    uint32_t size;
    bool fits;
  };
  // The edge is strict: 140 + 3 is below 144 and fits, 141 + 3 is not. One texture of 4096 gives
  // 4096 / 4160 = 0 per row, so nothing fits, while size 16 gives 51 per row and ample room for
  // 500.
  const Case cases[] = {{0, 0, true}, {140, 256, true}, {141, 256, false}, {1, 4096, false}, {500, 16, true}};
  for (const Case& c : cases) {
    std::vector<MaterialItem> items;
    for (int i = 0; i < c.textures; ++i) items.push_back(Item(i, c.size, i));
    EXPECT_EQ(atlas.EstimateFits(items), c.fits) << c.textures << " x " << c.size;
  }
  std::vector<MaterialItem> many(1344, Item(1));
  EXPECT_FALSE(atlas.EstimateFits(many));  // more than 1343 items: registration decides
  many.resize(1343);
  EXPECT_TRUE(atlas.EstimateFits(many));
  // The flag is static and so shared by every atlas; it must go back to false before the next
  // check.
  TextureAtlas::reserveLastCellRow = true;  // one cell row fewer: 4080 / 320 = 12 still
  EXPECT_TRUE(atlas.EstimateFits(std::vector<MaterialItem>(140, Item(1, 256, 1))));
  TextureAtlas::reserveLastCellRow = false;
  TextureAtlas compressed(AtlasConfig{16, 256, 2, 6, {}, 0}, 0, true);
  // Compressed padding 6: 4096 / (256 + 192) = 9, so 78 textures fit, 79 do not.
  EXPECT_TRUE(compressed.EstimateFits(std::vector<MaterialItem>(77, Item(1, 256, 1))));
  // Here 77 + 3 = 80 is below 9 x 9 = 81 and 78 + 3 is not. All items name the same texture, so
  // the estimate counts items without merging duplicates.
  EXPECT_FALSE(compressed.EstimateFits(std::vector<MaterialItem>(78, Item(1, 256, 1))));
}

TEST(TrialTextureAtlas, The1345thMaterialResetsTheAtlas) {
  TextureAtlas atlas(AtlasConfig{}, 0, false);
  std::vector<MaterialItem> items;
  for (int32_t k = 0; k < 1344; ++k) items.push_back(Item(k));
  items[7] = Item(7, 64, 900);  // one textured material
  ASSERT_TRUE(atlas.RegisterMaterials(items));
  EXPECT_EQ(atlas.takenSlots, 1344);
  EXPECT_EQ(atlas.LookupPackedIndex(0), 0);
  // The packed index holds the row in the high byte and the column in the low one, with 42 slots
  // per row: slot 43 is row 1, column 1, and slot 1343 is 31 x 42 + 41.
  EXPECT_EQ(atlas.LookupPackedIndex(43), (1 << 8) | 1);
  EXPECT_EQ(atlas.LookupPackedIndex(1343), (31 << 8) | 41);
  EXPECT_EQ(atlas.textureMap.count(900), 1u);
  EXPECT_TRUE(atlas.RegisterMaterials({Item(5)}));  // already present: nothing changes
  EXPECT_FALSE(atlas.RegisterMaterials({Item(5000)}));
  EXPECT_EQ(atlas.takenSlots, 0);
  EXPECT_TRUE(atlas.materialMap.empty());
  EXPECT_TRUE(atlas.textureMap.empty());
  // An unknown key also yields 0, the same value as the first slot, so the index alone does not
  // show whether a key is registered.
  EXPECT_EQ(atlas.LookupPackedIndex(43), 0);
  EXPECT_EQ(std::count(atlas.cells.begin(), atlas.cells.end(), -1), 256 * 256);
}

TEST(TrialTextureAtlas, TexturesShareTheirRegionAndOverflowEmptiesTheAtlas) {
  TextureAtlas atlas(AtlasConfig{16, 32, 2, 2, {}, 0}, 1, false);  // 32 x 32 cells
  MaterialItem a = Item(1, 256, 10);
  MaterialItem b = Item(2, 256, 10);  // same texture as a
  b.itemTag = 9;
  ASSERT_TRUE(atlas.RegisterMaterials({a, b}));
  EXPECT_EQ(atlas.textureMap.size(), 1u);
  EXPECT_EQ(atlas.FindMaterial(2)->itemTag, 9);
  EXPECT_EQ(atlas.FindMaterial(2)->slot, 1);
  EXPECT_EQ(atlas.FindMaterial(2)->useCount, 0);
  // 256 texels with padding 2 take 20 cells: only one fits in 32.
  EXPECT_FALSE(atlas.RegisterMaterials({Item(3, 256, 11)}));
  EXPECT_TRUE(atlas.materialMap.empty());  // the earlier registrations went too
}

TEST(TrialTextureAtlas, EveryThreadHasItsOwnAtlasPerCategory) {
  AtlasConfig config;
  TextureAtlas* first = &TextureAtlas::GetThreadAtlas(config, 0, false);
  // The last argument differs here, yet the same atlas comes back: thread and category alone
  // select it.
  EXPECT_EQ(&TextureAtlas::GetThreadAtlas(config, 0, true), first);  // not rebuilt
  TextureAtlas* second = &TextureAtlas::GetThreadAtlas(config, 1, false);
  EXPECT_NE(second, first);
  TextureAtlas* other = nullptr;
  // Only the address is compared after the join; the worker's atlas is not touched once its thread
  // has ended.
  std::thread worker([&] { other = &TextureAtlas::GetThreadAtlas(config, 0, false); });
  worker.join();
  EXPECT_NE(other, first);
  struct Case {
    uint32_t cellSize;
    uint32_t cells;
    uint32_t textureSize;
  };
  // The side is cells times cell size, raised to a power of two: 24 x 256 = 6144 becomes 8192. A
  // cell size of zero gives 0xFFFFFFFF, not 0.
  for (const Case& c : {Case{16, 256, 4096}, Case{24, 256, 8192}, Case{0, 256, 0xFFFFFFFFu}}) {
    TextureAtlas atlas(AtlasConfig{c.cellSize, c.cells, 2, 2, {}, 0}, 0, false);
    EXPECT_EQ(atlas.textureSize, c.textureSize);
    EXPECT_EQ(atlas.cellCount, c.cells * c.cells);
    EXPECT_EQ(atlas.minTextureCells, 4u);
    EXPECT_EQ(atlas.hintY, -1);
  }
}

}  // namespace
}  // namespace hlx
