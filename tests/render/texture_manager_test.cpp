// The texture manager against a real cache: textures written by tools/texgen
// are served by the local update server, fetched by the cache manager into a
// SQLite store, decoded, uploaded to GL on Mesa and read back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "TextureManagerFixture.h"
#include "render/textures/TextureUpload.h"

namespace hlx::test {
namespace {

// Exercises a TextureManager from its cache keys to the release of idle textures. A request
// answers empty until the file has been fetched and decoded; then the texture enters the GPU cache
// and its id gets a record with a loaded flag. Update ages the entries: an unheld texture idle for
// 100 calls is queued, and the next call flushes the queue unless the id was asked for again in
// between. The tests compare GL contents with the generator's pixels and follow cache sizes, flags
// and reference counts, so the number and order of Update calls matter.
TEST(TextureKeys, KeysAndFormatClasses) {
  // The id fills the low 32 bits and the class flags start at bit 40, with the kind and the volume
  // bit between them. The volume argument sets bit 32, so the same image as a volume is a separate
  // entry.
  EXPECT_EQ(TextureManager::TextureKey(kTexture2D, 5, 32, false), (uint64_t{1} << 33) | (uint64_t{32} << 40) | 5);
  EXPECT_EQ(TextureManager::TextureKey(kTextureEncodedImage, 5, 160, true),
            (uint64_t{1} << 35) | (uint64_t{1} << 32) | (uint64_t{160} << 40) | 5);
  // A cube sets bit 33 here, the bit a 2D texture sets in a texture key, so keys of the two caches
  // cannot be exchanged.
  EXPECT_EQ(TextureManager::DataKey(kTextureCube, 7, 1), (uint64_t{1} << 33) | (uint64_t{1} << 40) | 7);
  EXPECT_NE(TextureManager::TextureKey(kTexture2D, 5, 32, false), TextureManager::TextureKey(kTexture2D, 5, 32, true));
  struct Case {
    uint32_t flags;
    bool srgb;
    int format;
  };
  // Both bit 128 and the srgb argument are needed for an sRGB format: 160 gives 7 without the
  // argument and 8 with it. Flags 3 carry two format bits and the lower one decides, giving 25.
  // With single-channel support, 8 and 136 both give 24.
  const Case cases[] = {{1, false, 25}, {129, true, 26}, {2, true, 27}, {130, true, 28}, {4, false, 31},
                        {132, true, 32}, {16, true, 16},  {144, true, 17}, {32, false, 7}, {160, false, 7},
                        {160, true, 8},  {8, true, 24},   {136, true, 24}, {0, true, 0},   {3, false, 25}};
  for (const Case& c : cases) EXPECT_EQ(FormatIdForClass(c.flags, c.srgb, true), c.format) << c.flags;
  // Without single-channel support the same flags fall back to format 18.
  EXPECT_EQ(FormatIdForClass(136, true, false), 18);
}

TEST_F(TextureManagerTest, GeneratedTexturesReadBackFromGl) {
  int checked = 0;
  for (const Json::Value& record : TextureCache().records) {
    const std::string name = record["name"].asString();
    if (name.rfind("small_", 0) == 0 || record["kind"].asInt() != 0) continue;
    const std::string format = record["format"].asString();
    const uint32_t flags = ClassOf(format);
    // Formats the driver cannot take are skipped instead of failed. RGBA passes both of these
    // checks on any driver, which is what the minimum count at the end relies on.
    if (flags == kFormatClassEtc2Rgba && !GLEW_ARB_ES3_compatibility) continue;
    if (flags != kFormatClassRgba && flags != kFormatClassEtc2Rgba && !GLEW_EXT_texture_compression_s3tc) continue;
    TextureManager::TextureRef texture = WaitTexture(record["group"].asUInt(), flags);
    ASSERT_TRUE(texture) << name;
    const std::vector<uint8_t> pixels = TextureCache().Bytes(record["pixels"].asString());
    const int formatId = FormatIdForClass(flags, false, true);
    glBindTexture(GL_TEXTURE_2D, texture->name);
    uint64_t offset = 0;
    // The sides halve separately and stop at 1, so an 8 x 2 image goes on as 4 x 1, 2 x 1 and 1 x
    // 1. The levels lie one after another in the reference pixels, and offset walks through them.
    for (uint32_t level = 0, w = record["width"].asUInt(), h = record["height"].asUInt();
         level < record["levels"].asUInt(); ++level, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
      const uint32_t size = ImageSize(static_cast<int32_t>(w), static_cast<int32_t>(h), formatId);
      // The buffer is filled with 0xEE so that bytes GL did not write do not pass for black or
      // transparent texels.
      std::vector<uint8_t> back(size, 0xEE);
      if (IsCompressedFormat(formatId)) {
        glGetCompressedTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), back.data());
      } else {
        glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA, GL_UNSIGNED_BYTE, back.data());
      }
      // Stops the test before memcmp could read past the end of the reference pixels.
      ASSERT_LE(offset + size, pixels.size()) << name;
      EXPECT_EQ(std::memcmp(back.data(), pixels.data() + offset, size), 0) << name << " level " << level;
      offset += size;
    }
    // The levels must use up the reference exactly. Bytes left over would mean a level that was
    // never compared.
    EXPECT_EQ(offset, pixels.size()) << name;
    glBindTexture(GL_TEXTURE_2D, 0);
    ++checked;
  }
  EXPECT_GE(checked, 2) << "the uncompressed textures at least";
  std::printf("%d textures read back\n", checked);
}

