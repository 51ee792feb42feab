// An animated location's model set: the entity makes it once its model is
// finished, starts its definitions' default animation (or the one chosen
// from several), takes a pending animation over, drops an idle set when it
// has nothing to play, plays the set on the world's ticks and draws its
// animation again from the weighted list whenever one ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "anim/AnimationPlayer.h"
#include "core/buffer/ByteBuffer.h"
#include "core/random/Random30.h"
#include "model/RenderModel.h"
#include "tests/model/ModelFileWriter.h"
#include "tests/world/SequenceTestData.h"
#include "world/update/LocationEntityUpdate.h"
#include "world/update/LocationModelSets.h"

namespace hlx {
namespace {

class LocationModelSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    maker.sequences = &sequences;
    maker.workers = &pool;
  }
  void TearDown() override { pool.Stop(); }

  // An entity of a definition with `animations` (of equal weights), its model finished.
  SharedRef<LocationEntity> Entity(const std::vector<int32_t>& animations, int32_t chosen) {
    std::vector<LocationDefinition::WeightedId> weighted;
    for (int32_t a : animations) {
      weighted.push_back({a, static_cast<uint32_t>(65535 / animations.size())});
    }
    return WeightedEntity(weighted, chosen);
  }
  SharedRef<LocationEntity> WeightedEntity(const std::vector<LocationDefinition::WeightedId>& animations,
                                           int32_t chosen) {
    LocationShapePlacement placement;
    placement.shape = 10;
    SharedRef<LocationEntity> e = LocationEntity::Create({}, 0, 5, placement, 3, 4, 3, 4);
    auto facts = MakeShared<LocationDefinitionFacts>();
    facts->id = 5;
    facts->animations = animations;
    e->baseDefinition = facts;
    e->currentDefinition = facts;
    e->definitionAnimation = chosen;
    e->model.model = MakeShared<RenderModel>();
    e->model.model->buildStage = 4;
    e->modelSetMaker = &maker;
    return e;
  }
  static LocationSequenceSet& SetOf(LocationEntity& e) { return static_cast<LocationSequenceSet&>(*e.modelSet); }

  test::TestSequenceSource sequences;
  AssetWorkerPool pool{nullptr, nullptr, 1};
  LocationModelSets maker;
};

