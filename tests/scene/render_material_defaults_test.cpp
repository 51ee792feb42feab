// A new material state's values, its reset, and the two render-item pools:
// which list collects each class, and a full pool handing out heap items.
#include <gtest/gtest.h>

#include "scene/render/RenderMaterialState.h"
#include "scene/render/SceneRenderItem.h"

namespace hlx {
namespace {

// Runs on a newly built state and again after Reset, so both are held to the same values. A field
// missing here could keep its old value through a reset without any test noticing.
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
  EXPECT_TRUE(s.bindings.empty());
}

TEST(RenderMaterialDefaults, NewAndResetStates) {
  RenderMaterialState s;
  ExpectNewMaterialState(s);
  // One token, one id, one matrix entry, one texture and three bindings are changed, so Reset has
  // something of each sort to put back.
  s.blendToken = RenderBlendTokens()[2];
  s.ids[0] = 4;
  s.firstTransform[1] = 3.0f;
  s.textures[2] = std::make_shared<int>(1);
  for (int32_t slot = 0; slot < 3; ++slot) {
    auto b = std::make_unique<RenderBinding>();
    b->slot = slot;
    s.bindings.push_back(std::move(b));
  }
  s.Reset();
  ExpectNewMaterialState(s);
  EXPECT_EQ(s.releaseOrder, (std::vector<int32_t>{2, 1, 0}));  // last to first
}

TEST(RenderMaterialDefaults, RenderItemPoolsAndTargetLists) {
  SceneRenderItemLists renderer;
  // The pool count is shared by the whole process, so the end of the test compares with this
  // starting value and not with 0.
  const int32_t before = PrimaryRenderItemsInUse();
  std::vector<SharedRef<PrimaryRenderItem>> primaries;
  for (int i = 0; i < 300; ++i) primaries.push_back(MakePrimaryRenderItem());  // the last ones from the heap
  for (const auto& p : primaries) ASSERT_TRUE(p);
  // 300 items were asked for but the pool counts 256 at most, so at least 44 of the live items
  // came from the heap.
  EXPECT_EQ(PrimaryRenderItemsInUse(), 256);
  auto secondary = MakeSecondaryRenderItem();
  SceneRenderItem& a = *primaries.front();
  SceneRenderItem& b = *secondary;
  EXPECT_EQ(&a.TargetList(renderer), &renderer.primary);
  EXPECT_EQ(&b.TargetList(renderer), &renderer.secondary);
  a.TargetList(renderer).push_back(SharedRef<SceneRenderItem>(primaries.back()));
  primaries.clear();
  // The list holds its own reference to the item pushed above, so clearing the vector alone does
  // not free that item.
  renderer.primary.clear();
  EXPECT_EQ(PrimaryRenderItemsInUse(), before);  // every pooled item went back
}

}  // namespace
}  // namespace hlx
