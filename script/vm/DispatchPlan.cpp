#include "script/vm/DispatchPlan.h"

#include <cstring>

#include "script/vm/Script.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

struct KindTable {
  uint8_t kinds[ScriptOpcodeTable::kOpcodeCount] = {};
  constexpr KindTable() {
    kinds[ScriptOpcodeTable::kReturnOpcode] = kReturn;
    kinds[static_cast<uint16_t>(ScriptOp::PushIntConstant)] = kPushIntConstant;
    kinds[static_cast<uint16_t>(ScriptOp::PushIntLocal)] = kPushIntLocal;
    kinds[static_cast<uint16_t>(ScriptOp::PopIntLocal)] = kPopIntLocal;
    kinds[static_cast<uint16_t>(ScriptOp::AddInts)] = kAddInts;
    kinds[static_cast<uint16_t>(ScriptOp::SubtractInts)] = kSubtractInts;
    kinds[static_cast<uint16_t>(ScriptOp::Jump)] = kJump;
    kinds[static_cast<uint16_t>(ScriptOp::BranchIfFalse)] = kBranchIfFalse;
    kinds[static_cast<uint16_t>(ScriptOp::BranchIfTrue)] = kBranchIfTrue;
    kinds[static_cast<uint16_t>(ScriptOp::BranchIfLess)] = kBranchIfLess;
    kinds[static_cast<uint16_t>(ScriptOp::BranchIfEqual)] = kBranchIfEqual;
    kinds[static_cast<uint16_t>(ScriptOp::BranchIfNotEqual)] = kBranchIfNotEqual;
    kinds[static_cast<uint16_t>(ScriptOp::BranchIfGreater)] = kBranchIfGreater;
    kinds[static_cast<uint16_t>(ScriptOp::BranchIfLessOrEqual)] = kBranchIfLessOrEqual;
    kinds[static_cast<uint16_t>(ScriptOp::BranchIfGreaterOrEqual)] = kBranchIfGreaterOrEqual;
    kinds[static_cast<uint16_t>(ScriptOp::CallScript)] = kCall;
    kinds[static_cast<uint16_t>(ScriptOp::StoreArrayElement)] = kStoreArrayElement;
  }
};
constexpr KindTable kKinds;

// Each int comparison's branch, and its fused forms against a local and
// against a constant.
struct FusedBranch {
  DispatchKind single;
  DispatchKind locals;
  DispatchKind constant;
};
constexpr FusedBranch kFusedBranches[] = {
    {kBranchIfLess, kBranchIfLocalsLess, kBranchIfLocalLessConstant},
    {kBranchIfEqual, kBranchIfLocalsEqual, kBranchIfLocalEqualConstant},
    {kBranchIfNotEqual, kBranchIfLocalsNotEqual, kBranchIfLocalNotEqualConstant},
    {kBranchIfGreater, kBranchIfLocalsGreater, kBranchIfLocalGreaterConstant},
    {kBranchIfLessOrEqual, kBranchIfLocalsLessOrEqual, kBranchIfLocalLessOrEqualConstant},
    {kBranchIfGreaterOrEqual, kBranchIfLocalsGreaterOrEqual, kBranchIfLocalGreaterOrEqualConstant},
};

const FusedBranch* FindFusedBranch(uint8_t single) {
  for (const FusedBranch& branch : kFusedBranches) {
    if (branch.single == single) return &branch;
  }
  return nullptr;
}

// Instructions that move pc by their operand: every core branch and jump.
bool MovesByOperand(uint16_t opcode) {
  if (opcode >= ScriptOpcodeTable::kOpcodeCount || !ScriptOpcodeTable::IsCore(opcode)) return false;
  const char* name = ScriptOpcodeTable::Info(opcode).name;
  return std::strncmp(name, "Branch", 6) == 0 || std::strcmp(name, "Jump") == 0;
}

}  // namespace

DispatchKind SingleDispatchKind(uint32_t opcode) {
  return opcode < ScriptOpcodeTable::kOpcodeCount ? static_cast<DispatchKind>(kKinds.kinds[opcode]) : kOther;
}

