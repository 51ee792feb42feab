#include "script/vm/ScriptRunner.h"

#include <bit>
#include <utility>

#include "core/crash/CrashHandler.h"
#include "script/vm/DispatchPlan.h"
#include "script/vm/HotOperations.h"
#include "script/vm/ScriptCache.h"

// GCC merges the identical fetch-and-jump tails of the interpreter's
// instructions back into one shared jump unless told not to; the threaded
// dispatch below needs each instruction to keep its own.
#if defined(__GNUC__) && !defined(__clang__)
#define HLX_THREADED_DISPATCH __attribute__((optimize("no-crossjumping", "no-gcse")))
#else
#define HLX_THREADED_DISPATCH
#endif
#define HLX_SCRIPT_INLINE __attribute__((always_inline))

namespace hlx {
namespace {

// Report text without allocation (the crash guard builds it in the handler).
struct TextOut {
  char* at;
  char* end;
  void Put(const char* text) {
    while (*text != '\0' && at + 1 < end) *at++ = *text++;
    *at = '\0';
  }
  void PutUnsigned(uint64_t value) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0 && at + 1 < end) *at++ = digits[--n];
    *at = '\0';
  }
};

}  // namespace

ScriptRunner::ScriptRunner(ScriptContext& context, const ScriptOpcodeTable& table)
    : context_(context), table_(table), states_(new ScriptState[kStateCount]) {
  resumeList_.reserve(kStateCount);
  resumeSpare_.reserve(kStateCount);
  for (int32_t i = 0; i < kStateCount; ++i) states_[i].ReserveFirstRoom();
}

ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::RunScript(const std::shared_ptr<const Script>& script, uint32_t limit, ScriptState& state) {
  // 1. A fresh start of the script. The locals were sized by AcquireState
  // and may already hold the arguments of the hook or event that starts
  // the run; they are cleared only when the run is of another script.
  state.intStackSize = state.stringStackSize = state.longStackSize = 0;
  state.pc = -1;
  state.callDepth = 0;
  state.stackFault = false;
  state.instructionCharge = 0;
  if (script != state.script) {
    state.SetCurrentScript(script);
    if (state.script != nullptr) state.ResetLocals();
  }

  // 2. The domains this run may address.
  DomainBindings& bindings = state.domainBindings;
  bindings.Clear();
  state.secondaryDomainBindings.Clear();
  if (context_.playerVariables != nullptr) bindings.Bind(0, context_.playerVariables);
  if (context_.clientVariables != nullptr) bindings.Bind(2, context_.clientVariables);
  if (context_.serverVariables != nullptr) bindings.Bind(6, context_.serverVariables);
  if (state.boundVariables != nullptr) bindings.Bind(7, state.boundVariables.get());
  if (context_.memberGroup != nullptr) {
    if (VariableStorage* group = context_.memberGroup->Variables()) bindings.Bind(9, group);
  }
  if (state.eventEntity != nullptr) {
    VariableStorage* entityVariables = state.eventEntity->Variables();
    if (entityVariables != nullptr) {
      if (state.eventEntity->Kind() == 1) bindings.Bind(1, entityVariables);
      if (state.eventEntity->Kind() == 2) state.secondaryDomainBindings.Bind(0, entityVariables);
    }
  }

  // 3. Run.
  if (state.script == nullptr) {
    currentOpcode_ = -1;
    lastStatus_ = RaiseScriptError();
    ReportError(state, lastStatus_, "S");
    Finish(state);
    return;
  }
  Execute(state, limit);
}