TEST_F(TextureManagerTest, CubeTexturesReadBackFaceByFace) {
  int checked = 0;
  for (const Json::Value& record : TextureCache().records) {
    if (record["kind"].asInt() != 1) continue;
    const std::string name = record["name"].asString();
    const uint32_t flags = ClassOf(record["format"].asString());
    if (flags == kFormatClassEtc2Rgba && !GLEW_ARB_ES3_compatibility) continue;
    const uint32_t id = record["group"].asUInt();
    TextureManager::TextureRef texture;
    // A request answers empty while the download runs, so it is repeated until the cube exists.
    ASSERT_TRUE(session->RunUntil([&] {
      texture = textures.GetHALTexture(kTextureCube, id, flags, 0, false);
      return static_cast<bool>(texture);
    })) << name;
    EXPECT_EQ(texture->target, static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP)) << name;
    // A second request must return the same object and not upload the cube again.
    EXPECT_EQ(textures.GetHALTexture(kTextureCube, id, flags, 0, false).get(), texture.get()) << "cached";
    const std::vector<uint8_t> pixels = TextureCache().Bytes(record["pixels"].asString());
    // Cubes choose their format through a function of their own, so the 2D mapping used in the
    // previous test would not do here.
    const int formatId = CubeMapFormatForClass(flags);
    const uint32_t levels = record["levels"].asUInt();
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture->name);
    uint64_t offset = 0;
    // The file stores all levels of one face before the next face, so offset runs on across faces
    // and must not be reset. The faces are square, and the width serves for both sides.
    for (int face = 0; face < 6; ++face) {
      for (uint32_t level = 0, w = record["width"].asUInt(); level < levels; ++level, w = w > 1 ? w / 2 : 1) {
        const uint32_t size = ImageSize(static_cast<int32_t>(w), static_cast<int32_t>(w), formatId);
        std::vector<uint8_t> back(size, 0xEE);
        const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
        if (IsCompressedFormat(formatId)) {
          glGetCompressedTexImage(target, static_cast<GLint>(level), back.data());
        } else {
          glGetTexImage(target, static_cast<GLint>(level), GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        }
        ASSERT_LE(offset + size, pixels.size()) << name;
        EXPECT_EQ(std::memcmp(back.data(), pixels.data() + offset, size), 0)
            << name << " face " << face << " level " << level;
        offset += size;
      }
    }
    EXPECT_EQ(offset, pixels.size()) << name;
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    ++checked;
  }
  EXPECT_GE(checked, 1) << "the uncompressed cube at least";
  std::printf("%d cube textures read back\n", checked);
  // An uncompressed cube of W = 8, L = 3 holds 2,016 bytes.
  const Json::Value* rgbaCube = TextureCache().Find("rgba_cube_8x3");
  ASSERT_NE(rgbaCube, nullptr);
  // The levels have sides 8, 4 and 2, which makes 64 + 16 + 4 = 84 texels of 4 bytes for a face,
  // and six faces give 2016 bytes.
  EXPECT_EQ((*rgbaCube)["byte_size"].asUInt(), 2016u);

  // A plain texture's file is too short for six faces: no cube, nothing stored.
  ASSERT_TRUE(WaitTexture(10, kFormatClassRgba));
  // Taken after the 2D texture has loaded, so its entry is already counted and a change could come
  // from the failed cube request alone.
  const size_t cached = textures.GetGpuCache().Size();
  EXPECT_FALSE(textures.GetHALTexture(kTextureCube, 10, kFormatClassRgba, 0, false));
  EXPECT_EQ(textures.GetGpuCache().Size(), cached);
  // A DXT5 class reads DXT5 files, which a cube map of that class cannot take.
  if (GLEW_EXT_texture_compression_s3tc) {
    // Loading the file as a 2D texture first proves that it has arrived, so the empty answer below
    // is a refusal and not a pending download.
    ASSERT_TRUE(WaitTexture(21, kFormatClassDxt5));
    EXPECT_FALSE(textures.GetHALTexture(kTextureCube, 21, kFormatClassDxt5, 0, false));
  }
}

