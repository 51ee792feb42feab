// A model component with an animation id: the finished model waits for the
// animation's state (the old model stays shown meanwhile), then the set
// plays on the drawn model and steps with every draw.
#include <gtest/gtest.h>

#include "interface/ComponentClasses.h"
#include "interface/ModelComponentSources.h"
#include "model/RenderModel.h"
#include "tests/world/SequenceTestData.h"
#include "world/mapsquare/EntityModelSet.h"

namespace hlx {
namespace {

class AnimatedSources final : public ModelComponentSources {
 public:
  const AssetStatus& GetModelFile(int32_t, std::vector<uint8_t>&) override { return kAssetFailed; }
  const AssetStatus& GetDefinitionModel(int32_t, int32_t, SharedRef<RenderModel>& model) override {
    model = MakeShared<RenderModel>();
    model->buildStage = 4;
    return kAssetDone;
  }
  SequenceAssetSource* Sequences() override { return &sequences; }
  AssetWorkerPool* Workers() override { return &pool; }
  int32_t AnimationTick() override { return tick; }
  uint64_t AnimationClockNs() override { return static_cast<uint64_t>(tick) * 20000000u; }

  test::TestSequenceSource sequences;
  AssetWorkerPool pool{nullptr, nullptr, 1};
  int32_t tick = 0;
};

TEST(ModelComponentAnimation, TheBuildWaitsForTheAnimationThenPlaysIt) {
  AnimatedSources sources;
  ModelComponentServices services;
  services.sources = &sources;
  ModelComponent component(nullptr, 0);
  component.modelKind = 2;
  component.modelId = 42;
  component.animationId = 3;
  sources.sequences.ready = false;
  ASSERT_TRUE(component.UpdateModel(services));
  EXPECT_FALSE(component.drawnModel) << "no state yet: the build does not complete";
  EXPECT_TRUE(component.modelDirty);
  ASSERT_TRUE(component.modelSet);
  // Another animation id while waiting: the set of the old one is not waited for.
  component.animationId = 1;
  ASSERT_TRUE(component.UpdateModel(services));
  ASSERT_TRUE(component.modelSet);
  EXPECT_EQ(component.modelSet->sequenceId, 1);
  component.animationId = 3;
  sources.sequences.ready = true;
  ASSERT_TRUE(test::PumpUntil(sources.pool, [&] {
    component.UpdateModel(services);
    return !component.modelDirty;
  }));
  ASSERT_TRUE(component.drawnModel);
  ASSERT_TRUE(component.previousModelSet);
  EXPECT_FALSE(component.modelSet);
  EXPECT_EQ(component.previousModelSet->sequenceId, 3);
  ASSERT_TRUE(component.previousModelSet->state);

  // Every draw steps the animation to the tick (frames of 2 ticks).
  ASSERT_TRUE(component.AnimateDrawnModel(sources));
  ASSERT_TRUE(component.animationPlayer);
  EXPECT_EQ(component.animationPlayer->slots[AnimationPlayer::kRequestedPrimary].sequence,
            component.previousModelSet->state->sequence);
  sources.tick = 5;
  component.AnimateDrawnModel(sources);
  EXPECT_EQ(component.previousModelSet->CurrentFrame(), 2);

  // Without an animation id nothing waits and nothing plays.
  ModelComponent still(nullptr, 0);
  still.modelKind = 2;
  still.modelId = 43;
  ASSERT_TRUE(still.UpdateModel(services));
  EXPECT_TRUE(still.drawnModel);
  EXPECT_FALSE(still.AnimateDrawnModel(sources));
  sources.pool.Stop();
}

}  // namespace
}  // namespace hlx
