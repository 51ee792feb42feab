// Work over lists costs instructions by the elements it visits: hostile
// scripts that sort, fill or join the largest lists over and over run out of
// their budget after as many rounds as the work's charge allows, not after
// as many as their instruction count alone would.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/script/ScriptTestSupport.h"

namespace hlx::test {
namespace {

// `setup` once, then `body` until the budget ends; client variable 300
// counts the rounds finished.
std::string Rounds(const std::string& setup, const std::string& body) {
  return R"(
script 1 "rounds"
  locals 1 1 0
)" + setup + R"(
loop:
)" + body + R"(
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @PopIntLocal 0
  op @PushIntLocal 0
  var @SetVariable 2 300 0
  jump @Jump loop
end
)";
}

// The instructions of one round besides its body.
constexpr uint64_t kRoundInstructions = 7;

std::string Array(int slot, int size) {
  return "  int " + std::to_string(size) + "\n  op @DefineLocalArray " + std::to_string(slot << 16) + "\n";
}

// The elements a sort of `size` equal keys visits, as the sort itself counts.
uint64_t EqualKeysSortSteps(int32_t size) {
  ScriptLocalArray keys, values;
  keys.elements.assign(static_cast<size_t>(size), 0);
  values.elements.assign(static_cast<size_t>(size), 0);
  keys.size = values.size = size;
  uint64_t steps = 0;
  EXPECT_EQ(SortLocalArrayPair(keys, values, 0, size - 1, UINT64_MAX, steps), PairSort::Sorted);
  return steps;
}

TEST(WorkChargeTest, HostileRoundsEndWithTheBudgetAfterTheirCharge) {
  constexpr int32_t kLargest = ScriptState::kMaxLocalArraySize;
  std::string manyTexts;
  for (int i = 0; i < 999; ++i) manyTexts += "  string \"\"\n";
  const struct {
    const char* what;
    std::string setup;
    std::string body;
    uint64_t bodyInstructions;
    uint64_t charge;  // instructions charged per round on top of the body's own
  } cases[] = {
      {"sort of a pair of the largest arrays", Array(0, kLargest) + Array(1, kLargest),
       "  int " + std::to_string(kLargest) + "\n  int 0\n  int 1\n  op @SortArrayPairInstruction\n", 4,
       EqualKeysSortSteps(kLargest) / ScriptState::kElementsPerCharge},
      {"definition of the largest array", "", Array(0, kLargest), 2,
       kLargest * sizeof(int32_t) / ScriptState::kBytesPerCharge},
      {"join of a full text stack", "",
       manyTexts + "  op @JoinStrings 999\n  op @PopStringLocal 0\n", 1001, 2 * 999 / ScriptState::kElementsPerCharge},
  };
  for (const auto& c : cases) {
    for (const uint32_t limit : {uint32_t{50000}, ScriptRunner::kHookLimit}) {
      Machine machine;
      const auto rounds = machine.source.DefineVariable(2, 300, ScriptValueType::Int);
      machine.Load(Rounds(c.setup, c.body));
      ASSERT_EQ(machine.Run(1, limit), ScriptStatus::LimitExceeded) << c.what;
      EXPECT_GT(machine.runner.InstructionCount(), limit) << c.what;
      const int32_t finished = TypedValueAsInt(machine.client.GetValue(*rounds));
      const uint64_t perRound = c.bodyInstructions + kRoundInstructions + c.charge;
      // The setup and the round the budget ended in take at most two rounds.
      const uint64_t expected = limit / perRound;
      EXPECT_LE(static_cast<uint64_t>(finished), expected) << c.what << " within " << limit;
      EXPECT_GE(static_cast<uint64_t>(finished) + 2, expected) << c.what << " within " << limit;
    }
  }
}

// Keys that make every pivot the largest of its range: the sort's worst case.
void MakePivotsLargest(ScriptLocalArray& keys, int32_t size) {
  std::vector<int32_t> position(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) position[static_cast<size_t>(i)] = i;
  keys.elements.assign(static_cast<size_t>(size), 0);
  // Run the sort's moves backwards: at each range 0..last the middle goes to
  // the end and is the largest of the range.
  for (int32_t last = size - 1; last > 0; --last) {
    std::swap(position[static_cast<size_t>(last / 2)], position[static_cast<size_t>(last)]);
    keys.elements[static_cast<size_t>(position[static_cast<size_t>(last)])] = last;
  }
  keys.elements[static_cast<size_t>(position[0])] = 0;
  keys.size = size;
}

TEST(WorkChargeTest, TheSortCountsAndStopsItsWork) {
  constexpr int32_t kSize = 2000;
  ScriptLocalArray keys, values;
  MakePivotsLargest(keys, kSize);
  values.elements = keys.elements;
  values.size = kSize;
  uint64_t steps = 0;
  ASSERT_EQ(SortLocalArrayPair(keys, values, 0, kSize - 1, UINT64_MAX, steps), PairSort::Sorted);
  // Every partition keeps all but its pivot: n + (n - 1) + ... + 2.
  EXPECT_EQ(steps, uint64_t{kSize} * (kSize + 1) / 2 - 1);
  for (int32_t i = 0; i < kSize; ++i) EXPECT_EQ(keys.elements[static_cast<size_t>(i)], i);
  EXPECT_EQ(values.elements, keys.elements);

  // Within a budget: the partition that would pass it is not begun.
  MakePivotsLargest(keys, kSize);
  uint64_t stopped = 0;
  EXPECT_EQ(SortLocalArrayPair(keys, values, 0, kSize - 1, 10000, stopped), PairSort::OverBudget);
  EXPECT_LE(stopped, 10000u);
  EXPECT_GT(stopped, 10000u - kSize);

}

// A script that builds the worst case of the largest arrays itself (the
// keys of MakePivotsLargest), then sorts the first `count` of them.
std::string WorstCaseSort(int32_t count) {
  return R"(
script 1 "worst sort"
  locals 4 0 0
  int 5000
  op @DefineLocalArray 0
  int 5000
  op @DefineLocalArray 65536
  int 5000
  op @DefineLocalArray 131072
fill:
  op @PushIntLocal 0
  op @PushIntLocal 0
  op @StoreArrayElement 2
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @PopIntLocal 0
  op @PushIntLocal 0
  int 5000
  jump @BranchIfLess fill
  int 4999
  op @PopIntLocal 1
step:
  op @PushIntLocal 1
  int 2
  op @DivideInts
  op @PopIntLocal 2
  op @PushIntLocal 2
  op @LoadArrayElement 2
  op @PopIntLocal 3
  op @PushIntLocal 2
  op @PushIntLocal 1
  op @LoadArrayElement 2
  op @StoreArrayElement 2
  op @PushIntLocal 1
  op @PushIntLocal 3
  op @StoreArrayElement 2
  op @PushIntLocal 3
  op @PushIntLocal 1
  op @StoreArrayElement 0
  op @PushIntLocal 1
  int 1
  op @SubtractInts
  op @PopIntLocal 1
  op @PushIntLocal 1
  int 0
  jump @BranchIfGreater step
  int )" + std::to_string(count) + R"(
  int 0
  int 1
  op @SortArrayPairInstruction
  op @ReturnFromScript
end
)";
}