HLX_THREADED_DISPATCH void ScriptRunner::Execute(ScriptState& state, uint32_t limit) {
  CrashGuard guard;
  PushCrashGuard(guard, &ScriptRunner::OnCrash, this, reinterpret_cast<int64_t>(&state));
  ScriptStatus status = ScriptStatus::Continue;
  // The count and the opcode live in registers while the loop runs and are
  // stored when it ends; the crash guard reads the opcode from the state.
  // `count` is the number of the instruction being run (1 for the first).
  uint32_t count = 1;
  // Charges take the count past the limit by a bounded amount, which must
  // not wrap it.
  if (limit > ScriptState::kUnbounded) limit = ScriptState::kUnbounded;
  // The opcode the end of the run names: the last instruction run, -1 when
  // none was fetched. The in-place instructions keep pc at their own
  // instruction until the budget has counted them (a jump moves pc after
  // the check), so their ends read it from there; the paths that move pc
  // elsewhere first (the table's operations, the return) note it before.
  int32_t exitOpcode = -1;
  if (limit == 0) {
    status = ScriptStatus::LimitExceeded;
  } else {
    const ScriptOperation* operations = table_.Operations();
    // The fetch position, the int stack's depth and the current script's
    // arrays are kept in locals: stores to the int stack could otherwise
    // alias the state's own int fields and force a reload after every push.
    // They go back to the state before any operation that is not run in
    // place, and are read again after it (a call or return switches them).
    int32_t pc = state.pc;
    int32_t depth = state.intStackSize;
    int32_t* const stack = state.intStack;
    const uint16_t* opcodes = state.opcodes;
    const int32_t* operands = state.operands;
    int32_t instructionTotal = state.instructionCount;
    // The plan proves every int local an in-place instruction names to be
    // below the script's declared count; the state holds that many (every
    // start, call and return sizes them so; a caller that placed arguments
    // in fewer would be padded here with fresh zeros).
    // The helpers below are always inlined: one called out of line takes the
    // addresses of the locals it captures, which then live in memory for the
    // whole loop (pc and the stack depth reloaded by every instruction).
    auto provideLocals = [&]() HLX_SCRIPT_INLINE {
      if (state.script != nullptr && state.intLocals.size() < static_cast<size_t>(state.script->intLocalCount)) {
        state.WidenIntLocals(state.script->intLocalCount);
      }
      return state.intLocals.data();
    };
    int32_t* locals = provideLocals();
    // The callee the last call found (see the call below).
    const std::shared_ptr<const Script>* lastCallee = nullptr;
    uint32_t lastCallId = 0;
    const uint8_t* plan = state.dispatchPlan;
    auto store = [&]() HLX_SCRIPT_INLINE {
      state.pc = pc;
      state.intStackSize = depth;
    };
    auto reload = [&]() HLX_SCRIPT_INLINE {
      pc = state.pc;
      depth = state.intStackSize;
      opcodes = state.opcodes;
      operands = state.operands;
      instructionTotal = state.instructionCount;
      locals = provideLocals();
      plan = state.dispatchPlan;
    };
    // The next fetch (pc + 1) must be an instruction of the script or the
    // plan's last entry, which ends the run; only the table's operations
    // and the frames move pc outside the loop, so it is checked after them.
    auto pcInside = [&]() HLX_SCRIPT_INLINE { return pc >= -1 && pc < instructionTotal; };

    // Threaded dispatch: every instruction ends with its own fetch and
    // indirect jump, so the processor predicts each instruction's successor
    // from where it stands instead of from one shared jump. The targets are
    // in DispatchKind's order.
    static const void* const kTargets[] = {
        &&runOther,          &&runReturn,          &&runPushIntConstant,       &&runPushIntLocal,
        &&runPopIntLocal,    &&runAddInts,         &&runSubtractInts,          &&runJump,
        &&runBranchIfFalse,  &&runBranchIfTrue,    &&runBranchIfLess,          &&runBranchIfEqual,
        &&runBranchIfNotEqual, &&runBranchIfGreater, &&runBranchIfLessOrEqual, &&runBranchIfGreaterOrEqual,
        &&runAddLocalsToLocal, &&runAddConstantToLocal, &&runBranchIfLocalsLess,
        &&runBranchIfLocalLessConstant, &&runCall, &&runPushLocalPlusConstant, &&runPushLocalMinusConstant,
        &&runStepThenBranchIfLocalsLess, &&runStepThenBranchIfLocalLessConstant,
        &&runBranchIfLocalsEqual, &&runBranchIfLocalEqualConstant, &&runBranchIfLocalsNotEqual,
        &&runBranchIfLocalNotEqualConstant, &&runBranchIfLocalsGreater, &&runBranchIfLocalGreaterConstant,
        &&runBranchIfLocalsLessOrEqual, &&runBranchIfLocalLessOrEqualConstant, &&runBranchIfLocalsGreaterOrEqual,
        &&runBranchIfLocalGreaterOrEqualConstant, &&runSubtractConstantFromLocal, &&runPushLocalsSum,
        &&runPushLocalsForCall, &&runStoreArrayElement, &&runAppendToStringLocal, &&ranOff,
    };
    static_assert(sizeof kTargets / sizeof kTargets[0] == kDispatchKindCount);

    // A path that runs past the last instruction fetches the plan's last
    // entry, which ends the run instead of reading outside the script. Every
    // script has a plan here (the state makes one of single steps for a
    // script built without); opcodes above the table's last entry (the
    // decoder lets none through) take the table's path, which answers for
    // them.
#define HLX_SCRIPT_FETCH()       \
  do {                           \
    ++pc;                        \
    goto* kTargets[plan[pc]];    \
  } while (0)
    // The budget counts every instruction run; then the next is fetched.
#define HLX_SCRIPT_NEXT()                             \
  do {                                                \
    if (++count > limit) [[unlikely]] goto overLimit; \
    HLX_SCRIPT_FETCH();                               \
  } while (0)
    // A jump: counted at its own instruction, then pc moves by `offset`.
#define HLX_SCRIPT_NEXT_BY(offset)                    \
  do {                                                \
    if (++count > limit) [[unlikely]] goto overLimit; \
    pc += (offset);                                   \
    HLX_SCRIPT_FETCH();                               \
  } while (0)
    // A branch: counted at its own instruction, then pc moves by its
    // operand when `taken`. Each side has its own fetch, so that the taken
    // and the fallen-through successors are predicted apart, and pc never
    // waits on the comparison.
#define HLX_SCRIPT_NEXT_IF(taken)                     \
  do {                                                \
    if (++count > limit) [[unlikely]] goto overLimit; \
    if (taken) {                                      \
      pc += operands[pc];                             \
      HLX_SCRIPT_FETCH();                             \
    }                                                 \
    HLX_SCRIPT_FETCH();                               \
  } while (0)
    // After a path that moved pc away from the instruction it ran, whose
    // opcode it holds in `opcode`.
#define HLX_SCRIPT_NEXT_AFTER(opcode)                 \
  do {                                                \
    if (++count > limit) [[unlikely]] {               \
      exitOpcode = (opcode);                          \
      goto overLimitNamed;                            \
    }                                                 \
    HLX_SCRIPT_FETCH();                               \
  } while (0)

    if (!pcInside()) goto movedOut;
    HLX_SCRIPT_FETCH();

    // The machine's most frequent instructions run in place. Their locals
    // and jumps are proven by the plan; a stack under- or overflow ends the
    // run with an error, as their table entries do.
  runReturn: {
    if (state.callDepth == 0) goto finished;
    // The return is named when the budget ends on it.
    const int32_t returnOpcode = count < limit ? -1 : int32_t{opcodes[pc]};
    // Back at the caller's call instruction, with the caller's own locals;
    // a script returning to itself keeps its fetch.
    if (!hot::ReturnToCaller(state)) {
      opcodes = state.opcodes;
      operands = state.operands;
      instructionTotal = state.instructionCount;
      plan = state.dispatchPlan;
    }
    pc = state.pc;
    locals = state.intLocals.data();
    HLX_SCRIPT_NEXT_AFTER(returnOpcode);
  }
  runCall: {
    // The same script called again with nothing else between (recursion, a
    // loop calling one helper) is the entry the cache found last, still its
    // most recent: finding it again would change nothing.
    const uint32_t id = static_cast<uint32_t>(operands[pc]);
    const std::shared_ptr<const Script>* callee = lastCallee;
    if (callee == nullptr || id != lastCallId) {
      ScriptCache* cache = context_.scriptCache;
      callee = nullptr;
      if (cache != nullptr) {
        // A miss decodes the callee's file: charged as reading it one
        // character at a time, saturating one past the limit.
        const uint64_t decodedBefore = cache->DecodedBytes();
        callee = cache->Find(id);
        if (const uint64_t decoded = cache->DecodedBytes() - decodedBefore; decoded != 0) [[unlikely]] {
          const uint64_t charge = decoded * ScriptState::kCharacterWork / ScriptState::kBytesPerCharge;
          count = charge < uint64_t{limit - count} ? count + static_cast<uint32_t>(charge) : limit + 1;
        }
      }
      lastCallee = callee;
      lastCallId = id;
    }
    if (callee == nullptr) [[unlikely]] goto failed;
    bool sameScript = false;
    if (const int32_t started = state.EnterIntCallee(*callee, depth, pc, sameScript); started >= 0) [[likely]] {
      count += static_cast<uint32_t>(started) / ScriptState::kElementsPerCharge;
      // The callee starts before its first instruction, its locals sized;
      // a script calling itself keeps its fetch.
      pc = -1;
      if (!sameScript) {
        opcodes = state.opcodes;
        operands = state.operands;
        instructionTotal = state.instructionCount;
        plan = state.dispatchPlan;
      }
      locals = state.intLocals.data();
      if (++count > limit) [[unlikely]] {
        // The call is named; the frame holds the caller's fetch.
        const ScriptCallFrame& caller = state.callFrames[state.callDepth - 1];
        exitOpcode = caller.opcodes[caller.pc];
        goto overLimitNamed;
      }
      HLX_SCRIPT_FETCH();
    }
  }
  {
    lastCallee = nullptr;
    // Any other call takes the general path (which finds the callee again:
    // a hit that changes nothing more).
    const int32_t callOpcode = opcodes[pc];
    store();
    state.instructionsLeft = limit - count;
    status = hot::CallScriptById(context_, state);
    count += state.instructionCharge;
    state.instructionCharge = 0;
    reload();
    exitOpcode = callOpcode;
    if (status != ScriptStatus::Continue) [[unlikely]] goto stopped;
    if (!pcInside()) [[unlikely]] goto movedOut;
    HLX_SCRIPT_NEXT_AFTER(callOpcode);
  }
  runOther: {
    lastCallee = nullptr;  // the operation may load or drop scripts
    store();
    instructionCount_ = count;  // what the run has executed so far, for the operation to read
    state.instructionsLeft = limit - count;  // what the operation may charge
    const uint16_t opcode = opcodes[pc];
    const ScriptOperation operation = opcode < ScriptOpcodeTable::kOpcodeCount ? operations[opcode] : nullptr;
    // An opcode without an operation ends the run below.
    status = operation != nullptr ? operation(context_, state) : ScriptStatus::NotImplemented;
    count += state.instructionCharge;
    state.instructionCharge = 0;
    reload();
    if (status != ScriptStatus::Continue || state.stackFault) [[unlikely]] {
      if (state.stackFault) status = RaiseScriptError();
      if (status == ScriptStatus::Suspend) {
        // The same instruction runs again on the next tick.
        --state.pc;
        resumeList_.push_back(Resume{&state, limit});
        PopCrashGuard(guard);
        instructionCount_ = count;
        currentOpcode_ = opcode;
        lastStatus_ = status;
        return;
      }
      exitOpcode = opcode;
      goto stopped;
    }
    if (!pcInside()) [[unlikely]] {
      exitOpcode = opcode;
      goto movedOut;
    }
    HLX_SCRIPT_NEXT_AFTER(opcode);
  }
  runPushIntConstant:
    if (depth >= ScriptState::kStackSize) [[unlikely]] goto failed;
    stack[depth++] = operands[pc];
    HLX_SCRIPT_NEXT();
  runPushIntLocal:
    if (depth >= ScriptState::kStackSize) [[unlikely]] goto failed;
    stack[depth++] = locals[operands[pc]];
    HLX_SCRIPT_NEXT();
  runPopIntLocal:
    if (depth <= 0) [[unlikely]] goto failed;
    locals[operands[pc]] = stack[--depth];
    HLX_SCRIPT_NEXT();
  runAddInts:
    if (depth < 2) [[unlikely]] goto failed;
    stack[depth - 2] = hot::WrappingAdd(stack[depth - 2], stack[depth - 1]);
    --depth;
    HLX_SCRIPT_NEXT();
  runSubtractInts:
    if (depth < 2) [[unlikely]] goto failed;
    stack[depth - 2] = hot::WrappingSubtract(stack[depth - 2], stack[depth - 1]);
    --depth;
    HLX_SCRIPT_NEXT();
  runJump:
    HLX_SCRIPT_NEXT_BY(operands[pc]);
  runBranchIfFalse:
    if (depth <= 0) [[unlikely]] goto failed;
    --depth;
    HLX_SCRIPT_NEXT_IF(stack[depth] == 0);
  runBranchIfTrue:
    if (depth <= 0) [[unlikely]] goto failed;
    --depth;
    HLX_SCRIPT_NEXT_IF(stack[depth] == 1);
    // The int comparisons' branches: the two values leave the stack.
#define HLX_SCRIPT_BRANCH(label, compare)                     \
  label:                                                      \
    if (depth < 2) [[unlikely]] goto failed;                  \
    depth -= 2;                                               \
    HLX_SCRIPT_NEXT_IF(stack[depth] compare stack[depth + 1]);
    HLX_SCRIPT_BRANCH(runBranchIfLess, <)
    HLX_SCRIPT_BRANCH(runBranchIfEqual, ==)
    HLX_SCRIPT_BRANCH(runBranchIfNotEqual, !=)
    HLX_SCRIPT_BRANCH(runBranchIfGreater, >)
    HLX_SCRIPT_BRANCH(runBranchIfLessOrEqual, <=)
    HLX_SCRIPT_BRANCH(runBranchIfGreaterOrEqual, >=)
#undef HLX_SCRIPT_BRANCH

    // A fused step checks everything its instructions would before it
    // changes anything; when a check fails or the budget would end inside
    // it, its first instruction runs alone and the next fetch goes on from
    // there, so the run ends exactly as it would step by step. After it, pc
    // stands at its last instruction, the one the budget check follows.
  runAddLocalsToLocal: {
    if (depth + 2 > ScriptState::kStackSize || count + 3 > limit) [[unlikely]] goto runPushIntLocal;
    locals[operands[pc + 3]] = hot::WrappingAdd(locals[operands[pc]], locals[operands[pc + 1]]);
    pc += 3;
    count += 3;
    HLX_SCRIPT_NEXT();
  }
    // "c = a + k" and "c = a - k" as one step each.
#define HLX_SCRIPT_CONSTANT_TO_LOCAL(label, operation)                                              \
  label: {                                                                                       \
    if (depth + 2 > ScriptState::kStackSize || count + 3 > limit) [[unlikely]] goto runPushIntLocal; \
    locals[operands[pc + 3]] = hot::operation(locals[operands[pc]], operands[pc + 1]);           \
    pc += 3;                                                                                     \
    count += 3;                                                                                  \
    HLX_SCRIPT_NEXT();                                                                           \
  }
    HLX_SCRIPT_CONSTANT_TO_LOCAL(runAddConstantToLocal, WrappingAdd)
    HLX_SCRIPT_CONSTANT_TO_LOCAL(runSubtractConstantFromLocal, WrappingSubtract)
#undef HLX_SCRIPT_CONSTANT_TO_LOCAL
    // "local a, then local b or constant k, then a branch on their
    // comparison" as one step.
#define HLX_SCRIPT_FUSED_BRANCH(label, compare, bound)                                           \
  label: {                                                                                       \
    if (depth + 2 > ScriptState::kStackSize || count + 2 > limit) [[unlikely]] goto runPushIntLocal; \
    const bool taken = locals[operands[pc]] compare(bound);                                      \
    pc += 2;                                                                                     \
    count += 2;                                                                                  \
    HLX_SCRIPT_NEXT_IF(taken);                                                                   \
  }
    HLX_SCRIPT_FUSED_BRANCH(runBranchIfLocalsLess, <, locals[operands[pc + 1]])
    HLX_SCRIPT_FUSED_BRANCH(runBranchIfLocalLessConstant, <, operands[pc + 1])
    HLX_SCRIPT_FUSED_BRANCH(runBranchIfLocalsEqual, ==, locals[operands[pc + 1]])
    HLX_SCRIPT_FUSED_BRANCH(runBranchIfLocalEqualConstant, ==, operands[pc + 1])
    HLX_SCRIPT_FUSED_BRANCH(runBranchIfLocalsNotEqual, !=, locals[operands[pc + 1]])
    HLX_SCRIPT_FUSED_BRANCH(runBranchIfLocalNotEqualConstant, !=, operands[pc + 1])
    HLX_SCRIPT_FUSED_BRANCH(runBranchIfLocalsGreater, >, locals[operands[pc + 1]])
    HLX_SCRIPT_FUSED_BRANCH(runBranchIfLocalGreaterConstant, >, operands[pc + 1])
    HLX_SCRIPT_FUSED_BRANCH(runBranchIfLocalsLessOrEqual, <=, locals[operands[pc + 1]])
    HLX_SCRIPT_FUSED_BRANCH(runBranchIfLocalLessOrEqualConstant, <=, operands[pc + 1])
    HLX_SCRIPT_FUSED_BRANCH(runBranchIfLocalsGreaterOrEqual, >=, locals[operands[pc + 1]])
    HLX_SCRIPT_FUSED_BRANCH(runBranchIfLocalGreaterOrEqualConstant, >=, operands[pc + 1])
#undef HLX_SCRIPT_FUSED_BRANCH
  runPushLocalPlusConstant:
  runPushLocalMinusConstant: {
    if (depth + 2 > ScriptState::kStackSize || count + 2 > limit) [[unlikely]] goto runPushIntLocal;
    const int32_t a = locals[operands[pc]];
    const int32_t k = operands[pc + 1];
    stack[depth++] = plan[pc] == kPushLocalPlusConstant ? hot::WrappingAdd(a, k) : hot::WrappingSubtract(a, k);
    pc += 2;
    count += 2;
    // An argument is mostly followed by its call: straight there, with the
    // same budget check and fetch as the jump through the table would make.
    if (plan[pc + 1] == kCall) {
      if (++count > limit) [[unlikely]] goto overLimit;
      ++pc;
      goto runCall;
    }
    HLX_SCRIPT_NEXT();
  }
  runPushLocalsSum: {
    if (depth + 2 > ScriptState::kStackSize || count + 2 > limit) [[unlikely]] goto runPushIntLocal;
    stack[depth++] = hot::WrappingAdd(locals[operands[pc]], locals[operands[pc + 1]]);
    pc += 2;
    count += 2;
    // An argument followed by its call goes straight there, as after a
    // local and a constant. A return after it is fetched through the table:
    // a jump straight to the return saved nothing, and its extra edge made
    // clang's code for the counting loops' steps a third slower.
    if (plan[pc + 1] == kCall) {
      if (++count > limit) [[unlikely]] goto overLimit;
      ++pc;
      goto runCall;
    }
    HLX_SCRIPT_NEXT();
  }
  runPushLocalsForCall: {
    // The call itself follows (the plan fuses only the two pushes before one).
    if (depth + 2 > ScriptState::kStackSize || count + 1 > limit) [[unlikely]] goto runPushIntLocal;
    stack[depth] = locals[operands[pc]];
    stack[depth + 1] = locals[operands[pc + 1]];
    depth += 2;
    pc += 1;
    count += 1;
#if defined(__clang__)
    // Through the table: with one more jump straight into the call, clang's
    // code for the other scripts' loops came out a quarter slower.
    HLX_SCRIPT_NEXT();
#else
    // Straight to the call, with the budget check the fetch would make.
    if (++count > limit) [[unlikely]] goto overLimit;
    ++pc;
    goto runCall;
#endif
  }

  runStoreArrayElement: {
    // The value on top, its index below. A stack too shallow or an index
    // outside the array's defined size takes the table's operation, which
    // ends the run as it always has.
    if (depth < 2) [[unlikely]] goto runOther;
    ScriptLocalArray& array = state.localArrays[operands[pc]];
    const int32_t index = stack[depth - 2];
    if (index < 0 || index >= array.size) [[unlikely]] goto runOther;
    array.elements[static_cast<size_t>(index)] = stack[depth - 1];
    depth -= 2;
    HLX_SCRIPT_NEXT();
  }
  runAppendToStringLocal: {
    // Run whole in place, or its first instruction alone through the table.
    state.pc = pc;
    if (!hot::AppendToStringLocal(state, limit - count)) [[unlikely]] goto runOther;
    pc += 3;
    count += 3 + state.instructionCharge;
    state.instructionCharge = 0;
    HLX_SCRIPT_NEXT();
  }

    // "c = a + k", then the loop's test: the local written first, then the
    // locals compared (either may be c).
  runStepThenBranchIfLocalsLess:
  runStepThenBranchIfLocalLessConstant: {
    if (depth + 2 > ScriptState::kStackSize || count + 6 > limit) [[unlikely]] goto runPushIntLocal;
    locals[operands[pc + 3]] = hot::WrappingAdd(locals[operands[pc]], operands[pc + 1]);
    const int32_t bound = plan[pc] == kStepThenBranchIfLocalsLess ? locals[operands[pc + 5]] : operands[pc + 5];
    const bool taken = locals[operands[pc + 4]] < bound;
    pc += 6;
    count += 6;
    HLX_SCRIPT_NEXT_IF(taken);
  }

#undef HLX_SCRIPT_NEXT_AFTER
#undef HLX_SCRIPT_NEXT_IF
#undef HLX_SCRIPT_NEXT_BY
#undef HLX_SCRIPT_NEXT
#undef HLX_SCRIPT_FETCH

  failed:
    // An in-place instruction (at pc) found its stack too shallow or deep.
    exitOpcode = opcodes[pc];
    status = RaiseScriptError();
    goto stopped;
  ranOff:
    // Fell off the end (the plan's last entry was fetched): the instruction
    // reported is the last one, which ran before.
    exitOpcode = pc > 0 ? int32_t{opcodes[pc - 1]} : -1;
  movedOut:
    // An operation or a frame moved pc outside the script: it is reported.
    status = RaiseScriptError();
    goto stopped;
  overLimit:
    exitOpcode = opcodes[pc];
  overLimitNamed:
    status = ScriptStatus::LimitExceeded;
    goto stopped;
  finished:
    // The return that ended the run.
    exitOpcode = opcodes[pc];
  stopped:
    store();
  }
  PopCrashGuard(guard);
  instructionCount_ = count;
  currentOpcode_ = exitOpcode;
  lastStatus_ = status;
  if (status != ScriptStatus::Continue && status != ScriptStatus::Crashed) ReportError(state, status, "S");
  Finish(state);
}

