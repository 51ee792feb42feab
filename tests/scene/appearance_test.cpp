// Appearance: slot overrides from the block, the two slot replacements
// applied and restored, and the model of a look from its cache or a build.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/jobs/ModelBuildRequest.h"
#include "render/gl/RenderDevice.h"
#include "scene/actors/AppearanceComponent.h"

#include "tests/core/ThreadAllocationWatch.h"

namespace hlx {
namespace {

ByteBuffer Block(const std::vector<uint8_t>& bytes) {
  ByteBuffer b;
  b.Resize(bytes.size());
  b.SetPosition(0);
  b.WriteBytes(bytes.data(), bytes.size());
  b.SetPosition(0);
  return b;
}

BodyPartDefinitionView Part() {
  BodyPartDefinitionView p;
  p.sets[0].primary[0] = 10;
  p.sets[1].primary[0] = 11;
  p.recolour = {1, 2, 3};
  p.retexture = {7};
  return p;
}

TEST(AppearanceTest, OverrideBitsReplaceIdsColoursAndTextures) {
  // bits 1, 4 and 8: two primary ids (2-byte and 4-byte forms), colour
  // entries 0 and 2 (word 0xFF20: nibbles 0, 2, 15, 15), texture entry 0.
  ByteBuffer in = Block({0x0D, 0x00, 0x20, 0x80, 0x01, 0x00, 0x00, 0xFF, 0x20, 0x12, 0x34, 0x56, 0x78, 0xF0, 0x00, 0x09});
  AppearanceSlotOverride o;
  ASSERT_TRUE(o.Decode(in, Part()));
  EXPECT_EQ(o.sets[0].primary[0], 0x20);
  EXPECT_EQ(o.sets[1].primary[0], 0x10000);
  EXPECT_EQ(o.recolour, (std::vector<uint16_t>{0x1234, 2, 0x5678}));
  EXPECT_EQ(o.retexture, std::vector<uint16_t>{9});
}

TEST(AppearanceTest, ShortOrOutOfRangeBlocksFail) {
  const std::vector<std::vector<uint8_t>> bad = {{0x01, 0x00}, {0x04, 0xFF, 0xF5, 0x00, 0x01}, {0x08}};
  for (const auto& bytes : bad) {
    ByteBuffer in = Block(bytes);
    AppearanceSlotOverride o;
    EXPECT_FALSE(o.Decode(in, Part())) << bytes.size();
  }
}

TEST(AppearanceTest, ReplacementAppliedTwiceAndRestored) {
  AppearanceComponent c(6);
  c.slots[2].bodyPartId = 40;
  c.slots[4].bodyPartId = 50;
  c.overrides[2] = std::make_shared<AppearanceSlotOverride>();
  c.primaryModel.model = MakePooledModel();
  EXPECT_TRUE(c.ApplySlotReplacement(c.replacementA, 2, 77, {4}));
  EXPECT_FALSE(c.primaryModel.model);
  EXPECT_EQ(c.slots[4].bodyPartId, -1);
  EXPECT_FALSE(c.overrides[2]);
  c.primaryModel.model = MakePooledModel();
  EXPECT_FALSE(c.ApplySlotReplacement(c.replacementA, 2, 77, {4}));  // same value: no change
  EXPECT_TRUE(c.primaryModel.model);
  EXPECT_TRUE(c.ApplySlotReplacement(c.replacementA, 2, 78, {4}));
  EXPECT_TRUE(c.RestoreSlotReplacement(c.replacementA, 2));
  EXPECT_EQ(c.slots[2].bodyPartId, 40);
  EXPECT_TRUE(c.overrides[2]);
  EXPECT_EQ(c.slots[4].bodyPartId, 50);
  EXPECT_FALSE(c.RestoreSlotReplacement(c.replacementA, 2));  // inactive
  EXPECT_FALSE(c.RestoreSlotReplacement(c.replacementB, 3));
  // Clearing a slot that shows nothing changes nothing.
  c.primaryModel.model = MakePooledModel();
  EXPECT_FALSE(c.ApplySlotReplacement(c.replacementB, 0, AppearanceComponent::kClearValue, {}));
  EXPECT_TRUE(c.primaryModel.model);
  EXPECT_FALSE(c.ApplySlotReplacement(c.replacementB, -1, 5, {}));
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// A slot's part is the one file named by its worn id or body part; every
// build is recorded and gives a model at once (or, when `running`, a model
// whose build request is still to run).
struct CountingParts : AppearanceModelSource {
  int lookups = 0;
  int32_t failSlot = -1;
  bool running = false;
  std::vector<ComposedLook> builds;
  SceneStatus PartModels(size_t slot, const AppearanceSlot& look, AppearancePartModels& part) override {
    if (static_cast<int32_t>(slot) == failSlot) return SceneStatus::Failed;
    ++lookups;
    part.modelIds = {look.wornId != -1 ? look.wornId : look.bodyPartId};
    return SceneStatus::Done;
  }
  SceneStatus BuildModel(const ComposedLook& look, ModelHandle& out) override {
    builds.push_back(look);
    out.model = MakePooledModel();
    if (running) {
      DataBlockList data;
      out.request = MakeModelBuildRequest(4096, 4, 1, &context, data, out.model);
      out.expectedLevel = 4;
    }
    return SceneStatus::Done;
  }
  // The files of the last build, in order.
  std::vector<int32_t> LastFiles() const {
    std::vector<int32_t> files;
    for (const AppearancePartModels& part : builds.back().parts) {
      files.insert(files.end(), part.modelIds.begin(), part.modelIds.end());
    }
    return files;
  }
  ModelContext context;
};

TEST(AppearanceCompositionTest, LookChangedAndBackComesFromTheCache) {
  AppearanceComponent c(3);
  c.slots[0].bodyPartId = 5;
  c.slots[1].wornId = 9;
  CountingParts parts;
  ModelHandle out;
  ASSERT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Done);
  const SharedRef<RenderModel> first = out.model;
  ASSERT_TRUE(first);
  EXPECT_EQ(parts.LastFiles(), (std::vector<int32_t>{5, 9}));
  EXPECT_EQ(c.lastComposed, 100);
  EXPECT_TRUE(c.ApplySlotReplacement(c.replacementA, 0, 6, {}));
  ASSERT_EQ(c.GetPrimaryModel(parts, 200, out), SceneStatus::Done);
  EXPECT_EQ(parts.LastFiles(), (std::vector<int32_t>{6, 9}));
  EXPECT_NE(out.model.get(), first.get());
  const size_t buildsBefore = parts.builds.size();
  EXPECT_TRUE(c.RestoreSlotReplacement(c.replacementA, 0));
  ASSERT_EQ(c.GetPrimaryModel(parts, 300, out), SceneStatus::Done);
  EXPECT_EQ(out.model.get(), first.get());
  EXPECT_EQ(parts.builds.size(), buildsBefore);
  EXPECT_EQ(c.primaryCache.Used(), 2u);
}

// Players come into view with looks the cache holds: asking for one again
// takes nothing from the heap for its key, and each ask finds its own look,
// never the one asked for before it.
TEST(AppearanceCompositionTest, ALookAskedAgainFindsItsOwnModelWithoutTheHeap) {
  AppearanceComponent c(3);
  c.slots[0].bodyPartId = 5;
  c.slots[1].wornId = 9;
  c.colours1 = {1, 2, 3};
  CountingParts parts;
  ModelHandle out;
  ASSERT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Done);
  const SharedRef<RenderModel> first = out.model;
  ASSERT_TRUE(c.ApplySlotReplacement(c.replacementA, 0, 6, {}));
  ASSERT_EQ(c.GetPrimaryModel(parts, 200, out), SceneStatus::Done);
  const SharedRef<RenderModel> second = out.model;
  ASSERT_NE(first.get(), second.get());
  const size_t builds = parts.builds.size();
  const bool counted = test::ThreadAllocationWatch::Supported();
  test::ThreadAllocationWatch watch;
  for (int ask = 0; ask < 6; ++ask) {
    const bool firstLook = ask % 2 == 0;
    if (firstLook) {
      ASSERT_TRUE(c.RestoreSlotReplacement(c.replacementA, 0));
    } else {
      ASSERT_TRUE(c.ApplySlotReplacement(c.replacementA, 0, 6, {}));
    }
    ModelHandle shown;
    if (counted) watch.Start();
    ASSERT_EQ(c.GetPrimaryModel(parts, 300 + ask, shown), SceneStatus::Done);
    const uint64_t allocations = counted ? watch.Stop() : 0;
    EXPECT_EQ(shown.model.get(), firstLook ? first.get() : second.get()) << "ask " << ask;
    EXPECT_EQ(allocations, 0u) << "ask " << ask;
  }
  EXPECT_EQ(parts.builds.size(), builds) << "every look came from the cache";
}

// A crowd shows more looks than the cache keeps: a look it let go of is
// composed again when its player comes back, in the parts and lists the
// compositions before left, so that once every look was composed once the
// next round of them takes nothing from the heap (the source here gives
// each part's files and recolours in the room it is handed, and one model).
TEST(AppearanceCompositionTest, ALookTheCacheLetGoOfIsComposedAgainWithoutTheHeap) {
  struct ReusingParts : AppearanceModelSource {
    SharedRef<RenderModel> model = MakePooledModel();
    int builds = 0;
    size_t files = 0;
    SceneStatus PartModels(size_t, const AppearanceSlot& look, AppearancePartModels& part) override {
      const int32_t id = look.wornId != -1 ? look.wornId : look.bodyPartId;
      part.modelIds.assign(2, id);
      part.recolourFrom.assign(3, static_cast<uint16_t>(id));
      part.recolourTo.assign(3, static_cast<uint16_t>(id + 1));
      return SceneStatus::Done;
    }
    SceneStatus BuildModel(const ComposedLook& look, ModelHandle& out) override {
      ++builds;
      files = 0;
      for (const AppearancePartModels& part : look.parts) files += part.modelIds.size();
      out.model = model;
      return SceneStatus::Done;
    }
  };
  constexpr int kLooks = static_cast<int>(AppearanceModelCache::kEntries) + 1;
  AppearanceComponent c(0);
  ReusingParts parts;
  ASSERT_TRUE(parts.model);
  const std::vector<uint8_t> colours(10, 0);
  std::vector<std::vector<AppearanceSlot>> looks;
  for (int l = 0; l < kLooks; ++l) {
    // Look 0 shows one slot, the others three: the lists grow and shrink.
    std::vector<AppearanceSlot> slots = {{-1, 100 + l}, {-1, -1}, {-1, -1}};
    if (l != 0) {
      slots[1].wornId = 200 + l;
      slots[2].bodyPartId = 300 + l;
    }
    looks.push_back(slots);
  }
  const bool counted = test::ThreadAllocationWatch::Supported();
  test::ThreadAllocationWatch watch;
  int64_t now = 100;
  for (int round = 0; round < 3; ++round) {
    for (int l = 0; l < kLooks; ++l) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", look " << l);
      c.ShowLook(looks[static_cast<size_t>(l)], colours, colours);
      ModelHandle shown;
      const int builds = parts.builds;
      if (counted && round > 0) watch.Start();
      ASSERT_EQ(c.GetPrimaryModel(parts, ++now, shown), SceneStatus::Done);
      const uint64_t allocations = counted && round > 0 ? watch.Stop() : 0;
      EXPECT_EQ(parts.builds, builds + 1) << "the cache let go of the look";
      EXPECT_EQ(parts.files, l == 0 ? 2u : 6u) << "only the look's own parts";
      EXPECT_EQ(shown.model.get(), parts.model.get());
      EXPECT_EQ(allocations, 0u);
    }
  }
}