TEST(WorkChargeTest, TheWorstSortOfTheLargestArraysPassesAHooksBudget) {
  constexpr uint64_t kSize = ScriptState::kMaxLocalArraySize;
  // What building the keys costs: the same script sorting one element.
  Machine building;
  building.Load(WorstCaseSort(1));
  ASSERT_EQ(building.Run(1, ScriptRunner::kLongHookLimit), ScriptStatus::Continue);
  const uint64_t buildCount = building.runner.InstructionCount();
  ASSERT_LT(buildCount, ScriptRunner::kHookLimit);

  const uint64_t sortCharge = (kSize * (kSize + 1) / 2 - 1) / ScriptState::kElementsPerCharge;
  Machine hook;
  hook.Load(WorstCaseSort(static_cast<int32_t>(kSize)));
  EXPECT_EQ(hook.Run(1, ScriptRunner::kHookLimit), ScriptStatus::LimitExceeded);
  EXPECT_GT(hook.runner.InstructionCount(), ScriptRunner::kHookLimit);

  Machine longRun;
  longRun.Load(WorstCaseSort(static_cast<int32_t>(kSize)));
  EXPECT_EQ(longRun.Run(1, ScriptRunner::kLongHookLimit), ScriptStatus::Continue);
  EXPECT_EQ(longRun.runner.InstructionCount(), buildCount + sortCharge);
}

// Two callees that cannot both stay in a one-entry cache are decoded on
// every call: each decode is charged by the callee's bytes.
TEST(WorkChargeTest, CallsThatMissTheCacheAreChargedForTheirDecode) {
  std::string callee;
  for (int i = 0; i < 2000; ++i) callee += "  int 1\n  op @DiscardInt\n";
  const std::string source = R"(
script 1 "calls two scripts in turn"
loop:
  op @CallScript 2
  op @CallScript 3
  jump @Jump loop
end
script 2 "large"
  op @ReturnFromScript
)" + callee + R"(
end
script 3 "large too"
  op @ReturnFromScript
)" + callee + R"(
end
)";
  const auto files = Assemble(source);
  ASSERT_EQ(files.size(), 3u);
  MemoryScriptSource scripts;
  scripts.AddAll(files);
  ScriptOpcodeTable table;
  RegisterMachineOperations(table);
  ScriptContext context;
  ScriptCache cache(scripts, 1);
  context.scriptCache = &cache;
  ScriptRunner runner(context, table);
  std::shared_ptr<const Script> script;
  ASSERT_EQ(cache.GetScript(1, script), ScriptLoad::Ready);
  constexpr uint32_t kLimit = 50000;
  ScriptState* state = runner.AcquireState(script);
  ASSERT_NE(state, nullptr);
  const uint64_t decodesBefore = cache.DecodeCount();
  runner.RunScript(script, kLimit, *state);
  EXPECT_EQ(runner.LastStatus(), ScriptStatus::LimitExceeded);
  const uint64_t perDecode = files.at(2).size() * ScriptState::kCharacterWork / ScriptState::kBytesPerCharge;
  ASSERT_GT(perDecode, 1000u);
  const uint64_t decodes = cache.DecodeCount() - decodesBefore;
  EXPECT_LE(decodes, kLimit / perDecode + 1);
  EXPECT_GE(decodes, kLimit / (perDecode + 3));
}

}  // namespace
}  // namespace hlx::test
