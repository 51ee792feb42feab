// The post-process settings stack over a real chain on Mesa: push, pop and
// the bottom record, the values that reach each effect kind, a chain
// without tone mapping, composite variants built once per combination, the
// identity table following a new variant's table dimension, and the remap
// tables fetched per apply, and the top record's remap slots replaced in
// place (tables fetched only when a slot names another table).
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "postfx/PostEffects.h"
#include "postfx/PostProcessChain.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/textures/GlTexture.h"
#include "renderer/core/PostProcessSettingsStack.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

// Stands in for the texture loader: it logs each request and hands out a texture whose width is
// the table's id, so a test can tell from a slot's width which table landed there.
class RecordingTextures final : public PostSettingsTextureSource {
 public:
  std::shared_ptr<GlTexture> RemapTexture(int32_t id, bool volume) override {
    // Logged before the loading check, so a request that yields nothing counts as well.
    requests.emplace_back(id, volume);
    if (id == loadingId) return nullptr;
    auto texture = std::make_shared<GlTexture>();
    texture->width = id;
    return texture;
  }
  std::vector<std::pair<int32_t, bool>> requests;
  int32_t loadingId = -1;  // a table not loaded yet
};

class PostProcessSettingsStackTest : public test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    ReadyMainContext();
    SharedProgramCache::Create();
  }
  void TearDown() override {
    // The chain is a fixture member and would otherwise live until after TearDown; its effects
    // have to go while the program cache and the GL context still exist.
    chain.reset();
    SharedProgramCache::Destroy();
    GlTest::TearDown();
  }

  // Without tone mapping the chain has no effect that takes the colour grading block, so ToneMap()
  // is for chains made with true.
  void MakeChain(bool withToneMap) {
    chain = std::make_unique<PostProcessChain>();
    if (withToneMap) chain->AddEffect(std::make_shared<ToneMapBloomEffect>());
    chain->AddEffect(std::make_shared<FxaaEffect>());
    chain->AddEffect(std::make_shared<OutlineAndShadowEffect>());
    chain->AddEffect(std::make_shared<CubemapToEquirectangularEffect>());
    chain->AddEffect(std::make_shared<DepthOfFieldEffect>());
  }

  ToneMapBloomEffect* ToneMap() { return chain->Find<ToneMapBloomEffect>(kEffectKindToneMapBloom); }

  // The ids fill the remap slots in order and a negative id marks an empty slot with weight 0. {5,
  // -1, 7} therefore leaves a gap in slot 1; slots beyond the list keep their defaults.
  static PostProcessSettings Settings(bool bloom, bool volume, std::initializer_list<int32_t> remaps) {
    PostProcessSettings s;
    s.colourGrading.bloom = bloom;
    s.colourGrading.toneMapping = true;
    s.colourGrading.volumeLuts = volume;
    int i = 0;
    for (int32_t id : remaps) {
      s.colourGrading.remaps[i].textureId = id;
      // The slot index moves on here, after both fields of the slot are written.
      s.colourGrading.remaps[i++].weight = id >= 0 ? 0.25f : 0.0f;
    }
    return s;
  }

  std::unique_ptr<PostProcessChain> chain;
  RecordingTextures textures;
};

TEST_F(PostProcessSettingsStackTest, PushPopAndTheBottomRecord) {
  MakeChain(true);
  PostProcessSettingsStack stack(*chain, textures);
  PostProcessSettings bottom;
  bottom.chain.exposureKey = TimedFloat::Constant(0.25f);
  bottom.fxaa = {true, 2};
  stack.Push(bottom);
  PostProcessSettings top = bottom;
  top.chain.exposureKey = TimedFloat::Constant(0.75f);
  top.fxaa.enabled = false;
  top.outline = {true, 2, 3, 0xFF00FF00u};
  top.cubeMap.enabled = true;
  top.depthOfField.enabled = true;
  top.depthOfField.values.focalPoint = 1234.0f;
  // The chain now carries the top record's values; the bottom record is kept in the stack for the
  // Pop below.
  stack.Push(top);
  EXPECT_EQ(stack.Size(), 2u);
  EXPECT_FLOAT_EQ(chain->settings.exposureKey.endValue, 0.75f);
  EXPECT_FALSE(chain->Find<FxaaEffect>(kEffectKindFxaa)->enabled);
  auto* outline = chain->Find<OutlineAndShadowEffect>(kEffectKindOutlineAndShadow);
  EXPECT_TRUE(outline->enabled);
  EXPECT_EQ(outline->innerLayers, 2);
  EXPECT_EQ(outline->layerWidth, 3);
  EXPECT_EQ(outline->outlineColour, 0xFF00FF00u);
  EXPECT_TRUE(chain->Find<CubemapToEquirectangularEffect>(kEffectKindCubemapToEquirectangular)->enabled);
  auto* dof = chain->Find<DepthOfFieldEffect>(kEffectKindDepthOfField);
  EXPECT_TRUE(dof->enabled);
  EXPECT_FLOAT_EQ(dof->settings.focalPoint, 1234.0f);
  // Pop re-applies the bottom record.
  stack.Pop();
  // The effect pointers fetched before the Pop are still used below: applying a record changes the
  // chain's effects in place.
  EXPECT_EQ(stack.Size(), 1u);
  EXPECT_FLOAT_EQ(chain->settings.exposureKey.endValue, 0.25f);
  EXPECT_TRUE(chain->Find<FxaaEffect>(kEffectKindFxaa)->enabled);
  EXPECT_EQ(chain->Find<FxaaEffect>(kEffectKindFxaa)->presetLevel, 2);
  EXPECT_FALSE(outline->enabled);
  EXPECT_FALSE(dof->enabled);
  // The bottom record stays.
  stack.Pop();
  // A Pop with one record left changes nothing, so the chain is never without settings.
  EXPECT_EQ(stack.Size(), 1u);
  EXPECT_FLOAT_EQ(chain->settings.exposureKey.endValue, 0.25f);
}

