// The interpreter's dispatch plan of a decoded script: one byte per
// instruction that names how the loop runs it. The machine's most frequent
// instructions have a kind of their own and run in place; a few sequences
// of them that scripts write for "c = a + b", "c = a + k", "a + k" or
// "a - k" as an argument, and "loop while a < b" are fused into one step at their first instruction when no jump,
// branch or switch of the script lands inside them. Everything else is
// kOther and runs through the opcode table.
//
// The plan is built once by the decoder and read by the loop; it holds no
// proof the loop relies on for safety: a fused step checks its locals, the
// stack and its jump as the single steps would, and runs its first
// instruction alone when any check fails or the instruction budget would
// end inside it. Immutable once built; main thread only.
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
  kDispatchKindCount,
};

// The kind of a single opcode (kOther for opcodes outside the table).
DispatchKind SingleDispatchKind(uint32_t opcode);

// The plan of the script's instructions (one byte each).
std::vector<uint8_t> BuildDispatchPlan(const Script& script);

}  // namespace hlx
