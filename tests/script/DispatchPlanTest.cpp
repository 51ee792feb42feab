// The loop's fused steps run exactly as their instructions one by one: the
// same results, the same end, the same instruction count, under any budget.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script/vm/DispatchPlan.h"
#include "tests/script/ScriptTestSupport.h"

namespace hlx::test {
namespace {

constexpr const char* kPrograms = R"(
script 1 "sum"
  locals 3 0 0
  int 10
  op @PopIntLocal 2
loop:
  op @PushIntLocal 1
  op @PushIntLocal 0
  op @AddInts
  op @PopIntLocal 1
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @PopIntLocal 0
  op @PushIntLocal 0
  op @PushIntLocal 2
  jump @BranchIfLess loop
  op @PushIntLocal 1
  op @ReturnFromScript
end
script 2 "inside"
  locals 2 0 0
  int 3
  op @PopIntLocal 1
  op @PushIntLocal 0
  jump @Jump middle
  op @PushIntLocal 0
middle:
  int 5
  op @AddInts
  op @PopIntLocal 0
  op @PushIntLocal 0
  int 7
  jump @BranchIfLess again
  op @PushIntLocal 0
  op @ReturnFromScript
again:
  op @PushIntLocal 0
  op @ReturnFromScript
end
script 4 "fib"
  locals 1 0 0
  args 1 0 0
  op @PushIntLocal 0
  int 2
  jump @BranchIfLess base
  op @PushIntLocal 0
  int 1
  op @SubtractInts
  op @CallScript 4
  op @PushIntLocal 0
  int 2
  op @SubtractInts
  op @CallScript 4
  op @AddInts
  op @ReturnFromScript
base:
  op @PushIntLocal 0
  op @ReturnFromScript
end
script 5 "fibmain"
  locals 1 0 0
  int 5
  op @PopIntLocal 0
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @CallScript 4
  op @PushIntLocal 0
  int -3
  op @SubtractInts
  op @ReturnFromScript
end
script 6 "count"
  locals 2 0 0
loop:
  op @PushIntLocal 0
  op @PushIntLocal 0
  op @AddInts
  op @PopIntLocal 1
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @PopIntLocal 0
  op @PushIntLocal 0
  int 9
  jump @BranchIfLess loop
  op @PushIntLocal 1
  op @ReturnFromScript
end
script 7 "farjump"
  locals 1 0 0
  int 1
  op @Jump 50
  op @ReturnFromScript
end
script 8 "falloff"
  locals 1 0 0
  int 1
  op @PopIntLocal 0
end
script 3 "badlocal"
  locals 1 0 0
  op @PushIntLocal 0
  op @PushIntLocal 5
  op @AddInts
  op @PopIntLocal 0
  op @ReturnFromScript
end
)";

struct Outcome {
  ScriptStatus status;
  uint32_t count;
  std::vector<int32_t> ints;
  bool operator==(const Outcome&) const = default;
};

Outcome RunWith(Machine& machine, std::shared_ptr<const Script> script, uint32_t limit) {
  ScriptState* state = machine.runner.AcquireState(script);
  EXPECT_NE(state, nullptr);
  machine.runner.RunScript(script, limit, *state);
  Outcome outcome{machine.runner.LastStatus(), machine.runner.InstructionCount(), {}};
  for (int32_t i = 0; i < state->intStackSize; ++i) outcome.ints.push_back(state->intStack[i]);
  return outcome;
}

TEST(DispatchPlanTest, FusedStepsEndAndCountAsTheirInstructions) {
  Machine machine;
  machine.Load(kPrograms);
  // Script 5 calls 4 (fib of 6) with "a + k" and "a - k" arguments.
  const std::vector<std::pair<uint32_t, uint32_t>> cases = {{1, 130}, {2, 130}, {3, 130}, {5, 400},
                                                            {6, 120}, {7, 6},   {8, 6}};
  // Every callee is decoded first: a call that decodes its callee is charged
  // for it, which only the first run would pay.
  for (uint32_t id = 1; id <= 8; ++id) {
    std::shared_ptr<const Script> loaded;
    machine.cache.GetScript(id, loaded);
  }
  for (const auto& [id, limits] : cases) {
    std::shared_ptr<const Script> planned;
    ASSERT_EQ(machine.cache.GetScript(id, planned), ScriptLoad::Ready);
    ASSERT_EQ(planned->dispatchPlan.size(), planned->opcodes.size() + 1);
    EXPECT_EQ(planned->dispatchPlan.back(), kRanOff);
    auto stepwise = std::make_shared<Script>(*planned);
    stepwise->dispatchPlan.clear();
    // Every budget from none to past the end: each one ends both runs alike.
    for (uint32_t limit = 0; limit < limits; ++limit) {
      const Outcome fused = RunWith(machine, planned, limit);
      const Outcome single = RunWith(machine, stepwise, limit);
      EXPECT_EQ(fused, single) << "script " << id << ", limit " << limit;
    }
  }
  std::shared_ptr<const Script> sum;
  ASSERT_EQ(machine.cache.GetScript(1, sum), ScriptLoad::Ready);
  EXPECT_EQ(RunWith(machine, sum, ScriptRunner::kHookLimit).ints, (std::vector<int32_t>{45}));
  std::shared_ptr<const Script> fibMain;
  ASSERT_EQ(machine.cache.GetScript(5, fibMain), ScriptLoad::Ready);
  EXPECT_EQ(RunWith(machine, fibMain, ScriptRunner::kHookLimit).ints, (std::vector<int32_t>{8, 8}));
  std::shared_ptr<const Script> count;
  ASSERT_EQ(machine.cache.GetScript(6, count), ScriptLoad::Ready);
  EXPECT_EQ(RunWith(machine, count, ScriptRunner::kHookLimit).ints, (std::vector<int32_t>{16}));
}

TEST(DispatchPlanTest, OnlySequencesNoJumpLandsInsideAreFused) {
  Machine machine;
  machine.Load(kPrograms);
  std::shared_ptr<const Script> sum;
  ASSERT_EQ(machine.cache.GetScript(1, sum), ScriptLoad::Ready);
  EXPECT_EQ(sum->dispatchPlan[2], kAddLocalsToLocal);
  EXPECT_EQ(sum->dispatchPlan[6], kStepThenBranchIfLocalsLess);
  // The fused parts keep their own kinds, for a step that cannot run whole.
  EXPECT_EQ(sum->dispatchPlan[10], kBranchIfLocalsLess);
  std::shared_ptr<const Script> count;
  ASSERT_EQ(machine.cache.GetScript(6, count), ScriptLoad::Ready);
  EXPECT_EQ(count->dispatchPlan[4], kStepThenBranchIfLocalLessConstant);
  EXPECT_EQ(sum->dispatchPlan[10], kBranchIfLocalsLess);
  std::shared_ptr<const Script> inside;
  ASSERT_EQ(machine.cache.GetScript(2, inside), ScriptLoad::Ready);
  // The jump lands on the constant of "local 0, 5, add, pop": not fused.
  EXPECT_EQ(inside->dispatchPlan[4], kPushIntLocal);
  EXPECT_EQ(inside->dispatchPlan[8], kBranchIfLocalLessConstant);
  std::shared_ptr<const Script> fib;
  ASSERT_EQ(machine.cache.GetScript(4, fib), ScriptLoad::Ready);
  EXPECT_EQ(fib->dispatchPlan[0], kBranchIfLocalLessConstant);
  EXPECT_EQ(fib->dispatchPlan[3], kPushLocalMinusConstant);
  EXPECT_EQ(fib->dispatchPlan[6], kCall);
  std::shared_ptr<const Script> fibMain;
  ASSERT_EQ(machine.cache.GetScript(5, fibMain), ScriptLoad::Ready);
  EXPECT_EQ(fibMain->dispatchPlan[2], kPushLocalPlusConstant);
  EXPECT_EQ(fibMain->dispatchPlan[6], kPushLocalMinusConstant);
  // What the plan cannot prove runs through the table, which ends the run
  // with an error: a local outside the script's, a jump out of it; and a run
  // that falls off the end ends at the plan's last entry.
  for (const auto& [id, unproven] : std::vector<std::pair<uint32_t, size_t>>{{3, 1}, {7, 1}, {8, 2}}) {
    std::shared_ptr<const Script> bad;
    ASSERT_EQ(machine.cache.GetScript(id, bad), ScriptLoad::Ready);
    EXPECT_EQ(bad->dispatchPlan[unproven], id == 8 ? kRanOff : kOther) << id;
    EXPECT_EQ(RunWith(machine, bad, ScriptRunner::kHookLimit).status, ScriptStatus::Error) << id;
  }
}

}  // namespace
}  // namespace hlx::test