TEST_F(PostProcessSettingsStackTest, ChainWithoutToneMappingAppliesTheOtherKinds) {
  MakeChain(false);
  PostProcessSettingsStack stack(*chain, textures);
  // Three weighted tables and bloom are asked for, yet with no tone mapping effect to take them no
  // table is fetched and no program is built.
  PostProcessSettings s = Settings(true, false, {5, 6, 7});
  s.fxaa = {true, 1};
  s.cubeMap.enabled = true;
  stack.Push(s);
  EXPECT_TRUE(chain->Find<FxaaEffect>(kEffectKindFxaa)->enabled);
  EXPECT_TRUE(chain->Find<CubemapToEquirectangularEffect>(kEffectKindCubemapToEquirectangular)->enabled);
  EXPECT_TRUE(textures.requests.empty());
  EXPECT_EQ(stack.ProgramsBuilt(), 0);
}

TEST_F(PostProcessSettingsStackTest, VariantsAreBuiltOncePerCombination) {
  MakeChain(true);
  PostProcessSettingsStack stack(*chain, textures);
  ToneMapBloomEffect& effect = *ToneMap();
  stack.Push(Settings(true, false, {5, 7, -1}));
  EXPECT_EQ(stack.ProgramsBuilt(), 1);
  // The same settings again, and blocks that differ outside the key: nothing new.
  stack.Push(Settings(true, false, {5, 7, -1}));
  // Other table ids but again two used slots, so the program built for 5 and 7 serves here too.
  stack.Push(Settings(true, false, {9, 8, -1}));
  PostProcessSettings weights = Settings(true, false, {5, 7, -1});
  weights.colourGrading.remaps[0].weight = 0.5f;
  weights.colourGrading.brightThreshold = 2.0f;
  stack.Push(weights);
  EXPECT_EQ(effect.settings.remaps[0].weight, 0.5f) << "the whole block is copied";
  EXPECT_EQ(stack.ProgramsBuilt(), 1);
  EXPECT_EQ(effect.programs.size(), 1u);
  // A new remap count is a new variant; returning to the first builds nothing.
  stack.Push(Settings(true, false, {5, -1, 7}));
  EXPECT_EQ(stack.ProgramsBuilt(), 2);
  stack.Pop();
  stack.Pop();
  EXPECT_EQ(stack.ProgramsBuilt(), 2);
  EXPECT_EQ(effect.programs.size(), 2u);
  // Five records were pushed and two popped, which leaves the third, the one with tables 9 and 8,
  // on top.
  EXPECT_EQ(effect.settings.remaps[0].textureId, 9);
  // Tables without weight give the colour back: the variant without the
  // lookups, built once.
  PostProcessSettings unweighted = Settings(true, false, {5, 7, -1});
  // The ids stay in place and only the weights drop to 0, which alone is enough to switch colour
  // correction off.
  for (ColourRemap& remap : unweighted.colourGrading.remaps) remap.weight = 0.0f;
  stack.Push(unweighted);
  EXPECT_EQ(stack.ProgramsBuilt(), 3);
  EXPECT_FALSE(effect.CompositeSettings().colourCorrection);
  stack.Push(unweighted);
  EXPECT_EQ(stack.ProgramsBuilt(), 3);
}

// The identity table has to match the kind of lookup the composite program does, 2D or 3D, so
// switching to volume tables replaces it along with the program.
TEST_F(PostProcessSettingsStackTest, NewVolumeVariantRebuildsTheIdentityTable) {
  MakeChain(true);
  PostProcessSettingsStack stack(*chain, textures);
  ToneMapBloomEffect& effect = *ToneMap();
  stack.Push(Settings(false, false, {-1, -1, -1}));
  EXPECT_FALSE(effect.identityLutVolume);
  stack.Push(Settings(false, true, {-1, -1, -1}));
  EXPECT_EQ(stack.ProgramsBuilt(), 2);
  EXPECT_TRUE(effect.identityLutVolume);
  ASSERT_NE(effect.identityLut, nullptr);
  EXPECT_EQ(effect.identityLut->target, kGlTexture3D);
}

