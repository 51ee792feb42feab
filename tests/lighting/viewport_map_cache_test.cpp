/*
 * Checks how viewport map textures are kept by id, refreshed on use and dropped when idle. Entries
 * are pushed straight into the cache with chosen times, since without a texture manager Touch
 * cannot create them. The last test goes through the block, whose Touch both selects the source
 * texture and refreshes its cache entry.
 */
#include <gtest/gtest.h>

#include "lighting/blocks/ViewDrawListCache.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/blocks/ViewportMapCache.h"
#include "render/textures/GlTexture.h"

namespace hlx {
namespace {

TEST(ViewportMapCache, TouchMarksTheFirstEntryAndIdleEntriesGoAfterTenSeconds) {
  ViewportMapCache cache;
  SharedRef<GlTexture> a = MakeShared<GlTexture2D>();
  SharedRef<GlTexture> b = MakeShared<GlTexture2D>();
  cache.entries.push_back({4, a, 100});
  cache.entries.push_back({4, b, 100});
  cache.entries.push_back({9, b, 100});
  cache.Touch(4, 5000);
  EXPECT_EQ(cache.entries[0].lastUseMs, 5000);
  EXPECT_EQ(cache.entries[1].lastUseMs, 100) << "only the first entry of the id";
  EXPECT_EQ(cache.Find(4), a.get());

  cache.DropIdle(100 + ViewportMapCache::kIdleMs);  // exactly ten seconds: kept
  EXPECT_EQ(cache.entries.size(), 3u);
  // One millisecond later the two entries stamped 100 are 10001 ms old and go, while the one
  // touched at 5000 is only 5101 ms old and stays.
  cache.DropIdle(101 + ViewportMapCache::kIdleMs);
  ASSERT_EQ(cache.entries.size(), 1u);
  EXPECT_EQ(cache.entries[0].id, 4);
  EXPECT_EQ(cache.Find(9), nullptr);
}

TEST(ViewportMapCache, AnIdWithoutATextureGetsNoEntryAndNegativeIdsTouchNothing) {
  ViewportMapCache cache;  // no texture manager: no texture is ever found
  cache.Touch(3, 10);
  cache.Touch(3, 20);
  cache.Touch(-1, 30);
  cache.Touch(-2, 30);
  EXPECT_TRUE(cache.entries.empty());
}

TEST(ViewportMapCache, TheBlockShowsTheTouchedMapAsItsSource) {
  ViewDrawListCache views;
  ViewportMapBlock block(nullptr, &views);
  SharedRef<GlTexture> map = MakeShared<GlTexture2D>();
  block.cache.entries.push_back({7, map, 0});
  block.Touch(7, 50);
  EXPECT_EQ(block.sourceId, 7);
  EXPECT_EQ(block.SourceTexture(), map.get());
  EXPECT_EQ(block.cache.entries[0].lastUseMs, 50);
  // A negative id clears the block's source but leaves the cached entry and its time alone.
  block.Touch(-1, 60);
  EXPECT_EQ(block.sourceId, -1);
  EXPECT_EQ(block.SourceTexture(), nullptr);
  EXPECT_EQ(block.cache.entries[0].lastUseMs, 50);
}

}  // namespace
}  // namespace hlx
