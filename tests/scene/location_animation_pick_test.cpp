// A location's animation: its override, else a weighted draw over its
// definition's animations (decoded from definition bytes), and what the end
// of an animation leads to.
#include <gtest/gtest.h>

#include <vector>

#include "definitions/bulk/DefinitionPool.h"
#include "scene/locations/LocationAnimationPick.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

DefinitionRef<LocationDefinition> DecodeLocation(const std::vector<uint8_t>& bytes) {
  DefinitionRef<LocationDefinition> d = MakePooledDefinition<LocationDefinition>(nullptr, 3);
  ByteBuffer buffer = test::ToBuffer(bytes);
  EXPECT_TRUE(IsDone(d->Decode(buffer)));
  return d;
}

TEST(LocationAnimationPick, WeightedWalk) {
  const std::vector<LocationDefinition::WeightedId> entries = {{11, 30000}, {12, 35535}};
  struct Case {
    int32_t r, id;
  } cases[] = {{0, 11}, {30000, 11}, {30001, 12}, {65534, 12}};
  for (const Case& c : cases) EXPECT_EQ(PickWeightedLocationAnimation(entries, c.r), c.id) << c.r;
  EXPECT_EQ(PickWeightedLocationAnimation({{1, 10}, {2, 10}}, 25), -1);  // past the last entry
}

TEST(LocationAnimationPick, FromDefinitionsAndOverride) {
  // Opcode 106: two animations 500 and 501 with weights 6 and 7 (scaled to 30246 and 35288).
  const auto weighted = DecodeLocation({106, 2, 0x01, 0xF4, 6, 0x01, 0xF5, 7, 0});
  ASSERT_EQ(weighted->weightedIds.size(), 2u);
  EXPECT_EQ(weighted->weightedIds[0].weight, 30246u);
  // Opcode 24: one animation, no draw.
  const auto single = DecodeLocation({24, 0x00, 0x2A, 0});
  const auto none = DecodeLocation({0});
  int32_t draws = 0;
  int32_t next = 0;
  auto draw = [&] {
    ++draws;
    return next;
  };
  next = 30246;
  EXPECT_EQ(PickLocationAnimation(-1, weighted.get(), single.get(), draw), 500);
  next = 30247;
  EXPECT_EQ(PickLocationAnimation(-1, weighted.get(), single.get(), draw), 501);
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(PickLocationAnimation(-1, none.get(), single.get(), draw), 42);  // the base definition's
  EXPECT_EQ(PickLocationAnimation(-1, nullptr, none.get(), draw), -1);
  EXPECT_EQ(PickLocationAnimation(77, weighted.get(), single.get(), draw), 77);  // override: no draw
  EXPECT_EQ(draws, 2);
}

TEST(LocationAnimationPick, AnimationEnd) {
  EXPECT_EQ(LocationAnimationFinished(5, 5, false), LocationAnimationEnd::Restart);
  EXPECT_EQ(LocationAnimationFinished(5, 6, true), LocationAnimationEnd::Queue);
  EXPECT_EQ(LocationAnimationFinished(5, 6, false), LocationAnimationEnd::Ignore);
  EXPECT_EQ(LocationAnimationFinished(5, -1, true), LocationAnimationEnd::Ignore);
}

}  // namespace
}  // namespace hlx
