// Rules of the world kinds beyond decoding: goal evaluation (the progress
// vectors, locks, eligibility, prerequisites evaluated once, cycles, and the
// divisions the data could make by zero), goal lists, transforms, item
// templates and the item provider's language texts.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "definitions/bulk/DefinitionPool.h"
#include "definitions/types/ContentProviders.h"
#include "definitions/types/GoalDefinition.h"
#include "definitions/types/GoalLists.h"

namespace hlx {
namespace {

struct TestState final : PlayerStateReader {
  std::map<int32_t, int32_t> stats, variables, varBits;
  std::map<int32_t, bool> thresholds;
  int32_t StatLevel(int32_t stat) override { return stats.count(stat) ? stats[stat] : 0; }
  int32_t VariableValue(int32_t id) override { return variables.count(id) ? variables[id] : 0; }
  int32_t VarBitValue(int32_t id) override { return varBits.count(id) ? varBits[id] : 0; }
  bool AnyThresholdMet(int32_t id) override { return thresholds.count(id) && thresholds[id]; }
};

// Goals by id from a table instead of a store; counts its lookups.
class TableGoals final : public GoalDefinitionProvider {
 public:
  TableGoals() : GoalDefinitionProvider(CachePolicy::kNone, nullptr, nullptr, &key_, 0) {}
  DefinitionRef<GoalDefinition> FindGoal(int32_t id, const AssetStatus** status = nullptr) override {
    ++lookups;
    if (pending.count(id)) {
      if (status) *status = &kAssetPending;
      return {};
    }
    auto at = goals.find(id);
    if (status) *status = at != goals.end() ? &kAssetDone : &kAssetFailed;
    return at != goals.end() ? at->second : DefinitionRef<GoalDefinition>();
  }
  uint32_t GoalIdBound() const override { return bound; }
  GoalDefinition& Add(int32_t id) {
    DefinitionRef<GoalDefinition> goal = MakePooledDefinition<GoalDefinition>(this, id);
    goals[id] = goal;
    return *goal;
  }

  std::map<int32_t, DefinitionRef<GoalDefinition>> goals;
  std::map<int32_t, bool> pending;
  uint32_t bound = 0;
  int lookups = 0;

