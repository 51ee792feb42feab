// The feature-block set: enabling, initialising, applying in id order, levels
// and device events, with counting blocks; and the scene's set as the
// renderer builds it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/blocks/ViewDrawListCache.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/PipelineState.h"
#include "tests/lighting/LightingTestHost.h"

namespace hlx {
namespace {

// One Log is shared by reference between the blocks of a test, so its counters are totals over
// those blocks, while applied also keeps the order in which they ran.
struct Log {
  std::vector<int32_t> applied;
  int32_t initialised = 0;
  int32_t created = 0;
  int32_t released = 0;
  std::vector<int32_t> levels;
};

// Stands in for a real block and writes each call it gets into the shared log. The two
// device-object overrides count first and then forward to the base class, so the base's own
// handling still runs.
class CountingBlock : public SceneUniformBlock {
 public:
  CountingBlock(int32_t blockId, Log& record) : SceneUniformBlock(nullptr), id(blockId), log(record) {}
  bool IsSupported() const override { return supportedNow; }
  bool Initialise() override {
    // Counted before the result is known, so a failed attempt shows up in the total as well.
    ++log.initialised;
    return succeed;
  }
  void Apply(PipelineState&, RenderContext&, ProgramVariant&) override { log.applied.push_back(id); }
  void Configure(int32_t newLevel) override { log.levels.push_back(newLevel); }
  bool CreateDeviceObjects() override {
    ++log.created;
    return SceneUniformBlock::CreateDeviceObjects();
  }
  void ReleaseDeviceObjects() override {
    ++log.released;
    SceneUniformBlock::ReleaseDeviceObjects();
  }
  int32_t id;
  Log& log;
  // Read afresh by each IsSupported call, which lets a test change the answer between two Enable
  // calls.
  bool supportedNow = true;
  bool succeed = true;
};

// The raw pointer is taken before the move, because the unique_ptr is empty afterwards. The set
// owns the block, so the pointer is good only while the set keeps it.
CountingBlock* Install(UniformBlockSet& set, int32_t id, Log& log) {
  auto block = std::make_unique<CountingBlock>(id, log);
  CountingBlock* raw = block.get();
  set.Place(id, std::move(block), true);
  return raw;
}

TEST(UniformBlockSet, EnableInitialisesOnceAndRetriesAfterRefusals) {
  UniformBlockSet set;
  Log log;
  Install(set, 5, log);
  set.Enable(5);
  set.Enable(5);
  EXPECT_EQ(log.initialised, 1);
  EXPECT_TRUE(set.enabled.Has(5));
  EXPECT_TRUE(set.active.Has(5));

  CountingBlock* failing = Install(set, 6, log);
  failing->succeed = false;
  set.Enable(6);
  EXPECT_TRUE(set.initialised.Has(6));
  EXPECT_FALSE(set.enabled.Has(6)) << "a failed Initialise leaves the id disabled";
  set.Enable(6);
  EXPECT_TRUE(set.enabled.Has(6)) << "the second Enable enables without a second Initialise";
  // Two in total: one for block 5 and one for the failed try of block 6. The second Enable of 6
  // added none.
  EXPECT_EQ(log.initialised, 2);

  CountingBlock* unsupported = Install(set, 7, log);
  unsupported->supportedNow = false;
  set.Enable(7);
  // Lack of support is found before Initialise is tried, so the initialised bit stays clear,
  // unlike that of id 6 after its failure.
  EXPECT_FALSE(set.initialised.Has(7));
  EXPECT_FALSE(set.enabled.Has(7));
  unsupported->supportedNow = true;
  set.Enable(7);
  EXPECT_TRUE(set.enabled.Has(7)) << "tested again on the next Enable";

  // A null block's id is enabled (its define) but never active.
  set.Enable(kSunlightShadowsQualityHigh);
  EXPECT_TRUE(set.enabled.Has(kSunlightShadowsQualityHigh));
  EXPECT_FALSE(set.active.Has(kSunlightShadowsQualityHigh));

  const FeatureKey before = set.enabled;
  // Id 120 was never enabled, so disabling it must leave the whole key as it was.
  set.Disable(120);
  EXPECT_EQ(set.enabled, before);
  set.Disable(5);
  EXPECT_FALSE(set.active.Has(5));
}

TEST(UniformBlockSet, ApplyVisitsActiveIdsLowWordFirst) {
  UniformBlockSet set;
  Log log;
  // Enabled out of numeric order, so an ascending result can come only from the walk over the ids.
  // 3 and 40 lie in the key's first word, 64, 90 and 98 in the second.
  for (int32_t id : {90, 3, 64, 40, 98}) {
    Install(set, id, log);
    set.Enable(id);
  }
  Install(set, 12, log);  // supported, never enabled
  set.Disable(40);
  PipelineState state;
  ProgramVariant variant;
  RenderContext context{RenderContextConfig{}};
  // The key asks for more than may run: 40 was disabled again, 12 never enabled and the shadow
  // quality id has no counting block. Of the seven ids, 3, 64, 90 and 98 remain.
  const FeatureKey key = MakeFeatureKey({98, 90, 64, 40, 12, 3, kSunlightShadowsQualityHigh});
  set.Apply(state, context, variant, key.words[0], key.words[1]);
  EXPECT_EQ(log.applied, (std::vector<int32_t>{3, 64, 90, 98}));
  state.Release();
}

TEST(UniformBlockSet, LevelsAndDeviceEventsReachInitialisedBlocksOnly) {
  UniformBlockSet set;
  Log log;
  CountingBlock* ready = Install(set, 20, log);
  Install(set, 21, log);
  set.SetLevel(20, 2);
  EXPECT_TRUE(log.levels.empty()) << "not initialised yet";
  set.Enable(20);
  set.SetLevel(20, 2);
  set.SetLevel(20, 2);
  EXPECT_EQ(log.levels, (std::vector<int32_t>{2})) << "an unchanged level is not configured again";
  EXPECT_EQ(ready->level, 2);
  log.levels.clear();
  set.ReleaseDeviceObjects();
  set.CreateDeviceObjects();
  // Block 21 is placed but never enabled, so a count of one instead of two shows that it was
  // passed over.
  EXPECT_EQ(log.released, 1);
  EXPECT_EQ(log.created, 1);
  EXPECT_EQ(log.levels, (std::vector<int32_t>{-1, 2})) << "release drops the level's objects, restore re-applies it";
  EXPECT_EQ(ready->level, 2);
}

TEST(SceneFeatureBlocks, TwentyRealBlocksAndNullBlocksElsewhere) {
  test::LightingTestHost host;
  ViewDrawListCache views;
  UniformBlockSet set;
  BuildSceneFeatureBlocks(set, host, &views);
  const FeatureKey want = MakeFeatureKey({9, 14, 26, 27, 28, 38, 42, 44, 45, 46, 48, 66, 67, 73, 86, 87, 88, 90, 96, 98});
  EXPECT_EQ(set.supported, want);
  EXPECT_EQ(set.enabled, FeatureKey{});
  EXPECT_EQ(set.initialised, FeatureKey{});
  for (int32_t id = 0; id < 99; ++id) {
    ASSERT_NE(set.Block(id), nullptr) << id;
    // One comparison checks both directions: a listed id such as 9 must not hold a null block, and
    // an unlisted one such as 10 must hold one.
    EXPECT_EQ(dynamic_cast<NullUniformBlock*>(set.Block(id)) != nullptr, !want.Has(id)) << id;
    EXPECT_EQ(set.BinderTable().entries[id], set.Block(id));
  }
  EXPECT_NE(set.BlockAs<SunlightBlock>(kSunlightDirectLighting), nullptr);
  EXPECT_NE(set.BlockAs<ViewportLookupScaleBlock>(kViewportlookupscale), nullptr);
  set.Enable(kSunlightShadowsQualityHigh);
  EXPECT_TRUE(set.enabled.Has(kSunlightShadowsQualityHigh));
  EXPECT_FALSE(set.active.Has(kSunlightShadowsQualityHigh));
  // Building the set and enabling an id with a null block must both leave the host's units
  // untouched; a block that took one in its constructor would fail here.
  EXPECT_TRUE(host.units.empty()) << "nothing initialised, no unit taken";
}

TEST(ShadowQuality, PresetsAndAtlasSides) {
  struct Case {
    int32_t level;
    float maxDistance;
    int32_t cascades;
    int32_t depthBits;
    int32_t region;
    int32_t lastFit;
  };
  const Case cases[] = {{0, 10000.0f, 2, 16, 1024, 0},
                        {1, 12500.0f, 3, 16, 1024, 0},
                        {2, 17500.0f, 4, 16, 1024, 1},
                        {3, 25000.0f, 4, 24, 2048, 1}};
  for (const Case& c : cases) {
    ShadowSettings s;
    SunlightShadowsBlock::ApplyPreset(s, c.level, true);
    EXPECT_EQ(s.maxDistance, c.maxDistance) << c.level;
    EXPECT_EQ(s.cascadeCount, c.cascades) << c.level;
    EXPECT_EQ(s.depthBits, c.depthBits) << c.level;
    EXPECT_EQ(s.regionSize, c.region) << c.level;
    EXPECT_EQ(s.cascadeFitMode[3], c.lastFit) << c.level;
    // From here on the values do not depend on the level, so the four presets must agree on them.
    EXPECT_EQ(s.cascadeFitMode[0], 0);
    EXPECT_EQ(s.cascadeDepthBias[3], -0.009f);
    EXPECT_EQ(s.depthOffset, -7250.0f);
    EXPECT_EQ(s.nearDistance, 5.0f);
    EXPECT_EQ(s.cascadeUpdateSteps[2], 2);
  }
  ShadowSettings shallow;
  // The same level 3 gives 24 bits in the table above; only the last argument differs.
  SunlightShadowsBlock::ApplyPreset(shallow, 3, false);
  EXPECT_EQ(shallow.depthBits, 16) << "no depth textures: 16 bits";
  ShadowSettings other;
  // Level 7 matches no preset, so the distance stays at the 150 the settings start with instead of
  // one of the four preset distances.
  SunlightShadowsBlock::ApplyPreset(other, 7, true);
  EXPECT_EQ(other.maxDistance, 150.0f) << "levels outside 0-3 keep the table values";
  EXPECT_EQ(other.cascadeFitMode[3], 1);

  struct Side {
    int32_t region;
    int32_t wantRegion;
    int32_t wantSide;
  };
  // The side is twice the adjusted region: 200 becomes 256 and gives 512, 10000 becomes 8192 and
  // gives 16384.
  for (const Side& s : {Side{1024, 1024, 2048}, Side{2048, 2048, 4096}, Side{200, 256, 512}, Side{10000, 8192, 16384}}) {
    const ShadowAtlasSize size = ShadowAtlasSizeFor(s.region);
    EXPECT_EQ(size.region, s.wantRegion);
    EXPECT_EQ(size.side, s.wantSide);
    // Exact comparison works because the sides are powers of two, whose reciprocals a float holds
    // without rounding.
    EXPECT_EQ(size.inverseSide, 1.0f / static_cast<float>(s.wantSide));
  }
}

TEST(ViewDrawListCache, SameIdSameListAndFullPoolsUseTheHeap) {
  ViewDrawListCache cache;
  SharedRef<ViewDrawList> first = cache.Get(7);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->key.Has(kSunlightDirectLighting));
  EXPECT_TRUE(first->key.Has(kSkyboxTransition));
  EXPECT_EQ(first->flags, 0xAu);
  EXPECT_EQ(first->itemsA.size(), 32u);
  SharedRef<ViewDrawList> again = cache.Get(7);
  EXPECT_EQ(first, again);
  EXPECT_EQ(cache.Entries().size(), 1u);
  // More lists than the pool has slots: the rest come from the heap and behave the same.
  std::vector<SharedRef<ViewDrawList>> many;
  // The list of id 7 is still held, so with these kPoolSlots + 8 there are kPoolSlots + 9 lists
  // alive at once, and at least nine of them cannot have a slot.
  for (int32_t id = 100; id < 100 + ViewDrawList::kPoolSlots + 8; ++id) many.push_back(cache.Get(id));
  for (const auto& list : many) {
    ASSERT_TRUE(list);
    EXPECT_EQ(list->value4, 4);
  }
  EXPECT_EQ(cache.Entries().size(), static_cast<size_t>(ViewDrawList::kPoolSlots + 9));
  // Remove drops only the cache's reference; first and again still hold the list, so reading it
  // below is valid.
  cache.Remove(7);
  EXPECT_EQ(cache.Find(7), nullptr);
  EXPECT_EQ(first->stamp, -1) << "a removed entry's list lives while referenced";
}

}  // namespace
}  // namespace hlx