TEST_F(TextureManagerTest, MissingFilesGiveTheEmptyReferenceAndStoreNothing) {
  // Group 9 is not in the archive: every call answers empty, the cache stays as it was.
  ASSERT_TRUE(WaitTexture(kSmallFirst, kFormatClassRgba));
  // Ticks between the requests let downloads advance, so the answer must stay empty over several
  // frames and not just on the first.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_FALSE(textures.GetHALTexture(kTexture2D, 9, kFormatClassRgba, 0, false));
    EXPECT_FALSE(textures.GetTextureData(kTexture2D, 9, kFormatClassRgba));
    EXPECT_EQ(textures.GetGpuCache().Size(), 1u);
    // The loaded texture has left no decoded pixels behind: the data cache fills through
    // GetTextureData, not through a GPU load.
    EXPECT_EQ(textures.GetDataCache().Size(), 0u);
    session->Tick();
  }
  // A texture still downloading changes nothing either.
  const uint32_t id = kSmallFirst + kSmallCount - 1;
  EXPECT_FALSE(textures.GetHALTexture(kTexture2D, id, kFormatClassRgba, 0, false));
  EXPECT_EQ(textures.GetGpuCache().Size(), 1u);
  // The same id as volume or with other flags is another entry.
  ASSERT_TRUE(WaitTexture(id, kFormatClassRgba));
  ASSERT_TRUE(WaitTexture(id, kFormatClassRgba | kFormatClassSrgb));
  // The first small texture plus two entries for this id, one per set of flags.
  EXPECT_EQ(textures.GetGpuCache().Size(), 3u);
  // A 2 x 2 texture is no strip of square slices: refused as a volume.
  EXPECT_FALSE(textures.GetHALTexture(kTexture2D, id, kFormatClassRgba, 0, true));
}

TEST_F(TextureManagerTest, The33rdTextureEvictsTheLeastRecentlyUsed) {
  std::vector<TextureManager::TextureRef> held;
  // The references are kept so that eviction takes away the cache's share and not the texture
  // itself.
  for (uint32_t i = 0; i < 32; ++i) held.push_back(WaitTexture(kSmallFirst + i, kFormatClassRgba));
  EXPECT_EQ(textures.GetGpuCache().Size(), 32u);
  // Touch the oldest: the second oldest goes instead.
  EXPECT_TRUE(textures.GetHALTexture(kTexture2D, kSmallFirst, kFormatClassRgba, 0, false));
  ASSERT_TRUE(WaitTexture(kSmallFirst + 32, kFormatClassRgba));
  EXPECT_EQ(textures.GetGpuCache().Size(), 32u);
  // The bucket count is below the 32 entries held, so some buckets must carry more than one entry.
  EXPECT_EQ(textures.GetGpuCache().GetMap().BucketCount(), 31u);
  EXPECT_NE(textures.GetGpuCache().Find(TextureManager::TextureKey(kTexture2D, kSmallFirst, kFormatClassRgba, false)),
            nullptr);
  EXPECT_EQ(textures.GetGpuCache().Find(TextureManager::TextureKey(kTexture2D, kSmallFirst + 1, kFormatClassRgba, false)),
            nullptr);
  // The evicted texture lives on in its holder; it is no longer loaded, and
  // the new one took its loaded flag.
  EXPECT_NE(held[1]->name, 0u);
  // The holder's reference is the last one, so neither the cache nor the per-id records still
  // share the evicted texture.
  EXPECT_EQ(held[1].UseCount(), 1);
  EXPECT_FALSE(textures.IsTextureLoaded(kSmallFirst + 1));
  EXPECT_TRUE(textures.IsTextureLoaded(kSmallFirst + 32));
  EXPECT_EQ(textures.LoadedTextureCount(), 32u);
  // The flags have not grown to 33, because the slot freed by the eviction was used for the new
  // texture.
  EXPECT_EQ(textures.LoadedFlags().size(), 32u);
}

