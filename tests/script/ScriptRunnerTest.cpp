/*
 * Runs small assembled scripts on a Machine and checks what a run leaves behind: its status, the
 * report text, the stacks and the pool of script states. The files are assembled once for the
 * suite, and SetUp loads them into the new Machine that each test gets. A run goes from
 * Machine::Run, which leaves the state it used in lastState, to Last, which reads that state even
 * after it has gone back to the pool. Calls to Update stand for ticks: they resume suspended
 * states, release finished scripts and let the cache sweep.
 */
#include <gtest/gtest.h>

#include "tests/script/ScriptTestSupport.h"

namespace hlx::test {
namespace {

// Opcodes that have no operation of their own in this build; tests give
// them test operations.
constexpr uint16_t kSuspendOpcode = 900;

// Suspends while the counter is positive, putting its operand back first.
int gSuspendsLeft = 0;
// The operand goes back before a suspension because the same instruction runs again on resume and
// pops it anew. With 41 on the stack and a counter of 1, the first run leaves 41 and the second
// leaves 42.
ScriptStatus SuspendWhileCounting(ScriptContext&, ScriptState& state) {
  const int32_t value = state.PopInt();
  if (gSuspendsLeft > 0) {
    --gSuspendsLeft;
    state.PushInt(value);
    return ScriptStatus::Suspend;
  }
  state.PushInt(value + 1);
  return ScriptStatus::Continue;
}

class ScriptRunnerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files = new std::map<uint32_t, std::vector<uint8_t>>(Assemble(R"(
script 1 "returns"
  op @ReturnFromScript
end
script 2 "loops"
a:
  jump @Jump a
end
script 3 "one-then-return"
  int 1
  op @ReturnFromScript
end
script 7 "unhandled"
  op 901
  op @ReturnFromScript
end
script 8 "placeholder1378"
  op @Placeholder1378
  int 5
  op @ReturnFromScript
end
script 9 "suspends"
  int 41
  op 900
  op @ReturnFromScript
end
script 10 "no-return"
  int 1
end
script 20 "recurses"
  op @CallScript 20
  op @ReturnFromScript
end
script 30 "calls 31"
  int 7
  int 9
  op @CallScript 31
  op @CallScript 32
  op @ReturnFromScript
end
script 31 "two args"
  locals 3 0 0
  args 2 0 0
  op @PushIntLocal 0
  op @PushIntLocal 1
  int 99
  op @PopIntLocal 2
  op @ReturnFromScript
end
script 32 "fresh locals"
  locals 3 0 0
  op @PushIntLocal 2
  op @ReturnFromScript
end
script 40 "depth 0"
  op @CallScript 41
  op @ReturnFromScript
end
script 41 "depth 1"
  op @CallScript 42
  op @ReturnFromScript
end
script 42 "depth 2"
  op @CallScript 43
  op @ReturnFromScript
end
script 43 "depth 3 fails"
  int 1
  int 0
  op @DivideInts
  op @ReturnFromScript
end
script 50 "switch"
  op @PushIntLocal 0
  op @SwitchOnInt 0
  int 0
  op @ReturnFromScript
hit:
  int 1
  op @ReturnFromScript
  case 0 5 hit
  locals 1 0 0
  args 1 0 0
end
script 51 "calls switch with 5"
  int 5
  op @CallScript 50
  int 6
  op @CallScript 50
  op @ReturnFromScript
end
script 52 "join"
  string "a"
  string "b"
  string "c"
  op @JoinStrings 3
  op @JoinStrings 0
  op @ReturnFromScript
end
script 53 "branch past the end"
  int 1
  op @BranchIfTrue 1
  op @ReturnFromScript
end
script 60 "underflow"
  op @AddInts
  op @ReturnFromScript
end
script 61 "bad local"
  locals 1 0 0
  op @PushIntLocal 1
  op @ReturnFromScript
end
script 62 "bad switch table"
  int 1
  op @SwitchOnInt 3
  op @ReturnFromScript
end
script 63 "missing callee"
  op @CallScript 6363
  op @ReturnFromScript
end
script 64 "bad array slot"
  int 1
  op @DefineLocalArray 0x50000
  op @ReturnFromScript
end
script 65 "string pushes"
  locals 2 0 0
  args 1 0 0
loop:
  string "x"
  op @PushIntLocal 1
  int 1
  op @AddInts
  op @PopIntLocal 1
  op @PushIntLocal 1
  op @PushIntLocal 0
  jump @BranchIfLess loop
  op @ReturnFromScript
end
script 66 "pushes 999 strings"
  int 999
  op @CallScript 65
  op @ReturnFromScript
end
script 67 "pushes 1000 strings"
  int 1000
  op @CallScript 65
  op @ReturnFromScript
end
script 70 "reads its arguments"
  locals 2 1 1
  args 2 1 1
  op @PushIntLocal 0
  op @PushIntLocal 1
  op @PushStringLocal 0
  op @PushLongLocal 0
  op @ReturnFromScript
end
script 71 "doubles a string"
  locals 0 1 0
  string "x"
  op @PopStringLocal 0
again:
  op @PushStringLocal 0
  op @PushStringLocal 0
  op @ConcatStrings
  op @PopStringLocal 0
  jump @Jump again
end
script 72 "calls a script with every local it may declare"
again:
  int 1
  op @CallScript 73
  jump @Jump again
end
script 73 "many locals"
  locals 65535 65535 65535
  op @ReturnFromScript
end
script 80 "fib"
  locals 1 0 0
  args 1 0 0
  op @PushIntLocal 0
  int 2
  jump @BranchIfLess base
  op @PushIntLocal 0
  int 1
  op @SubtractInts
  op @CallScript 80
  op @PushIntLocal 0
  int 2
  op @SubtractInts
  op @CallScript 80
  op @AddInts
  op @ReturnFromScript
base:
  op @PushIntLocal 0
  op @ReturnFromScript
end
script 81 "fib of 15"
  int 15
  op @CallScript 80
  op @ReturnFromScript
end
script 82 "calls itself and another script in turn"
  locals 1 0 0
  args 1 0 0
  op @PushIntLocal 0
  int 1
  jump @BranchIfLess none
  op @PushIntLocal 0
  int 1
  op @SubtractInts
  op @CallScript 82
  op @CallScript 83
  int 1
  op @AddInts
  op @ReturnFromScript
none:
  int 0
  op @ReturnFromScript
end
script 83 "doubles"
  locals 1 0 0
  args 1 0 0
  op @PushIntLocal 0
  op @PushIntLocal 0
  op @AddInts
  op @ReturnFromScript
end
script 84 "2^10 - 1 through both"
  int 10
  op @CallScript 82
  op @ReturnFromScript
end
script 85 "keeps its locals over a callee with many"
  locals 2 0 0
  int 7
  op @PopIntLocal 0
  int 11
  op @PopIntLocal 1
  int 3
  op @CallScript 86
  op @PushIntLocal 0
  op @PushIntLocal 1
  op @ReturnFromScript
end
script 86 "many locals, calls again"
  locals 3000 0 0
  args 1 0 0
  op @PushIntLocal 0
  op @PopIntLocal 2999
  int 5
  op @PopIntLocal 1
  op @PushIntLocal 2999
  op @CallScript 83
  op @PushIntLocal 1
  op @AddInts
  op @PushIntLocal 2998
  op @ReturnFromScript
end
)"));
  }
  static void TearDownTestSuite() { delete files; }
  void SetUp() override {
    machine.source.AddAll(*files);
    // Opcode 901 gets no operation, which is what script 7 needs to end as NotImplemented.
    machine.table.Register(static_cast<ScriptOp>(kSuspendOpcode), &SuspendWhileCounting);
    // The counter is a global and outlives the fixture, so a count left by one test would suspend
    // scripts in the next.
    gSuspendsLeft = 0;
  }
  // Needs an earlier Run in the same test, since it dereferences lastState without a check.
  const ScriptState& Last() const { return *machine.lastState; }

