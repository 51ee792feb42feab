/*
 * Decodes assembled script files and checks the resulting Script: its opcodes, int operands, rich
 * operands and switch tables. The suite assembles its files once into a shared map, and tests that
 * damage a file work on a copy, so the order of the tests does not matter. Scripts 1 to 4 and 6
 * decode, while 5 and 7 to 10 each break one rule. Variable operands are looked up in a
 * definitions source, which a test passes to DecodeBytes when it needs one.
 */
#include <gtest/gtest.h>

#include "script/vm/Script.h"
#include "tests/script/ScriptTestSupport.h"

namespace hlx::test {
namespace {

bool IsCore(uint16_t opcode) { return ScriptOpcodeTable::IsCore(opcode); }

ScriptLoad DecodeBytes(Script& script, const std::vector<uint8_t>& bytes, ScriptVariableSource* variables = nullptr) {
  ByteBuffer buffer = ToBuffer(bytes);
  return script.Decode(buffer, &IsCore, variables);
}

class ScriptDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files = new std::map<uint32_t, std::vector<uint8_t>>(Assemble(R"(
script 1 "constants"
locals 0 0 0
  int 1234567
  long -81985529216486896
  string "abc"
  const 3
  op @AddInts 7
  op @ReturnFromScript
end
script 2 "noswitch"
  op @ReturnFromScript
end
script 3 "switch"
  op @PushIntConstant 5
  op @SwitchOnInt 0
  op @ReturnFromScript
a:
  op @ReturnFromScript
b:
  op @ReturnFromScript
  case 0 5 a
  case 0 5 b
  case 0 6 a
  case 1 9 b
end
script 4 "variables"
  var @GetVariable 2 300 1
  varbit @SetVarBit 77 0
  var @SetVariable 5 1 0
  op @ReturnFromScript
end
script 5 "badop"
  op @ReturnFromScript
  op 1549
end
script 6 "twotables"
  op @SwitchOnInt 0
  op @ReturnFromScript
  case 0 1 -1
  case 1 2 -1
end
script 7 "long-count"
  op @ReturnFromScript
  count 3
end
script 8 "short-count"
  op @ReturnFromScript
  op @ReturnFromScript
  count 1
end
script 9 "args-over-locals"
  locals 1 0 0
  args 2 0 0
  op @ReturnFromScript
end
script 10 "empty-count"
  count 0
end
)"));
  }
  static void TearDownTestSuite() { delete files; }
  static std::map<uint32_t, std::vector<uint8_t>>* files;
};
std::map<uint32_t, std::vector<uint8_t>>* ScriptDecoderTest::files = nullptr;

TEST_F(ScriptDecoderTest, PushConstantsBecomeTypedInstructions) {
  Script script;
  ASSERT_EQ(DecodeBytes(script, files->at(1)), ScriptLoad::Ready);
  EXPECT_STREQ(script.name.CStr(), "constants");
  ASSERT_EQ(script.InstructionCount(), 6);
  EXPECT_EQ(script.opcodes[0], 1126);
  EXPECT_EQ(script.intOperands[0], 1234567);
  EXPECT_EQ(script.FindRichOperand(0), nullptr);
  EXPECT_EQ(script.opcodes[1], 773);
  ASSERT_NE(script.FindRichOperand(1), nullptr);
  EXPECT_EQ(script.FindRichOperand(1)->longValue, -81985529216486896LL);
  EXPECT_EQ(script.opcodes[2], 1504);
  ASSERT_NE(script.FindRichOperand(2), nullptr);
  EXPECT_STREQ(script.FindRichOperand(2)->text.CStr(), "abc");
  EXPECT_EQ(script.opcodes[3], 1504);  // type 3: no value, no rich operand
  EXPECT_EQ(script.FindRichOperand(3), nullptr);
  EXPECT_EQ(script.opcodes[4], 520);
  EXPECT_EQ(script.intOperands[4], 7);  // one operand byte
  EXPECT_EQ(script.opcodes[5], 927);
}

TEST_F(ScriptDecoderTest, NoSwitchTablesMeansASwitchBlockOfOneByte) {
  const auto& bytes = files->at(2);
  ASSERT_GE(bytes.size(), 2u);
  // The file ends in a two-byte length, high byte first. Without tables the switch block still
  // takes one byte, so the length reads 1 and not 0.
  EXPECT_EQ(bytes[bytes.size() - 2], 0);
  EXPECT_EQ(bytes[bytes.size() - 1], 1);
  Script script;
  EXPECT_EQ(DecodeBytes(script, bytes), ScriptLoad::Ready);
  EXPECT_TRUE(script.switchTables.empty());
}

TEST_F(ScriptDecoderTest, LaterCaseWithTheSameValueWins) {
  Script script;
  ASSERT_EQ(DecodeBytes(script, files->at(3)), ScriptLoad::Ready);
  ASSERT_EQ(script.switchTables.size(), 2u);
  // Jumps are relative to the instruction after the switch. Value 5 is listed for a and then for
  // b, so b's offset 2 replaces a's 3 - 1 - 1 = 1.
  EXPECT_EQ(script.switchTables[0].at(5), 2);  // label b (4) - switch (1) - 1
  EXPECT_EQ(script.switchTables[0].at(6), 1);
  EXPECT_EQ(script.switchTables[1].at(9), 2);
}

TEST_F(ScriptDecoderTest, VariableOperandsResolveThroughTheDefinitions) {
  MemoryScriptSource definitions;
  auto variable = definitions.DefineVariable(2, 300, ScriptValueType::Int);
  auto bits = definitions.DefineVarBit(77, variable, 0, 3);
  Script script;
  ASSERT_EQ(DecodeBytes(script, files->at(4), &definitions), ScriptLoad::Ready);
  EXPECT_EQ(script.opcodes[0], 1131);
  EXPECT_EQ(script.intOperands[0], 1);  // the flag byte
  // The variable is looked up by domain 2 and id 300, the first two operands in the source text;
  // the third is the flag.
  EXPECT_EQ(script.FindRichOperand(0)->variable, variable);
  EXPECT_EQ(script.FindRichOperand(1)->varBit, bits);
  EXPECT_EQ(script.intOperands[1], 0);
  // Domain 5 has no definition: the operand stays empty, the decode succeeds.
  EXPECT_EQ(script.FindRichOperand(2)->variable, nullptr);
}

TEST_F(ScriptDecoderTest, PooledScriptReusesEqualSwitchTablesAfterEmptying) {
  Script script;
  ASSERT_EQ(DecodeBytes(script, files->at(3)), ScriptLoad::Ready);
  // Both files have two switch tables, so an unchanged address shows that the second decode kept
  // the vector's storage. The old cases must still go: a leftover 5 or 9 would send the new script
  // to a jump target of the old one.
  const auto* firstTable = script.switchTables.data();
  ASSERT_EQ(DecodeBytes(script, files->at(6)), ScriptLoad::Ready);
  EXPECT_EQ(script.switchTables.data(), firstTable);
  EXPECT_EQ(script.switchTables[0].size(), 1u);
  EXPECT_EQ(script.switchTables[0].count(5), 0u);
  EXPECT_EQ(script.switchTables[1].count(9), 0u);
}

TEST_F(ScriptDecoderTest, MalformedScriptsFail) {
  const struct {
    uint32_t id;
    const char* why;
  } cases[] = {
      {5, "an opcode of 1549"},
      {7, "fewer instructions than the count"},
      {8, "more instructions than the count"},
      {9, "more arguments than locals"},
      {10, "no instructions"},
  };
  for (const auto& c : cases) {
    Script script;
    EXPECT_EQ(DecodeBytes(script, files->at(c.id)), ScriptLoad::Failed) << c.why;
    // A failed decode must leave no instructions behind, even where the error comes late: script 5
    // has a valid instruction before its bad opcode.
    EXPECT_EQ(script.InstructionCount(), 0) << c.why;
  }
}

TEST_F(ScriptDecoderTest, EveryTruncationAndCorruptionFailsOrDecodesInBounds) {
  MemoryScriptSource definitions;
  for (uint32_t id : {1u, 3u, 4u}) {
    const auto& whole = files->at(id);
    // Starts with an empty file and stops one byte short of the whole one, which is the only
    // length that decodes.
    for (size_t length = 0; length < whole.size(); ++length) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      Script script;
      EXPECT_EQ(DecodeBytes(script, cut, &definitions), ScriptLoad::Failed) << "script " << id << " cut at " << length;
    }
    for (size_t at = 0; at < whole.size(); ++at) {
      // A changed byte may still give a valid script, for instance when it only alters a constant,
      // so success is allowed here. What must hold then is that opcodes and operands stay parallel
      // and that each opcode is below kOpcodeCount.
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}}) {
        std::vector<uint8_t> bad = whole;
        bad[at] = value;
        Script script;
        if (DecodeBytes(script, bad, &definitions) == ScriptLoad::Ready) {
          ASSERT_EQ(script.opcodes.size(), script.intOperands.size());
          for (uint16_t opcode : script.opcodes) ASSERT_LT(opcode, Script::kOpcodeCount);
        }
      }
    }
  }
}

}  // namespace
}  // namespace hlx::test
