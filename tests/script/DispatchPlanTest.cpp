// The loop's fused steps run exactly as their instructions one by one: the
// same results, the same end, the same instruction count, under any budget.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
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
script 9 "basefib"
  locals 1 0 0
  args 1 0 0
  op @PushIntLocal 0
  int 2
  jump @BranchIfGreaterOrEqual recurse
  op @PushIntLocal 0
  op @ReturnFromScript
recurse:
  op @PushIntLocal 0
  int 1
  op @SubtractInts
  op @CallScript 9
  op @PushIntLocal 0
  int 2
  op @SubtractInts
  op @CallScript 9
  op @AddInts
  op @ReturnFromScript
end
script 10 "basefibmain"
  int 7
  op @CallScript 9
  op @ReturnFromScript
end
script 12 "down"
  locals 2 0 0
  int 9
  op @PopIntLocal 0
loop:
  op @PushIntLocal 0
  int 4
  op @SubtractInts
  op @PopIntLocal 1
  op @PushIntLocal 1
  op @PopIntLocal 0
  op @PushIntLocal 0
  int 0
  jump @BranchIfGreater loop
  op @PushIntLocal 0
  int 2147483647
  op @SubtractInts
  op @PopIntLocal 1
  op @PushIntLocal 1
  op @ReturnFromScript
end
script 13 "argcalls"
  locals 3 0 0
  int 6
  op @PopIntLocal 0
loop:
  op @PushIntLocal 2
  op @PushIntLocal 1
  op @CallScript 14
  op @PopIntLocal 2
  op @PushIntLocal 2
  op @PushIntLocal 1
  op @CallScript 15
  op @PopIntLocal 2
  op @PushIntLocal 1
  int 1
  op @AddInts
  op @PopIntLocal 1
  op @PushIntLocal 1
  op @PushIntLocal 0
  jump @BranchIfLess loop
  op @PushIntLocal 2
  op @ReturnFromScript
end
script 14 "step"
  locals 4 0 0
  args 2 0 0
  op @PushIntLocal 0
  op @PushIntLocal 1
  op @AddInts
  op @PopIntLocal 2
  op @PushIntLocal 2
  int 1
  op @SubtractInts
  op @PopIntLocal 3
  op @PushIntLocal 3
  int 3
  op @AddInts
  op @ReturnFromScript
end
script 15 "add"
  locals 2 0 0
  args 2 0 0
  op @PushIntLocal 0
  op @PushIntLocal 1
  op @AddInts
  op @ReturnFromScript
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
  int32_t opcode;  // the instruction the run ended at
  std::vector<int32_t> ints;
  bool operator==(const Outcome&) const = default;
};

// Every int comparison's branch in its three shapes: local against a
// constant and local against local (both fused) and constant against local
// (single steps), over counters 0 to 4 against 2. Each branch not taken adds
// its own weight to local 1, which the script answers.
std::string ComparisonProgram() {
  static const char* const kBranches[] = {"BranchIfLess",    "BranchIfEqual",        "BranchIfNotEqual",
                                          "BranchIfGreater", "BranchIfLessOrEqual", "BranchIfGreaterOrEqual"};
  static const char* const kShapes[] = {"op @PushIntLocal 0\n  int 2\n", "op @PushIntLocal 0\n  op @PushIntLocal 2\n",
                                        "int 2\n  op @PushIntLocal 0\n"};
  std::string text = "script 11 \"compare\"\n  locals 3 0 0\n  int 2\n  op @PopIntLocal 2\nloop:\n";
  int weight = 1;
  for (const char* branch : kBranches) {
    for (const char* shape : kShapes) {
      const std::string skip = "skip" + std::to_string(weight);
      text += std::string("  ") + shape + "  jump @" + branch + " " + skip + "\n";
      text += "  op @PushIntLocal 1\n  int " + std::to_string(weight) + "\n  op @AddInts\n  op @PopIntLocal 1\n";
      text += skip + ":\n";
      weight *= 2;
    }
  }
  text += "  op @PushIntLocal 0\n  int 1\n  op @AddInts\n  op @PopIntLocal 0\n  op @PushIntLocal 0\n  int 5\n";
  text += "  jump @BranchIfLess loop\n  op @PushIntLocal 1\n  op @ReturnFromScript\nend\n";
  return text;
}

