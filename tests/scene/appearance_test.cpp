// Appearance: slot overrides from the block, and the two slot replacements
// applied and restored.
#include <gtest/gtest.h>

#include <vector>

#include "scene/actors/AppearanceComponent.h"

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
  c.composedValid = true;
  EXPECT_TRUE(c.ApplySlotReplacement(c.replacementA, 2, 77, {4}));
  EXPECT_FALSE(c.composedValid);
  EXPECT_EQ(c.slots[4].bodyPartId, -1);
  EXPECT_FALSE(c.overrides[2]);
  c.composedValid = true;
  EXPECT_FALSE(c.ApplySlotReplacement(c.replacementA, 2, 77, {4}));  // same value: no change
  EXPECT_TRUE(c.composedValid);
  EXPECT_TRUE(c.ApplySlotReplacement(c.replacementA, 2, 78, {4}));
  EXPECT_TRUE(c.RestoreSlotReplacement(c.replacementA, 2));
  EXPECT_EQ(c.slots[2].bodyPartId, 40);
  EXPECT_TRUE(c.overrides[2]);
  EXPECT_EQ(c.slots[4].bodyPartId, 50);
  EXPECT_FALSE(c.RestoreSlotReplacement(c.replacementA, 2));  // inactive
  EXPECT_FALSE(c.RestoreSlotReplacement(c.replacementB, 3));
  // Clearing a slot that shows nothing changes nothing.
  c.composedValid = true;
  EXPECT_FALSE(c.ApplySlotReplacement(c.replacementB, 0, AppearanceComponent::kClearValue, {}));
  EXPECT_TRUE(c.composedValid);
  EXPECT_FALSE(c.ApplySlotReplacement(c.replacementB, -1, 5, {}));
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

struct CountingParts : AppearancePartSource {
  int builds = 0;
  int32_t failSlot = -1;
  SceneStatus PartModel(size_t slot, const AppearanceSlot& look, int32_t& key) override {
    if (static_cast<int32_t>(slot) == failSlot) return SceneStatus::Failed;
    ++builds;
    key = look.wornId != -1 ? look.wornId : look.bodyPartId;
    return SceneStatus::Done;
  }
};

TEST(AppearanceCompositionTest, LookChangedAndBackComesFromTheCache) {
  AppearanceComponent c(3);
  c.slots[0].bodyPartId = 5;
  c.slots[1].wornId = 9;
  CountingParts parts;
  std::shared_ptr<ComposedLook> out;
  ASSERT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Done);
  const std::shared_ptr<ComposedLook> first = out;
  EXPECT_EQ(first->partModels, (std::vector<int32_t>{5, 9}));
  EXPECT_TRUE(c.ApplySlotReplacement(c.replacementA, 0, 6, {}));
  ASSERT_EQ(c.GetPrimaryModel(parts, 200, out), SceneStatus::Done);
  EXPECT_EQ(out->partModels, (std::vector<int32_t>{6, 9}));
  const int buildsBefore = parts.builds;
  EXPECT_TRUE(c.RestoreSlotReplacement(c.replacementA, 0));
  ASSERT_EQ(c.GetPrimaryModel(parts, 300, out), SceneStatus::Done);
  EXPECT_EQ(out.get(), first.get());
  EXPECT_EQ(parts.builds, buildsBefore);
}

// Overrides are compared by their contents: a look whose override is another
// object with the same contents is the look already composed.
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
    c.overrides[0] = std::make_shared<AppearanceSlotOverride>();
    c.overrides[0]->recolour = {7};
    CountingParts parts;
    std::shared_ptr<ComposedLook> out;
    ASSERT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Done);
    const std::shared_ptr<ComposedLook> first = out;
    const int builds = parts.builds;
    auto other = std::make_shared<AppearanceSlotOverride>();
    other->recolour = {tc.recolour};
    c.overrides[0] = other;
    c.composed.reset();
    c.composedValid = false;
    ASSERT_EQ(c.GetPrimaryModel(parts, 200, out), SceneStatus::Done);
    EXPECT_EQ(out.get() == first.get(), tc.hit);
    EXPECT_EQ(parts.builds == builds, tc.hit);
  }
}

