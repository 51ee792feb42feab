// What one run may hold: its texts, locals, frames and arrays stay within
// the state's memory budget, and what a large run held is given back when
// it ends.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace hlx::test