// A component is a device resource from its making on: the device's reset
// walk drops its models in phase 0 only (the next request composes the look
// again), and its release walk drops them too.
TEST(AppearanceCompositionTest, TheDevicesWalksReachTheComponentsModels) {
  RenderDevice& device = RenderDevice::Create();
  {
    AppearanceComponent c(2);
    c.slots[0].bodyPartId = 5;
    EXPECT_TRUE(c.Registered());
    EXPECT_TRUE(device.IsRegistered(&c));
    CountingParts parts;
    ModelHandle out;
    ASSERT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Done);
    EXPECT_EQ(c.primaryCache.Used(), 1u);
    device.WalkReset(1);
    EXPECT_EQ(c.primaryCache.Used(), 1u) << "phase 1 keeps the models";
    device.WalkReset(0);
    EXPECT_EQ(c.primaryCache.Used(), 0u);
    EXPECT_FALSE(c.primaryModel.model);
    const size_t builds = parts.builds.size();
    ASSERT_EQ(c.GetPrimaryModel(parts, 200, out), SceneStatus::Done);
    EXPECT_EQ(parts.builds.size(), builds + 1) << "composed again after the reset";
    device.WalkRelease();
    EXPECT_EQ(c.primaryCache.Used(), 0u);
  }
  RenderDevice::Destroy();
}

