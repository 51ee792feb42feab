/*
 * Runs small assembled scripts on a Machine and checks the branch, local array, local variable and
 * variable instructions by the stacks and status they leave behind. One fixture assembles its
 * scripts once for the suite and hands them to a new machine per test; the other defines variables
 * and bit fields before loading its scripts, so ids in the script text must match those
 * definitions. Tests run a script by id, then read the last state, the variable domains or a
 * recording registry. The last test calls the paired array sort directly, with no script involved.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tests/script/NeutralEventEntity.h"
#include "tests/script/ScriptTestSupport.h"

namespace hlx::test {
namespace {

// One row is one generated script. The operand a is pushed before b, so it is the left side of the
// comparison: -5 and 3 make BranchIfLess jump.
struct BranchCase {
  const char* op;
  bool isLong;
  int64_t a;
  int64_t b;
  bool jumps;
};

// BranchIfTrue jumps on exactly 1, so 2 and -1 fall through. Several long rows would give the
// opposite result if cut to 32 bits: 1LL << 33 becomes 0, which is not greater than 1. Rows may be
// added freely, but their order fixes the script ids.
const BranchCase kBranches[] = {
    {"BranchIfTrue", false, 0, 1, true},           {"BranchIfTrue", false, 0, 2, false},
    {"BranchIfTrue", false, 0, -1, false},         {"BranchIfFalse", false, 0, 0, true},
    {"BranchIfFalse", false, 0, 2, false},         {"BranchIfEqual", false, 4, 4, true},
    {"BranchIfEqual", false, 4, 5, false},         {"BranchIfNotEqual", false, 4, 5, true},
    {"BranchIfNotEqual", false, 4, 4, false},      {"BranchIfLess", false, -5, 3, true},
    {"BranchIfLess", false, 3, 3, false},          {"BranchIfGreater", false, 3, -5, true},
    {"BranchIfGreater", false, 3, 3, false},       {"BranchIfLessOrEqual", false, 3, 3, true},
    {"BranchIfLessOrEqual", false, 4, 3, false},   {"BranchIfGreaterOrEqual", false, 3, 3, true},
    {"BranchIfGreaterOrEqual", false, 2, 3, false}, {"BranchIfLongEqual", true, 1LL << 40, 1LL << 40, true},
    {"BranchIfLongEqual", true, 1LL << 40, 1, false}, {"BranchIfLongNotEqual", true, 1LL << 40, 1, true},
    {"BranchIfLongNotEqual", true, 7, 7, false},   {"BranchIfLongLess", true, -(1LL << 40), 0, true},
    {"BranchIfLongLess", true, 0, 0, false},       {"BranchIfLongGreater", true, 1LL << 33, 1, true},
    {"BranchIfLongGreater", true, 1, 1LL << 33, false}, {"BranchIfLongLessOrEqual", true, 9, 9, true},
    {"BranchIfLongLessOrEqual", true, 10, 9, false}, {"BranchIfLongGreaterOrEqual", true, 9, 9, true},
    {"BranchIfLongGreaterOrEqual", true, 8, 9, false},
};

class CoreInstructionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ostringstream source;
    // Generated ids count up from 1000 in table order, which keeps them apart from the handwritten
    // ids below. The branch test walks the table with the same start and step.
    int id = 1000;
    for (const BranchCase& c : kBranches) {
      source << "script " << id++ << " branch\n";
      // These two instructions take one operand, so only b is pushed. Pushing a as well would
      // leave an extra int and break the stack size check.
      const bool single = std::string(c.op) == "BranchIfTrue" || std::string(c.op) == "BranchIfFalse";
      if (!single) source << (c.isLong ? "long " : "int ") << c.a << "\n";
      source << (c.isLong ? "long " : "int ") << c.b << "\n";
      // Falling through returns 0 and the jump returns 1, so the single int left on the stack
      // tells which path ran.
      source << "jump @" << c.op << " taken\nint 0\nop @ReturnFromScript\ntaken:\nint 1\nop @ReturnFromScript\nend\n";
    }
    // The operand of DefineLocalArray carries two things: the high half picks the array and the
    // low half the fill. With 0x20001, array 2 is created and its unwritten elements read -1; a
    // low half of 0 fills with 0.
    source << R"(
script 1 "array 5000"
  int 5000
  op @DefineLocalArray 0x10000
  op @ReturnFromScript
end
script 2 "array 5001"
  int 5001
  op @DefineLocalArray 0x10000
  op @ReturnFromScript
end
script 3 "array -1"
  int -1
  op @DefineLocalArray 0
  op @ReturnFromScript
end
script 4 "index at size"
  int 3
  op @DefineLocalArray 1
  int 3
  op @LoadArrayElement 0
  op @ReturnFromScript
end
script 5 "element access"
  int 4
  op @DefineLocalArray 0x20001
  int 2
  int 77
  op @StoreArrayElementKeep 2
  op @DiscardInt
  int 2
  op @LoadArrayElement 2
  int 1
  op @LoadArrayElementKeepIndex 2
  int 3
  op @PeekArrayElement 2
  int 0
  int 5
  op @StoreArrayElement 2
  int 0
  op @LoadArrayElement 2
  op @ReturnFromScript
end
script 6 "redefine smaller"
  int 4
  op @DefineLocalArray 1
  int 2
  op @DefineLocalArray 0
  op @ReturnFromScript
end
script 7 "negative index"
  int 4
  op @DefineLocalArray 0
  int -1
  op @LoadArrayElement 0
  op @ReturnFromScript
end
script 20 "locals"
  locals 1 1 1
  int 6
  op @PopIntLocal 0
  op @PushIntLocal 0
  long 123456789012
  op @PopLongLocal 0
  op @PushLongLocal 0
  string "s"
  op @PopStringLocal 0
  op @PushStringLocal 0
  long 1
  op @DiscardLong
  op @ReturnFromScript
end
)";
    files = new std::map<uint32_t, std::vector<uint8_t>>(Assemble(source.str()));
  }
  static void TearDownTestSuite() { delete files; }
  // The assembled bytes are shared by the suite, while the machine belongs to one test, so no
  // stack or array state carries over between tests.
  void SetUp() override { machine.source.AddAll(*files); }
  const ScriptState& Last() const { return *machine.lastState; }

  static std::map<uint32_t, std::vector<uint8_t>>* files;
  Machine machine;
};
std::map<uint32_t, std::vector<uint8_t>>* CoreInstructionTest::files = nullptr;

TEST_F(CoreInstructionTest, BranchesCompareSignedAndPopWhetherOrNotTheyJump) {
  uint32_t id = 1000;
  for (const BranchCase& c : kBranches) {
    ASSERT_EQ(machine.Run(id), ScriptStatus::Continue) << c.op;
    // A size of 1 shows that the operands were popped on both paths, since only the result int
    // remains. The long stack must likewise be empty.
    ASSERT_EQ(Last().intStackSize, 1) << c.op;
    EXPECT_EQ(Last().intStack[0], c.jumps ? 1 : 0) << c.op << " " << c.a << " " << c.b;
    EXPECT_EQ(Last().longStackSize, 0) << c.op;
    ++id;
  }
}

TEST_F(CoreInstructionTest, LocalArrays) {
  const struct {
    uint32_t id;
    ScriptStatus status;
  } ends[] = {{1, ScriptStatus::Continue}, {2, ScriptStatus::Error}, {3, ScriptStatus::Error},
              {4, ScriptStatus::Error},    {7, ScriptStatus::Error}};
  // The size limit lies between 5000, which runs, and 5001, which fails. A size of -1 fails too,
  // as do index 3 in an array of three elements and index -1.
  for (const auto& c : ends) EXPECT_EQ(machine.Run(c.id), c.status) << c.id;

  ASSERT_EQ(machine.Run(5), ScriptStatus::Continue);
  // Bottom of the stack first: 77 is the stored element 2. LoadArrayElementKeepIndex on index 1
  // leaves the value -1 and then the index 1, while PeekArrayElement on index 3 leaves the index 3
  // and then the value -1. The final 5 was stored at index 0 and read back.
  const std::vector<int32_t> expected = {77, -1, 1, 3, -1, 5};
  ASSERT_EQ(Last().intStackSize, static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Last().intStack[i], expected[i]) << i;

  ASSERT_EQ(machine.Run(6), ScriptStatus::Continue);
  const ScriptLocalArray& array = Last().localArrays[0];
  EXPECT_EQ(array.size, 2);
  ASSERT_EQ(array.elements.size(), 4u);  // the storage stays
  EXPECT_EQ(array.elements[0], 0);
  EXPECT_EQ(array.elements[1], 0);
  EXPECT_EQ(array.elements[2], -1);  // only the new size is refilled
}

TEST_F(CoreInstructionTest, LocalsKeepTheirValuesAndTypes) {
  ASSERT_EQ(machine.Run(20), ScriptStatus::Continue);
  EXPECT_EQ(Last().intStack[0], 6);
  // The script pushes a second long and discards it, so just the one from the local is left. Its
  // value needs more than 32 bits, which would expose a narrowed local.
  EXPECT_EQ(Last().longStackSize, 1);
  EXPECT_EQ(Last().longStack[0], 123456789012LL);
  EXPECT_STREQ(Last().stringStack[0].GetString()->CStr(), "s");
}

// --- Variables ---

class TestEntity : public test::NeutralEventEntity {
 public:
  explicit TestEntity(int32_t kind) : kind_(kind) {}
  int32_t Kind() const override { return kind_; }
  // Hands out the entity's own member, so the pointer is valid only as long as the entity lives.
  VariableStorage* Variables() override { return &variables; }
  VariableDomain variables;

 private:
  int32_t kind_;
};

class RecordingRegistry : public ScriptPropertyRegistry {
 public:
  // Keeps the calls in order, duplicates included, so a test can compare the whole sequence.
  void EndProperty(int32_t kind, int32_t id) override { ended.emplace_back(kind, id); }
  std::vector<std::pair<int32_t, int32_t>> ended;
};

class VariableInstructionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryScriptSource& defs = machine.source;
    clientInt = defs.DefineVariable(2, 300, ScriptValueType::Int);
    defs.DefineVariable(2, 301, ScriptValueType::String);
    defs.DefineVariable(2, 302, ScriptValueType::Long);
    defs.DefineVariable(2, 303, ScriptValueType::Other);
    playerInt = defs.DefineVariable(0, 5, ScriptValueType::Int);
    defs.DefineVariable(0, 7, ScriptValueType::Int);
    defs.DefineVariable(5, 1, ScriptValueType::Int);
    defs.DefineVariable(6, 1, ScriptValueType::Int);
    // Both bit fields cover bits 4 to 7 inclusive, giving a range of 0 to 15. They differ only in
    // the base variable, one in domain 2 and one in domain 0, and that decides what happens to a
    // value that doesn't fit.
    defs.DefineVarBit(10, clientInt, 4, 7);
    defs.DefineVarBit(11, playerInt, 4, 7);
    machine.context.componentProperties = &registry;
    machine.Load(R"(
script 1 "get bits"
  varbit @GetVarBit 10 0
  op @ReturnFromScript
end
script 2 "set 15"
  int 15
  varbit @SetVarBit 10 0
  op @ReturnFromScript
end
script 3 "set 16"
  int 16
  varbit @SetVarBit 10 0
  op @ReturnFromScript
end
script 4 "set 16 on a player variable"
  int 16
  varbit @SetVarBit 11 0
  op @ReturnFromScript
end
script 5 "secondary"
  var @GetVariable 0 7 1
  var @GetVariable 0 7 0
  op @ReturnFromScript
end
script 6 "domain 5"
  var @GetVariable 5 1 0
  op @ReturnFromScript
end
script 7 "domain 6"
  var @GetVariable 6 1 0
  op @ReturnFromScript
end
script 8 "defaults"
  var @GetVariable 2 301 0
  var @GetVariable 2 302 0
  var @GetVariable 2 300 0
  op @ReturnFromScript
end
script 9 "writes"
  string "hi"
  var @SetVariable 2 301 0
  long 5
  var @SetVariable 2 302 0
  int 3
  var @SetVariable 2 300 0
  op @ReturnFromScript
end
script 10 "undefined"
  var @GetVariable 2 999 0
  op @ReturnFromScript
end
script 11 "other type"
  var @GetVariable 2 303 0
  op @ReturnFromScript
end
)");
  }
  int32_t ClientInt() { return TypedValueAsInt(machine.client.GetValue(*clientInt)); }
  void SetClientInt(int32_t value) {
    TypedValue v;
    v.SetInt(value);
    machine.client.SetValue(*clientInt, v);
  }

  Machine machine;
  RecordingRegistry registry;
  std::shared_ptr<ScriptVariable> clientInt;
  std::shared_ptr<ScriptVariable> playerInt;
};

TEST_F(VariableInstructionTest, VarBitReadsAndWritesItsField) {
  // Bits 4 to 7 of 0x1234 hold 3. Writing 15 changes only that digit and gives 0x12F4; writing 16
  // needs a fifth bit, so the script fails and the variable keeps its value.
  SetClientInt(0x1234);
  ASSERT_EQ(machine.Run(1), ScriptStatus::Continue);
  EXPECT_EQ(machine.lastState->intStack[0], 3);
  ASSERT_EQ(machine.Run(2), ScriptStatus::Continue);
  EXPECT_EQ(ClientInt(), 0x12F4);
  SetClientInt(0x1234);
  EXPECT_EQ(machine.Run(3), ScriptStatus::Error);
  EXPECT_EQ(ClientInt(), 0x1234);
}

TEST_F(VariableInstructionTest, PlayerVariablesDropBitValuesThatDoNotFit) {
  TypedValue v;
  v.SetInt(0x1234);
  machine.player.SetValue(*playerInt, v);
  // The same oversized 16 is not an error here: the script goes on and the write is dropped whole,
  // not masked to 0.
  EXPECT_EQ(machine.Run(4), ScriptStatus::Continue);
  EXPECT_EQ(TypedValueAsInt(machine.player.GetValue(*playerInt)), 0x1234);
}

TEST_F(VariableInstructionTest, FlagOneReadsTheEventEntitysDomainZero) {
  auto entity = std::make_shared<TestEntity>(2);
  TypedValue v;
  v.SetInt(70);
  // The same variable gets 70 on the entity and 7 on the player, so each result shows which
  // storage was read.
  entity->variables.SetValue(*machine.source.variables.at({0, 7}), v);
  v.SetInt(7);
  machine.player.SetValue(*machine.source.variables.at({0, 7}), v);
  std::shared_ptr<const Script> script;
  ASSERT_EQ(machine.cache.GetScript(5, script), ScriptLoad::Ready);
  ScriptState* state = machine.runner.AcquireState(script);
  // The entity has to be set after the state is acquired and before the run, which is why this
  // test drives the runner itself.
  state->eventEntity = entity;
  machine.runner.RunScript(script, 100, *state);
  EXPECT_EQ(machine.runner.LastStatus(), ScriptStatus::Continue);
  EXPECT_EQ(state->intStack[0], 70);
  EXPECT_EQ(state->intStack[1], 7);
  EXPECT_EQ(state->eventEntity, nullptr);  // released with the run
}

TEST_F(VariableInstructionTest, UnboundDomainsMissingDefinitionsAndOtherTypesFail) {
  for (uint32_t id : {5u, 6u, 7u, 10u, 11u}) EXPECT_EQ(machine.Run(id), ScriptStatus::Error) << id;
  // Script 7 failed in the loop above; attaching storage for domain 6 is all it takes for the same
  // script to run.
  VariableDomain attached;
  machine.context.serverVariables = &attached;
  EXPECT_EQ(machine.Run(7), ScriptStatus::Continue);
}

TEST_F(VariableInstructionTest, UnwrittenVariablesReadTheirDefaultsAndWritesEndPropertyRecords) {
  ASSERT_EQ(machine.Run(8), ScriptStatus::Continue);
  EXPECT_STREQ(machine.lastState->stringStack[0].GetString()->CStr(), "");
  EXPECT_EQ(machine.lastState->longStack[0], 0);
  EXPECT_EQ(machine.lastState->intStack[0], 0);
  ASSERT_EQ(machine.Run(9), ScriptStatus::Continue);
  EXPECT_EQ(ClientInt(), 3);
  EXPECT_STREQ(machine.client.GetValue(*machine.source.variables.at({2, 301})).GetString()->CStr(), "hi");
  EXPECT_EQ(*machine.client.GetValue(*machine.source.variables.at({2, 302})).Get<int64_t>(), 5);
  // The script writes the string, the long and then the int, but the long leaves no record. The
  // first number is 2 for the string and 1 for the int, and the reads of script 8 add nothing.
  const std::vector<std::pair<int32_t, int32_t>> ended = {{2, 301}, {1, 300}};
  EXPECT_EQ(registry.ended, ended);
}

}  // namespace
}  // namespace hlx::test

namespace hlx::test {
namespace {

TEST(LocalArrayPairSortTest, ValuesFollowTheirKeys) {
  ScriptLocalArray keys, values;
  keys.elements = {5, 3, 9, 1, 3, 2147483647, -4, 3};
  values.elements = {50, 30, 90, 10, 31, 99, -40, 32};
  // The size is held apart from the element storage, so filling the vectors is not enough.
  keys.size = values.size = 8;
  uint64_t steps = 0;
  ASSERT_EQ(SortLocalArrayPair(keys, values, 0, 7, UINT64_MAX, steps), PairSort::Sorted);
  EXPECT_EQ(keys.elements, (std::vector<int32_t>{-4, 1, 3, 3, 3, 5, 9, 2147483647}));
  for (size_t i = 0; i < 8; ++i) {
    const int32_t key = keys.elements[i];
    const int32_t value = values.elements[i];
    // Values are ten times their key, except that the repeated key 3 also owns 31 and 32, in no
    // fixed order. The largest int is tested first because multiplying it by 10 would overflow.
    EXPECT_TRUE((key != 2147483647 && value == key * 10) || (key == 3 && (value == 31 || value == 32)) || (key == 2147483647 && value == 99))
        << key << " " << value;
  }
  ScriptLocalArray shortValues;
  shortValues.elements = {1, 2};
  shortValues.size = 2;
  // The range 0 to 7 includes both ends, so two values are too few. Using one array as both keys
  // and values is refused as well, while a range of one element counts as sorted.
  EXPECT_EQ(SortLocalArrayPair(keys, shortValues, 0, 7, UINT64_MAX, steps), PairSort::Invalid);
  EXPECT_EQ(SortLocalArrayPair(keys, keys, 0, 3, UINT64_MAX, steps), PairSort::Invalid);
  EXPECT_EQ(SortLocalArrayPair(keys, values, 3, 3, UINT64_MAX, steps), PairSort::Sorted);
}

}  // namespace
}  // namespace hlx::test
