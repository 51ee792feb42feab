// The provider caches of built objects over one test-world cache (tools/defgen
// --manager with the models of tools/defgen/modelgen.py in archive 47 and
// graphic effects, overhead marks and bars of its own), served by the local
// update server into a real cache manager with its SQLite store, on Mesa:
// graphic effect models built on a miss in the order of their definition
// (no scaling at scales of exactly 1.0), nothing cached for a Pending or
// Failed answer, the status left alone while building is switched off; the
// sprite textures of marks and bars, all of a definition's sprites at the
// first miss, a negative sprite id never asked for; and both caches emptied
// by their provider's clear.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "cache/ArchiveSet.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/GraphicEffectDefinition.h"
#include "definitions/types/OverheadDefinitions.h"
#include "model/jobs/EffectModels.h"
#include "render/texman/TextureManager.h"
#include "tests/definitions/DefinitionsFixture.h"
#include "tests/render/GlTestSupport.h"
#include "text/SpriteFile.h"

namespace hlx {
namespace {

// Effects 768 (model 1, unscaled), 769 (model 1, scaled 2 x 0.5 x 2, one
// recolour pair) and 770 (model 9999, absent); mark 250 with sprites
// -1, 1, 2 and 77 (absent), bar 250 with sprite 2 and five -1.
constexpr const char* kBuiltObjectsScript = R"PY(
u16 = lambda v: struct.pack(">H", v)

put(21, 3, {0: bytes([1]) + smart32(1) + b"\x00",
            1: bytes([1]) + smart32(1) + bytes([4]) + u16(256) + bytes([5]) + u16(64) +
               bytes([40, 1]) + u16(100) + u16(200) + b"\x00",
            2: bytes([1]) + smart32(9999) + b"\x00"})
put(2, 46, {250: bytes([4]) + smart32(1) + bytes([5]) + smart32(2) + bytes([6]) + smart32(77) + b"\x00"})
put(2, 72, {250: bytes([8]) + smart32(2) + b"\x00"})
)PY";

std::string MakeBuiltObjectsCache(const std::string& root) {
  return test::MakeWorldCacheWithFiles(root, "cache", kBuiltObjectsScript);
}

class ProviderBuiltObjectsTest : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    dir_ = MakeBuiltObjectsCache(root_.Path());
    ASSERT_FALSE(dir_.empty()) << "the test cache could not be written";
    ASSERT_TRUE(server_.Start(dir_));
    session_ = std::make_unique<test::DefinitionSession>(server_, "", true);
    ReadyMainContext();
    definitions_ = std::make_unique<DefinitionManager>(*session_->manager);
    archives_ = std::make_unique<ArchiveSet>(*session_->manager);
    ASSERT_TRUE(Until([&] { return definitions_->State() == 4 && definitions_->LoadingListSize() == 0; }));
  }
  void TearDown() override {
    definitions_.reset();
    archives_.reset();
    session_.reset();
    test::GlTest::TearDown();
  }

  bool Until(const std::function<bool()>& done) {
    return session_->RunUntil(done, [&] { definitions_->Update(); });
  }
  template <typename T>
  DefinitionRef<T> Find(uint32_t kind, int32_t id) {
    DefinitionRef<T> found;
    Until([&] {
      const AssetStatus* status = nullptr;
      found = definitions_->LookupAs<T>(kind, id, &status);
      return found || (status != nullptr && !IsPending(*status));
    });
    return found;
  }

  test::ScratchFolder root_;
  std::string dir_;
  test::UpdateServer server_;
  std::unique_ptr<test::DefinitionSession> session_;
  std::unique_ptr<DefinitionManager> definitions_;
  std::unique_ptr<ArchiveSet> archives_;
};