Outcome RunWith(Machine& machine, std::shared_ptr<const Script> script, uint32_t limit) {
  ScriptState* state = machine.runner.AcquireState(script);
  EXPECT_NE(state, nullptr);
  machine.runner.RunScript(script, limit, *state);
  Outcome outcome{machine.runner.LastStatus(), machine.runner.InstructionCount(), machine.runner.CurrentOpcode(), {}};
  for (int32_t i = 0; i < state->intStackSize; ++i) outcome.ints.push_back(state->intStack[i]);
  return outcome;
}

TEST(DispatchPlanTest, FusedStepsEndAndCountAsTheirInstructions) {
  Machine machine;
  machine.Load(kPrograms);
  machine.Load(ComparisonProgram());
  // Script 5 calls 4 (fib of 6) with "a + k" and "a - k" arguments; 10
  // calls 9 (fib of 7 with its base case first).
  const std::vector<std::pair<uint32_t, uint32_t>> cases = {{1, 130}, {2, 130}, {3, 130}, {5, 400}, {6, 120},
                                                            {7, 6},   {8, 6},   {10, 420}, {11, 720}, {12, 40},
                                                            {13, 200}};
  // Every callee is decoded first: a call that decodes its callee is charged
  // for it, which only the first run would pay.
  for (uint32_t id = 1; id <= 15; ++id) {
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
  // x = add(step(x, i), i) for i below 6, step(a, b) being a + b + 2.
  std::shared_ptr<const Script> argCalls;
  ASSERT_EQ(machine.cache.GetScript(13, argCalls), ScriptLoad::Ready);
  EXPECT_EQ(RunWith(machine, argCalls, ScriptRunner::kHookLimit).ints, (std::vector<int32_t>{42}));
  std::shared_ptr<const Script> baseFibMain;
  ASSERT_EQ(machine.cache.GetScript(10, baseFibMain), ScriptLoad::Ready);
  EXPECT_EQ(RunWith(machine, baseFibMain, ScriptRunner::kHookLimit).ints, (std::vector<int32_t>{13}));
  // 9 counted down by 4 to -3, which less the largest int wraps.
  std::shared_ptr<const Script> down;
  ASSERT_EQ(machine.cache.GetScript(12, down), ScriptLoad::Ready);
  EXPECT_EQ(RunWith(machine, down, ScriptRunner::kHookLimit).ints, (std::vector<int32_t>{2147483646}));
  // Branches not taken over counters 0..4 against 2: less 3, equal 4, not
  // equal 1, greater 3, less or equal 2, greater or equal 2 times (the
  // constant-first shape compares the other way round, which over these
  // counters leaves each count as it is).
  int32_t expected = 0;
  const int32_t notTaken[6] = {3, 4, 1, 3, 2, 2};
  for (int branch = 0; branch < 6; ++branch) {
    for (int shape = 0; shape < 3; ++shape) expected += notTaken[branch] << (branch * 3 + shape);
  }
  std::shared_ptr<const Script> compare;
  ASSERT_EQ(machine.cache.GetScript(11, compare), ScriptLoad::Ready);
  EXPECT_EQ(RunWith(machine, compare, ScriptRunner::kHookLimit).ints, (std::vector<int32_t>{expected}));
}

TEST(DispatchPlanTest, OnlySequencesNoJumpLandsInsideAreFused) {
  Machine machine;
  machine.Load(kPrograms);
  // Where each kind goes, script by script.
  const struct {
    uint32_t script;
    size_t at;
    DispatchKind kind;
  } planned[] = {
      {1, 2, kAddLocalsToLocal},
      {1, 6, kStepThenBranchIfLocalsLess},
      // The fused parts keep their own kinds, for a step that cannot run whole.
      {1, 10, kBranchIfLocalsLess},
      {6, 4, kStepThenBranchIfLocalLessConstant},
      // The jump lands on the constant of "local 0, 5, add, pop": not fused.
      {2, 4, kPushIntLocal},
      {2, 8, kBranchIfLocalLessConstant},
      {4, 0, kBranchIfLocalLessConstant},
      {4, 3, kPushLocalMinusConstant},
      {4, 6, kCall},
      {5, 2, kPushLocalPlusConstant},
      {5, 6, kPushLocalMinusConstant},
      {9, 0, kBranchIfLocalGreaterOrEqualConstant},
      {9, 2, kBranchIfGreaterOrEqual},
      // Two locals as a call's arguments, "a + b" and "a + k" as results.
      {13, 2, kPushLocalsForCall},
      {13, 4, kCall},
      {13, 6, kPushLocalsForCall},
      {14, 8, kPushLocalPlusConstant},
      {15, 0, kPushLocalsSum},
      {12, 2, kSubtractConstantFromLocal},
      {12, 8, kBranchIfLocalGreaterConstant},
      {12, 11, kSubtractConstantFromLocal},
  };
  for (const auto& p : planned) {
    std::shared_ptr<const Script> script;
    ASSERT_EQ(machine.cache.GetScript(p.script, script), ScriptLoad::Ready) << p.script;
    ASSERT_LT(p.at, script->dispatchPlan.size()) << p.script;
    EXPECT_EQ(script->dispatchPlan[p.at], p.kind) << "script " << p.script << ", instruction " << p.at;
  }
  // Each comparison's shapes: local against constant and against local
  // fused, constant against local single steps.
  machine.Load(ComparisonProgram());
  std::shared_ptr<const Script> compare;
  ASSERT_EQ(machine.cache.GetScript(11, compare), ScriptLoad::Ready);
  const uint8_t kinds[6][3] = {
      {kBranchIfLocalLessConstant, kBranchIfLocalsLess, kBranchIfLess},
      {kBranchIfLocalEqualConstant, kBranchIfLocalsEqual, kBranchIfEqual},
      {kBranchIfLocalNotEqualConstant, kBranchIfLocalsNotEqual, kBranchIfNotEqual},
      {kBranchIfLocalGreaterConstant, kBranchIfLocalsGreater, kBranchIfGreater},
      {kBranchIfLocalLessOrEqualConstant, kBranchIfLocalsLessOrEqual, kBranchIfLessOrEqual},
      {kBranchIfLocalGreaterOrEqualConstant, kBranchIfLocalsGreaterOrEqual, kBranchIfGreaterOrEqual},
  };
  for (int branch = 0; branch < 6; ++branch) {
    for (int shape = 0; shape < 3; ++shape) {
      // Two instructions set local 2, then seven per shape; the single
      // steps are named at their branch.
      const size_t at = 2 + static_cast<size_t>(branch * 3 + shape) * 7 + (shape == 2 ? 2 : 0);
      EXPECT_EQ(compare->dispatchPlan[at], kinds[branch][shape]) << branch << " " << shape;
    }
  }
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

// A fused step that would take the int stack past its end runs its first
// instruction alone, so the run fails where it would step by step: 998
// values kept on the stack, two locals pushed for a call whose callee sums
// them (fused both), then a sum that no longer fits.
TEST(DispatchPlanTest, AFusedStepThatWouldOverflowTheStackEndsTheRunAsItsInstructionsWould) {
  Machine machine;
  machine.Load(kPrograms);  // 15 sums its two arguments
  machine.Load(R"(
script 30 "fill"
  locals 2 0 0
loop:
  op @PushIntLocal 0
  op @PushIntLocal 1
  int 1
  op @AddInts
  op @PopIntLocal 1
  op @PushIntLocal 1
  int 998
  jump @BranchIfLess loop
  op @PushIntLocal 0
  op @PushIntLocal 1
  op @CallScript 15
  op @PushIntLocal 0
  op @PushIntLocal 1
  op @AddInts
  op @ReturnFromScript
end
)");
  std::shared_ptr<const Script> callee;
  ASSERT_EQ(machine.cache.GetScript(15, callee), ScriptLoad::Ready);
  EXPECT_EQ(callee->dispatchPlan[0], kPushLocalsSum);
  std::shared_ptr<const Script> planned;
  ASSERT_EQ(machine.cache.GetScript(30, planned), ScriptLoad::Ready);
  EXPECT_EQ(planned->dispatchPlan[8], kPushLocalsForCall);
  EXPECT_EQ(planned->dispatchPlan[11], kPushLocalsSum);
  auto stepwise = std::make_shared<Script>(*planned);
  stepwise->dispatchPlan.clear();
  const Outcome whole = RunWith(machine, planned, ScriptRunner::kHookLimit);
  EXPECT_EQ(whole.status, ScriptStatus::Error);
  EXPECT_EQ(whole.ints.size(), static_cast<size_t>(ScriptState::kStackSize));
  EXPECT_EQ(whole, RunWith(machine, stepwise, ScriptRunner::kHookLimit));
  // The budgets that end the run around the call and the failing sum.
  for (uint32_t limit = whole.count - 12; limit <= whole.count + 1; ++limit) {
    EXPECT_EQ(RunWith(machine, planned, limit), RunWith(machine, stepwise, limit)) << "limit " << limit;
  }
}

// A budget that ends on a jump, a call or a return names that instruction,
// not the one it leads to, and the report lists the scripts running then.
TEST(DispatchPlanTest, TheBudgetNamesTheLastInstructionItCounted) {
  Machine machine;
  machine.Load(R"(
script 20 "caller"
  locals 1 0 0
  int 4
  op @CallScript 21
  op @PopIntLocal 0
  op @ReturnFromScript
end
script 21 "callee"
  locals 1 0 0
  args 1 0 0
  int 1
  int 2
  jump @BranchIfLess over
  op @PushIntLocal 0
over:
  op @PushIntLocal 0
  op @ReturnFromScript
end
)");
  const int32_t pushConstant = ScriptOpcodeTable::FindByName("PushIntConstant");
  const int32_t call = ScriptOpcodeTable::FindByName("CallScript");
  const int32_t branch = ScriptOpcodeTable::FindByName("BranchIfLess");
  const int32_t pushLocal = ScriptOpcodeTable::FindByName("PushIntLocal");
  const int32_t popLocal = ScriptOpcodeTable::FindByName("PopIntLocal");
  const int32_t ret = ScriptOpcodeTable::FindByName("ReturnFromScript");
  const struct {
    uint32_t limit;
    int32_t opcode;
    const char* scripts;  // what the report lists before the opcode
  } cases[] = {
      {1, pushConstant, "20"}, {2, call, "21 20"},     {3, pushConstant, "21 20"}, {4, pushConstant, "21 20"},
      {5, branch, "21 20"},    {6, pushLocal, "21 20"}, {7, ret, "20"},            {8, popLocal, "20"},
  };
  // The callee is decoded first, so that no call pays for decoding it.
  std::shared_ptr<const Script> callee;
  ASSERT_EQ(machine.cache.GetScript(21, callee), ScriptLoad::Ready);
  for (const auto& c : cases) {
    machine.sink.texts.clear();
    EXPECT_EQ(machine.Run(20, c.limit), ScriptStatus::LimitExceeded) << "limit " << c.limit;
    EXPECT_EQ(machine.runner.CurrentOpcode(), c.opcode) << "limit " << c.limit;
    EXPECT_EQ(machine.LastReport(), "S " + std::string(c.scripts) + " " + std::to_string(c.opcode))
        << "limit " << c.limit;
  }
  EXPECT_EQ(machine.Run(20, 9), ScriptStatus::Continue);
  EXPECT_EQ(machine.runner.CurrentOpcode(), ret);
}


// Text appends and array stores in place, against the same scripts step by
// step: the same texts, values, end, count and opcode under every budget.
constexpr const char* kTextAndArrayPrograms = R"(
script 40 "append"
  locals 1 3 0
  string "ab"
  op @PopStringLocal 1
loop:
  op @PushStringLocal 0
  string "xyz"
  op @ConcatStrings
  op @PopStringLocal 0
  op @PushStringLocal 0
  op @PushStringLocal 1
  op @ConcatStrings
  op @PopStringLocal 0
  op @PushStringLocal 0
  op @PushStringLocal 0
  op @ConcatStrings
  op @PopStringLocal 2
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @PopIntLocal 0
  op @PushIntLocal 0
  int 30
  jump @BranchIfLess loop
  op @PushStringLocal 0
  op @PushStringLocal 2
  op @ReturnFromScript
end
script 41 "fill"
  locals 2 0 0
  int 6
  op @DefineLocalArray 0
loop:
  op @PushIntLocal 0
  op @PushIntLocal 0
  int 3
  op @AddInts
  op @StoreArrayElement 0
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @PopIntLocal 0
  op @PushIntLocal 0
  int 6
  jump @BranchIfLess loop
  int 5
  op @LoadArrayElement 0
  int 0
  op @LoadArrayElement 0
  op @PushIntLocal 0
  int 7
  op @StoreArrayElement 0
  op @ReturnFromScript
end
script 42 "undefined"
  int 0
  int 1
  op @StoreArrayElement 1
  op @ReturnFromScript
end
script 43 "noarray"
  int 0
  int 1
  op @StoreArrayElement 7
  op @ReturnFromScript
end
script 44 "negative"
  int 4
  op @DefineLocalArray 0
  int -1
  int 1
  op @StoreArrayElement 0
  op @ReturnFromScript
end
script 45 "grow"
  locals 1 1 0
loop:
  op @PushStringLocal 0
  string "!"
  op @ConcatStrings
  op @PopStringLocal 0
  op @PushStringLocal 0
  op @PushStringLocal 0
  op @ConcatStrings
  op @PopStringLocal 0
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @PopIntLocal 0
  jump @Jump loop
end
)";

struct TextOutcome {
  Outcome run;
  std::vector<std::string> texts;  // the text stack
  std::string local;               // text local 0
  bool operator==(const TextOutcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "status " << static_cast<int>(outcome.status) << ", count " << outcome.count << ", opcode "
       << outcome.opcode << ", " << outcome.ints.size() << " ints";
}
void PrintTo(const TextOutcome& outcome, std::ostream* out) {
  PrintTo(outcome.run, out);
  *out << ", texts of";
  for (const std::string& text : outcome.texts) *out << " " << text.size();
  *out << " bytes, locals " << outcome.local;
}

// Runs with text local 0 holding `start` (as a hook's argument would).
TextOutcome RunTextWith(Machine& machine, std::shared_ptr<const Script> script, uint32_t limit,
                        const std::string& start = "") {
  ScriptState* state = machine.runner.AcquireState(script);
  EXPECT_NE(state, nullptr);
  if (!state->stringLocals.empty()) state->stringLocals[0].SetString(String(std::string_view(start)));
  machine.runner.RunScript(script, limit, *state);
  TextOutcome outcome{
      {machine.runner.LastStatus(), machine.runner.InstructionCount(), machine.runner.CurrentOpcode(), {}}, {}, {}};
  for (int32_t i = 0; i < state->intStackSize; ++i) outcome.run.ints.push_back(state->intStack[i]);
  for (int32_t i = 0; i < state->stringStackSize; ++i) {
    const String* text = state->stringStack[i].GetString();
    outcome.texts.emplace_back(text != nullptr ? std::string(text->Data(), text->Length()) : "<none>");
  }
  for (size_t i = 0; i < state->stringLocals.size(); ++i) {
    const String* text = state->stringLocals[i].GetString();
    outcome.local += "[" + (text != nullptr ? std::to_string(text->Length()) : std::string("none")) + "]";
  }
  return outcome;
}

std::shared_ptr<const Script> StepByStep(const std::shared_ptr<const Script>& planned) {
  auto stepwise = std::make_shared<Script>(*planned);
  stepwise->dispatchPlan.clear();
  return stepwise;
}

// The runs of each side go to a machine of their own: a state gives its
// storage back once its runs have held enough, which must happen to both
// sides at the same run.
TEST(DispatchPlanTest, TextAppendsAndArrayStoresInPlaceRunAsTheirInstructions) {
  Machine machine;
  machine.Load(kTextAndArrayPrograms);
  Machine other;
  const struct {
    uint32_t script;
    size_t at;
    DispatchKind kind;
  } planned[] = {
      {40, 2, kAppendToStringLocal},
      {40, 6, kAppendToStringLocal},
      // u = s .. s writes another local: not fused.
      {40, 10, kOther},
      {41, 6, kStoreArrayElement},
      {41, 20, kStoreArrayElement},
      {42, 2, kStoreArrayElement},
      // No such array: the table's entry reports it.
      {43, 2, kOther},
      {45, 0, kAppendToStringLocal},
      {45, 4, kOther},
  };
  for (const auto& p : planned) {
    std::shared_ptr<const Script> script;
    ASSERT_EQ(machine.cache.GetScript(p.script, script), ScriptLoad::Ready) << p.script;
    ASSERT_LT(p.at, script->dispatchPlan.size()) << p.script;
    EXPECT_EQ(script->dispatchPlan[p.at], p.kind) << "script " << p.script << ", instruction " << p.at;
  }
  // Every budget from none to past the end. The appended texts pass 64
  // bytes, from where each copy of them is charged.
  for (const auto& [id, limits] : std::vector<std::pair<uint32_t, uint32_t>>{{40, 720}, {41, 90}}) {
    std::shared_ptr<const Script> script;
    ASSERT_EQ(machine.cache.GetScript(id, script), ScriptLoad::Ready);
    const std::shared_ptr<const Script> stepwise = StepByStep(script);
    for (uint32_t limit = 0; limit < limits; ++limit) {
      EXPECT_EQ(RunTextWith(machine, script, limit), RunTextWith(other, stepwise, limit))
          << "script " << id << ", limit " << limit;
    }
  }
  std::shared_ptr<const Script> append;
  ASSERT_EQ(machine.cache.GetScript(40, append), ScriptLoad::Ready);
  const TextOutcome appended = RunTextWith(machine, append, ScriptRunner::kHookLimit);
  EXPECT_EQ(appended.run.status, ScriptStatus::Continue);
  std::string s;
  for (int i = 0; i < 30; ++i) s += "xyzab";
  EXPECT_EQ(appended.texts, (std::vector<std::string>{s, s + s}));
  // a[i] = i + 3 over six elements; a[5] and a[0] read back; a[6] is past
  // the end and ends the run with an error, as the other bad stores do.
  std::shared_ptr<const Script> fill;
  ASSERT_EQ(machine.cache.GetScript(41, fill), ScriptLoad::Ready);
  const TextOutcome filled = RunTextWith(machine, fill, ScriptRunner::kHookLimit);
  EXPECT_EQ(filled.run.status, ScriptStatus::Error);
  EXPECT_EQ(filled.run.opcode, ScriptOpcodeTable::FindByName("StoreArrayElement"));
  EXPECT_EQ(filled.run.ints, (std::vector<int32_t>({8, 3})));
  for (uint32_t id : {42u, 43u, 44u}) {
    std::shared_ptr<const Script> bad;
    ASSERT_EQ(machine.cache.GetScript(id, bad), ScriptLoad::Ready);
    const TextOutcome whole = RunTextWith(machine, bad, ScriptRunner::kHookLimit);
    EXPECT_EQ(whole.run.status, ScriptStatus::Error) << id;
    EXPECT_EQ(whole.run.opcode, ScriptOpcodeTable::FindByName("StoreArrayElement")) << id;
    EXPECT_EQ(whole.run, RunTextWith(other, StepByStep(bad), ScriptRunner::kHookLimit).run) << id;
  }
}

// A text that doubles until it passes the length cap, appended to in place
// between doublings: in place or step by step, the appends are charged by
// the texts' bytes, the memory budget is measured when the copies' count
// passes it, and the run ends at the cap, all at the same instruction.
TEST(DispatchPlanTest, AnAppendInPlaceMeetsTheChargeTheMemoryBudgetAndTheCapAsItsInstructions) {
  Machine machine;
  machine.Load(kTextAndArrayPrograms);
  Machine other;
  std::shared_ptr<const Script> grow;
  ASSERT_EQ(machine.cache.GetScript(45, grow), ScriptLoad::Ready);
  const std::shared_ptr<const Script> stepwise = StepByStep(grow);
  for (const uint32_t limit : {ScriptRunner::kHookLimit, ScriptRunner::kLongHookLimit, 20000000u}) {
    const TextOutcome fused = RunTextWith(machine, grow, limit, std::string(1000, 'a'));
    EXPECT_EQ(fused, RunTextWith(other, stepwise, limit, std::string(1000, 'a'))) << limit;
    EXPECT_NE(fused.run.status, ScriptStatus::Continue) << limit;
  }
  // With budget enough, the cap ends it: an error, at the doubling's concatenation.
  const TextOutcome capped = RunTextWith(machine, grow, 20000000u, std::string(1000, 'a'));
  EXPECT_EQ(capped.run.status, ScriptStatus::Error);
  EXPECT_EQ(capped.run.opcode, ScriptOpcodeTable::FindByName("ConcatStrings"));
  // Started a byte below the cap, the first append reaches it and the
  // doubling passes it; started at the cap, the append passes it.
  for (const uint64_t start : {ScriptState::kMaxStringLength - 1, ScriptState::kMaxStringLength}) {
    const std::string text(start, 'b');
    const TextOutcome fused = RunTextWith(machine, grow, ScriptRunner::kLongHookLimit, text);
    EXPECT_EQ(fused, RunTextWith(other, stepwise, ScriptRunner::kLongHookLimit, text)) << start;
    EXPECT_EQ(fused.run.status, ScriptStatus::Error) << start;
    EXPECT_EQ(fused.run.opcode, ScriptOpcodeTable::FindByName("ConcatStrings")) << start;
  }
}

}  // namespace
}  // namespace hlx::test
