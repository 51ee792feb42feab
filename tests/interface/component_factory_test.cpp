// The component factory and its pools.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "interface/ComponentClasses.h"
#include "interface/ComponentFactory.h"

namespace hlx {
namespace {

// Checks which class the factory picks for a type and kind, and how its fixed pools behave when
// they fill up and when slots are released. The pool counters are shared by everything alive in
// the process, so the tests read the current use first and fill only what is left. Components give
// their slot back when the last reference goes, which is why the tests keep them in vectors.
TEST(ComponentFactory, ClassesByKindAndType) {
  const SharedRef<Component> rect = CreateComponent(nullptr, 3, 1338);
  ASSERT_TRUE(rect);
  EXPECT_NE(dynamic_cast<RectangleComponent*>(rect.get()), nullptr);
  EXPECT_EQ(rect->kind, 1338);
  EXPECT_TRUE(IsPooledComponent(*rect));

  const SharedRef<Component> anchor = CreateComponent(nullptr, 0, 1405);
  EXPECT_NE(dynamic_cast<OverlayAnchorComponent*>(anchor.get()), nullptr);
  EXPECT_FALSE(IsPooledComponent(*anchor));
  const SharedRef<Component> anchorText = CreateComponent(nullptr, 5, 1405);
  ASSERT_NE(dynamic_cast<OverlayAnchorTextComponent*>(anchorText.get()), nullptr);
  EXPECT_EQ(anchorText->type, 5);

  EXPECT_NE(dynamic_cast<GameViewComponent*>(CreateComponent(nullptr, 0, 1337).get()), nullptr);
  EXPECT_NE(dynamic_cast<MouseOverTextComponent*>(CreateComponent(nullptr, 4, 1406).get()), nullptr);
  EXPECT_NE(dynamic_cast<RotatedSpriteComponent*>(CreateComponent(nullptr, 5, 1339).get()), nullptr);
  // Types without a class give an empty reference, so a caller must check the result before using
  // it.
  for (uint8_t type : {1, 2, 7, 8, 10, 127}) EXPECT_FALSE(CreateComponent(nullptr, type, 0)) << int(type);
  const SharedRef<Component> fresh = CreateComponent(nullptr, 9, 0);
  EXPECT_EQ(fresh->alpha, 255);
  EXPECT_EQ(fresh->Uid(), -1);
  EXPECT_EQ(fresh->aspectWidth, 1);
  EXPECT_EQ(fresh->GetBoundsWidth(), 1) << "a line of width 0 covers one column";
}

TEST(ComponentFactory, FullPoolFallsBackToTheHeap) {
  const int32_t before = GetComponentPoolUse().layers;
  std::vector<SharedRef<Component>> held;
  // Each reference must be held, or its slot would be free again at once and the pool would never
  // fill.
  for (int32_t i = before; i < kLayerPoolSlots; ++i) held.push_back(CreateComponent(nullptr, 0, 0));
  EXPECT_EQ(GetComponentPoolUse().layers, kLayerPoolSlots);
  const SharedRef<Component> extra = CreateComponent(nullptr, 0, 0);  // the 7169th
  ASSERT_TRUE(extra);
  EXPECT_FALSE(IsPooledComponent(*extra));
  // Frees exactly one slot. The component made next must land in it, as extra lives on the heap
  // and holds none.
  held.back().Reset();
  const SharedRef<Component> again = CreateComponent(nullptr, 0, 0);
  EXPECT_TRUE(IsPooledComponent(*again));
}

TEST(ComponentFactory, SpritePoolOverflowAndRandomReleases) {
  std::vector<SharedRef<Component>> held;
  const int32_t before = GetComponentPoolUse().sprites;
  // One more than the free slots, so only the last component has to overflow.
  for (int32_t i = before; i < kSpritePoolSlots + 1; ++i) held.push_back(CreateComponent(nullptr, 5, 0));
  EXPECT_FALSE(IsPooledComponent(*held.back())) << "the 20481st sprite";
  held.clear();
  // The fixed seed repeats the same sequence of creations and releases on each run.
  std::mt19937 random(7);
  std::vector<SharedRef<Component>> live;
  for (int32_t round = 0; round < 20000; ++round) {
    if (!live.empty() && random() % 2 == 0) {
      // Swapping a random entry to the end before the pop releases slots out of creation order,
      // which shuffles the order in which they become free.
      std::swap(live[random() % live.size()], live.back());
      live.pop_back();
    } else {
      live.push_back(CreateComponent(nullptr, 9, 0));
    }
    // Checks rounds 0, 997, 1994 and so on up to 19940, 21 in all, as building the set each round
    // would be slow.
    if (round % 997 == 0) {
      std::set<const Component*> addresses;
      for (const auto& ref : live) EXPECT_TRUE(addresses.insert(ref.get()).second) << "a slot handed out twice";
    }
  }
}

}  // namespace
}  // namespace hlx