#undef HLX_THREADED_DISPATCH
#undef HLX_SCRIPT_INLINE

void ScriptRunner::Update() {
  // A finished run leaves its script with its state; the sweep keeps any
  // script held elsewhere, so the idle states' references go first.
  for (int32_t i = 0; i < kStateCount; ++i) {
    if ((inUse_ & (uint32_t{1} << i)) == 0) states_[i].ForgetScript();
  }
  if (context_.scriptCache != nullptr) context_.scriptCache->Sweep();
  resumeSpare_.clear();
  resumeList_.swap(resumeSpare_);
  for (size_t i = 0; i < resumeSpare_.size(); ++i) {
    Execute(*resumeSpare_[i].state, resumeSpare_[i].limit);
    if (!resumeList_.empty()) {
      // One suspended again: the rest wait behind it for the next tick.
      resumeList_.insert(resumeList_.end(), resumeSpare_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         resumeSpare_.end());
      break;
    }
  }
  resumeSpare_.clear();
}

size_t ScriptRunner::FormatReport(const ScriptState& state, const char* tag, int32_t opcode, char* out,
                                  size_t size) const {
  TextOut text{out, out + size};
  if (size == 0) return 0;
  *out = '\0';
  text.Put(tag);
  text.Put(" ");
  const char* afterTag = text.at;
  if (const Script* script = state.script.get()) {
    text.PutUnsigned(script->id);
    text.Put(" ");
  }
  const int32_t depth = state.callDepth < ScriptState::kMaxCallDepth ? state.callDepth : ScriptState::kMaxCallDepth;
  for (int32_t i = depth - 1; i >= 0; --i) {
    if (const Script* caller = state.callFrames[i].script.get()) {
      text.PutUnsigned(caller->id);
      text.Put(" ");
    }
  }
  if (text.at == afterTag) {
    text.at = out;
    *out = '\0';
    text.Put("N ");
  }
  text.PutUnsigned(opcode >= 0 ? static_cast<uint32_t>(opcode) : static_cast<uint32_t>(kNoOpcode));
  return static_cast<size_t>(text.at - out);
}