std::vector<uint8_t> BuildDispatchPlan(const Script& script, bool fuse) {
  const size_t count = script.opcodes.size();
  std::vector<uint8_t> plan(count + 1, kOther);
  plan[count] = kRanOff;
  if (script.intOperands.size() != count) {
    // Without an operand for each instruction, only the return runs in place.
    for (size_t i = 0; i < count; ++i) {
      if (SingleDispatchKind(script.opcodes[i]) == kReturn) plan[i] = kReturn;
    }
    return plan;
  }
  const int64_t localCount = script.intLocalCount;
  for (size_t i = 0; i < count; ++i) {
    DispatchKind kind = SingleDispatchKind(script.opcodes[i]);
    const int64_t operand = script.intOperands[i];
    switch (kind) {
      case kPushIntLocal:
      case kPopIntLocal:
        // A local outside the script's own: the table's entry reports it.
        if (operand < 0 || operand >= localCount) kind = kOther;
        break;
      case kStoreArrayElement:
        if (operand < 0 || operand >= ScriptState::kLocalArrayCount) kind = kOther;
        break;
      case kJump:
      case kBranchIfFalse:
      case kBranchIfTrue:
      case kBranchIfLess:
      case kBranchIfEqual:
      case kBranchIfNotEqual:
      case kBranchIfGreater:
      case kBranchIfLessOrEqual:
      case kBranchIfGreaterOrEqual: {
        // The next instruction after the move must be one of the script's.
        const int64_t target = static_cast<int64_t>(i) + operand;
        if (target < -1 || target > static_cast<int64_t>(count) - 2) kind = kOther;
        break;
      }
      default:
        break;
    }
    plan[i] = kind;
  }
  if (!fuse) return plan;

  // Every instruction a jump, branch or switch can land on (the one after
  // the target offset, as the loop advances pc before its fetch).
  std::vector<uint8_t> landed(count + 1, 0);
  auto mark = [&](size_t from, int64_t offset) {
    const int64_t target = static_cast<int64_t>(from) + offset + 1;
    if (target >= 0 && target <= static_cast<int64_t>(count)) landed[static_cast<size_t>(target)] = 1;
  };
  const uint16_t switchOpcode = static_cast<uint16_t>(ScriptOp::SwitchOnInt);
  for (size_t i = 0; i < count; ++i) {
    const uint16_t opcode = script.opcodes[i];
    if (MovesByOperand(opcode)) mark(i, script.intOperands[i]);
    if (opcode == switchOpcode) {
      // The table is chosen by the operand; any table may be meant.
      for (const auto& table : script.switchTables) {
        for (const auto& entry : table) mark(i, entry.second);
      }
    }
  }
  auto free = [&](size_t from, size_t length) {
    for (size_t k = from + 1; k < from + length; ++k) {
      if (landed[k]) return false;
    }
    return true;
  };
  // The parts of a fused step keep their single-step kinds behind it (a
  // step that cannot run whole runs its first instruction alone), so the
  // sequences are matched on the single kinds.
  const std::vector<uint8_t> single(plan);
  for (size_t i = 0; i + 2 < count; ++i) {
    if (single[i] != kPushIntLocal) continue;
    const uint8_t second = single[i + 1];
    if (second != kPushIntLocal && second != kPushIntConstant) continue;
    const bool constant = second == kPushIntConstant;
    const bool subtract = constant && single[i + 2] == kSubtractInts;
    if (i + 3 < count && (single[i + 2] == kAddInts || subtract) && single[i + 3] == kPopIntLocal && free(i, 4)) {
      plan[i] = subtract ? kSubtractConstantFromLocal : constant ? kAddConstantToLocal : kAddLocalsToLocal;
    } else if (const FusedBranch* branch = FindFusedBranch(single[i + 2]); branch != nullptr && free(i, 3)) {
      plan[i] = constant ? branch->constant : branch->locals;
    } else if (constant && (single[i + 2] == kAddInts || single[i + 2] == kSubtractInts) && free(i, 3)) {
      plan[i] = single[i + 2] == kAddInts ? kPushLocalPlusConstant : kPushLocalMinusConstant;
    } else if (!constant && single[i + 2] == kAddInts && free(i, 3)) {
      plan[i] = kPushLocalsSum;
    } else if (!constant && single[i + 2] == kCall && free(i, 2)) {
      plan[i] = kPushLocalsForCall;
    }
  }
  // "s = s .. t" for t a constant or another local (s = s .. s reads what
  // it writes): the text instructions are all single steps of the table,
  // matched on their opcodes.
  const auto opcodeIs = [&](size_t at, ScriptOp op) { return script.opcodes[at] == static_cast<uint16_t>(op); };
  for (size_t i = 0; i + 3 < count; ++i) {
    if (opcodeIs(i, ScriptOp::PushStringLocal) &&
        (opcodeIs(i + 1, ScriptOp::PushStringConstant) || opcodeIs(i + 1, ScriptOp::PushStringLocal)) &&
        opcodeIs(i + 2, ScriptOp::ConcatStrings) && opcodeIs(i + 3, ScriptOp::PopStringLocal) &&
        script.intOperands[i] == script.intOperands[i + 3] &&
        !(opcodeIs(i + 1, ScriptOp::PushStringLocal) && script.intOperands[i + 1] == script.intOperands[i]) &&
        free(i, 4)) {
      plan[i] = kAppendToStringLocal;
    }
  }
  // "c = a + k" followed at once by a fused test-and-branch, with no jump
  // landing inside either.
  for (size_t i = 0; i + 6 < count; ++i) {
    if (plan[i] != kAddConstantToLocal || landed[i + 4]) continue;
    if (plan[i + 4] == kBranchIfLocalsLess) plan[i] = kStepThenBranchIfLocalsLess;
    if (plan[i + 4] == kBranchIfLocalLessConstant) plan[i] = kStepThenBranchIfLocalLessConstant;
  }
  return plan;
}

}  // namespace hlx