// Overrides are compared by their contents: a look whose override is another
// object with the same contents is the look already built.
TEST(AppearanceCompositionTest, OverridesMatchTheCacheByTheirContents) {
  struct Case {
    const char* name;
    uint16_t recolour;  // the second override's recolour; the first has 7
    bool hit;
  };
  for (const Case& tc : {Case{"equal contents", 7, true}, Case{"other contents", 8, false}}) {
    SCOPED_TRACE(tc.name);
    AppearanceComponent c(2);
    c.slots[0].bodyPartId = 5;
    auto customised = std::make_shared<AppearanceSlotOverride>();
    customised->recolour = {7};
    c.overrides[0] = customised;
    CountingParts parts;
    ModelHandle out;
    ASSERT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Done);
    const SharedRef<RenderModel> first = out.model;
    auto other = std::make_shared<AppearanceSlotOverride>();
    other->recolour = {tc.recolour};
    c.overrides[0] = other;
    c.ClearModels();
    ASSERT_EQ(c.GetPrimaryModel(parts, 200, out), SceneStatus::Done);
    EXPECT_EQ(out.model.get() == first.get(), tc.hit);
    EXPECT_EQ(parts.builds.size() == 1, tc.hit);
  }
}

TEST(AppearanceCompositionTest, OneFailedPartFailsTheComposition) {
  AppearanceComponent c(3);
  c.slots[0].bodyPartId = 5;
  c.slots[2].bodyPartId = 7;
  CountingParts parts;
  parts.failSlot = 2;
  ModelHandle out;
  EXPECT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Failed);
  EXPECT_FALSE(out.model);
  EXPECT_TRUE(parts.builds.empty());
  EXPECT_EQ(c.primaryCache.Used(), 0u);
  AppearanceComponent empty(0);
  EXPECT_EQ(empty.GetPrimaryModel(parts, 100, out), SceneStatus::Done);
  ASSERT_EQ(parts.builds.size(), 1u);
  EXPECT_TRUE(parts.builds[0].parts.empty());
}