TEST_F(LocationModelSetTest, ANewSetStartsTheDefaultOrTheChosenAnimation) {
  struct Case {
    const char* name;
    std::vector<int32_t> animations;
    int32_t chosen;
    uint8_t noDefault;
    int32_t pending;
    int32_t playing;
  };
  const Case cases[] = {
      {"one animation: its default", {3}, 3, 0, -1, 3},
      {"two animations: the chosen one", {1, 3}, 1, 0, -1, 1},
      {"no default animation: nothing yet", {3}, 3, 1, -1, -1},
      {"a pending animation goes first", {3}, 3, 0, 2, 2},
      {"an animation of -1 is none", {-1}, -1, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SharedRef<LocationEntity> e = Entity(c.animations, c.chosen);
    const_cast<LocationDefinitionFacts&>(*e->currentDefinition).noDefaultAnimation = c.noDefault;
    if (c.pending != -1) e->PlayAnimation(c.pending, 0, 7, 8);
    EXPECT_TRUE(e->UpdateModelSet()) << c.name;
    if (c.chosen == -1 && c.pending == -1) {
      EXPECT_FALSE(e->modelSet) << c.name << ": nothing to play, no set";
      continue;
    }
    ASSERT_TRUE(e->modelSet) << c.name;
    EXPECT_EQ(e->modelSet->Playing(), c.playing) << c.name;
    EXPECT_EQ(e->pendingAnimation, -1) << c.name;
    EXPECT_EQ(e->pendingB, 0) << c.name;
    EXPECT_EQ(e->pendingC, 0) << c.name;
  }
  EXPECT_EQ(maker.setsMade, 4);
}

TEST_F(LocationModelSetTest, NoSetBeforeTheModelIsFinishedOrWithoutAMaker) {
  SharedRef<LocationEntity> e = Entity({3}, 3);
  e->model.model->buildStage = 3;
  EXPECT_TRUE(e->UpdateModelSet());
  EXPECT_FALSE(e->modelSet) << "the model's batches are not finished";
  e->model.model->buildStage = 4;
  e->modelSetMaker = nullptr;
  EXPECT_TRUE(e->UpdateModelSet());
  EXPECT_FALSE(e->modelSet) << "no maker: the location stands still";
  maker.sequences = nullptr;
  e->modelSetMaker = &maker;
  EXPECT_FALSE(e->UpdateModelSet()) << "a set that cannot be made now is asked for again";
  EXPECT_FALSE(e->modelSet);
}

TEST_F(LocationModelSetTest, AnIdleSetGoesWhenNothingIsToPlayUnlessTheDefinitionKeepsIt) {
  for (const uint8_t keep : {uint8_t{0}, uint8_t{1}}) {
    SharedRef<LocationEntity> e = Entity({3}, 3);
    const_cast<LocationDefinitionFacts&>(*e->currentDefinition).keepModelSet = keep;
    ASSERT_TRUE(e->UpdateModelSet());
    ASSERT_TRUE(e->modelSet);
    // Still playing: the set stays although the entity stops animating.
    e->definitionAnimation = -1;
    EXPECT_TRUE(e->UpdateModelSet());
    EXPECT_TRUE(e->modelSet) << "keep " << int(keep);
    e->modelSet->PlaySequence(-1, 0, 0, 0);
    ASSERT_TRUE(e->modelSet->Idle());
    EXPECT_TRUE(e->UpdateModelSet());
    EXPECT_EQ(static_cast<bool>(e->modelSet), keep != 0) << "keep " << int(keep);
  }
}

TEST_F(LocationModelSetTest, ShowingStartsTheSingleAnimationAgain) {
  struct Case {
    std::vector<int32_t> animations;
    int32_t playing;
  };
  const Case cases[] = {{{3}, 3}, {{1, 3}, -1}};
  for (const Case& c : cases) {
    SharedRef<LocationEntity> e = Entity(c.animations, c.animations.front());
    ASSERT_TRUE(e->UpdateModelSet());
    ASSERT_TRUE(e->modelSet);
    e->modelSet->PlaySequence(-1, 0, 0, 0);
    e->hidden = 1;
    e->Show();
    EXPECT_EQ(e->hidden, 0);
    EXPECT_EQ(e->modelSet->Playing(), c.playing) << c.animations.size() << " animations";
  }
}

TEST_F(LocationModelSetTest, TheTicksStepTheSequenceAndAHiddenLocationWaits) {
  // Sequence 1: frames of 3, 4 and 5 ticks.
  SharedRef<LocationEntity> e = Entity({1}, 1);
  int32_t tick = 100;
  ASSERT_TRUE(test::PumpUntil(pool, [&] {
    e->Tick(static_cast<uint32_t>(tick));
    return e->modelSet && SetOf(*e).CurrentFrame() == 0;
  })) << "the set is made on the tick and its sequence loads";
  // Tick by tick the frames follow in order, the second held its 4 ticks.
  std::vector<int32_t> frames;
  for (int32_t t = tick + 1; t <= tick + 10; ++t) {
    e->Tick(static_cast<uint32_t>(t));
    frames.push_back(SetOf(*e).CurrentFrame());
  }
  EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
  EXPECT_EQ(frames.front(), 0);
  EXPECT_EQ(frames.back(), 2);
  EXPECT_EQ(std::count(frames.begin(), frames.end(), 1), 4);
  // Hidden, the set is not stepped; shown again it goes on.
  e->hidden = 1;
  e->Tick(static_cast<uint32_t>(tick + 20));
  EXPECT_EQ(SetOf(*e).CurrentFrame(), 2);
  // A set that ran out of loops starts the entity's animation again.
  e->hidden = 0;
  e->modelSet->PlaySequence(-1, 0, 0, 0);
  e->Tick(static_cast<uint32_t>(tick + 21));
  EXPECT_EQ(e->modelSet->Playing(), 1);
}

using Weighted = std::vector<LocationDefinition::WeightedId>;

// Ticks the entity until the animation it plays ends and is dealt with.
// Answers what it plays then (-1: nothing).
int32_t TickUntilTheEnd(AssetWorkerPool& pool, LocationEntity& e, int32_t& tick) {
  const int32_t ends = e.animationEnds;
  const bool ended = test::PumpUntil(pool, [&] {
    e.Tick(static_cast<uint32_t>(++tick));
    return e.animationEnds != ends;
  });
  EXPECT_TRUE(ended) << "the animation never ended";
  return e.modelSet ? e.modelSet->Playing() : -1;
}

// The end of an animation draws the entity's animation again from its
// definition's weighted list: the same one restarts, another one follows,
// and when the walk over the weights passes the last entry nothing does.
TEST_F(LocationModelSetTest, AnEndedAnimationIsDrawnAgainFromTheWeights) {
  struct Case {
    const char* name;
    Weighted animations;
    int32_t chosen;  // what the entity plays first
    int32_t next;    // what plays after its end (-1: the set goes)
  };
  // Sequence 2 lasts two ticks, sequence 1 twelve; neither loops.
  const Case cases[] = {
      {"the one drawn again restarts", {{2, 65535}}, 2, 2},
      {"the first weight covers every draw: it follows", {{2, 65535}, {1, 0}}, 1, 2},
      {"the second weight covers every draw: it follows", {{1, 0}, {2, 65535}}, 1, 2},
      {"no weight: nothing follows", {{2, 0}, {1, 0}}, 1, -1},
  };
  gRandomState30.state = 4242;  // no draw of 0, which a weight of 0 would take
  for (const Case& c : cases) {
    SharedRef<LocationEntity> e = WeightedEntity(c.animations, c.chosen);
    int32_t tick = 0;
    ASSERT_TRUE(test::PumpUntil(pool, [&] {
      e->Tick(static_cast<uint32_t>(++tick));
      return e->modelSet && SetOf(*e).CurrentFrame() == 0;
    })) << c.name;
    ASSERT_EQ(e->modelSet->Playing(), c.chosen) << c.name;
    EXPECT_EQ(TickUntilTheEnd(pool, *e, tick), c.next) << c.name;
    EXPECT_EQ(e->definitionAnimation, c.next) << c.name;
    if (c.next != -1) {
      EXPECT_FALSE(e->modelSet->Idle()) << c.name;
      continue;
    }
    e->Tick(static_cast<uint32_t>(++tick));
    EXPECT_FALSE(e->modelSet) << c.name << ": nothing to play, the set goes";
  }
}

// Over many ends a location of two weighted animations plays both, each
// one whole: the draw is made again at every end, not once.
TEST_F(LocationModelSetTest, ALocationOfTwoWeightedAnimationsPlaysBothInTurn) {
  gRandomState30.state = 777;
  SharedRef<LocationEntity> e = WeightedEntity(Weighted{{1, 32767}, {2, 32768}}, 1);
  int32_t tick = 0;
  ASSERT_TRUE(test::PumpUntil(pool, [&] {
    e->Tick(static_cast<uint32_t>(++tick));
    return e->modelSet && SetOf(*e).CurrentFrame() == 0;
  }));
  std::vector<int32_t> played{e->modelSet->Playing()};
  for (int32_t end = 0; end < 24; ++end) {
    const int32_t next = TickUntilTheEnd(pool, *e, tick);
    ASSERT_TRUE(next == 1 || next == 2) << next;
    played.push_back(next);
  }
  EXPECT_NE(std::count(played.begin(), played.end(), 1), 0);
  EXPECT_NE(std::count(played.begin(), played.end(), 2), 0);
  EXPECT_NE(std::adjacent_find(played.begin(), played.end(), std::not_equal_to<>()), played.end())
      << "the animation changed at an end";
}

// A pending animation (the server's) waits in the next slot: the end of
// the one playing does not queue the drawn one over it, and the pending one
// plays on the next tick.
TEST_F(LocationModelSetTest, AnEndLeavesAPendingAnimationItsTurn) {
  SharedRef<LocationEntity> e = WeightedEntity(Weighted{{2, 65535}}, 2);
  ASSERT_TRUE(e->UpdateModelSet());
  ASSERT_TRUE(e->modelSet);
  e->pendingAnimation = 1;
  EXPECT_FALSE(e->AnimationEnded(3)) << "3 is not drawn and the next slot is taken";
  EXPECT_EQ(e->modelSet->Playing(), -1);
  e->Tick(1);
  EXPECT_EQ(e->modelSet->Playing(), 1);
  EXPECT_EQ(e->pendingAnimation, -1);
  EXPECT_TRUE(e->AnimationEnded(1) && e->modelSet->Playing() == 2) << "the drawn one follows the server's";
}

// The world update's services for one entity whose model is in place.
class ModelInPlaceServices final : public LocationEntityServices {
 public:
  const AssetStatus& Definition(LocationEntity&, LocationEntityDefinition&) override { return kAssetDone; }
  bool GroundHeight(const LocationEntity&, int32_t& height) override {
    height = 0;
    return true;
  }
  const AssetStatus& RequestModel(LocationEntity&) override { return kAssetDone; }
  bool ApplyHeightOffsets(LocationEntity&, int32_t) override { return true; }
};

TEST_F(LocationModelSetTest, TheWorldUpdateGivesAnArrivingAnimatedModelItsSet) {
  ModelInPlaceServices services;
  for (LocationModelSetMaker* sets : {static_cast<LocationModelSetMaker*>(&maker),
                                      static_cast<LocationModelSetMaker*>(nullptr)}) {
    LocationEntityUpdate updater(services);
    updater.SetModelSets(sets);
    LocationBlock block;
    SharedRef<LocationEntity> e = Entity({3}, 3);
    e->modelSetMaker = nullptr;
    block.standaloneEntities.push_back(e);
    EXPECT_TRUE(block.UpdateEntities(block.standaloneEntities, &updater));
    EXPECT_TRUE(e->modelInPlace);
    EXPECT_EQ(e->modelSetMaker, sets);
    ASSERT_EQ(static_cast<bool>(e->modelSet), sets != nullptr);
    if (e->modelSet) { EXPECT_EQ(e->modelSet->Playing(), 3); }
  }
}

bool PosedBy(const RenderModel& model, const AnimationPlayer* player) {
  for (const MeshHandle& mesh : model.meshes) {
    if (!mesh || mesh->player != player) return false;
  }
  return !model.meshes.empty();
}

TEST_F(LocationModelSetTest, TheTicksPoseTheEntitysModelAndAReplacedModelLetsGo) {
  SharedRef<LocationEntity> e = Entity({1}, 1);
  e->model.model = test::BoneTriangleModel(64);
  ASSERT_TRUE(e->model.model);
  int32_t tick = 10;
  ASSERT_TRUE(test::PumpUntil(pool, [&] {
    e->Tick(static_cast<uint32_t>(++tick));
    return e->modelSet && SetOf(*e).Player() != nullptr;
  }));
  const AnimationPlayer* player = SetOf(*e).Player();
  EXPECT_TRUE(PosedBy(*e->model.model, player)) << "the meshes read the set's player";
  // The bones the meshes draw with are the sampled pose, not the rest pose
  // (the test sequences turn their bone; the frames' moves are shown by the
  // client's test world, whose frames translate theirs).
  std::vector<float> bones;
  for (const MeshHandle& mesh : e->model.model->meshes) {
    for (const BoneMatrix& b : mesh->pose.boneMatrices) bones.insert(bones.end(), b.m, b.m + 12);
  }
  ASSERT_FALSE(bones.empty());
  const BoneMatrix rest;
  bool posed = false;
  for (size_t i = 0; i < bones.size(); ++i) posed = posed || bones[i] != rest.m[i % 12];
  EXPECT_TRUE(posed) << "the meshes hold the player's sampled bones";

  // A new model of the entity takes the player; the old one lets go of it.
  SharedRef<RenderModel> old = e->model.model;
  e->model.model = test::BoneTriangleModel(64);
  e->Tick(static_cast<uint32_t>(++tick));
  EXPECT_TRUE(PosedBy(*e->model.model, player));
  EXPECT_TRUE(PosedBy(*old, nullptr));
  // And when the set goes, so does the model's hold on its player.
  e->definitionAnimation = -1;
  e->modelSet->PlaySequence(-1, 0, 0, 0);
  e->Tick(static_cast<uint32_t>(++tick));
  EXPECT_FALSE(e->modelSet);
  EXPECT_TRUE(PosedBy(*e->model.model, nullptr));
}

}  // namespace
}  // namespace hlx
