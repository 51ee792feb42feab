#include "script/vm/ScriptRunner.h"

#include <utility>

#include "core/crash/CrashHandler.h"
#include "script/vm/DispatchPlan.h"
#include "script/vm/HotOperations.h"
#include "script/vm/ScriptCache.h"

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
    : context_(context), table_(table), slots_(new Slot[kStateCount]) {
  resumeList_.reserve(kStateCount);
  resumeSpare_.reserve(kStateCount);
}

ScriptRunner::~ScriptRunner() = default;

ScriptState* ScriptRunner::AcquireState(std::shared_ptr<const Script> script) {
  if (script == nullptr) return nullptr;
  for (int32_t i = 0; i < kStateCount; ++i) {
    Slot& slot = slots_[i];
    if (slot.inUse) continue;
    slot.inUse = true;
    ScriptState& state = slot.state;
    state.SetCurrentScript(std::move(script));
    state.ResetLocals();
    state.intStackSize = state.stringStackSize = state.longStackSize = 0;
    state.callDepth = 0;
    state.pc = -1;
    state.triggerId = 0;
    state.stackFault = false;
    state.instructionCharge = 0;
    return &state;
  }
  return nullptr;
}

void ScriptRunner::RunScript(std::shared_ptr<const Script> script, uint32_t limit, ScriptState& state) {
  // 1. A fresh start of the script. The locals were sized by AcquireState
  // and may already hold the arguments of the hook or event that starts
  // the run; they are cleared only when the run is of another script.
  state.intStackSize = state.stringStackSize = state.longStackSize = 0;
  state.pc = -1;
  state.callDepth = 0;
  state.stackFault = false;
  state.instructionCharge = 0;
  if (script != state.script) {
    state.SetCurrentScript(std::move(script));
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

void ScriptRunner::Execute(ScriptState& state, uint32_t limit) {
  CrashGuard guard;
  PushCrashGuard(guard, &ScriptRunner::OnCrash, this, reinterpret_cast<int64_t>(&state));
  ScriptStatus status = ScriptStatus::Continue;
  // The count and the opcode live in registers while the loop runs and are
  // stored when it ends; the crash guard reads the opcode from the state.
  uint32_t count = 1;
  int32_t opcode = -1;  // a run stopped before its first fetch names no opcode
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
    uint32_t instructionTotal = static_cast<uint32_t>(state.instructionCount);
    int32_t* locals = state.intLocals.data();
    uint32_t localCount = static_cast<uint32_t>(state.intLocals.size());
    const uint8_t* plan = state.dispatchPlan;
    auto store = [&] {
      state.pc = pc;
      state.intStackSize = depth;
    };
    auto reload = [&] {
      pc = state.pc;
      depth = state.intStackSize;
      opcodes = state.opcodes;
      operands = state.operands;
      instructionTotal = static_cast<uint32_t>(state.instructionCount);
      locals = state.intLocals.data();
      localCount = static_cast<uint32_t>(state.intLocals.size());
      plan = state.dispatchPlan;
    };
    // Moves pc by the offset when the next instruction stays inside the script.
    auto jump = [&](int32_t offset) {
      const int64_t target = int64_t{pc} + offset;
      if (target < -1 || target > int64_t{instructionTotal} - 2) return false;
      pc = static_cast<int32_t>(target);
      return true;
    };
    for (;;) {
      ++pc;
      // A path that runs past the last instruction (or a pc moved out of the
      // script) ends the run instead of reading outside it.
      if (static_cast<uint32_t>(pc) >= instructionTotal) [[unlikely]] {
        status = RaiseScriptError();
        break;
      }
      opcode = opcodes[pc];
      // The machine's most frequent instructions run in place, with the same
      // checks as their table entries: a local index outside the script's
      // locals, a stack under- or overflow or a jump out of the script ends
      // the run with an error.
      bool ok = true;
      // Opcodes above the table's last entry (the decoder lets none through)
      // take the table's path, which answers for them.
      uint32_t kind =
          plan != nullptr ? uint32_t{plan[pc]} : uint32_t{SingleDispatchKind(static_cast<uint32_t>(opcode))};
    dispatch:
      switch (kind) {
        case kReturn:
          if (state.callDepth == 0) goto finished;
          [[fallthrough]];
        case kOther: {
          store();
          instructionCount_ = count;  // what the run has executed so far, for the operation to read
          const ScriptOperation operation =
              static_cast<uint32_t>(opcode) < ScriptOpcodeTable::kOpcodeCount ? operations[opcode] : nullptr;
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
          }
          break;
        }
        case kPushIntConstant:
          ok = depth < ScriptState::kStackSize;
          if (ok) stack[depth++] = operands[pc];
          break;
        case kPushIntLocal: {
          const uint32_t index = static_cast<uint32_t>(operands[pc]);
          ok = index < localCount && depth < ScriptState::kStackSize;
          if (ok) stack[depth++] = locals[index];
          break;
        }
        case kPopIntLocal: {
          const uint32_t index = static_cast<uint32_t>(operands[pc]);
          ok = index < localCount && depth > 0;
          if (ok) locals[index] = stack[--depth];
          break;
        }
        case kAddInts:
          ok = depth >= 2;
          if (ok) {
            stack[depth - 2] = hot::WrappingAdd(stack[depth - 2], stack[depth - 1]);
            --depth;
          }
          break;
        case kSubtractInts:
          ok = depth >= 2;
          if (ok) {
            stack[depth - 2] = hot::WrappingSubtract(stack[depth - 2], stack[depth - 1]);
            --depth;
          }
          break;
        case kJump: ok = jump(operands[pc]); break;
        case kBranchIfFalse:
          ok = depth > 0;
          if (ok && stack[--depth] == 0) ok = jump(operands[pc]);
          break;
        case kBranchIfTrue:
          ok = depth > 0;
          if (ok && stack[--depth] == 1) ok = jump(operands[pc]);
          break;
        case kBranchIfLess:
          ok = depth >= 2;
          if (ok) {
            depth -= 2;
            if (stack[depth] < stack[depth + 1]) ok = jump(operands[pc]);
          }
          break;
        case kBranchIfEqual:
          ok = depth >= 2;
          if (ok) {
            depth -= 2;
            if (stack[depth] == stack[depth + 1]) ok = jump(operands[pc]);
          }
          break;
        case kBranchIfNotEqual:
          ok = depth >= 2;
          if (ok) {
            depth -= 2;
            if (stack[depth] != stack[depth + 1]) ok = jump(operands[pc]);
          }
          break;
        // A fused step checks everything its instructions would before it
        // changes anything; when a check fails or the budget would end
        // inside it, its first instruction runs alone and the next fetch
        // goes on from there, so the run ends exactly as it would step by step.
        case kAddLocalsToLocal:
        case kAddConstantToLocal: {
          const uint32_t a = static_cast<uint32_t>(operands[pc]);
          const uint32_t c = static_cast<uint32_t>(operands[pc + 3]);
          const bool constant = kind == kAddConstantToLocal;
          const uint32_t b = static_cast<uint32_t>(operands[pc + 1]);
          if (a >= localCount || c >= localCount || (!constant && b >= localCount) ||
              depth + 2 > ScriptState::kStackSize || count + 3 > limit) [[unlikely]] {
            kind = kPushIntLocal;
            goto dispatch;
          }
          locals[c] = hot::WrappingAdd(locals[a], constant ? static_cast<int32_t>(b) : locals[b]);
          pc += 3;
          count += 3;
          break;
        }
        case kBranchIfLocalsLess:
        case kBranchIfLocalLessConstant: {
          const uint32_t a = static_cast<uint32_t>(operands[pc]);
          const bool constant = kind == kBranchIfLocalLessConstant;
          const uint32_t b = static_cast<uint32_t>(operands[pc + 1]);
          const int64_t target = int64_t{pc} + 2 + operands[pc + 2];
          if (a >= localCount || (!constant && b >= localCount) || depth + 2 > ScriptState::kStackSize ||
              count + 2 > limit || target < -1 || target > int64_t{instructionTotal} - 2) [[unlikely]] {
            kind = kPushIntLocal;
            goto dispatch;
          }
          pc += 2;
          count += 2;
          if (locals[a] < (constant ? static_cast<int32_t>(b) : locals[b])) pc = static_cast<int32_t>(target);
          break;
        }
        default: break;
      }
      if (!ok) [[unlikely]] {
        status = RaiseScriptError();
        break;
      }
      if (status != ScriptStatus::Continue) [[unlikely]] break;
      if (++count > limit) [[unlikely]] {
        status = ScriptStatus::LimitExceeded;
        break;
      }
    }
  finished:
    store();
  }
  PopCrashGuard(guard);
  instructionCount_ = count;
  currentOpcode_ = opcode;
  lastStatus_ = status;
  if (status != ScriptStatus::Continue && status != ScriptStatus::Crashed) ReportError(state, status, "S");
  Finish(state);
}

void ScriptRunner::Finish(ScriptState& state) {
  state.stackFault = false;
  state.Reset();
  if (Slot* slot = SlotOf(state)) slot->inUse = false;
}

void ScriptRunner::Update() {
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

ScriptRunner::Slot* ScriptRunner::SlotOf(const ScriptState& state) {
  for (int32_t i = 0; i < kStateCount; ++i) {
    if (&slots_[i].state == &state) return &slots_[i];
  }
  return nullptr;
}

const ScriptRunner::Slot* ScriptRunner::SlotOf(const ScriptState& state) const {
  for (int32_t i = 0; i < kStateCount; ++i) {
    if (&slots_[i].state == &state) return &slots_[i];
  }
  return nullptr;
}

bool ScriptRunner::InUse(const ScriptState& state) const {
  const Slot* slot = SlotOf(state);
  return slot != nullptr && slot->inUse;
}

int32_t ScriptRunner::FreeCount() const {
  int32_t count = 0;
  for (int32_t i = 0; i < kStateCount; ++i) count += slots_[i].inUse ? 0 : 1;
  return count;
}

}  // namespace hlx
