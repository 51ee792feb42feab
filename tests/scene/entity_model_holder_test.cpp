// An entity's model holder installing a loaded model: what the new model
// keeps and takes from the old one, and what happens to the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "anim/AnimationPlayer.h"
#include "core/threads/ThreadPool.h"
#include "scene/node/EntityModelHolder.h"

namespace hlx {
namespace {

// The fourth component differs from the rest, so HolderTestModel(2, 7, 0) has 2 at indexes 0 to 2
// and 5 at index 3, and a hand-over that misses the fourth one shows.
SharedRef<RenderModel> HolderTestModel(float first, float value, float time) {
  SharedRef<RenderModel> m = MakeShared<RenderModel>();
  std::fill(std::begin(m->carryOver.vector), std::end(m->carryOver.vector), first);
  m->carryOver.vector[3] = first + 3.0f;
  m->carryOver.value = value;
  m->carryOver.time = time;
  // The number is not read in these tests; they check whether the pointer is still set, which
  // tells if SetModel dropped it.
  m->derived = std::make_shared<int>(5);
  return m;
}

void ExpectCarryOver(const RenderModel& m, float first, float fourth, float value, float time) {
  EXPECT_EQ(m.carryOver.vector[0], first);
  EXPECT_EQ(m.carryOver.vector[2], first);
  EXPECT_EQ(m.carryOver.vector[3], fourth);
  EXPECT_EQ(m.carryOver.value, value);
  EXPECT_EQ(m.carryOver.time, time);
}

TEST(EntityModelHolder, SettingTheCurrentModelChangesNothing) {
  AnimationPlayer player;
  // The flags start as the opposite of what an installation leaves (ready 1, active 0), so a reset
  // would show.
  player.ready = 0;
  player.active = 1;
  SharedRef<RenderModel> current = HolderTestModel(2.0f, 7.0f, 0.0f);
  EntityModelHolder(&player, current).SetModel(current);
  EXPECT_EQ(player.ready, 0);
  EXPECT_EQ(player.active, 1);
  EXPECT_TRUE(current->derived) << "the current model keeps what it worked out";
  ExpectCarryOver(*current, 2.0f, 5.0f, 7.0f, 0.0f);
  // Two empty references are the same model too.
  SharedRef<RenderModel> none;
  EntityModelHolder(&player, none).SetModel(SharedRef<RenderModel>());
  EXPECT_EQ(player.ready, 0);
  EXPECT_EQ(player.active, 1);
}

TEST(EntityModelHolder, TheNewModelTakesTheCarryOverState) {
  // In the last case the time 0.5 is above 0, so the old model's vector and value are cleared
  // before the hand-over and the new model receives zeros in place of its own 1, 4 and 3. At 0 or
  // -1 the old 2, 5 and 7 are handed on and the old model keeps them too.
  const struct {
    const char* name;
    bool hasCurrent;
    float oldTime;
    // What the new model holds afterwards, and the old one's vector and value.
    float newFirst, newFourth, newValue;
    float oldFirst, oldValue;
  } cases[] = {
      {"no current model: the new one keeps its own", false, 0.0f, 1.0f, 4.0f, 3.0f, 0.0f, 0.0f},
      {"an idle old model hands its state on", true, 0.0f, 2.0f, 5.0f, 7.0f, 2.0f, 7.0f},
      {"a negative time counts as idle", true, -1.0f, 2.0f, 5.0f, 7.0f, 2.0f, 7.0f},
      {"an old model in use gives up its state first", true, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnimationPlayer player;
    player.ready = 0;
    player.active = 1;
    // This second reference keeps the old model readable after SetModel has replaced current.
    SharedRef<RenderModel> old = HolderTestModel(2.0f, 7.0f, c.oldTime);
    SharedRef<RenderModel> current = c.hasCurrent ? old : SharedRef<RenderModel>();
    // The time 9 matches none of the old times, so finding it afterwards shows that the time is
    // not handed over.
    SharedRef<RenderModel> next = HolderTestModel(1.0f, 3.0f, 9.0f);
    // The holder is a temporary that works on the caller's reference: current itself points to the
    // new model once the call is done.
    EntityModelHolder(&player, current).SetModel(next);
    EXPECT_EQ(current.get(), next.get());
    EXPECT_FALSE(next->derived);
    ExpectCarryOver(*next, c.newFirst, c.newFourth, c.newValue, 9.0f);
    if (c.hasCurrent) {
      EXPECT_EQ(old->carryOver.vector[0], c.oldFirst);
      EXPECT_EQ(old->carryOver.value, c.oldValue);
      EXPECT_EQ(old->carryOver.time, c.oldTime) << "the old model's time stays";
    }
    EXPECT_EQ(player.ready, 1);
    EXPECT_EQ(player.active, 0);
  }
}

TEST(EntityModelHolder, EmptyingTheHolderStillResetsThePlayer) {
  AnimationPlayer player;
  player.active = 1;
  player.ready = 0;
  // With a new model coming in, a time of 0.5 would have this state cleared; with an empty
  // reference the old model is left as it was.
  SharedRef<RenderModel> current = HolderTestModel(2.0f, 7.0f, 0.5f);
  SharedRef<RenderModel> old = current;
  EntityModelHolder(&player, current).SetModel(SharedRef<RenderModel>());
  EXPECT_FALSE(current);
  ExpectCarryOver(*old, 2.0f, 5.0f, 7.0f, 0.5f);  // nothing to hand on to
  EXPECT_EQ(player.ready, 1);
  EXPECT_EQ(player.active, 0);
  // A holder without a player installs the model all the same.
  SharedRef<RenderModel> next = HolderTestModel(1.0f, 3.0f, 0.0f);
  EntityModelHolder(nullptr, current).SetModel(next);
  EXPECT_EQ(current.get(), next.get());
}

TEST(EntityModelHolder, WaitsForThePlayersSampleTask) {
  // The pool is declared before the player that points to it, so it is destroyed after the player.
  ThreadPool pool;
  pool.Start(1);
  AnimationPlayer player;
  player.pool = &pool;
  player.Update(1, nullptr, 0, nullptr);
  // Without a pending task the check after SetModel would pass even if nothing waited, so the test
  // stops here.
  ASSERT_TRUE(player.Pending());
  SharedRef<RenderModel> current;
  SharedRef<RenderModel> next = HolderTestModel(1.0f, 3.0f, 0.0f);
  EntityModelHolder(&player, current).SetModel(next);
  EXPECT_FALSE(player.Pending()) << "the sample task is finished before the model changes";
  EXPECT_EQ(player.ready, 1);
  EXPECT_EQ(player.active, 0);
}

}  // namespace
}  // namespace hlx
