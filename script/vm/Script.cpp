#include "script/vm/Script.h"

#include "script/vm/DispatchPlan.h"

#include "core/buffer/ByteBuffer.h"

namespace hlx {
namespace {

// The trailer after the stream: count, six local and argument counts.
constexpr uint64_t kTrailerFixedBytes = 16;
constexpr uint64_t kSwitchLengthBytes = 2;

}  // namespace

void Script::Clear() {
  name.Clear();
  opcodes.clear();
  intOperands.clear();
  dispatchPlan.clear();
  richOperands.clear();
  intLocalCount = stringLocalCount = longLocalCount = 0;
  intArgCount = stringArgCount = longArgCount = 0;
  // Tables of the same count are emptied and reused by the next decode.
  for (auto& table : switchTables) table.clear();
}

ScriptLoad Script::Decode(ByteBuffer& file, bool (*isCore)(uint16_t opcode), ScriptVariableSource* variables) {
  const uint64_t length = file.Capacity();
  auto fail = [this] {
    Clear();
    switchTables.clear();
    return ScriptLoad::Failed;
  };
  file.ClearFailure();
  if (length < kTrailerFixedBytes + kSwitchLengthBytes + 1) return fail();

  // 1. The switch block's length sits in the last two bytes; the trailer
  //    starts that far plus the fixed counts before them.
  file.SetPosition(length - kSwitchLengthBytes);
  const uint64_t switchBytes = file.ReadUInt16();
  if (switchBytes < 1 || switchBytes + kTrailerFixedBytes + kSwitchLengthBytes > length) return fail();
  const uint64_t streamEnd = length - kTrailerFixedBytes - kSwitchLengthBytes - switchBytes;
  file.SetPosition(streamEnd);

  // 2. Counts.
  const uint32_t count = file.ReadUInt32();
  intLocalCount = file.ReadUInt16();
  stringLocalCount = file.ReadUInt16();
  longLocalCount = file.ReadUInt16();
  intArgCount = file.ReadUInt16();
  stringArgCount = file.ReadUInt16();
  longArgCount = file.ReadUInt16();
  if (count > kMaxInstructions || count == 0) return fail();
  // A callee's arguments are copied into its first locals.
  if (intArgCount > intLocalCount || stringArgCount > stringLocalCount || longArgCount > longLocalCount) {
    return fail();
  }

  // 3. Switch tables, each bounded by the switch block.
  const uint32_t tableCount = file.ReadUInt8();
  if (tableCount != switchTables.size()) {
    switchTables.clear();
    switchTables.resize(tableCount);
  } else {
    for (auto& table : switchTables) table.clear();
  }
  for (uint32_t t = 0; t < tableCount; ++t) {
    const uint32_t pairs = file.ReadUInt16();
    if (file.Failed() || uint64_t{pairs} * 8 > file.Remaining()) return fail();
    auto& table = switchTables[t];
    table.reserve(pairs);
    for (uint32_t p = 0; p < pairs; ++p) {
      const int32_t value = static_cast<int32_t>(file.ReadUInt32());
      const int32_t offset = static_cast<int32_t>(file.ReadUInt32());
      table[value] = offset;  // a later pair with the same case replaces the earlier one
    }
  }
  if (file.Failed() || file.Position() != length - kSwitchLengthBytes) return fail();

  // 4. Name, then the instruction stream up to the trailer.
  file.SetPosition(0);
  file.ReadGameString(name);
  if (file.Failed() || file.Position() > streamEnd) return fail();
  opcodes.assign(count, 0);
  intOperands.assign(count, 0);

  // 5. Instructions.
  uint32_t index = 0;
  while (file.Position() < streamEnd) {
    if (index >= count) return fail();
    uint16_t opcode = file.ReadUInt16();
    if (opcode >= kOpcodeCount) return fail();
    int32_t operand = 0;
    if (opcode == kPushConstant) {
      const uint8_t type = file.ReadUInt8();
      if (type == 0) {
        opcode = kPushIntConstant;
        operand = static_cast<int32_t>(file.ReadUInt32());
      } else if (type == 1) {
        opcode = kPushLongConstant;
        const uint64_t high = file.ReadUInt32();
        RichOperand& rich = richOperands[index];
        rich.kind = RichOperand::Kind::LongConstant;
        rich.longValue = static_cast<int64_t>((high << 32) | file.ReadUInt32());
      } else if (type == 2) {
        RichOperand& rich = richOperands[index];
        rich.kind = RichOperand::Kind::StringConstant;
        file.ReadGameString(rich.text);
      }
    } else if (opcode == kGetVariable || opcode == kSetVariable) {
      const uint32_t domain = file.ReadUInt8();
      const int32_t id = file.ReadUInt16();
      operand = file.ReadUInt8();
      RichOperand& rich = richOperands[index];
      rich.kind = RichOperand::Kind::Variable;
      if (variables != nullptr && !file.Failed()) rich.variable = variables->FindVariableDefinition(domain, id);
    } else if (opcode == kGetVarBit || opcode == kSetVarBit) {
      const int32_t id = file.ReadUInt16();
      operand = file.ReadUInt8();
      RichOperand& rich = richOperands[index];
      rich.kind = RichOperand::Kind::VarBit;
      if (variables != nullptr && !file.Failed()) rich.varBit = variables->FindVarBitDefinition(id);
    } else if (isCore != nullptr && isCore(opcode)) {
      operand = static_cast<int32_t>(file.ReadUInt32());
    } else {
      operand = file.ReadUInt8();
    }
    // An operand that runs into the trailer is as short as one past the end.
    if (file.Failed() || file.Position() > streamEnd) return fail();
    opcodes[index] = opcode;
    intOperands[index] = operand;
    ++index;
  }
  // A stream shorter than its count would leave instructions that are not
  // in the file; such a file is damaged.
  if (index != count) return fail();
  dispatchPlan = BuildDispatchPlan(*this);
  return ScriptLoad::Ready;
}

}  // namespace hlx
