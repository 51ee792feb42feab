// What one run may hold: its texts, locals, frames and arrays stay within
// the state's memory budget, and what a large run held is given back when
// it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/ThreadAllocationWatch.h"
#include "tests/script/ScriptTestSupport.h"

namespace hlx::test {
namespace {

constexpr uint64_t kLargeText = 256u << 10;  // what script 1 builds
constexpr uint64_t kTextLocalsFrame = 65535 * sizeof(TypedValue);

constexpr const char* kScripts = R"(
script 1 "builds a 256 KiB text, then pushes it until the stack ends"
  locals 1 1 0
  string "0123456789abcdef"
  op @PopStringLocal 0
double:
  op @PushStringLocal 0
  op @PushStringLocal 0
  op @JoinStrings 2
  op @PopStringLocal 0
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @PopIntLocal 0
  op @PushIntLocal 0
  int 14
  jump @BranchIfLess double
push:
  op @PushStringLocal 0
  jump @Jump push
end
script 2 "recurses with every text local it may declare"
  locals 0 65535 0
  op @CallScript 2
  op @ReturnFromScript
end
script 3 "an ordinary run"
  locals 1 1 0
  string "name"
  op @PopStringLocal 0
  int 3
  op @CallScript 4
  op @PushStringLocal 0
  op @ReturnFromScript
end
script 4 "adds one"
  locals 1 0 0
  args 1 0 0
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @ReturnFromScript
end
script 5 "makes a hook's texts: a name with its level, a colour tag, a grouped number, and texts lowered, cut and appended to"
  locals 0 0 0
  string "<col=ffff00>A name long enough to pass a short text's room"
  int 126
  op @AppendIntToString
  string " [level: 3]"
  op @ConcatStrings
  int 16776960
  op @MakeColourTag
  int 1234567
  int 1
  op @FormatNumberGrouped
  string "SOME TEXT IN CAPITALS THAT IS LONGER THAN FORTY-EIGHT BYTES"
  op @ToLowerString
  string "a text of which a part is taken"
  int 2
  int 20
  op @GetSubstring
  string "unsigned "
  int -1
  op @AppendUnsignedToString
  string "char"
  int 115
  op @AppendCharToString
  op @ReturnFromScript
end
script 6 "keeps a name and the name with its level in locals, as a hook does"
  locals 0 2 0
  string "<col=ffff00>A name long enough to pass a short text's room"
  op @PopStringLocal 0
  op @PushStringLocal 0
  int 126
  op @AppendIntToString
  op @PopStringLocal 1
  op @PushStringLocal 1
  string " [level: 3]"
  op @ConcatStrings
  op @PopStringLocal 0
  op @PushStringLocal 0
  op @PushStringLocal 1
  op @ReturnFromScript
end
script 7 "an ordinary hook with locals of every kind, its last ones read back"
  locals 3 4 2
  op @PushIntLocal 2
  op @PushStringLocal 3
  op @PushLongLocal 1
  op @ReturnFromScript
end
script 8 "no locals"
  locals 0 0 0
  op @ReturnFromScript
end
)";

// The storage the state's texts, locals, frames and arrays take, read from
// the containers themselves.
uint64_t Storage(const ScriptState& state) {
  auto text = [](const TypedValue& value) {
    const String* s = value.GetString();
    return s != nullptr ? s->Capacity() : 0;
  };
  auto locals = [&](const std::vector<TypedValue>& strings, const std::vector<int64_t>& longs) {
    uint64_t total = strings.capacity() * sizeof(TypedValue) + longs.capacity() * 8;
    for (const TypedValue& value : strings) total += text(value);
    return total;
  };
  uint64_t total = state.intLocalStack.capacity() * 4 + locals(state.stringLocals, state.longLocals);
  for (const TypedValue& value : state.stringStack) total += text(value);
  for (const ScriptCallFrame& frame : state.callFrames) total += locals(frame.stringLocals, frame.longLocals);
  for (const ScriptLocalArray& array : state.localArrays) total += array.elements.capacity() * 4;
  return total;
}

TEST(RunMemoryTest, ARunPastTheBudgetFailsAndTheStateGivesItBack) {
  const struct {
    uint32_t script;
    int32_t ScriptState::*extent;  // how far the run got before it failed
    uint64_t unit;                 // the storage each step of it takes
  } cases[] = {
      {1, &ScriptState::stringStackSize, kLargeText},
      {2, &ScriptState::callDepth, kTextLocalsFrame},
  };
  for (const auto& c : cases) {
    Machine machine;
    machine.Load(kScripts);
    EXPECT_EQ(machine.Run(c.script), ScriptStatus::Error) << "script " << c.script;
    const ScriptState& state = *machine.lastState;
    EXPECT_LE(static_cast<uint64_t>(state.*c.extent), ScriptState::kMemoryBudget / c.unit) << "script " << c.script;
    EXPECT_LE(Storage(state), ScriptState::kRetainedBytes) << "script " << c.script;
    // The state serves the next run as before.
    EXPECT_EQ(machine.Run(3), ScriptStatus::Continue) << "script " << c.script;
    EXPECT_EQ(machine.lastState, &state);
    ASSERT_EQ(state.intStackSize, 1);
    EXPECT_EQ(state.intStack[0], 4);
    ASSERT_EQ(state.stringStackSize, 1);
    EXPECT_STREQ(state.stringStack[0].GetString()->CStr(), "name");
  }
}

// The interfaces run hooks that build the same kinds of texts every tick:
// once a state's stack slots have held texts of their size, building them
// again (appended numbers, joins, tags, grouped numbers, rebuilt and cut
// texts) takes nothing from the heap, whatever room the process's block
// pools have left, and every run's texts are the first run's.
TEST(RunMemoryTest, ARunThatBuildsShortTextsTakesNothingFromTheHeapOnceWarm) {
  const std::string name = "<col=ffff00>A name long enough to pass a short text's room";
  struct Run {
    uint32_t script;
    std::vector<std::string> texts;  // the stack's texts at the end, bottom first
  };
  const Run texts5{5,
                   {name + "126 [level: 3]", "<col=ffff00>", "1,234,567",
                    "some text in capitals that is longer than forty-eight bytes", "text of which a pa",
                    "unsigned 4294967295", "chars"}};
  const Run texts6{6, {name + "126 [level: 3]", name + "126"}};
  const Run texts3{3, {"name"}};
  // Each case's scripts run in turn in one state, as the hooks of a tick do.
  const std::vector<std::vector<Run>> cases = {{texts5}, {texts6}, {texts6, texts3, texts5}};
  for (const std::vector<Run>& runs : cases) {
    Machine machine;
    machine.Load(kScripts);
    const auto texts = [&] {
      std::vector<std::string> out;
      const ScriptState& state = *machine.lastState;
      for (int32_t i = 0; i < state.stringStackSize; ++i) {
        const String* text = state.stringStack[i].GetString();
        out.emplace_back(text != nullptr ? std::string(text->View()) : std::string("(no text)"));
      }
      return out;
    };
    for (int warm = 0; warm < 3; ++warm) {
      for (const Run& run : runs) {
        ASSERT_EQ(machine.Run(run.script), ScriptStatus::Continue) << machine.LastReport();
        EXPECT_EQ(texts(), run.texts) << "script " << run.script << ", warm-up run " << warm;
      }
    }
    if (!ThreadAllocationWatch::Supported()) GTEST_SKIP() << "this build cannot see operator new";
    constexpr int kRounds = 20;
    ThreadAllocationWatch watch;
    watch.PrintStacks(8);
    uint64_t allocations = 0;
    int same = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (const Run& run : runs) {
        watch.Start();
        const ScriptStatus status = machine.Run(run.script);
        allocations += watch.Stop();
        if (status == ScriptStatus::Continue && texts() == run.texts) ++same;
      }
    }
    const int expected = kRounds * static_cast<int>(runs.size());
    EXPECT_EQ(same, expected) << "scripts from " << runs.front().script << ": every run made the first run's texts";
    EXPECT_EQ(allocations, 0u) << "scripts from " << runs.front().script << ": heap allocations over " << expected
                               << " warm runs";
  }
}