  static std::map<uint32_t, std::vector<uint8_t>>* files;
  Machine machine;
};
std::map<uint32_t, std::vector<uint8_t>>* ScriptRunnerTest::files = nullptr;

TEST_F(ScriptRunnerTest, The33rdStateIsRefused) {
  std::shared_ptr<const Script> script;
  ASSERT_EQ(machine.cache.GetScript(1, script), ScriptLoad::Ready);
  // Nothing gives these states back, so the loop empties the pool and the next request must return
  // null.
  for (int i = 0; i < ScriptRunner::kStateCount; ++i) ASSERT_NE(machine.runner.AcquireState(script), nullptr) << i;
  EXPECT_EQ(machine.runner.AcquireState(script), nullptr);
  EXPECT_EQ(machine.runner.FreeCount(), 0);
}

TEST_F(ScriptRunnerTest, EndsAndStatuses) {
  const struct {
    uint32_t id;
    uint32_t limit;
    ScriptStatus status;
    const char* report;  // null: no report
    // Runs that end in Error carry a native stack; those stopped by the limit or by a missing
    // operation do not. The 0 in rows without a report is not read.
    int32_t stackFrames; // -1: the report has no native stack; 1: it has one
  } cases[] = {
      {1, 100, ScriptStatus::Continue, nullptr, 0},
      {2, 1000, ScriptStatus::LimitExceeded, "S 2 1399", -1},
      {1, 0, ScriptStatus::LimitExceeded, "S 1 1549", -1},
      {3, 1, ScriptStatus::LimitExceeded, "S 3 1126", -1},
      {3, 2, ScriptStatus::Continue, nullptr, 0},
      {7, 100, ScriptStatus::NotImplemented, "S 7 901", -1},
      {8, 100, ScriptStatus::NotImplemented, "S 8 1378", -1},
      {10, 100, ScriptStatus::Error, "S 10 1126", 1},
      {43, 100, ScriptStatus::Error, "S 43 1349", 1},
      {53, 100, ScriptStatus::Error, "S 53 661", 1},
      {60, 100, ScriptStatus::Error, "S 60 520", 1},
      {61, 100, ScriptStatus::Error, "S 61 1261", 1},
      {62, 100, ScriptStatus::Error, "S 62 694", 1},
      {63, 100, ScriptStatus::Error, "S 63 51", 1},
      {64, 100, ScriptStatus::Error, "S 64 1033", 1},
  };
  // The number ending a report is the opcode of the last operation begun. Script 3 with a limit of
  // 1 pushes its constant and stops before the return, hence 1126; with a limit of 0 script 1 runs
  // nothing, and 1549 stands there instead. Script 53 branches from instruction 1 by 1 to 1 + 1 +
  // 1 = 3, one past its last instruction. Script 63 names only itself because its callee could not
  // be loaded.
  for (const auto& c : cases) {
    machine.sink.texts.clear();
    machine.sink.stacks.clear();
    EXPECT_EQ(machine.Run(c.id, c.limit), c.status) << c.id;
    // Failed runs must give their state back as well, or the pool would shrink with each row of
    // the table.
    EXPECT_EQ(machine.runner.FreeCount(), ScriptRunner::kStateCount) << c.id;
    if (c.report == nullptr) {
      EXPECT_TRUE(machine.sink.texts.empty()) << c.id;
      continue;
    }
    ASSERT_EQ(machine.sink.texts.size(), 1u) << c.id;
    EXPECT_EQ(machine.sink.texts[0], c.report);
    if (c.stackFrames < 0) {
      EXPECT_EQ(machine.sink.stacks[0], -1) << c.id;
    } else {
      EXPECT_GT(machine.sink.stacks[0], 0) << c.id;
    }
  }
}

TEST_F(ScriptRunnerTest, InstructionLimitCountsOperations) {
  EXPECT_EQ(machine.Run(2, 1000), ScriptStatus::LimitExceeded);
  // The operation that would cross the limit is counted before the run stops, so the count ends
  // one above it.
  EXPECT_EQ(machine.runner.InstructionCount(), 1001u);
}

TEST_F(ScriptRunnerTest, SuspendedStateResumesNextTickWithItsStacksUnchanged) {
  gSuspendsLeft = 1;
  EXPECT_EQ(machine.Run(9), ScriptStatus::Suspend);
  const ScriptState& state = Last();
  EXPECT_TRUE(machine.runner.InUse(state));
  EXPECT_EQ(state.intStackSize, 1);
  EXPECT_EQ(state.intStack[0], 41);
  // The constant is instruction 0 and the suspending operation is 1. The loop steps forward before
  // it fetches, so pc has to stay one behind for instruction 1 to run again.
  EXPECT_EQ(state.pc, 0);  // the suspending instruction runs again
  machine.runner.Update();
  EXPECT_FALSE(machine.runner.InUse(state));
  EXPECT_EQ(machine.runner.LastStatus(), ScriptStatus::Continue);
  EXPECT_EQ(state.intStack[0], 42);
  EXPECT_TRUE(machine.sink.texts.empty());
}

TEST_F(ScriptRunnerTest, ResumeKeepsOrderAndASecondSuspensionDelaysTheRest) {
  // Each of the two runs uses up one suspension, so the counter is back at 0 when both states are
  // waiting.
  gSuspendsLeft = 2;
  machine.Run(9);
  const ScriptState* first = machine.lastState;
  machine.Run(9);
  const ScriptState* second = machine.lastState;
  EXPECT_EQ(machine.runner.SuspendedCount(), 2u);
  gSuspendsLeft = 1;  // the first resumed state suspends again
  machine.runner.Update();
  EXPECT_TRUE(machine.runner.InUse(*first));
  // By now the first state has used the only suspension left. Had the second been resumed in this
  // tick, it would have found the counter at 0 and finished, so being in use proves that it was
  // not run.
  EXPECT_TRUE(machine.runner.InUse(*second));  // it waits one more tick
  machine.runner.Update();
  EXPECT_FALSE(machine.runner.InUse(*first));
  EXPECT_FALSE(machine.runner.InUse(*second));
}

// A finished state keeps its script, so a hook run again changes no count;
// the tick lets go of it before the cache's sweep counts the script's holders.
TEST_F(ScriptRunnerTest, AFinishedRunsScriptGoesAtTheTickAndTheCacheCanSweepIt) {
  EXPECT_EQ(machine.Run(3), ScriptStatus::Continue);
  const ScriptState& state = Last();
  ASSERT_FALSE(machine.runner.InUse(state));
  ASSERT_NE(state.script, nullptr);
  // A raw pointer, because a shared_ptr copy in the test would count as a holder and keep the
  // script in the cache.
  const Script* kept = state.script.get();
  EXPECT_EQ(machine.Run(3), ScriptStatus::Continue);
  EXPECT_EQ(machine.lastState, &state) << "the first free state again";
  EXPECT_EQ(state.script.get(), kept);
  machine.runner.Update();
  EXPECT_EQ(state.script, nullptr);
  // The Update above dropped the state's hold, leaving the script to age unused; these ticks bring
  // it to the sweep age.
  for (uint64_t tick = 0; tick < ScriptCache::kSweepAge; ++tick) machine.runner.Update();
  EXPECT_FALSE(machine.cache.Contains(3));
}

TEST_F(ScriptRunnerTest, ErrorReportListsTheCallChain) {
  EXPECT_EQ(machine.Run(40), ScriptStatus::Error);
  // Script 43 divides 1 by 0 three calls deep. The chain runs from the failing script out to the
  // one started first, followed by the opcode of DivideInts.
  EXPECT_EQ(machine.LastReport(), "S 43 42 41 40 1349");
}

TEST_F(ScriptRunnerTest, FiftyNestedCallsWorkAndThe51stFails) {
  EXPECT_EQ(machine.Run(20), ScriptStatus::Error);
  std::string expected = "S ";
  // The report holds the top-level script and its 50 nested calls, 51 ids in all, since the
  // refused call adds none. The final 51 is not a depth but the opcode of CallScript, as in the
  // report of script 63.
  for (int i = 0; i < 51; ++i) expected += "20 ";
  EXPECT_EQ(machine.LastReport(), expected + "51");
}

// Calls of the script itself keep the fetch they have; a call of another
// script at a depth where the same script ran before must not.
TEST_F(ScriptRunnerTest, RecursionAndCallsOfOtherScriptsReturnTheRightValues) {
  struct Case {
    uint32_t script;
    int32_t result;
  };
  // Script 80 computes fib(15) = 610 by calling only itself. Script 82 returns 2 * f(n - 1) + 1
  // with f(0) = 0, so it gives 1, 3, 7 and, for 10, 1023. It calls 83 right after its own
  // recursion, at the depth where 82 has just run, so instructions still fetched from 82 would
  // spoil the result.
  for (const Case& c : {Case{81, 610}, Case{84, 1023}}) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(machine.Run(c.script), ScriptStatus::Continue);
    const ScriptState& state = Last();
    ASSERT_EQ(state.intStackSize, 1);
    EXPECT_EQ(state.intStack[0], c.result);
  }
}