// Parts with their files: a worn id w shows files {w, w + 1} recoloured
// 1 -> 2, a body part b the one file b; body part 0 shows nothing; body
// part 99 is not there yet.
struct FileParts : CountingParts {
  SceneStatus PartModels(size_t, const AppearanceSlot& look, AppearancePartModels& part) override {
    if (look.bodyPartId == 99) return SceneStatus::Pending;
    if (look.wornId != -1) {
      part.modelIds = {look.wornId, look.wornId + 1};
      part.recolourFrom = {1};
      part.recolourTo = {2};
    } else if (look.bodyPartId > 0) {
      part.modelIds = {look.bodyPartId};
    }
    return SceneStatus::Done;
  }
};

TEST(AppearanceCompositionTest, TheComposedLookCarriesEachSlotsFilesInSlotOrder) {
  AppearanceComponent c(4);
  c.slots[0].bodyPartId = 5;
  c.slots[1].bodyPartId = 0;  // shows nothing
  c.slots[3].wornId = 40;
  FileParts parts;
  ModelHandle out;
  ASSERT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Done);
  ASSERT_EQ(parts.builds.size(), 1u);
  const ComposedLook& look = parts.builds[0];
  ASSERT_EQ(look.parts.size(), 2u);
  EXPECT_EQ(look.parts[0].slot, 0);
  EXPECT_EQ(look.parts[0].modelIds, std::vector<int32_t>{5});
  EXPECT_EQ(look.parts[1].slot, 3);
  EXPECT_EQ(look.parts[1].modelIds, (std::vector<int32_t>{40, 41}));
  EXPECT_EQ(look.parts[1].recolourTo, std::vector<uint16_t>{2});
  // A part not there yet holds the whole look back.
  AppearanceComponent waiting(2);
  waiting.slots[0].bodyPartId = 5;
  waiting.slots[1].bodyPartId = 99;
  out.Reset();
  EXPECT_EQ(waiting.GetPrimaryModel(parts, 100, out), SceneStatus::Pending);
  EXPECT_FALSE(out.model);
  EXPECT_EQ(parts.builds.size(), 1u);
}