// Every text a run pushes counts towards what the state may keep, also one
// written into storage a slot had already: hooks that build the same short
// texts for long pass that count many times over, and the state, measuring
// what it really holds, keeps its storage instead of giving it back and
// taking it again from the heap.
TEST(RunMemoryTest, HooksThatBuildShortTextsForLongKeepTheStatesStorage) {
  Machine machine;
  machine.Load(kScripts);
  for (int warm = 0; warm < 3; ++warm) {
    ASSERT_EQ(machine.Run(6), ScriptStatus::Continue) << machine.LastReport();
    ASSERT_EQ(machine.Run(5), ScriptStatus::Continue) << machine.LastReport();
  }
  const ScriptState& state = *machine.lastState;
  if (!ThreadAllocationWatch::Supported()) GTEST_SKIP() << "this build cannot see operator new";
  ThreadAllocationWatch watch;
  watch.PrintStacks(8);
  // Each pair of runs pushes about 700 bytes of text: 2,000 pairs count
  // twenty times what a state may keep.
  constexpr int kPairs = 2000;
  uint64_t allocations = 0;
  int ended = 0;
  for (int pair = 0; pair < kPairs; ++pair) {
    watch.Start();
    const bool both = machine.Run(6) == ScriptStatus::Continue && machine.Run(5) == ScriptStatus::Continue;
    allocations += watch.Stop();
    if (both) ++ended;
  }
  EXPECT_EQ(ended, kPairs);
  EXPECT_EQ(allocations, 0u) << "heap allocations over " << kPairs << " pairs of warm runs";
  EXPECT_EQ(machine.lastState, &state);
  EXPECT_LE(Storage(state), ScriptState::kRetainedBytes);
}

// A state's first run of a hook with more locals than it ran before (a hook
// an interface opens later, a state the hooks of a tick reach for the first
// time) finds their room there: the runner gave its states a first room when
// it was made, and the locals start cleared.
TEST(RunMemoryTest, AStatesFirstRunOfAnOrdinaryHookWithLocalsTakesNothingFromTheHeap) {
  Machine machine;
  machine.Load(kScripts);
  std::shared_ptr<const Script> script;
  ASSERT_EQ(machine.cache.GetScript(7, script), ScriptLoad::Ready);
  ASSERT_EQ(machine.Run(8), ScriptStatus::Continue) << machine.LastReport();
  if (!ThreadAllocationWatch::Supported()) GTEST_SKIP() << "this build cannot see operator new";
  ThreadAllocationWatch watch;
  watch.PrintStacks(8);
  watch.Start();
  const ScriptStatus status = machine.Run(7);
  const uint64_t allocations = watch.Stop();
  ASSERT_EQ(status, ScriptStatus::Continue) << machine.LastReport();
  EXPECT_EQ(allocations, 0u);
  const ScriptState& state = *machine.lastState;
  ASSERT_EQ(state.intStackSize, 1);
  EXPECT_EQ(state.intStack[0], 0);
  ASSERT_EQ(state.stringStackSize, 1);
  ASSERT_NE(state.stringStack[0].GetString(), nullptr);
  EXPECT_TRUE(state.stringStack[0].GetString()->View().empty());
  ASSERT_EQ(state.longStackSize, 1);
  EXPECT_EQ(state.longStack[0], 0);
}

}  // namespace
}  // namespace hlx::test
