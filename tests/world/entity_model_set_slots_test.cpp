// The four animation slots of an entity model set: queueing, secondary
// animations, stopping actions, reset, placement and the per-frame step.
#include <gtest/gtest.h>

#include "tests/world/SequenceTestData.h"
#include "world/mapsquare/EntityModelSet.h"

namespace hlx {
namespace {

using test::PumpUntil;
using test::TestSequenceSource;

// Appends the address of each model it is told to place, in call order. The vector belongs to the
// test and is held by reference, so it must be alive during placement; the entries keep no model
// alive.
class RecordingPart final : public EntityModelPart {
 public:
  explicit RecordingPart(std::vector<const RenderModel*>& placed) : placed_(placed) {}
  void Place(RenderModel& model, const Matrix&, AnimationPlayer*) override { placed_.push_back(&model); }
  void Draw(DrawQueueTable&, SceneDrawHost&, const RenderView&, const FeatureSet&) override {}

 private:
  std::vector<const RenderModel*>& placed_;
};

// Returns 7, which differs from the 0 of a set without an action, so the answer of
// StopActionAnimations shows whether this hook was reached.
class ReapplyingSet final : public EntityModelSet {
 public:
  int32_t ReapplyAction(int32_t id) override {
    reapplied = id;
    return 7;
  }
  int32_t reapplied = -1;
};

// Each row gives the playing action, the queued one and the request, followed by the expected
// answer and queue. An id that is already queued is accepted but keeps its old start, 4 and not 9.
// A start of 0 counts as none given, so 7 replaces 6 and takes over its 4.
TEST(EntityModelSetSlots, QueueingActions) {
  const struct {
    const char* name;
    int32_t actionId;
    bool actionPlays;
    int32_t queuedId, queuedStart;
    int32_t id, start;
    int32_t answer, nextId, nextStart;
  } cases[] = {
      {"none", -1, false, -1, 0, -1, 3, 0, -1, 0},
      {"already queued", -1, false, 5, 4, 5, 9, 1, 5, 4},
      {"the playing action is refused", 5, true, 6, 4, 5, 9, 0, 6, 4},
      {"the same id without instance queues", 5, false, -1, 0, 5, 9, 1, 5, 9},
      {"start 0 keeps the previous start", -1, false, 6, 4, 7, 0, 1, 7, 4},
      {"a new start replaces", -1, false, 6, 4, 7, 2, 1, 7, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EntityModelSet set;
    set.actionSlot.id = c.actionId;
    // It is the instance that makes an action count as playing. With the same id 5, the row with
    // an instance is refused and the row without one is queued.
    if (c.actionPlays) set.actionSlot.instance = MakeShared<SequenceInstance>(nullptr, c.actionId, 0, 0, 0, 0);
    set.nextActionSlot.id = c.queuedId;
    set.nextActionSlot.startValue = c.queuedStart;
    EXPECT_EQ(set.QueueActionAnimation(false, c.id, c.start, 1), c.answer);
    EXPECT_EQ(set.nextActionSlot.id, c.nextId);
    EXPECT_EQ(set.nextActionSlot.startValue, c.nextStart);
  }
  // An armed queue with a gate id is gated.
  EntityModelSet gated;
  // Arming takes its opening point from the gate id already in the queued slot: closed at 39, open
  // from 40 on.
  gated.nextActionSlot.gateId = 40;
  EXPECT_EQ(gated.QueueActionAnimation(true, 3, 0, 0), 1);
  EXPECT_EQ(gated.nextActionSlot.gated, 1);
  EXPECT_FALSE(gated.nextActionSlot.gate.IsOpen(39));
  EXPECT_TRUE(gated.nextActionSlot.gate.IsOpen(40));
}

TEST(EntityModelSetSlots, SecondaryAnimation) {
  SharedRef<RenderModel> model = MakeShared<RenderModel>();
  EntityModelSet set;
  set.baseSlot.id = 4;
  set.baseSlot.model = model;
  set.baseSlot.instance = MakeShared<SequenceInstance>(nullptr, 4, 0, 0, 0, 0);
  set.PlaySecondaryAnimation(4, 9, false);  // the base plays it: its value byte changes
  // The value is written to the slot and to its running instance alike. The base goes on playing,
  // and the secondary slot is left empty.
  EXPECT_EQ(set.baseSlot.valueByte, 9);
  EXPECT_EQ(set.baseSlot.instance->valueByte, 9);
  EXPECT_EQ(set.secondarySlot.id, -1);
  // Forcing does not help an id of -1: the request is dropped.
  set.PlaySecondaryAnimation(-1, 2, true);
  EXPECT_EQ(set.secondarySlot.id, -1);
  set.PlaySecondaryAnimation(4, 3, true);  // forced: the secondary slot restarts it
  // The base is playing 4 here too, but the forced flag skips the in-place change, so the
  // animation goes to the secondary slot with its restart mark set.
  EXPECT_EQ(set.secondarySlot.id, 4);
  EXPECT_EQ(set.secondarySlot.valueByte, 3);
  EXPECT_EQ(set.secondarySlot.restart, 1);
}

TEST(EntityModelSetSlots, StoppingActions) {
  ReapplyingSet set;
  EXPECT_EQ(set.StopActionAnimations(), 0);  // no action, no player: readiness 0
  EXPECT_EQ(set.reapplied, -1);
  set.actionSlot.id = 12;
  set.nextActionSlot.id = 13;
  // The id of the playing action, 12, goes to the hook. The queued 13 is dropped without being
  // reapplied, and both slots end at -1.
  EXPECT_EQ(set.StopActionAnimations(), 7);
  EXPECT_EQ(set.reapplied, 12);
  EXPECT_EQ(set.actionSlot.id, -1);
  EXPECT_EQ(set.nextActionSlot.id, -1);
}

TEST(EntityModelSetSlots, ResetKeepsTheMainModelWhileAnAnimationStays) {
  EntityModelSet set;
  std::vector<const RenderModel*> placed;
  set.parts.push_back(AttachedModelPart{1, std::make_unique<RecordingPart>(placed), nullptr});
  set.mainModel = MakeShared<RenderModel>();
  set.defaultModel = MakeShared<RenderModel>();
  set.valueA = 30;
  set.Reset();  // every slot cleared: the main model goes
  EXPECT_FALSE(set.mainModel);
  EXPECT_FALSE(set.defaultModel);
  EXPECT_TRUE(set.parts.empty());
  // Reset carries valueA over into valueB, so the 30 set above turns up there.
  EXPECT_EQ(set.valueB, 30);

  // An animation still in the base slot keeps the main model (the slots are cleared all the same).
  EntityModelSet kept;
  kept.mainModel = MakeShared<RenderModel>();
  kept.baseSlot.id = 3;
  kept.baseSlot.instance = MakeShared<SequenceInstance>(nullptr, 3, 0, 0, 0, 0);
  kept.Reset();
  // Whether the main model stays is decided by what the slots held on entry. Clearing them before
  // that decision would lose the model, since the base slot is empty by the end.
  EXPECT_TRUE(kept.mainModel);
  EXPECT_EQ(kept.baseSlot.id, -1);
  EXPECT_FALSE(kept.baseSlot.instance);
}

TEST(EntityModelSetSlots, PlacementFollowsTheOpenActionElseTheBase) {
  SharedRef<RenderModel> baseModel = MakeShared<RenderModel>();
  SharedRef<RenderModel> actionModel = MakeShared<RenderModel>();
  SharedRef<RenderModel> defaultModel = MakeShared<RenderModel>();
  std::vector<const RenderModel*> placed;
  EntityModelSet set;
  set.parts.push_back(AttachedModelPart{0, nullptr, std::make_shared<RecordingPart>(placed)});
  set.baseSlot.instance = MakeShared<SequenceInstance>(nullptr, 1, 0, 0, 0, 0);
  set.baseSlot.model = baseModel;
  set.actionSlot.instance = MakeShared<SequenceInstance>(nullptr, 2, 0, 0, 0, 0);
  set.actionSlot.model = actionModel;
  // Opens at 50, so the calls at 49 and 50 fall on either side of the limit while both slots have
  // an instance and a model.
  set.actionSlot.gate.Arm(50);
  set.defaultModel = defaultModel;
  Matrix m;
  m.m[12] = 5.0f;
  set.SetTransform(m, 49);  // the action's gate is closed: the base's model
  set.SetTransform(set.transform, 50);  // open (and the source is the transform itself)
  // Both instances go, and their ids were never set, so no slot plays or waits. That is the state
  // in which the default model is used.
  set.baseSlot.instance.Reset();
  set.actionSlot.instance.Reset();
  set.SetTransform(m, 0);  // no slot plays, none waits: the default model
  set.secondarySlot.id = 4;
  set.SetTransform(m, 0);  // a secondary waits: nothing placed
  // Four calls leave three entries: base, action, default, and nothing for the last one, where a
  // waiting secondary holds back even the default model.
  EXPECT_EQ(placed, (std::vector<const RenderModel*>{baseModel.get(), actionModel.get(), defaultModel.get()}));
  EXPECT_EQ(set.transform.m[12], 5.0f);
}

TEST(EntityModelSetSlots, SlotStartHonoursItsGate) {
  TestSequenceSource source;
  AssetWorkerPool pool(nullptr, nullptr, 1);
  AnimationSlot slot;
  slot.id = 1;
  slot.instance = SequenceInstance::CreatePooled(&pool, &source, 1, 0, 0, 0, 0);
  // No gate is set yet, so this refusal comes from the sequence data, which has not loaded.
  EXPECT_FALSE(slot.Start(0, 0));  // not ready
  ASSERT_TRUE(PumpUntil(pool, [&] { return slot.instance->Update(&source, 0, nullptr, 0, 0); }));
  slot.gated = 1;
  slot.gate.Arm(20);
  slot.startValue = 3;
  // The first argument is held against the gate, 19 < 20, and the second is the tick playback
  // starts from. A refused start changes nothing, so startValue is still 3 for the next try.
  EXPECT_FALSE(slot.Start(19, 5));
  EXPECT_EQ(slot.started, 0);
  EXPECT_TRUE(slot.Start(20, 5));
  EXPECT_EQ(slot.started, 1);
  // A successful start uses the value up: the 3 moves into the state's delay and the slot goes
  // back to 0, so a later start does not delay again.
  EXPECT_EQ(slot.startValue, 0);
  EXPECT_EQ(slot.instance->state->delay, 3);
  EXPECT_EQ(slot.instance->state->currentTick, 5);
  EXPECT_TRUE(slot.Start(0, 6));  // started: the (cancelled) gate asks nothing more
  slot.Clear();
  EXPECT_EQ(slot.id, -1);
  EXPECT_FALSE(slot.instance);
  // Clear empties the id and the instance but leaves this field. It is still 5, from the call that
  // started the slot, and not 6 from the later call.
  EXPECT_EQ(slot.secondValue, 5);
  pool.Stop();
}

TEST(EntityModelSetSlots, TheFrameStepPromotesTheQueuedActionAndBindsIt) {
  TestSequenceSource source;
  AssetWorkerPool pool(nullptr, nullptr, 2);
  SharedRef<EntityModelSet> set = EntityModelSet::Create(&pool, &source, 1, 2, [] {});
  ASSERT_TRUE(set);
  set->baseSlot.id = 1;
  EXPECT_EQ(set->QueueActionAnimation(false, 2, 0, 0), 1);
  // Stays 0 while both sequences load, so the short action cannot run out before the two slots
  // have started.
  int32_t tick = 0;
  ASSERT_TRUE(PumpUntil(pool, [&] {
    set->UpdateSlots(0, nullptr, 0, tick, 0);
    return set->actionSlot.started != 0 && set->baseSlot.started != 0;
  }));
  // Promotion moves the id from the queue into the action slot, leaving the queue free for another
  // request.
  EXPECT_EQ(set->nextActionSlot.id, -1);
  EXPECT_EQ(set->actionSlot.id, 2);
  ASSERT_TRUE(set->player);
  // Both slots have started by now, and the action takes the player's primary slot ahead of the
  // base.
  EXPECT_EQ(set->player->slots[AnimationPlayer::kRequestedPrimary].sequence, set->actionSlot.instance->state->sequence);
  // The two-tick action finishes; the base plays again.
  for (tick = 1; tick < 8 && set->actionSlot.id != -1; ++tick) set->UpdateSlots(0, nullptr, 0, tick, 0);
  EXPECT_EQ(set->actionSlot.id, -1);
  // The base needs no new request: its slot kept its instance during the action, and the frame
  // step binds that sequence again once the action slot is empty.
  EXPECT_EQ(set->player->slots[AnimationPlayer::kRequestedPrimary].sequence, set->baseSlot.instance->state->sequence);
  set.Reset();
  pool.Stop();
}

}  // namespace
}  // namespace hlx
