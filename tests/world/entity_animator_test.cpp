// The entity animator's two channels over real sequences built on the asset
// workers: default model, base switches, waiting actions, the model-set
// cache's budget and age sweep, and finished actions.
#include <gtest/gtest.h>

#include <map>

#include "tests/world/SequenceTestData.h"
#include "world/mapsquare/EntityAnimator.h"

namespace hlx {
namespace {

using test::PumpUntil;
using test::TestSequenceSource;

// Plays the entity's part for the animator: it logs the end and finish hooks and answers model
// requests on the spot. Clearing `answer` refuses base requests only; setting `keepAction` leaves
// a finished action in its channel.
class TestAnimator final : public EntityAnimator {
 public:
  using EntityAnimator::EntityAnimator;
  void OnSequenceEnded(int32_t id) override { ended.push_back(id); }
  bool OnActionFinished(int32_t id, const SharedRef<EntityModelSet>&) override {
    finished.push_back(id);
    return keepAction;
  }
  bool RequestBaseModelSet(ModelSetRequestOutput& out, int32_t id) override {
    // Counted before the refusal below, so refused requests show up in the totals too.
    ++baseRequests[id];
    if (!answer) return false;
    out.model = entityModel;
    out.result = result;
    return true;
  }
  bool RequestActionModelSet(ModelSetRequestOutput& out, int32_t id) override {
    ++actionRequests[id];
    out.model = entityModel;
    out.result = result;
    return true;
  }