TEST_F(TextureManagerTest, DataCacheGrowsFrom157To337Buckets) {
  EXPECT_EQ(textures.GetDataCache().GetMap().BucketCount(), 157u);
  // Fills the map to one entry per bucket, which must not grow it yet. The next entry, the 158th,
  // triggers the growth and moves the buckets out of the map's inline storage.
  for (uint32_t i = 0; i < 157; ++i) ASSERT_TRUE(WaitData(kSmallFirst + i)) << i;
  EXPECT_EQ(textures.GetDataCache().GetMap().BucketCount(), 157u);
  EXPECT_TRUE(textures.GetDataCache().GetMap().UsesInlineBuckets());
  ASSERT_TRUE(WaitData(kSmallFirst + 157));
  EXPECT_EQ(textures.GetDataCache().GetMap().BucketCount(), 337u);
  EXPECT_FALSE(textures.GetDataCache().GetMap().UsesInlineBuckets());
  EXPECT_EQ(textures.GetDataCache().Size(), 158u);
  // The budget counts bytes that are still free. A 2 x 2 RGBA image takes 16 bytes, so 158 of them
  // use 2528.
  EXPECT_EQ(textures.GetDataCache().Budget(), static_cast<int32_t>(TextureManager::kDataBudgetBytes - 158 * 16));
}

TEST_F(TextureManagerTest, UnheldTexturesIdle100FramesAreQueuedAndReleasedByTheNextFlush) {
  const uint32_t held = kSmallFirst, idle = kSmallFirst + 1, dataOnly = kSmallFirst + 2;
  TextureManager::TextureRef holder = WaitTexture(held, kFormatClassRgba);
  // The returned reference is dropped at once, which leaves the cache as the sole owner and lets
  // the texture age.
  ASSERT_TRUE(WaitTexture(idle, kFormatClassRgba));
  ASSERT_TRUE(WaitData(dataOnly));
  // The idle texture's decoded pixels, kept by a holder of their own.
  TextureManager::DataRef pixels = WaitData(idle);
  const uint64_t pixelBytes = pixels->byteSize;
  holder = textures.GetHALTexture(kTexture2D, held, kFormatClassRgba, 0, false);
  EXPECT_TRUE(textures.IsTextureLoaded(held));
  EXPECT_TRUE(textures.IsTextureLoaded(idle));
  EXPECT_FALSE(textures.IsTextureLoaded(dataOnly)) << "decoded data alone loads no texture";
  EXPECT_EQ(textures.LoadedTextureCount(), 2u);

  // Stops one call short of the limit, so an entry given up a frame too early would be seen.
  for (int frame = 0; frame < 99; ++frame) textures.Update();
  EXPECT_TRUE(textures.TextureReleaseQueue().empty()) << "99 frames idle: not given up";
  EXPECT_EQ(textures.GetGpuCache().Size(), 2u);
  EXPECT_EQ(textures.GetDataCache().Size(), 2u);
  textures.Update();
  EXPECT_EQ(textures.TextureReleaseQueue(), std::vector<uint32_t>{idle}) << "the held texture is not queued";
  EXPECT_EQ(textures.GetGpuCache().Size(), 2u) << "queued, not yet released";
  EXPECT_TRUE(textures.IsTextureLoaded(idle));
  // The pixels of the data-only id go directly, without a queue. Those of the idle id stay because
  // they still have a holder.
  EXPECT_EQ(textures.GetDataCache().Size(), 1u) << "unheld data idle 100 frames goes by age";

  // The flush works on what the previous call queued, so a texture is released on the 101st call
  // and not on the 100th.
  textures.Update();
  EXPECT_TRUE(textures.TextureReleaseQueue().empty());
  EXPECT_FALSE(textures.IsTextureLoaded(idle));
  EXPECT_TRUE(textures.IsTextureLoaded(held));
  EXPECT_EQ(textures.LoadedTextureCount(), 1u);
  EXPECT_EQ(textures.GetGpuCache().Size(), 1u);
  EXPECT_NE(textures.GetGpuCache().Find(TextureManager::TextureKey(kTexture2D, held, kFormatClassRgba, false)),
            nullptr);
  // The GPU budget counts textures, not bytes: one of 32 is in use.
  EXPECT_EQ(textures.GetGpuCache().Budget(), 31);
  // The released id's pixels left the cache; the holder keeps its own.
  EXPECT_EQ(textures.GetDataCache().Find(TextureManager::DataKey(kTexture2D, idle, kFormatClassRgba)), nullptr);
  // Releasing the id removes its decoded pixels from the cache even though they are held. The
  // holder is now their sole owner, and the data stays valid.
  EXPECT_EQ(pixels.UseCount(), 1);
  EXPECT_EQ(pixels->byteSize, pixelBytes);
}