 private:
  // Static: the base reads it while constructing, before any member is.
  static inline const DefinitionKindKey key_{85, 7};
};

GoalCriterion Crit(int32_t slot, std::vector<uint32_t> ids, int32_t threshold = -1, int32_t bit = -1) {
  GoalCriterion c;
  c.slot = slot;
  c.ids = std::move(ids);
  c.threshold = threshold;
  c.bit = bit;
  return c;
}

// Two slots: slot 0 two stat sums (thresholds 10 and 20, levels 5 and 20),
// slot 1 a met variable bit.
GoalDefinition& TwoSlotGoal(TableGoals& goals, int32_t id, int32_t needed) {
  GoalDefinition& g = goals.Add(id);
  g.completion[0] = {Crit(0, {1}, 10), Crit(0, {2}, 20)};
  g.completion[3] = {Crit(1, {50}, 1, 3)};
  g.completionRequired = {2, 1};
  g.completionSlotsNeeded = needed;
  g.PostDecode();
  return g;
}

TEST(GoalEvaluation, ProgressVectorsAndCompletion) {
  TableGoals goals;
  TestState state;
  state.stats = {{1, 5}, {2, 20}};
  state.variables = {{50, 1 << 3}};
  GoalDefinition& two = TwoSlotGoal(goals, 1, 2);
  EXPECT_EQ(two.completionSlotWeights, (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(two.EvaluateOnce(state, 0), 3750 + 5000);
  GoalDefinition& one = TwoSlotGoal(goals, 2, 1);
  EXPECT_EQ(one.EvaluateOnce(state, 0), kGoalComplete);
  one.disabled = true;
  EXPECT_EQ(one.EvaluateOnce(state, 0), kGoalDisabled);
  // Three slots, two needed: the two largest slot progresses.
  GoalDefinition& three = goals.Add(3);
  three.completion[0] = {Crit(0, {1}, 10), Crit(1, {1}, 20), Crit(2, {1}, 100)};
  three.completionRequired = {1, 1, 1};
  three.completionSlotsNeeded = 2;
  three.PostDecode();
  // base 5000, each slot weight 5000: 2500, 1250, 250.
  EXPECT_EQ(three.EvaluateOnce(state, 0), 2500 + 1250);
  // More slots needed than there are: every slot counts.
  three.completionSlotsNeeded = 5;
  EXPECT_EQ(three.EvaluateOnce(state, 0), 1000 + 500 + 100);  // base 2000
}

TEST(GoalEvaluation, FirstDayAndEligibility) {
  TableGoals goals;
  TestState state;
  GoalDefinition& g = goals.Add(1);
  g.completion[0] = {Crit(0, {1}, 10)};
  g.firstDay = 7;
  g.PostDecode();
  state.stats[1] = 5;
  EXPECT_EQ(g.EvaluateOnce(state, 6), kGoalLocked);
  EXPECT_EQ(g.EvaluateOnce(state, 7), 5000);
  state.stats[1] = 10;
  EXPECT_EQ(g.EvaluateOnce(state, 6), kGoalComplete);

  // Eligibility not met on an available day: NotEligible, kept in the memo.
  GoalDefinition& e = goals.Add(2);
  e.completion[0] = {Crit(0, {1}, 100)};
  e.eligibility[0] = {{Crit(0, {3}, 50)}};
  e.PostDecode();
  EXPECT_EQ(e.eligibilityRequired, (std::vector<uint32_t>{1}));
  EXPECT_EQ(e.eligibilitySlotsNeeded, 1);
  GoalMemo memo;
  EXPECT_EQ(e.Evaluate(state, 0, memo), kGoalNotEligible);
  ASSERT_NE(memo.Find(2), nullptr);
  EXPECT_EQ(*memo.Find(2), kGoalNotEligible);
  EXPECT_EQ(GoalEligibility(e, state, 0), 0);
  state.stats[3] = 50;
  EXPECT_EQ(GoalEligibility(e, state, 0), 1);
  EXPECT_EQ(e.EvaluateOnce(state, 0), 1000);

  // A variable bit with threshold 0: completion always met, eligibility needs the bit.
  GoalDefinition& b = goals.Add(3);
  b.completion[3] = {Crit(0, {9}, 0, 2)};
  b.eligibility[3] = {{Crit(0, {9}, 0, 2)}};
  b.PostDecode();
  state.variables[9] = 0;
  EXPECT_EQ(GoalEligibility(b, state, 0), 0);
  EXPECT_EQ(b.EvaluateOnce(state, 0), kGoalComplete);  // completion is settled before eligibility
  state.variables[9] = 4;
  EXPECT_EQ(GoalEligibility(b, state, 0), 1);
  EXPECT_EQ(b.EvaluateOnce(state, 0), kGoalComplete);

  // No eligibility criteria: required stays empty, slots needed 0; no completion criteria: (0), 1, (0).
  GoalDefinition& none = goals.Add(4);
  none.PostDecode();
  EXPECT_TRUE(none.eligibilityRequired.empty());
  EXPECT_EQ(none.eligibilitySlotsNeeded, 0);
  EXPECT_EQ(none.completionRequired, (std::vector<uint32_t>{0}));
  EXPECT_EQ(none.completionSlotsNeeded, 1);
  EXPECT_EQ(none.completionSlotWeights, (std::vector<uint32_t>{0}));
  // Its slot has weight 0 (no division by zero): no progress.
  EXPECT_EQ(none.EvaluateOnce(state, 0), 0);
}

TEST(GoalEvaluation, PrerequisitesAreEvaluatedOnceAndLockedOnesHoldTheSlot) {
  TableGoals goals;
  TestState state;
  // Goal 10 is locked (first day far ahead); goal 11 is complete.
  GoalDefinition& locked = goals.Add(10);
  locked.completion[0] = {Crit(0, {1}, 10)};
  locked.firstDay = 30000;
  locked.PostDecode();
  GoalDefinition& complete = goals.Add(11);
  complete.completion[0] = {Crit(0, {1}, 0)};
  complete.PostDecode();

  GoalDefinition& g = goals.Add(1);
  g.completion[5] = {Crit(0, {10}), Crit(0, {10})};
  g.PostDecode();
  GoalMemo memo;
  goals.lookups = 0;
  EXPECT_EQ(g.Evaluate(state, 0, memo), kGoalLocked);  // both criteria locked: the slot is held
  EXPECT_EQ(goals.lookups, 1);                         // one evaluation of goal 10
  ASSERT_NE(memo.Find(10), nullptr);
  EXPECT_EQ(*memo.Find(10), kGoalLocked);

  GoalDefinition& h = goals.Add(2);
  h.completion[5] = {Crit(0, {11}), Crit(1, {10})};
  h.completionRequired = {1, 1};
  h.PostDecode();
  // Slot 0 done (11 complete), slot 1 held: done + held reach N = 2.
  EXPECT_EQ(h.EvaluateOnce(state, 0), kGoalLocked);

  // The points total counts prerequisites met on the way.
  complete.points = 5;
  g.points = 3;
  goals.bound = 12;
  EXPECT_EQ(GoalPointsTotal(goals, state), 5);
}

TEST(GoalEvaluation, APrerequisiteCycleTerminates) {
  TableGoals goals;
  TestState state;
  GoalDefinition& a = goals.Add(1);
  a.completion[5] = {Crit(0, {2})};
  a.eligibility[5] = {{Crit(0, {2})}};
  a.PostDecode();
  GoalDefinition& b = goals.Add(2);
  b.completion[5] = {Crit(0, {1})};
  b.PostDecode();
  GoalDefinition& self = goals.Add(3);
  self.completion[5] = {Crit(0, {3})};
  self.PostDecode();
  GoalMemo memo;
  EXPECT_EQ(a.Evaluate(state, 0, memo), kGoalNotEligible);
  EXPECT_EQ(self.EvaluateOnce(state, 0), 0);
  // A long chain stops at the depth limit instead of exhausting the stack.
  for (int32_t id = 100; id < 100 + 3 * GoalDefinition::kMaxPrerequisiteDepth; ++id) {
    GoalDefinition& link = goals.Add(id);
    link.completion[5] = {Crit(0, {static_cast<uint32_t>(id + 1)})};
    link.PostDecode();
  }
  EXPECT_EQ(goals.goals[100]->EvaluateOnce(state, 0), 0);
}

TEST(GoalEvaluation, DivisionsByZeroAreAnswered) {
  TableGoals goals;
  TestState state;
  state.stats[1] = -7;
  // No slot needed (opcode 31 gave 0): base 0.
  GoalDefinition& g = goals.Add(1);
  g.completion[0] = {Crit(0, {1}, 5)};
  g.completionSlotsNeeded = 0;
  g.PostDecode();
  EXPECT_EQ(g.EvaluateOnce(state, 0), kGoalLocked);  // zero slots reach N = 0
  // Threshold 0 with a negative sum: met? no (-7 < 0), and no term.
  GoalDefinition& t = goals.Add(2);
  t.completion[0] = {Crit(0, {1}, 0), Crit(0, {1}, 0)};
  t.completionRequired = {2};
  t.PostDecode();
  EXPECT_EQ(t.EvaluateOnce(state, 0), 0);
  // A slot without completion criteria (weight divisor 0).
  GoalDefinition& w = goals.Add(3);
  w.completion[0] = {Crit(1, {1}, 100)};
  w.completionRequired = {0, 1};
  w.PostDecode();
  EXPECT_EQ(w.completionSlotWeights, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(w.EvaluateOnce(state, 0), (-7 * 5000) / 100);
}

TEST(GoalLists, UpcomingAndCategoryLists) {
  TableGoals goals;
  goals.bound = 6;
  auto add = [&](int32_t id, int32_t firstDay, int32_t category, int32_t sub, bool disabled) {
    GoalDefinition& g = goals.Add(id);
    g.firstDay = firstDay;
    g.category = category;
    g.subCategory = sub;
    g.disabled = disabled;
  };
  add(0, 9000, 4, -1, false);
  add(1, 9000, 4, 0, true);
  add(2, 100, 4, 0, false);
  add(5, 9500, 5, 0, false);
  // A fresh list asked first for day 0 is built for it.
  EXPECT_EQ(GoalLists().Upcoming(0, goals), (GoalIdList{0, 2, 5}));
  GoalLists lists;
  EXPECT_EQ(lists.Upcoming(8999, goals), (GoalIdList{0, 5}));
  EXPECT_EQ(lists.Upcoming(9000, goals), (GoalIdList{5}));
  goals.lookups = 0;
  lists.Upcoming(9000, goals);
  EXPECT_EQ(goals.lookups, 0);  // same day: no new lookups
  EXPECT_EQ(lists.GoalListsByCategory(4, -1, goals), (GoalIdList{0}));
  EXPECT_EQ(lists.GoalListsByCategory(4, 0, goals), (GoalIdList{2}));
  EXPECT_EQ(lists.CategoryMemoSize(), 2u);
  // A goal pending when its category list was built stays out of it.
  goals.pending[3] = true;
  add(3, 0, 6, 0, false);
  EXPECT_TRUE(lists.GoalListsByCategory(6, 0, goals).empty());
  goals.pending.clear();
  EXPECT_TRUE(lists.GoalListsByCategory(6, 0, goals).empty());
  // The day number: 27 February 2002 is day 0.
  EXPECT_EQ(GoalDayNumber(0, 11745LL * 86400), 0);
  EXPECT_EQ(GoalDayNumber(86400000, 11745LL * 86400 + 5), 1);
}

TEST(ItemRules, LanguageTextsAndTemplates) {
  DefinitionKindKey key{10, 8};
  ItemDefinitionProvider french(CachePolicy::kNone, nullptr, nullptr, &key, 0, true, 2);
  DefinitionRef<ItemDefinition> item = MakePooledDefinition<ItemDefinition>(&french, 1);
  EXPECT_EQ(item->optionTexts[2].View(), "Prendre");
  EXPECT_EQ(item->optionTexts[5].View(), "Examiner");
  EXPECT_EQ(item->optionTexts[10].View(), "Poser");

  ItemDefinitionProvider none(CachePolicy::kNone, nullptr, nullptr, &key, 0, true, 4);
  DefinitionRef<ItemDefinition> templ = MakePooledDefinition<ItemDefinition>(&none, 2);
  DefinitionRef<ItemDefinition> source = MakePooledDefinition<ItemDefinition>(&none, 3);
  DefinitionRef<ItemDefinition> noted = MakePooledDefinition<ItemDefinition>(&none, 4);
  EXPECT_TRUE(templ->optionTexts[2].IsEmpty());
  source->value = 1000;
  source->divisor = 4;
  noted->ApplyTemplate(3, *templ, *source, none.DropText());
  EXPECT_EQ(noted->value, 250);
  EXPECT_TRUE(noted->optionTexts[6].IsEmpty());   // no Combine text in language 4
  EXPECT_TRUE(noted->optionTexts[10].IsEmpty());  // nor a Drop text
  source->divisor = 0xFFFF;
  noted->ApplyTemplate(3, *templ, *source, nullptr);
  EXPECT_EQ(noted->value, -1000);
  source->divisor = 0;  // would divide by zero: counts as none
  noted->ApplyTemplate(3, *templ, *source, nullptr);
  EXPECT_EQ(noted->value, -1000);
  source->value = INT32_MIN;
  source->divisor = 0xFFFF;
  noted->ApplyTemplate(3, *templ, *source, nullptr);
  EXPECT_EQ(noted->value, INT32_MIN);  // the quotient kept to 32 bits, no overflow trap

  // Stripping never changes a map shared with the template.
  ByteBuffer params;
  const uint8_t bytes[] = {249, 2, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 2, 0};
  params.Resize(sizeof bytes);
  std::memcpy(params.Data(), bytes, sizeof bytes);
  params.SetPosition(0);
  ASSERT_TRUE(IsDone(source->Decode(params)));
  DefinitionRef<ItemDefinition> shared = MakePooledDefinition<ItemDefinition>(&none, 5);
  shared->ApplyTemplate(1, *templ, *source, nullptr);
  EXPECT_EQ(shared->Params().get(), source->Params().get());
  shared->StripRestrictedParams([](int32_t key) { return key == 5; });
  EXPECT_EQ(shared->IntParam(5, -1), -1);
  EXPECT_EQ(shared->IntParam(6, -1), 2);
  EXPECT_EQ(source->IntParam(5, -1), 1);
}

}  // namespace
}  // namespace hlx