TEST_F(ScriptRunnerTest, CallPassesArgumentsAndCalleesStartWithFreshLocals) {
  EXPECT_EQ(machine.Run(30), ScriptStatus::Continue);
  const ScriptState& state = Last();
  // Script 31 takes 7 and 9 off the stack as locals 0 and 1, in push order, and leaves both there
  // as its results. Script 32 then runs at the same depth and pushes its own local 2.
  ASSERT_EQ(state.intStackSize, 3);
  EXPECT_EQ(state.intStack[0], 7);
  EXPECT_EQ(state.intStack[1], 9);
  EXPECT_EQ(state.intStack[2], 0);  // not the 99 the previous callee left at this depth
}

// Each call's locals lie above its caller's; a callee that needs more room
// than the state holds moves them all, and every caller gets its own back.
TEST_F(ScriptRunnerTest, CallersKeepTheirLocalsWhenACalleeNeedsMoreRoom) {
  // The second pass runs with a state that may already have grown in the first, so both the
  // growing and the roomy case are covered.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // Cleared so that the pointer from the first pass cannot be taken for the second's.
    machine.lastState = nullptr;
    EXPECT_EQ(machine.Run(85), ScriptStatus::Continue);
    ASSERT_NE(machine.lastState, nullptr);
    const ScriptState& state = Last();
    // Script 86 keeps its argument 3 in local 2999 and 5 in local 1, the same index where 85 holds
    // 11. It calls 83 in turn, so two callers at different depths depend on getting their own
    // locals back.
    ASSERT_EQ(state.intStackSize, 4);
    EXPECT_EQ(state.intStack[0], 11);  // 3 doubled, plus 5
    EXPECT_EQ(state.intStack[1], 0);   // a local the callee never set
    EXPECT_EQ(state.intStack[2], 7);
    EXPECT_EQ(state.intStack[3], 11);
  }
}

