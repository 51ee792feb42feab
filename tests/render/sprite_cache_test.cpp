// Sprite texture sets and the keyed GPU-object cache against the PNG
// pictures of the image archive of a real cache (one frame per file).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TextureManagerFixture.h"
#include "render/atlas/SpriteCache.h"
#include "render/texman/KeyedGpuObjectCache.h"

namespace hlx::test {
namespace {

// Sprite files of the test cache are single PNG pictures: one frame each.
class PngSpriteDecoder : public SpriteFileDecoder {
 public:
  bool Decode(ByteBuffer& file, std::vector<SpriteFileFrame>& frames) override {
    // Counted before the refusal check, so a refused file counts as one decode too.
    ++decodes;
    if (refuse) return false;
    Image image;
    if (!DecodePng(image, file)) return false;
    SpriteFileFrame frame;
    frame.width = image.Width();
    frame.height = image.Height();
    // A marker that can be followed through the cache: it comes back as the first value of the
    // atlas slot the frame is placed in.
    frame.header[0] = 42;
    // One element holds a whole pixel, while the copy below takes its length from the image. The
    // two agree for four bytes per pixel: 5 x 3 gives 15 elements and 60 bytes.
    frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
    std::memcpy(frame.pixels.data(), image.Pixels(), image.ByteSize());
    frames.push_back(std::move(frame));
    return true;
  }
  int decodes = 0;
  bool refuse = false;
};

// The texels of a texture's first level, read back from GL.
std::vector<uint32_t> ReadTexels(const GlTexture& texture, int32_t width, int32_t height) {
  // The size must be that of the texture's first level, because glGetTexImage writes the whole
  // level whatever room the vector has.
  std::vector<uint32_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height));
  glBindTexture(GL_TEXTURE_2D, texture.name);
  // Rows must be packed without padding. A picture 7 wide has rows of 28 bytes, which an alignment
  // of 8 would stretch to 32 and so run past the vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

class SpriteCacheTest : public TextureManagerTest {
 protected:
  void SetUp() override {
    TextureManagerTest::SetUp();
    // Built after the base set-up because it takes the fixture's atlas, table set and image
    // archive. It also gets the decoder's address, which lets the tests count decodes and switch
    // refusal on.
    sprites = std::make_unique<SpriteCache>(&textures.Sprites(), set.get(), archives.images, &decoder);
  }
  void TearDown() override {
    // The keyed cache was given a raw pointer to the sprite cache, so it goes first. Both go
    // before the base class takes down what they were built from.
    keyed.reset();
    sprites.reset();
    TextureManagerTest::TearDown();
  }
  // Polls until the cache answers with a set. The outcome of the wait itself is not passed on: if
  // it ends early the reference is empty, so callers assert it. A set without frames also ends the
  // wait, since only the reference is tested.
  SharedRef<SpriteFrames> WaitFrames(int32_t id, bool useTable) {
    SharedRef<SpriteFrames> frames;
    session->RunUntil([&] {
      frames = sprites->Get(id, useTable);
      return static_cast<bool>(frames);
    });
    return frames;
  }

  PngSpriteDecoder decoder;
  std::unique_ptr<SpriteCache> sprites;
  std::unique_ptr<KeyedGpuObjectCache> keyed;
};

TEST_F(SpriteCacheTest, FramesAreDecodedOnceThroughTheIdTable) {
  // A negative id is answered with an empty reference before the decoder is reached.
  EXPECT_FALSE(sprites->Get(-1, true));
  EXPECT_EQ(decoder.decodes, 0);
  SharedRef<SpriteFrames> frames = WaitFrames(1, true);
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->frames.size(), 1u);
  EXPECT_EQ(frames->frames[0].width, 5);
  EXPECT_EQ(frames->frames[0].height, 3);
  ASSERT_TRUE(frames->frames[0].texture);
  EXPECT_LT(frames->frames[0].texture->key, 0) << "a run-time picture of the atlas";
  const AtlasPage& page = *frames->frames[0].texture->page;
  EXPECT_EQ(page.slots[static_cast<size_t>(frames->frames[0].texture->slot)].values[0], 42u);
  // The count is taken once the frames have arrived, so what follows measures only the later
  // calls: none through the table, one without it.
  const int decodes = decoder.decodes;
  EXPECT_EQ(sprites->Get(1, true).get(), frames.get());
  EXPECT_EQ(decoder.decodes, decodes);
  // Without the table every call decodes again.
  EXPECT_NE(sprites->Get(1, false).get(), frames.get());
  EXPECT_EQ(decoder.decodes, decodes + 1);
}

TEST_F(SpriteCacheTest, ResolveWaitsForEnablingAndResetsDropFrames) {
  // The reference is to an entry the cache itself owns. That is why the reset further down can
  // clear its frames without being handed the entry.
  SpriteRef& ref = sprites->Fixed(0);
  ref.id = 2;
  EXPECT_FALSE(sprites->Resolve(ref)) << "disabled";
  sprites->SetEnabled(true);
  ASSERT_TRUE(session->RunUntil([&] { return static_cast<bool>(sprites->Resolve(ref)); }));
  // A second reference keeps the set alive past the reset, so its frame can still be looked at
  // after the entry has let go of it.
  SharedRef<SpriteFrames> held = ref.frames;
  EXPECT_EQ(held->frames[0].width, 7);
  sprites->SetEnabled(false);
  EXPECT_EQ(sprites->Resolve(ref).get(), held.get()) << "held frames answer while disabled";
  // The cache is already disabled here, so the last check shows that a reset does not switch it on
  // again.
  sprites->OnDeviceReset(0);
  EXPECT_FALSE(ref.frames);
  EXPECT_FALSE(held->frames[0].texture) << "the frame textures are dropped";
  EXPECT_FALSE(sprites->Enabled());
}

