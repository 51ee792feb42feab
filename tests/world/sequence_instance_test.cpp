// A sequence instance finds its asset set, waits for its frames built on the
// asset workers, makes its state from the pool and binds it to a player.
#include <gtest/gtest.h>

#include "tests/world/SequenceTestData.h"
#include "world/mapsquare/SequenceInstance.h"

namespace hlx {
namespace {

using test::PumpUntil;
using test::TestSequenceSource;

TEST(SequenceInstance, WaitsForTheDefinitionsThenBuildsItsStateOnTheWorkers) {
  for (int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    TestSequenceSource source;
    AssetWorkerPool pool(nullptr, nullptr, workers);
    SharedRef<SequenceInstance> instance = SequenceInstance::CreatePooled(&pool, &source, 3, 0, 0, 0, 0);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->currentKey, -1);

    // Definitions not ready: no asset set is asked for or kept.
    source.ready = false;
    EXPECT_FALSE(instance->Update(&source, 7, nullptr, 10, 0));
    EXPECT_EQ(instance->assets, nullptr);
    EXPECT_EQ(source.assetAsks, 0);

    source.ready = true;
    const int32_t statesBefore = AnimationStatePool::Get().inUse();
    ASSERT_TRUE(PumpUntil(pool, [&] { return instance->Update(&source, 7, nullptr, 10, 0); }));
    ASSERT_TRUE(instance->Ready());
    EXPECT_EQ(AnimationStatePool::Get().inUse(), statesBefore + 1);  // the state came from its pool
    const AnimationState& state = *instance->state;
    EXPECT_EQ(state.FrameCount(), 4);
    EXPECT_EQ(state.sequence->frameLengths, (std::vector<int32_t>{2, 2, 2, 2}));
    EXPECT_EQ(state.loopFrames, 2);  // the asset set's two values
    EXPECT_EQ(state.maximumLoops, 99);
    EXPECT_EQ(state.currentTick, 10);
    EXPECT_EQ(instance->currentKey, 7);

    // A new key after readiness keeps the state that plays.
    AnimationState* kept = instance->state.get();
    EXPECT_TRUE(instance->Update(&source, 8, nullptr, 11, 0));
    EXPECT_EQ(instance->state.get(), kept);
    EXPECT_EQ(instance->currentKey, 7);

    instance.Reset();
    EXPECT_EQ(AnimationStatePool::Get().inUse(), statesBefore);  // back to its pool with the instance
    pool.Stop();
  }
}

TEST(SequenceInstance, UnknownSequenceWaits) {
  TestSequenceSource source;
  AssetWorkerPool pool(nullptr, nullptr, 1);
  SharedRef<SequenceInstance> instance = SequenceInstance::CreatePooled(&pool, &source, 77, 0, 0, 0, 0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(instance->Update(&source, 0, nullptr, i, 0));
  EXPECT_EQ(source.assetAsks, 3);
  pool.Stop();
}

TEST(SequenceInstance, BindingATrackWithOrWithoutBlend) {
  TestSequenceSource source;
  AssetWorkerPool pool(nullptr, nullptr, 1);
  SharedRef<SequenceInstance> instance = SequenceInstance::CreatePooled(&pool, &source, 1, 0, 0, 0, 0);
  ASSERT_TRUE(PumpUntil(pool, [&] { return instance->Update(&source, 0, nullptr, 0, 0); }));
  const struct {
    int32_t track;
    bool blend;
    uint8_t primary, secondary;
  } cases[] = {
      {0, false, 1, 0},  // the other track is deactivated
      {1, false, 0, 1},
      {0, true, 1, 1},   // a blended bind leaves the other track playing
      {1, true, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track * 2 + (c.blend ? 1 : 0));
    AnimationPlayerPool::Ptr player = NewAnimationPlayer();
    auto other = std::make_shared<AnimationSequence>();
    for (SequenceSlot* slot : {&player->slots[AnimationPlayer::kRequestedPrimary],
                               &player->slots[AnimationPlayer::kRequestedSecondary]}) {
      slot->sequence = other;
    }
    player->primaryPlaying = player->secondaryPlaying = 1;
    std::shared_ptr<const AnimationSequence> bound = instance->BindToPlayer(c.track, *player, c.blend);
    ASSERT_EQ(bound, instance->state->sequence);
    EXPECT_EQ(player->primaryPlaying, c.primary);
    EXPECT_EQ(player->secondaryPlaying, c.secondary);
    EXPECT_EQ(player->slots[AnimationPlayer::kRequestedPrimary + c.track].sequence, bound);
    EXPECT_EQ(player->slots[AnimationPlayer::kRequestedPrimary + c.track].state.startTime,
              instance->state->startTime);
    if (!c.blend) { EXPECT_EQ(player->slots[AnimationPlayer::kRequestedPrimary + 1 - c.track].sequence, nullptr); }
  }
  pool.Stop();
}

}  // namespace
}  // namespace hlx