TEST(AppearanceCompositionTest, ADeviceResetOfPhaseZeroDropsTheBuiltLook) {
  AppearanceComponent c(2);
  c.slots[0].bodyPartId = 5;
  CountingParts parts;
  ModelHandle out;
  ASSERT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Done);
  c.OnDeviceReset(1);  // another phase: nothing goes
  EXPECT_TRUE(c.primaryModel.model);
  c.OnDeviceReset(0);
  EXPECT_FALSE(c.primaryModel.model);
  EXPECT_EQ(c.primaryCache.Used(), 0u);
  // Built again, not taken from the cache.
  ASSERT_EQ(c.GetPrimaryModel(parts, 200, out), SceneStatus::Done);
  EXPECT_EQ(parts.builds.size(), 2u);
  EXPECT_EQ(parts.LastFiles(), (std::vector<int32_t>{5}));
}

// A build that runs answers Pending (from the held model, then from the
// cache after a switch); when it fails the look answers Failed once and the
// next call builds it again, the cache taking the new build.
TEST(AppearanceCompositionTest, ARunningBuildIsPendingAndAFailedOneIsBuiltAgain) {
  AppearanceComponent c(1);
  c.slots[0].bodyPartId = 5;
  CountingParts parts;
  parts.running = true;
  ModelHandle out;
  ASSERT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Pending);
  ASSERT_TRUE(out.request);
  const SharedRef<AssetRequest> firstBuild = out.request;
  EXPECT_EQ(c.GetPrimaryModel(parts, 110, out), SceneStatus::Pending);
  c.ClearModels();
  EXPECT_EQ(c.GetPrimaryModel(parts, 120, out), SceneStatus::Pending);
  EXPECT_EQ(out.request.get(), firstBuild.get()) << "the cache holds the running build";
  EXPECT_EQ(parts.builds.size(), 1u);
  firstBuild->Cancel();
  EXPECT_EQ(c.GetPrimaryModel(parts, 130, out), SceneStatus::Failed);
  EXPECT_FALSE(out.model);
  EXPECT_EQ(c.GetPrimaryModel(parts, 140, out), SceneStatus::Pending);
  EXPECT_EQ(parts.builds.size(), 2u);
  ASSERT_TRUE(out.request);
  const SharedRef<AssetRequest> secondBuild = out.request;
  c.ClearModels();
  EXPECT_EQ(c.GetPrimaryModel(parts, 150, out), SceneStatus::Pending);
  EXPECT_EQ(out.request.get(), secondBuild.get()) << "the failed build left the cache";
  EXPECT_EQ(c.primaryCache.Used(), 1u);
}