TEST_F(SpriteCacheTest, KeyedCacheKeysBudgetAndReadiness) {
  keyed = std::make_unique<KeyedGpuObjectCache>(this, set.get(), archives.images, sprites.get());
  // Variant 0 sets bit 16, giving 5 + 65536 = 65541, so it cannot be confused with having no
  // variant. Variant -1 adds nothing and shares the key of a null variant.
  SpriteVariant v0{0};
  SpriteVariant none{-1};
  EXPECT_EQ(KeyedGpuObjectCache::Key(5, nullptr), 5);
  EXPECT_EQ(KeyedGpuObjectCache::Key(5, &v0), 5 | (1 << 16));
  EXPECT_EQ(KeyedGpuObjectCache::Key(5, &none), 5);
  // No decoded frames yet: empty every time, nothing cached.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(keyed->Get(1, SharedRef<SpriteVariant>()));
    session->Tick();
  }
  EXPECT_EQ(keyed->Size(), 0u);
  // The keyed cache takes its frames from the sprite cache's id table, so both ids are loaded with
  // the table in use before any object is asked for.
  ASSERT_TRUE(WaitFrames(1, true));
  ASSERT_TRUE(WaitFrames(2, true));
  std::vector<SharedRef<SpriteVariant>> variants;
  for (int i = 0; i < 40; ++i) variants.push_back(MakeShared<SpriteVariant>(SpriteVariant{i}));
  // 64 keys: ids 1 and 2 with 32 variants each.
  for (int i = 0; i < 32; ++i) {
    // The ids alternate, so the order of use is (1, 0), (2, 0), (1, 1), (2, 1) and so on. Asking
    // for (1, 0) again after the loop leaves (2, 0) as the oldest, and that is the one the 65th
    // key pushes out.
    ASSERT_TRUE(keyed->Get(1, variants[i]));
    ASSERT_TRUE(keyed->Get(2, variants[i]));
  }
  EXPECT_EQ(keyed->Size(), 64u);
  const KeyedGpuObjectCache::ObjectRef first = keyed->Get(1, variants[0]);  // used again: moves to the front
  EXPECT_EQ(first->frames.get(), sprites->Lookup(1).get());
  ASSERT_TRUE(keyed->Get(1, variants[32]));  // the 65th key
  EXPECT_EQ(keyed->Size(), 64u);
  EXPECT_TRUE(keyed->Contains(KeyedGpuObjectCache::Key(1, variants[0].get())));
  EXPECT_FALSE(keyed->Contains(KeyedGpuObjectCache::Key(2, variants[0].get()))) << "the least recently used went";
  // One reference is the cache's and one is this test's, so repeated calls for a key add no
  // further holders.
  EXPECT_EQ(first.UseCount(), 2);
}

TEST_F(SpriteCacheTest, AFileThatDoesNotDecodeIsRememberedAsASetWithoutFrames) {
  decoder.refuse = true;
  SharedRef<SpriteFrames> frames = WaitFrames(1, true);
  ASSERT_TRUE(frames);
  EXPECT_TRUE(frames->frames.empty());
  EXPECT_EQ(decoder.decodes, 1);
  // The decoder would now succeed, so an unchanged count proves that the answer came from the
  // remembered empty set.
  decoder.refuse = false;
  EXPECT_EQ(sprites->Get(1, true).get(), frames.get()) << "not decoded again";
  EXPECT_EQ(decoder.decodes, 1);
  // The keyed cache builds an object that has nothing to draw.
  keyed = std::make_unique<KeyedGpuObjectCache>(this, set.get(), archives.images, sprites.get());
  const KeyedGpuObjectCache::ObjectRef object = keyed->Get(1, SharedRef<SpriteVariant>());
  ASSERT_TRUE(object);
  EXPECT_TRUE(object->Empty());
  EXPECT_FALSE(object->Upload());
}

TEST_F(SpriteCacheTest, AnObjectUploadsItsFramesAndAgainAfterTheDeviceWent) {
  // The frames must be in the table first, or the keyed cache would return an empty reference.
  ASSERT_TRUE(WaitFrames(2, true));
  keyed = std::make_unique<KeyedGpuObjectCache>(this, set.get(), archives.images, sprites.get());
  const KeyedGpuObjectCache::ObjectRef object = keyed->Get(2, SharedRef<SpriteVariant>());
  ASSERT_TRUE(object);
  EXPECT_FALSE(object->Empty());
  EXPECT_FALSE(object->Uploaded()) << "nothing is uploaded until asked";
  ASSERT_TRUE(object->Upload());
  ASSERT_EQ(object->textures.size(), 1u);
  EXPECT_EQ(object->texture, object->textures[0]);
  // Refers into the set the object holds. It stays valid across the reset below because the reset
  // drops the object's texture but not its frames.
  const SpriteFrameTexture& frame = object->frames->frames[0];
  EXPECT_EQ(object->width, frame.width);
  EXPECT_EQ(object->height, frame.height);
  EXPECT_EQ(ReadTexels(*object->texture, frame.width, frame.height), frame.pixels) << "the frame's texels on the GPU";
  // A reset takes the texture; the frames stay, so the next upload makes it again.
  object->OnDeviceReset(0);
  EXPECT_FALSE(object->Uploaded());
  ASSERT_TRUE(object->Upload());
  EXPECT_EQ(ReadTexels(*object->texture, frame.width, frame.height), frame.pixels);
  // The cache hands out the same object while it holds it.
  EXPECT_EQ(keyed->Get(2, SharedRef<SpriteVariant>()).get(), object.get());
}

}  // namespace
}  // namespace hlx::test