  bool answer = true;
  bool keepAction = false;
  std::vector<int32_t> ended, finished;
  // Reading a missing id through operator[] adds it with 0, so a test can compare an id that was
  // never requested.
  std::map<int32_t, int32_t> baseRequests, actionRequests;
  SharedRef<RenderModel> entityModel = MakeShared<RenderModel>();
  SharedRef<RenderModel> result = MakeShared<RenderModel>();
};

// Order matters here: the animator is given pointers to the source and the pool, so both are
// declared before it and destroyed after it. The destructor stops the pool before any member goes
// away.
struct AnimatorRig {
  TestSequenceSource source;
  AssetWorkerPool pool{nullptr, nullptr, 2};
  TestAnimator animator{&pool, &source};
  int32_t tick = 0;
  // Cached sets are looked up by sequence id together with this serial, so a fixed 77 lets the
  // tests name a set as (1, 77).
  AnimatorRig() { animator.result->serial = 77; }
  ~AnimatorRig() { pool.Stop(); }
  // Time is derived from the tick, 20000000 per tick, so repeated steps at the same tick let no
  // time pass.
  bool Step() { return animator.Update(static_cast<uint64_t>(tick) * 20000000u, tick, false, 0); }
  // Frames at one tick until `done`.
  template <typename Done>
  bool StepUntil(Done done) {
    // The condition is tested after each step, and the tick stays put however many frames loading
    // takes.
    return PumpUntil(pool, [&] {
      Step();
      return done();
    });
  }
  void Ticks(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      ++tick;
      Step();
    }
  }
};

TEST(EntityAnimator, DefaultModelIsAskedForEveryFrameUntilAdopted) {
  AnimatorRig rig;
  rig.animator.answer = false;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(rig.Step());
  // The default model is requested under id -1. Three refused frames plus the one that is answered
  // make the 4 expected below.
  EXPECT_EQ(rig.animator.baseRequests[-1], 3);
  rig.animator.answer = true;
  EXPECT_TRUE(rig.Step());
  EXPECT_EQ(rig.animator.builtModel.get(), rig.animator.entityModel.get());
  EXPECT_EQ(rig.animator.defaultModel.get(), rig.animator.entityModel.get());
  EXPECT_TRUE(rig.Step());
  EXPECT_EQ(rig.animator.baseRequests[-1], 4);  // adopted: no more requests
}

TEST(EntityAnimator, SwitchingTheBaseToTheCurrentIdKeepsTheFrame) {
  AnimatorRig rig;
  rig.animator.RequestBase(3);
  ASSERT_TRUE(rig.StepUntil([&] { return rig.animator.base.current.sequenceId == 3 && rig.animator.base.current.started; }));
  EXPECT_EQ(rig.animator.base.pending.sequenceId, -1);
  rig.Ticks(5);
  const int32_t frame = rig.animator.base.current.set->CurrentFrame();
  // The frame has to be past the start, otherwise a restart to frame 0 could go unnoticed by the
  // comparison after the second request.
  ASSERT_GE(frame, 2);
  EXPECT_EQ(rig.animator.player->slots[AnimationPlayer::kRequestedPrimary].sequence,
            rig.animator.base.current.set->state->sequence);
  rig.animator.RequestBase(3);
  ASSERT_TRUE(rig.StepUntil([&] { return rig.animator.base.pending.sequenceId == -1; }));
  EXPECT_EQ(rig.animator.base.current.set->CurrentFrame(), frame);
  EXPECT_EQ(rig.animator.CachedSets(), 1u);  // the same set from the cache
}

TEST(EntityAnimator, APendingActionWaitsForItsStartCondition) {
  StartConditionRegistry registry;  // outlives the animator's conditions
  AnimatorRig rig;
  rig.animator.RequestAction(1);
  ASSERT_TRUE(rig.StepUntil([&] { return rig.animator.action.current.sequenceId == 1; }));
  registry.Add(5, 2);  // an entry above the condition's value: it waits
  rig.animator.RequestAction(2);
  // The condition is filled in between the request and the next step. A step in between could
  // promote the action before it had anything to wait for.
  AnimationChannel& pending = rig.animator.action.pending;
  pending.condition.group = 0;
  pending.condition.id = 5;
  pending.condition.value = 1;
  pending.hasCondition = 1;
  pending.condition.Prepare(registry);
  for (int i = 0; i < 5; ++i) rig.Step();
  // The wait comes before the model set is requested, so a held action causes no model request,
  // and the current action stays in place.
  EXPECT_EQ(rig.animator.actionRequests[2], 0);
  EXPECT_EQ(rig.animator.action.current.sequenceId, 1);
  registry.Remove(5, 2);
  ASSERT_TRUE(rig.StepUntil([&] { return rig.animator.action.current.sequenceId == 2; }));
  EXPECT_EQ(rig.animator.ended, std::vector<int32_t>{1});  // the replaced action is told ended
}

TEST(EntityAnimator, TheCacheKeepsItsBudgetAndAgesOutUnusedSets) {
  AnimatorRig rig;
  rig.animator.SetBudget(2);
  // Three ids cannot fit a budget of two, so 3 has to push out a set; going back to 1 and 2 then
  // shows that switching still works after that.
  for (int32_t id : {1, 2, 3, 1, 2}) {
    rig.animator.RequestBase(id);
    ASSERT_TRUE(rig.StepUntil([&] {
      // Checked after every step and not only at the end, so even a brief overrun during a switch
      // fails.
      EXPECT_LE(rig.animator.CachedSets(), 2u);
      return rig.animator.base.current.sequenceId == id && rig.animator.base.pending.sequenceId == -1;
    }));
  }
  // Reads 0 although SetBudget was given 2: the field tracks what is left, not the limit.
  EXPECT_EQ(rig.animator.budget, 0);

  AnimatorRig aging;  // no budget
  for (int32_t id : {1, 2}) {
    aging.animator.RequestBase(id);
    ASSERT_TRUE(aging.StepUntil([&] { return aging.animator.base.current.sequenceId == id; }));
  }
  EXPECT_EQ(aging.animator.CachedSets(), 2u);
  // Age counts updates, not ticks: these loops never move the tick, yet set 1 survives the first
  // 500 steps and is gone after 1000 more.
  for (int i = 0; i < 500; ++i) aging.Step();
  EXPECT_TRUE(aging.animator.Cached(1, 77));  // not yet 999 updates old: kept
  for (int i = 0; i < 1000; ++i) aging.Step();
  EXPECT_FALSE(aging.animator.Cached(1, 77));  // only the cache held it
  EXPECT_TRUE(aging.animator.Cached(2, 77));   // the base channel still plays it
}

TEST(EntityAnimator, AFinishedActionEmptiesItsChannel) {
  AnimatorRig rig;
  rig.animator.RequestAction(2);
  ASSERT_TRUE(rig.StepUntil([&] { return rig.animator.action.current.sequenceId == 2; }));
  // The bound of ten ticks turns an action that never ends into a failed expectation instead of an
  // endless loop.
  for (int i = 0; i < 10 && rig.animator.ended.empty(); ++i) rig.Ticks(1);
  EXPECT_EQ(rig.animator.finished, std::vector<int32_t>{2});
  EXPECT_EQ(rig.animator.ended, std::vector<int32_t>{2});
  EXPECT_TRUE(rig.animator.action.current.Empty());

  AnimatorRig keeps;
  keeps.animator.keepAction = true;
  keeps.animator.RequestAction(2);
  ASSERT_TRUE(keeps.StepUntil([&] { return keeps.animator.action.current.sequenceId == 2; }));
  keeps.Ticks(5);
  // With the hook answering true, the action is reported finished but neither told ended nor
  // removed. Only the fact of the call is checked, not how often it came.
  EXPECT_FALSE(keeps.animator.finished.empty());
  EXPECT_TRUE(keeps.animator.ended.empty());
  EXPECT_EQ(keeps.animator.action.current.sequenceId, 2);
}

}  // namespace
}  // namespace hlx