void ScriptRunner::ReportError(const ScriptState& state, ScriptStatus status, const char* tag) {
  if (context_.reports == nullptr) return;
  char text[kReportBytes];
  FormatReport(state, tag, currentOpcode_, text, sizeof text);
  const NativeCallStack* stack = status == ScriptStatus::Error ? &LastScriptErrorStack() : nullptr;
  context_.reports->ReportScriptError(text, stack);
}

bool ScriptRunner::OnCrash(const CrashReport& report, void* runner, int64_t state) {
  auto* self = static_cast<ScriptRunner*>(runner);
  const auto* crashed = reinterpret_cast<const ScriptState*>(state);
  char text[kReportBytes];
  // The faulting instruction is the one at pc.
  int32_t opcode = -1;
  if (crashed->opcodes != nullptr && crashed->pc >= 0 && crashed->pc < crashed->instructionCount) {
    opcode = crashed->opcodes[crashed->pc];
  }
  self->FormatReport(*crashed, "E", opcode, text, sizeof text);
  if (self->context_.reports != nullptr) self->context_.reports->ReportScriptCrash(text, report);
  // The guard declines, so the crash takes its ordinary course; the ordinary
  // report follows the script's own.
  if (FatalErrorSink* sink = GetFatalErrorSink()) sink->OnCrashReport(report);
  return false;
}

bool ScriptRunner::InUse(const ScriptState& state) const {
  const int32_t index = IndexOf(state);
  return index >= 0 && (inUse_ >> index & 1u) != 0;
}

int32_t ScriptRunner::FreeCount() const { return kStateCount - std::popcount(inUse_); }

}  // namespace hlx
