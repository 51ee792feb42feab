// The NPC's small rules: default bounds by size, the overhead text's limit
// value, the highlight style entry and the sound for the shown sequence.
#include <gtest/gtest.h>

#include "scene/actors/NpcOperations.h"

namespace hlx {
namespace {

TEST(NpcOperations, DefaultBoundsLimitAndStyle) {
  const Aabb box = NpcDefaultBounds(2);
  EXPECT_FLOAT_EQ(box.min.x, -512.0f);
  EXPECT_FLOAT_EQ(box.max.z, 512.0f);
  EXPECT_FLOAT_EQ(box.min.y, 0.0f);
  EXPECT_FLOAT_EQ(box.max.y, 1024.0f);
  EXPECT_FLOAT_EQ(box.radius, -1.0f);
  EXPECT_EQ(NpcLimitValue(0), 300);
  EXPECT_EQ(NpcLimitValue(-4), 300);
  EXPECT_EQ(NpcLimitValue(45), 45);
  struct Case {
    int32_t index, entry;
  } cases[] = {{0, 0}, {7, 7}, {9, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(NpcHighlightStyleEntry(c.index), c.entry) << c.index;
}

TEST(NpcOperations, SoundForTheShownSequence) {
  NpcSoundDefinition d;
  d.idleSound = 1;
  d.firstSixSound = 2;
  d.secondSixSound = 3;
  d.otherSound = 4;
  const std::vector<int32_t> set = {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25};
  struct Case {
    int32_t sequence, sound;
  } cases[] = {{-1, 1}, {10, 2}, {15, 2}, {20, 3}, {25, 3}, {99, 4}};
  for (const Case& c : cases) EXPECT_EQ(ChooseNpcSound(d, set, c.sequence), c.sound) << c.sequence;
  EXPECT_EQ(ChooseNpcSound(d, {10}, 20), 4);  // a short set: the rest count as other
}

}  // namespace
}  // namespace hlx