TEST(AppearanceCompositionTest, OneFailedPartFailsTheComposition) {
  AppearanceComponent c(3);
  c.slots[0].bodyPartId = 5;
  c.slots[2].bodyPartId = 7;
  CountingParts parts;
  parts.failSlot = 2;
  std::shared_ptr<ComposedLook> out;
  EXPECT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Failed);
  EXPECT_FALSE(out);
  AppearanceComponent empty(0);
  EXPECT_EQ(empty.GetPrimaryModel(parts, 100, out), SceneStatus::Done);
  EXPECT_TRUE(out->partModels.empty());
}

// Parts with their files: a worn id w shows files {w, w + 1} recoloured
// 1 -> 2, a body part b the one file b; body part 0 shows nothing; body
// part 99 is not there yet.
struct FileParts : AppearancePartSource {
  SceneStatus PartModel(size_t, const AppearanceSlot&, int32_t&) override { return SceneStatus::Failed; }
  SceneStatus PartModels(size_t, const AppearanceSlot& look, int32_t& key, AppearancePartModels& part) override {
    if (look.bodyPartId == 99) return SceneStatus::Pending;
    if (look.wornId != -1) {
      part.modelIds = {look.wornId, look.wornId + 1};
      part.recolourFrom = {1};
      part.recolourTo = {2};
    } else if (look.bodyPartId > 0) {
      part.modelIds = {look.bodyPartId};
    }
    key = part.modelIds.empty() ? -1 : part.modelIds[0];
    return SceneStatus::Done;
  }
};

TEST(AppearanceCompositionTest, TheComposedLookCarriesEachSlotsFilesInSlotOrder) {
  AppearanceComponent c(4);
  c.slots[0].bodyPartId = 5;
  c.slots[1].bodyPartId = 0;  // shows nothing
  c.slots[3].wornId = 40;
  FileParts parts;
  std::shared_ptr<ComposedLook> out;
  ASSERT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Done);
  ASSERT_EQ(out->parts.size(), 2u);
  EXPECT_EQ(out->parts[0].slot, 0);
  EXPECT_EQ(out->parts[0].modelIds, std::vector<int32_t>{5});
  EXPECT_EQ(out->parts[1].slot, 3);
  EXPECT_EQ(out->parts[1].modelIds, (std::vector<int32_t>{40, 41}));
  EXPECT_EQ(out->parts[1].recolourTo, std::vector<uint16_t>{2});
  EXPECT_EQ(out->partModels, (std::vector<int32_t>{5, 40}));
  // A part not there yet holds the whole look back.
  AppearanceComponent waiting(2);
  waiting.slots[0].bodyPartId = 5;
  waiting.slots[1].bodyPartId = 99;
  out.reset();
  EXPECT_EQ(waiting.GetPrimaryModel(parts, 100, out), SceneStatus::Pending);
  EXPECT_FALSE(out);
}

TEST(AppearanceCompositionTest, ADeviceResetOfPhaseZeroDropsTheBuiltLook) {
  AppearanceComponent c(2);
  c.slots[0].bodyPartId = 5;
  CountingParts parts;
  std::shared_ptr<ComposedLook> out;
  ASSERT_EQ(c.GetPrimaryModel(parts, 100, out), SceneStatus::Done);
  const int builds = parts.builds;
  c.OnDeviceReset(1);  // another phase: nothing goes
  EXPECT_TRUE(c.composed);
  c.OnDeviceReset(0);
  EXPECT_FALSE(c.composed);
  EXPECT_FALSE(c.composedValid);
  for (const CompositionCacheEntry& e : c.cache) EXPECT_FALSE(e.look);
  // Composed again from freshly built parts, not from the cache.
  ASSERT_EQ(c.GetPrimaryModel(parts, 200, out), SceneStatus::Done);
  EXPECT_GT(parts.builds, builds);
  EXPECT_EQ(out->partModels, (std::vector<int32_t>{5}));
}

}  // namespace
}  // namespace hlx