TEST_F(ScriptRunnerTest, SwitchJumpsToItsCaseOrFallsThrough) {
  EXPECT_EQ(machine.Run(51), ScriptStatus::Continue);
  ASSERT_EQ(Last().intStackSize, 2);
  // The first call passes 5, which has a case and jumps to hit. The second passes 6, which has
  // none, so the instruction after the switch runs and pushes 0.
  EXPECT_EQ(Last().intStack[0], 1);
  EXPECT_EQ(Last().intStack[1], 0);
}

TEST_F(ScriptRunnerTest, JoinStringsJoinsInPushOrder) {
  EXPECT_EQ(machine.Run(52), ScriptStatus::Continue);
  // JoinStrings 0 takes nothing off the stack and still pushes an empty string, so two entries
  // remain.
  ASSERT_EQ(Last().stringStackSize, 2);
  EXPECT_STREQ(Last().stringStack[0].GetString()->CStr(), "abc");
  EXPECT_STREQ(Last().stringStack[1].GetString()->CStr(), "");
}

TEST_F(ScriptRunnerTest, StringConstantFailsWith999StringsOnTheStack) {
  // Script 65 pushes one string per pass and runs 8 operations to do it, about 8000 for 1000
  // passes. The limit of 100000 leaves ample room, so the second run ends on the full stack and
  // not on its budget.
  EXPECT_EQ(machine.Run(66, 100000), ScriptStatus::Continue);
  EXPECT_EQ(Last().stringStackSize, 999);
  EXPECT_EQ(machine.Run(67, 100000), ScriptStatus::Error);
  EXPECT_EQ(machine.LastReport(), "S 65 67 1504");
}