TEST_F(ProviderBuiltObjectsTest, EffectModelsAreBuiltOnAMissAndCachedOnlyWhenDone) {
  auto* provider = dynamic_cast<GraphicEffectProvider*>(definitions_->Provider(13));
  ASSERT_NE(provider, nullptr);
  DefinitionRef<GraphicEffectDefinition> plain = Find<GraphicEffectDefinition>(13, 768);
  DefinitionRef<GraphicEffectDefinition> scaled = Find<GraphicEffectDefinition>(13, 769);
  DefinitionRef<GraphicEffectDefinition> missing = Find<GraphicEffectDefinition>(13, 770);
  ASSERT_TRUE(plain && scaled && missing);
  EXPECT_EQ(plain->scaleHorizontal, 1.0f);
  EXPECT_EQ(scaled->scaleHorizontal, 2.0f);
  EXPECT_EQ(scaled->scaleVertical, 0.5f);

  ModelContext context;
  const ArchiveInfo* modelArchive = session_->manager->Archive(kEffectModelArchiveId);
  ASSERT_NE(modelArchive, nullptr);
  ArchiveEffectModelFiles files(archives_.get(), modelArchive);
  EffectModelSource source;
  source.context = &context;
  source.files = &files;

  // Building switched off: the empty entry, the status untouched, nothing asked.
  context.rendererHasResource = false;
  const AssetStatus* status = &kAssetPending;
  const AssetStatus* const untouched = status;
  EXPECT_FALSE(GetEffectModel(*plain, &status, source).ref);
  EXPECT_EQ(status, untouched);
  context.rendererHasResource = true;
  source.buildAllowed = false;
  status = &kAssetDone;
  EXPECT_FALSE(GetEffectModel(*plain, &status, source).ref);
  EXPECT_EQ(status, &kAssetDone);
  source.buildAllowed = true;

  // Pending while the file arrives, then Done; nothing cached before.
  SharedRef<RenderModel> built;
  ASSERT_TRUE(Until([&] {
    built = GetEffectModel(*plain, &status, source).ref;
    if (!built) {
      EXPECT_EQ(provider->frontCache.Size(), 0u) << "a Pending answer caches nothing";
    }
    return static_cast<bool>(built);
  }));
  EXPECT_EQ(status, &kAssetDone);
  EXPECT_EQ(built->buildStage, 4);
  ASSERT_EQ(built->modelIds.size(), 1u);
  EXPECT_EQ(built->modelIds[0], 1u);
  EXPECT_EQ(GetEffectModel(*plain, &status, source).ref.get(), built.get()) << "one built model per definition";

  // Unscaled: the bounds of the plain decoded file.
  SharedByteArray file;
  ASSERT_TRUE(IsDone(files.RequestModelFile(1, file)));
  RenderModel reference;
  file->SetPosition(0);
  ASSERT_TRUE(reference.Decode(*file));
  reference.ComputeBounds();
  EXPECT_EQ(built->bounds.min.x, reference.bounds.min.x);
  EXPECT_EQ(built->bounds.max.y, reference.bounds.max.y);
  EXPECT_EQ(built->bounds.max.z, reference.bounds.max.z);

  // Scaled 2 x 0.5 x 2.
  SharedRef<RenderModel> big = GetEffectModel(*scaled, &status, source).ref;
  ASSERT_TRUE(big);
  EXPECT_FLOAT_EQ(big->bounds.max.x, reference.bounds.max.x * 2.0f);
  EXPECT_FLOAT_EQ(big->bounds.max.y, reference.bounds.max.y * 0.5f);
  EXPECT_FLOAT_EQ(big->bounds.max.z, reference.bounds.max.z * 2.0f);
  EXPECT_EQ(provider->frontCache.Size(), 2u);

  // An absent model file: Failed, nothing cached.
  ASSERT_TRUE(Until([&] {
    GetEffectModel(*missing, &status, source);
    return !IsPending(*status);
  }));
  EXPECT_EQ(status, &kAssetFailed);
  EXPECT_EQ(provider->frontCache.Size(), 2u);

  // The sweep keeps the models still held elsewhere; the clear drops all.
  provider->ReleaseUnused(0);
  EXPECT_EQ(provider->frontCache.Size(), 2u);
  big.Reset();
  provider->ReleaseUnused(0);
  EXPECT_EQ(provider->frontCache.Size(), 1u);
  provider->Clear();
  EXPECT_EQ(provider->frontCache.Size(), 0u);
  EXPECT_EQ(built.UseCount(), 1) << "the caller's model lives on";
}

TEST_F(ProviderBuiltObjectsTest, SpriteSetsLoadEveryTextureOfTheirDefinition) {
  TextureManager textures;
  TextureArchives textureArchives;
  textureArchives.set = archives_.get();
  textureArchives.images = session_->manager->Archive(8);
  ASSERT_NE(textureArchives.images, nullptr);
  textures.SetArchives(textureArchives);
  textures.ConfigureSprites(0);
  SpriteFormatDecoder decoder;
  SpriteTextureContext context{&textures.Sprites(), archives_.get(), textureArchives.images, &decoder};

  auto* marks = dynamic_cast<OverheadMarkProvider*>(definitions_->Provider(46));
  auto* bars = dynamic_cast<OverheadBarProvider*>(definitions_->Provider(72));
  ASSERT_NE(marks, nullptr);
  ASSERT_NE(bars, nullptr);
  DefinitionRef<OverheadMarkDefinition> mark = Find<OverheadMarkDefinition>(46, 250);
  DefinitionRef<OverheadBarDefinition> bar = Find<OverheadBarDefinition>(72, 250);
  ASSERT_TRUE(mark && bar);
  EXPECT_EQ(mark->sprite3, -1);
  EXPECT_EQ(mark->sprite6, 77);

  // A negative id is answered empty and never becomes a key.
  EXPECT_FALSE(mark->GetSprite(context, -1).ref);
  mark->LoadSprite(context, -1);
  EXPECT_EQ(marks->frontCache.Size(), 0u);

  // Once the files are local, the first miss of sprite 1 loads the
  // definition's other sprites too: 2 (77 is absent, -1 never asked).
  for (int32_t sprite : {1, 2}) {
    ASSERT_TRUE(Until([&] {
      SharedByteArray file;
      return IsDone(archives_->RequestFile(file, *textureArchives.images, sprite, kPriorityLevels[1], false, false));
    })) << sprite;
  }
  SharedRef<SpriteEntry> one = mark->GetSprite(context, 1).ref;
  ASSERT_TRUE(one);
  EXPECT_TRUE(IsSpriteTextureValid(one));
  EXPECT_NE(marks->frontCache.Peek(2), nullptr);
  EXPECT_EQ(marks->frontCache.Peek(77), nullptr);
  EXPECT_EQ(marks->frontCache.Peek(static_cast<uint64_t>(int64_t{-1})), nullptr);
  EXPECT_EQ(marks->frontCache.Size(), 2u);
  EXPECT_EQ(mark->GetSprite(context, 1).ref.get(), one.get()) << "a hit answers the cached texture";
  EXPECT_EQ(bars->frontCache.Size(), 0u) << "each kind has its own cache";

  // The six-sprite kind, then its provider's clear.
  ASSERT_TRUE(Until([&] { return static_cast<bool>(bar->GetSprite(context, 2).ref); }));
  EXPECT_EQ(bars->frontCache.Size(), 1u);
  bars->Clear();
  EXPECT_EQ(bars->frontCache.Size(), 0u);
  EXPECT_EQ(marks->frontCache.Size(), 2u);
  one.Reset();
  textures.Reset();
}

}  // namespace
}  // namespace hlx