TEST_F(PostProcessSettingsStackTest, RemapTablesAreFetchedOnEveryApply) {
  MakeChain(true);
  PostProcessSettingsStack stack(*chain, textures);
  ToneMapBloomEffect& effect = *ToneMap();
  stack.Push(Settings(false, true, {5, -1, 7}));
  // The empty middle slot asks for nothing, and the volume flag of the settings goes along with
  // each id.
  EXPECT_EQ(textures.requests, (std::vector<std::pair<int32_t, bool>>{{5, true}, {7, true}}));
  ASSERT_NE(effect.remapTextures[0], nullptr);
  EXPECT_EQ(effect.remapTextures[0]->width, 5);
  EXPECT_EQ(effect.remapTextures[1], nullptr);
  EXPECT_EQ(effect.remapTextures[2]->width, 7);
  EXPECT_EQ(effect.settings.UsedRemaps(), 3);
  // Empty slots also clear the textures of the record below, so no old table stays bound to a
  // slot.
  stack.Push(Settings(false, false, {-1, -1, -1}));
  EXPECT_EQ(effect.remapTextures[0], nullptr);
  EXPECT_EQ(effect.remapTextures[2], nullptr);
  stack.Pop();
  // Two requests came from the first Push and two from the Pop that applies that record again; the
  // record without tables added none.
  EXPECT_EQ(textures.requests.size(), 4u);
}

// Unlike Push and Pop, SetColourRemaps edits the top record and compares each slot with what it
// already holds, so a blend can change its weights often without asking for tables.
TEST_F(PostProcessSettingsStackTest, NewRemapWeightsMoveWithoutFetchingTheTablesAgain) {
  MakeChain(true);
  PostProcessSettingsStack stack(*chain, textures);
  ToneMapBloomEffect& effect = *ToneMap();
  stack.Push(Settings(false, false, {}));
  // Counts below are taken relative to this, so they cover the SetColourRemaps calls alone.
  const size_t before = textures.requests.size();
  const ColourRemap blend[3] = {{5, 0.75f}, {7, 0.25f}, {}};
  stack.SetColourRemaps(blend);
  EXPECT_EQ(textures.requests.size(), before + 2) << "two new tables";
  ASSERT_NE(effect.remapTextures[1], nullptr);
  EXPECT_EQ(effect.remapTextures[1]->width, 7);
  EXPECT_EQ(effect.settings.UsedRemaps(), 2);
  // The stack's own record takes the new slots as well as the effect, so applying it again would
  // not bring the old ones back.
  EXPECT_FLOAT_EQ(stack.Top().colourGrading.remaps[0].weight, 0.75f);
  const ColourRemap later[3] = {{5, 0.5f}, {7, 0.5f}, {}};
  stack.SetColourRemaps(later);
  EXPECT_EQ(textures.requests.size(), before + 2) << "the same tables, other weights";
  EXPECT_FLOAT_EQ(effect.settings.remaps[0].weight, 0.5f);
  EXPECT_FLOAT_EQ(effect.settings.remaps[1].weight, 0.5f);
  EXPECT_FLOAT_EQ(stack.Top().colourGrading.remaps[1].weight, 0.5f);
  // Table 7 moves from slot 1 to slot 0, and the slot it left is cleared, which brings the used
  // count down to 1.
  const ColourRemap done[3] = {{7, 1.0f}, {}, {}};
  stack.SetColourRemaps(done);
  EXPECT_EQ(effect.remapTextures[0]->width, 7);
  EXPECT_EQ(effect.remapTextures[1], nullptr);
  EXPECT_EQ(effect.settings.UsedRemaps(), 1);
  // A table still loading is asked for again until it is there.
  textures.loadingId = 9;
  const ColourRemap loading[3] = {{9, 1.0f}, {}, {}};
  stack.SetColourRemaps(loading);
  EXPECT_EQ(effect.remapTextures[0], nullptr);
  // Taken after the failed request for table 9, so the next call has to add exactly one.
  const size_t asked = textures.requests.size();
  textures.loadingId = -1;
  // The ids are the same as in the call before, but the slot still has no texture, and that makes
  // it ask again.
  stack.SetColourRemaps(loading);
  EXPECT_EQ(textures.requests.size(), asked + 1);
  ASSERT_NE(effect.remapTextures[0], nullptr);
  EXPECT_EQ(effect.remapTextures[0]->width, 9);
  stack.SetColourRemaps(loading);
  EXPECT_EQ(textures.requests.size(), asked + 1) << "a loaded table is not asked for again";
}

}  // namespace
}  // namespace hlx