TEST_F(ScriptRunnerTest, ATopLevelRunKeepsTheArgumentsPlacedAfterAcquire) {
  std::shared_ptr<const Script> script;
  ASSERT_EQ(machine.cache.GetScript(70, script), ScriptLoad::Ready);
  ScriptState* state = machine.runner.AcquireState(script);
  ASSERT_NE(state, nullptr);
  // AcquireState has already sized the locals from the script, so arguments are written after it
  // and before RunScript. Unlike a call from a script, a top-level run must not clear them.
  ASSERT_EQ(state->intLocals.size(), 2u);
  state->intLocals[0] = 42;
  state->intLocals[1] = -7;
  state->stringLocals[0].SetString(String("hook"));
  // Too large for 32 bits, so a long cut to an int on its way would show.
  state->longLocals[0] = int64_t{1} << 40;
  machine.runner.RunScript(script, ScriptRunner::kHookLimit, *state);
  EXPECT_EQ(machine.runner.LastStatus(), ScriptStatus::Continue);
  ASSERT_EQ(state->intStackSize, 2);
  EXPECT_EQ(state->intStack[0], 42);
  EXPECT_EQ(state->intStack[1], -7);
  ASSERT_EQ(state->stringStackSize, 1);
  EXPECT_STREQ(state->stringStack[0].GetString()->CStr(), "hook");
  ASSERT_EQ(state->longStackSize, 1);
  EXPECT_EQ(state->longStack[0], int64_t{1} << 40);
}