// Showing a look: the same look keeps the model; any other slot or colour
// choice drops the models and every part, the cache keeping its looks, and
// showing the first look again takes its model from the cache.
TEST(AppearanceCompositionTest, ShowingAnotherLookClearsTheModelsNotTheCache) {
  struct Case {
    const char* name;
    int32_t slot;     // -1: the slots stay
    int32_t colourA;  // -1: the colours stay
    int32_t colourB;
    bool cleared;
  };
  const Case cases[] = {
      {"the same look", -1, -1, -1, false},
      {"another slot", 1, -1, -1, true},
      {"a colour choice A", -1, 3, -1, true},
      {"a colour choice B", -1, -1, 4, true},
  };
  const std::vector<AppearanceSlot> slots = {{-1, 5}, {9, -1}};
  const std::vector<uint8_t> colours(10, 0);
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    AppearanceComponent c(0);
    CountingParts parts;
    c.ShowLook(slots, colours, colours);
    ModelHandle out;
    ASSERT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Done);
    const SharedRef<RenderModel> first = out.model;
    std::vector<AppearanceSlot> nextSlots = slots;
    std::vector<uint8_t> nextA = colours, nextB = colours;
    if (tc.slot != -1) nextSlots[static_cast<size_t>(tc.slot)].wornId = 10;
    if (tc.colourA != -1) nextA[2] = static_cast<uint8_t>(tc.colourA);
    if (tc.colourB != -1) nextB[7] = static_cast<uint8_t>(tc.colourB);
    c.ShowLook(nextSlots, nextA, nextB);
    EXPECT_EQ(!c.primaryModel.model, tc.cleared);
    EXPECT_EQ(std::count(c.partHandlesValid.begin(), c.partHandlesValid.end(), true), tc.cleared ? 0 : 2);
    ASSERT_EQ(c.GetPrimaryModel(parts, 200, out), SceneStatus::Done);
    EXPECT_EQ(out.model.get() != first.get(), tc.cleared);
    EXPECT_EQ(parts.builds.size(), tc.cleared ? 2u : 1u);
    c.ShowLook(slots, colours, colours);
    ASSERT_EQ(c.GetPrimaryModel(parts, 300, out), SceneStatus::Done);
    EXPECT_EQ(out.model.get(), first.get());
    EXPECT_EQ(parts.builds.size(), tc.cleared ? 2u : 1u);
  }
}

// A worn item's customisation stands over its definition's part: the
// models of the body type's set up to the first absent one and the
// replacement lists; a body kit's slot keeps its own part, and a record of
// the same contents shown again is the same look.
TEST(AppearanceCompositionTest, AWornItemsCustomisationStandsOverItsPart) {
  auto customised = std::make_shared<AppearanceSlotOverride>();
  customised->sets[0].primary[0] = 61;
  customised->sets[0].primary[1] = 62;
  customised->sets[1].primary[0] = 71;
  customised->sets[1].primary[2] = 73;  // after an absent one: not shown
  customised->recolour = {9, 10};
  customised->retexture = {3};
  struct Case {
    const char* name;
    AppearanceSlot slot;
    int32_t bodyType;
    std::vector<int32_t> models;
    std::vector<uint16_t> recolours, retextures;
  };
  const Case cases[] = {
      {"worn, default body", {40, -1}, 0, {61, 62}, {9, 10}, {3}},
      {"worn, alternate body", {40, -1}, 1, {71}, {9, 10}, {3}},
      {"a body kit", {-1, 5}, 0, {5}, {}, {}},
  };
  const std::vector<uint8_t> colours(10, 0);
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    AppearanceComponent c(0);
    c.ShowLook({tc.slot}, colours, colours, {customised});
    c.bodyType = tc.bodyType;
    CountingParts parts;
    ModelHandle out;
    ASSERT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Done);
    ASSERT_EQ(parts.builds.size(), 1u);
    ASSERT_EQ(parts.builds[0].parts.size(), 1u);
    const AppearancePartModels& part = parts.builds[0].parts[0];
    EXPECT_EQ(part.modelIds, tc.models);
    EXPECT_EQ(part.recolourTo, tc.recolours);
    EXPECT_EQ(part.retextureTo, tc.retextures);
    const SharedRef<RenderModel> first = out.model;
    c.ShowLook({tc.slot}, colours, colours, {std::make_shared<AppearanceSlotOverride>(*customised)});
    EXPECT_EQ(c.primaryModel.model.get(), first.get()) << "the same customisation decoded again";
    c.ShowLook({tc.slot}, colours, colours);
    EXPECT_FALSE(c.primaryModel.model) << "without the customisation the look is another";
  }
}

}  // namespace
}  // namespace hlx