TEST_F(TextureManagerTest, ATextureAskedForAgainBeforeTheFlushStaysLoaded) {
  const uint32_t id = kSmallFirst;
  // Copies the GL name and lets the reference go at the end of the statement, so the texture
  // counts as unheld from here on.
  const GLuint name = WaitTexture(id, kFormatClassRgba)->name;
  for (int frame = 0; frame < 100; ++frame) textures.Update();
  ASSERT_EQ(textures.TextureReleaseQueue(), std::vector<uint32_t>{id});
  // Asked for again before the flush: pending.
  ASSERT_TRUE(textures.GetHALTexture(kTexture2D, id, kFormatClassRgba, 0, false));
  auto entry = textures.GetTextureMap().Find(id);
  ASSERT_NE(entry, textures.GetTextureMap().end());
  // The request marks the queued id as pending instead of taking it out of the queue. The next
  // flush reads the mark.
  EXPECT_EQ(entry->value.pending, 1);
  // The flush finds the mark, clears it and drops the id from the queue without releasing the
  // texture.
  textures.Update();
  EXPECT_TRUE(textures.TextureReleaseQueue().empty()) << "dropped from the queue, and asked for: not queued again";
  ASSERT_TRUE(textures.IsTextureLoaded(id));
  EXPECT_EQ(textures.GetTextureMap().Find(id)->value.pending, 0);
  // The very texture stays: no reload.
  EXPECT_EQ(textures.GetHALTexture(kTexture2D, id, kFormatClassRgba, 0, false)->name, name);
  // Given up again: released after its next 100 idle frames and the flush.
  for (int frame = 0; frame < 100; ++frame) textures.Update();
  EXPECT_TRUE(textures.IsTextureLoaded(id));
  textures.Update();
  EXPECT_FALSE(textures.IsTextureLoaded(id));
  EXPECT_EQ(textures.GetGpuCache().Size(), 0u);
}

TEST_F(TextureManagerTest, TheFlushReleasesEachLoadedIdOnceWithEveryClassOfIt) {
  const uint32_t a = kSmallFirst, b = kSmallFirst + 1, c = kSmallFirst + 2;
  ASSERT_TRUE(WaitTexture(a, kFormatClassRgba));
  ASSERT_TRUE(WaitTexture(b, kFormatClassRgba));
  ASSERT_TRUE(WaitTexture(b, kFormatClassRgba | kFormatClassSrgb));
  EXPECT_EQ(textures.LoadedTextureCount(), 2u) << "two classes of one id are one texture";
  ASSERT_TRUE(textures.IsTextureLoaded(b));
  EXPECT_EQ(textures.GetTextureMap().Find(b)->value.entries, 2u);
  // The index is copied now because the record of b can no longer be relied on after the release.
  const uint32_t indexOfB = textures.GetTextureMap().Find(b)->value.loadedIndex;
  // b twice, and an id never loaded: b goes once, a stays.
  textures.QueueTextureRelease(b);
  textures.QueueTextureRelease(9);
  textures.QueueTextureRelease(b);
  // Called directly instead of through Update, so no entry ages and the changes below come from
  // the queue alone.
  textures.FlushReleases();
  EXPECT_TRUE(textures.TextureReleaseQueue().empty());
  // The count was 2. Were b released for both of its places in the queue, it would drop to 0, and
  // the id that was never loaded must not change it either.
  EXPECT_EQ(textures.LoadedTextureCount(), 1u);
  EXPECT_TRUE(textures.IsTextureLoaded(a));
  EXPECT_FALSE(textures.IsTextureLoaded(b));
  EXPECT_EQ(textures.LoadedFlags()[indexOfB], 0);
  // Three entries were cached, one for a and two for b, and a single queued id removes both of the
  // latter.
  EXPECT_EQ(textures.GetGpuCache().Size(), 1u) << "both classes of b left the cache";
  // The next id loaded takes the freed flag.
  ASSERT_TRUE(WaitTexture(c, kFormatClassRgba));
  ASSERT_TRUE(textures.IsTextureLoaded(c));
  // Freed flags are reused before the list grows, so an index belongs to an id just as long as
  // that id stays loaded.
  EXPECT_EQ(textures.GetTextureMap().Find(c)->value.loadedIndex, indexOfB);
  EXPECT_EQ(textures.LoadedFlags().size(), 2u);
  EXPECT_EQ(textures.LoadedTextureCount(), 2u);
}

}  // namespace
}  // namespace hlx::test