TEST_F(ScriptRunnerTest, AStringPastTheCapEndsTheScriptWithAnError) {
  // Copying the doubled text costs more than a hook's budget before the cap.
  EXPECT_EQ(machine.Run(71, ScriptRunner::kLongHookLimit), ScriptStatus::Error);
  const int32_t concat = ScriptOpcodeTable::FindByName("ConcatStrings");
  // The text doubles in length with each pass, and it is ConcatStrings that must refuse the
  // result, not the pop that stores it.
  EXPECT_EQ(machine.LastReport(), "S 71 " + std::to_string(concat));
  EXPECT_EQ(machine.runner.FreeCount(), ScriptRunner::kStateCount);
}

TEST_F(ScriptRunnerTest, ClearingACalleesLocalsIsChargedToTheBudget) {
  // Each call clears 3 x 65535 locals; the charge stops the run after a few
  // dozen calls instead of letting it make a hundred thousand.
  EXPECT_EQ(machine.Run(72), ScriptStatus::LimitExceeded);
  const int32_t perCall = static_cast<int32_t>(3 * 65535 / ScriptState::kElementsPerCharge);
  // Script 73 takes no arguments, so the 1 pushed before each call stays and the stack size counts
  // the calls begun. The budget pays for at most kHookLimit / perCall finished calls, and one more
  // push may come before the call that overruns it.
  EXPECT_LE(Last().intStackSize, static_cast<int32_t>(ScriptRunner::kHookLimit) / perCall + 1);
  EXPECT_GE(Last().intStackSize, 1);
}

}  // namespace
}  // namespace hlx::test
