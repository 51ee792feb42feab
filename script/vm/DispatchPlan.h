// The interpreter's dispatch plan of a decoded script: one byte per
// instruction that names how the loop runs it, and one more after the last
// instruction that ends a run which falls off the script. The machine's
// most frequent instructions have a kind of their own and run in place; a
// few sequences of them that scripts write for "c = a + b", "c = a + k",
// "a + b", "a + k" or "a - k" as an argument or a result, two locals as a
// call's arguments, "branch if a < b" (or any other
// comparison of a local with a local or a constant), "a = a + k, then
// loop while a < b" and "s = s .. t" for a text local s are fused into one
// step at their first instruction when
// no jump, branch or switch of the script lands inside them. Everything else
// is kOther and runs through the opcode table.
//
// What the plan proves once, the loop does not check again: an instruction
// that runs in place names only int locals below the script's declared
// count (a state running the script holds at least that many), and a jump
// or branch that runs in place lands inside the script. An instruction whose
// operand the plan cannot prove is kOther, and its table entry ends the run
// with an error. The loop still checks the stacks and the instruction
// budget: a fused step whose stack or budget check fails runs its first
// instruction alone. Immutable once built; main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

class Script;

enum DispatchKind : uint8_t {
  kOther = 0,
  kReturn,
  kPushIntConstant,
  kPushIntLocal,
  kPopIntLocal,
  kAddInts,
  kSubtractInts,
  kJump,
  kBranchIfFalse,
  kBranchIfTrue,
  kBranchIfLess,
  kBranchIfEqual,
  kBranchIfNotEqual,
  kBranchIfGreater,
  kBranchIfLessOrEqual,
  kBranchIfGreaterOrEqual,
  // Fused: local a, local b, add, pop to local c (4 instructions).
  kAddLocalsToLocal,
  // Fused: local a, constant k, add, pop to local c (4 instructions).
  kAddConstantToLocal,
  // Fused: local a, local b, branch if a < b (3 instructions).
  kBranchIfLocalsLess,
  // Fused: local a, constant k, branch if a < k (3 instructions).
  kBranchIfLocalLessConstant,
  // A call of another script (its callee resolved through the cache).
  kCall,
  // Fused: local a, constant k, add, the sum left on the stack (3 instructions).
  kPushLocalPlusConstant,
  // Fused: local a, constant k, subtract, the difference left on the stack (3 instructions).
  kPushLocalMinusConstant,
  // Fused: c = a + k as kAddConstantToLocal, then local x, local y, branch
  // if x < y (7 instructions): the step and test of a counting loop.
  kStepThenBranchIfLocalsLess,
  // Fused: c = a + k, then local x, constant m, branch if x < m (7 instructions).
  kStepThenBranchIfLocalLessConstant,
  // Fused as kBranchIfLocalsLess and kBranchIfLocalLessConstant, for the
  // other comparisons (3 instructions each).
  kBranchIfLocalsEqual,
  kBranchIfLocalEqualConstant,
  kBranchIfLocalsNotEqual,
  kBranchIfLocalNotEqualConstant,
  kBranchIfLocalsGreater,
  kBranchIfLocalGreaterConstant,
  kBranchIfLocalsLessOrEqual,
  kBranchIfLocalLessOrEqualConstant,
  kBranchIfLocalsGreaterOrEqual,
  kBranchIfLocalGreaterOrEqualConstant,
  // Fused: local a, constant k, subtract, pop to local c (4 instructions).
  kSubtractConstantFromLocal,
  // Fused: local a, local b, add, the sum left on the stack (3 instructions).
  kPushLocalsSum,
  // Fused: local a, local b pushed in one step as a call's two arguments
  // (2 instructions); the call after them runs as kCall.
  kPushLocalsForCall,
  // A local array's element stored from the int stack (its array proved
  // one of the state's; the index is checked by the loop).
  kStoreArrayElement,
  // Fused: text local s, a text constant or another text local t,
  // concatenated, popped to s (4 instructions): t appended to s in place.
  kAppendToStringLocal,
  // After the last instruction: the run fell off the end of the script.
  kRanOff,
  kDispatchKindCount,
};

// The kind of a single opcode (kOther for opcodes outside the table).
DispatchKind SingleDispatchKind(uint32_t opcode);

// The plan of the script's instructions (one byte each, then kRanOff);
// without `fuse`, every instruction is a single step.
std::vector<uint8_t> BuildDispatchPlan(const Script& script, bool fuse = true);

}  // namespace hlx
