// A render object's material state: the values a new state starts from,
// its reset, and its row of material slots, whose programs are released
// from the last pass id to the first; the scene render objects keep their
// per-pass slots in it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "renderer/objects/RenderMaterialState.h"
#include "renderer/objects/SceneRenderObject.h"

namespace hlx {
namespace {

void ExpectNewMaterialState(const RenderMaterialState& s) {
  EXPECT_EQ(s.value64, 0u);
  EXPECT_EQ(s.blendToken, RenderBlendTokens()[0]);
  EXPECT_EQ(s.depthToken, RenderDepthTokens()[1]);
  EXPECT_EQ(s.depthToken->value, 1);
  EXPECT_EQ(s.flagByte, 0);
  EXPECT_EQ(s.ids[0], -1);
  EXPECT_EQ(s.ids[1], -1);
  const std::array<float, 9> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(s.firstTransform, identity);
  EXPECT_EQ(s.secondTransform, identity);
  EXPECT_EQ(s.firstOffset[0], 0.0f);
  EXPECT_EQ(s.firstScale, 1.0f);
  EXPECT_EQ(s.secondScale[0], 1.0f);
  EXPECT_EQ(s.secondScale[1], 1.0f);
  EXPECT_EQ(s.firstPair[0], 1.0f);
  EXPECT_EQ(s.firstPair[1], 0.0f);
  EXPECT_EQ(s.secondPair[0], 0.0f);
  EXPECT_EQ(s.secondPair[1], -1.0f);
  for (const auto& t : s.textureBindings) EXPECT_FALSE(t);
  for (const auto& t : s.textures) EXPECT_FALSE(t);
  for (const MaterialSlot& slot : s.slots) EXPECT_EQ(slot.program, nullptr);
}

// Gives every slot of `row` a program whose release appends its pass id
// to `order`.
void FillSlots(RenderBindingRow& row, std::vector<int32_t>& order) {
  for (int32_t pass = 0; pass < static_cast<int32_t>(kRenderObjectPassIds); ++pass) {
    row.slots[pass].program = std::shared_ptr<ProgramVariant>(new ProgramVariant, [&order, pass](ProgramVariant* p) {
      order.push_back(pass);
      delete p;
    });
  }
}

const std::vector<int32_t> kLastToFirst = {8, 7, 6, 5, 4, 3, 2, 1, 0};

TEST(RenderMaterialDefaults, NewAndResetStates) {
  std::vector<int32_t> order;
  RenderMaterialState s;
  ExpectNewMaterialState(s);
  s.blendToken = RenderBlendTokens()[2];
  s.ids[0] = 4;
  s.firstTransform[1] = 3.0f;
  s.textures[2] = std::make_shared<int>(1);
  FillSlots(s, order);
  s.slots[3].requested.Set(5);
  s.Reset();
  ExpectNewMaterialState(s);
  EXPECT_EQ(order, kLastToFirst);
  EXPECT_TRUE(s.slots[3].requested.Has(5)) << "what the pass asks for stays";
}

TEST(RenderMaterialDefaults, TheRowReleasesItsSlotsLastToFirst) {
  std::vector<int32_t> order;
  {
    RenderMaterialState s;
    FillSlots(s, order);
  }
  EXPECT_EQ(order, kLastToFirst);
}

// A scene render object's per-pass slots are its material state's.
class Plain final : public SceneRenderObject {
 public:
  void Submit(DrawQueueTable&, SceneRenderer&, const RenderView&, EffectDefineSet&) override {}
};

TEST(RenderMaterialDefaults, ARenderObjectsSlotsAreItsMaterialStates) {
  std::vector<int32_t> order;
  {
    Plain object;
    ExpectNewMaterialState(object.material);
    FillSlots(object.material, order);
  }
  EXPECT_EQ(order, kLastToFirst);
}

}  // namespace
}  // namespace hlx
