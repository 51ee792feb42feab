// ScriptState: one execution state of the script machine.
//
// A state holds the running script and its program counter, the locals, the
// three value stacks (ints, string-stack values, longs; 1000 each, inline),
// the saved call frames (at most 50), five local integer arrays, the variable
// domains bound for the run and the event that started it. The runner owns a
// fixed pool of 32 states; a state is free, running or suspended.
//
// Bounds: scripts are untrusted, so no pop reads below a stack and no push
// writes past one: such an access answers 0 (or an empty string), leaves the
// stack as it was and sets `stackFault`, which ends the run with a script
// error after the instruction. A text longer than kMaxStringLength is never
// pushed: it sets the same fault. Locals and arrays are checked by the
// operations that index them.
//
// The state owns its locals, stacks and frames and shares the scripts it
// runs; it does not own the stores it binds. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/containers/TypedValue.h"
#include "script/vm/Script.h"
#include "script/vm/Variables.h"

namespace hlx {

// What scripts read of a non-player character bound as the event entity.
struct ScriptNpcFields {
  int32_t value3864 = 0;
  int32_t value4096 = 0;
  bool hasDefinition = false;
  uint8_t definitionByte = 0;
  int32_t first[6] = {};
  int32_t second[6] = {};
  String name;  // of the effective definition (resolved for the player's variables)
};

// The entity whose event started a script (kind 1 or 2 carry variables).
class ScriptEventEntity {
 public:
  virtual ~ScriptEventEntity() = default;
  virtual int32_t Kind() const = 0;
  // The entity's index among those of its kind; -1 when it has none.
  virtual int32_t Index() const { return -1; }
  virtual VariableStorage* Variables() = 0;
  // The character's fields for an entity of kind 1; false for the others.
  virtual bool NpcFields(ScriptNpcFields&) { return false; }
  // The second component of the scene node's bounds (0 while the bounds
  // are not valid), the entity key, and the flag scripts set on it.
  virtual int32_t BoundsValue() const { return 0; }
  virtual uint32_t Key() const { return 0; }
  virtual bool ScriptFlag() const { return false; }
  virtual void SetScriptFlag(bool) {}
  // The name players see; empty for an object without one.
  virtual String DisplayName() { return String(); }
  // The screen box widened by the margin; false when there is none (hidden,
  // empty bounds, or not projected).
  virtual bool ScreenRect(int32_t& /*left*/, int32_t& /*top*/, int32_t& /*right*/, int32_t& /*bottom*/) {
    return false;
  }
  // The world position, moved by `offsetXZ` in X and Z and raised by
  // `height`, in viewport pixels with its view depth; false when the
  // object's world has no camera view.
  virtual bool ProjectToScreen(int32_t /*height*/, int32_t /*offsetXZ*/, int32_t& /*x*/, int32_t& /*y*/,
                               int32_t& /*depth*/) {
    return false;
  }
  // The current overhead chat text; false when there is none or the chat
  // mode filters it out.
  virtual bool OverheadChatText(int32_t /*chatMode*/, String& /*text*/) { return false; }
};

struct ScriptLocalArray {
  int32_t size = 0;                // what scripts see
  std::vector<int32_t> elements;   // capacity only grows
};

// Sorts elements first..last of the keys ascending and applies every
// exchange to the values too, so each value follows its key (a quicksort
// that sends keys equal to the pivot alternately to either side). False,
// with nothing changed, when the arrays are the same or the range does not
// lie inside both.
bool SortLocalArrayPair(ScriptLocalArray& keys, ScriptLocalArray& values, int32_t first, int32_t last);

struct ScriptCallFrame {
  std::shared_ptr<const Script> script;
  int32_t pc = -1;
  // The caller's fetch, kept by the call so that its return need not look
  // it up again; a null plan means it is looked up (the caller ran on the
  // state's own single-step plan, which the callee may have rebuilt).
  const uint16_t* opcodes = nullptr;
  const int32_t* operands = nullptr;
  int32_t instructionCount = 0;
  const uint8_t* dispatchPlan = nullptr;
  std::vector<int32_t> intLocals;
  std::vector<TypedValue> stringLocals;
  std::vector<int64_t> longLocals;
};

// Data a higher layer keeps per state (the components the component
// instructions act on); Reset clears it, the state owns it.
class ScriptStateAttachment {
 public:
  virtual ~ScriptStateAttachment() = default;
  virtual void Clear() = 0;
};

class ScriptState {
 public:
  static constexpr int32_t kStackSize = 1000;
  static constexpr int32_t kMaxCallDepth = 50;
  static constexpr int32_t kLocalArrayCount = 5;
  static constexpr int32_t kMaxLocalArraySize = 5000;
  // A call that clears its callee's locals is charged one instruction for
  // every this many, so a script declaring thousands of locals cannot make
  // each call cost far more than the budget counts.
  static constexpr uint32_t kLocalsPerCharge = 16;
  // The longest text a script may build (bytes). Doubling a text in a loop
  // would otherwise reach gigabytes within a few hundred instructions.
  static constexpr uint64_t kMaxStringLength = 4u << 20;
  // Every text pushed costs one instruction more per this many bytes: a
  // loop that copies texts near the cap would otherwise take far longer
  // than its instruction count says.
  static constexpr uint64_t kBytesPerCharge = 4096;

  ScriptState() = default;
  virtual ~ScriptState() = default;
  ScriptState(const ScriptState&) = delete;
  ScriptState& operator=(const ScriptState&) = delete;

  // Releases the script, the event references and the bindings at the end
  // of a run. Stacks, locals and frames keep their storage.
  virtual void Reset();

  // Makes the script current, for the fetch (start, call and return).
  void SetCurrentScript(std::shared_ptr<const Script> next);
  // Swaps the script, pc and locals with those held by a frame (a return).
  // Swaps only: no reference counts change.
  void ExchangeWithFrame(ScriptCallFrame& frame) {
    frame.script.swap(script);
    std::swap(frame.pc, pc);
    SwapLocals(frame);
    if (frame.dispatchPlan != nullptr && script != nullptr) {
      opcodes = frame.opcodes;
      operands = frame.operands;
      instructionCount = frame.instructionCount;
      dispatchPlan = frame.dispatchPlan;
    } else {
      RefreshCurrentScript();
    }
  }
  // A call: the caller's script, pc and locals go into the frame, whose
  // locals' storage the callee takes over; the callee becomes current. The
  // frame still holds the script last called at that depth; when that is
  // the callee (recursion, a loop calling one helper) it is kept as it is,
  // so the call changes no reference count.
  void EnterCallee(ScriptCallFrame& frame, const std::shared_ptr<const Script>& callee) {
    frame.script.swap(script);
    if (script != callee) script = callee;
    frame.pc = pc;
    KeepFetch(frame);
    SwapLocals(frame);
    RefreshCurrentScript();
  }
  // The common call, with the least work: the callee's locals and arguments
  // are all ints, and neither the caller nor the frame below holds text or
  // long locals. The arguments leave the top of the int stack, whose depth
  // the interpreter keeps in `depth`; `pc` must be the call's. Answers how
  // many locals the callee starts with (to charge them); -1, with nothing
  // changed, for a call of any other kind or one that fails, which the
  // general call then runs.
  int32_t EnterIntCallee(const std::shared_ptr<const Script>& found, int32_t& depth) {
    const Script& callee = *found;
    const int32_t arguments = callee.intArgCount;
    const int32_t count = callee.intLocalCount;
    if ((callee.stringLocalCount | callee.longLocalCount | callee.stringArgCount | callee.longArgCount) != 0 ||
        arguments < 0 || arguments > count || arguments > depth || callDepth >= kMaxCallDepth) {
      return -1;
    }
    ScriptCallFrame& frame = callFrames[callDepth];
    if (!stringLocals.empty() || !longLocals.empty() || !frame.stringLocals.empty() || !frame.longLocals.empty()) {
      return -1;
    }
    depth -= arguments;
    frame.script.swap(script);
    if (script != found) script = found;
    frame.pc = pc;
    KeepFetch(frame);
    frame.intLocals.swap(intLocals);
    ++callDepth;
    pc = -1;
    if (intLocals.size() != static_cast<size_t>(count)) intLocals.resize(static_cast<size_t>(count));
    int32_t* values = intLocals.data();
    const int32_t* from = intStack + depth;
    for (int32_t i = 0; i < arguments; ++i) values[i] = from[i];
    for (int32_t i = arguments; i < count; ++i) values[i] = 0;
    RefreshCurrentScript();
    return count;
  }
  // Sizes the locals for the current script: ints 0, strings empty, longs 0.
  // Answers how many locals it cleared, so that a call can charge them.
  uint32_t ResetLocals() {
    // Fresh values, not just a resize: the storage may hold what another
    // script left at this depth.
    const Script& current = *script;
    intLocals.assign(static_cast<size_t>(current.intLocalCount), 0);
    longLocals.assign(static_cast<size_t>(current.longLocalCount), 0);
    if (current.stringLocalCount != 0 || !stringLocals.empty()) ResetStringLocals();
    return static_cast<uint32_t>(current.intLocalCount) + static_cast<uint32_t>(current.longLocalCount) +
           static_cast<uint32_t>(current.stringLocalCount);
  }

  void PushInt(int32_t value) {
    if (intStackSize < kStackSize) {
      intStack[intStackSize++] = value;
    } else {
      stackFault = true;
    }
  }
  int32_t PopInt() {
    if (intStackSize > 0) return intStack[--intStackSize];
    stackFault = true;
    return 0;
  }
  void PushLong(int64_t value) {
    if (longStackSize < kStackSize) {
      longStack[longStackSize++] = value;
    } else {
      stackFault = true;
    }
  }
  int64_t PopLong() {
    if (longStackSize > 0) return longStack[--longStackSize];
    stackFault = true;
    return 0;
  }
  // A copy of the text; the slot's previous value is replaced.
  void PushString(const StringBase& text) {
    if (!StringFits(text.Length())) return;
    if (TypedValue* slot = NextStringSlot()) slot->SetString(text);
  }
  // Takes over the text (left empty).
  void PushString(String& text) {
    if (!StringFits(text.Length())) return;
    if (TypedValue* slot = NextStringSlot()) slot->TakeString(text);
  }
  void PushValue(const TypedValue& value) {
    if (const String* text = value.GetString(); text != nullptr && !StringFits(text->Length())) return;
    if (TypedValue* slot = NextStringSlot()) slot->CopyFrom(value);
  }
  // False, with the fault set, for a text longer than scripts may build.
  bool StringFits(uint64_t length) {
    if (length <= kMaxStringLength) {
      instructionCharge += static_cast<uint32_t>(length / kBytesPerCharge);
      return true;
    }
    stackFault = true;
    return false;
  }
  void PushPosition(const ValuePoint& position) {
    if (TypedValue* slot = NextStringSlot()) slot->SetPoint(position);
  }
  // The popped value stays in its slot until it is pushed over.
  TypedValue& PopValue() {
    if (stringStackSize > 0) return stringStack[--stringStackSize];
    stackFault = true;
    scratch_.Reset();
    return scratch_;
  }
  // The text of the popped value; empty for a value that holds no text.
  const StringBase& PopString() {
    const String* text = PopValue().GetString();
    return text != nullptr ? *text : emptyString_;
  }
  // The position of the popped value; all zero for a value that holds none.
  ValuePoint PopPosition() {
    const ValuePoint* point = PopValue().Get<ValuePoint>();
    return point != nullptr ? *point : ValuePoint{};
  }

  // The current instruction's int operand.
  int32_t Operand() const { return operands[pc]; }
  // True when the operand is exactly 1: variable and component instructions
  // then use the secondary binding.
  bool UseSecondary() const { return operands[pc] == 1; }
  const RichOperand* CurrentRichOperand() const { return script->FindRichOperand(pc); }

  // Run state.
  std::shared_ptr<const Script> script;
  const uint16_t* opcodes = nullptr;       // of `script`
  const int32_t* operands = nullptr;       // of `script`
  int32_t instructionCount = 0;            // of `script`
  // Of `script` (one entry more than its instructions); for a script built
  // without one, the state's own plan of single steps. Null only without a
  // script.
  const uint8_t* dispatchPlan = nullptr;
  uint64_t triggerId = 0;
  bool stackFault = false;
  // Instructions an operation charges on top of its own (a call clearing
  // many locals); the interpreter adds them to the run's count.
  uint32_t instructionCharge = 0;
  int32_t pc = -1;
  int32_t hookDepth = 0;

  std::vector<int32_t> intLocals;
  std::vector<TypedValue> stringLocals;
  std::vector<int64_t> longLocals;
  ScriptLocalArray localArrays[kLocalArrayCount];

  int32_t intStack[kStackSize] = {};
  int32_t intStackSize = 0;
  TypedValue stringStack[kStackSize];
  int32_t stringStackSize = 0;
  int64_t longStack[kStackSize] = {};
  int32_t longStackSize = 0;

  int32_t callDepth = 0;
  ScriptCallFrame callFrames[kMaxCallDepth];

  DomainBindings domainBindings;
  DomainBindings secondaryDomainBindings;
  std::shared_ptr<ScriptEventEntity> eventEntity;
  std::shared_ptr<ScriptEventEntity> eventLocation;  // kind 0
  std::shared_ptr<ScriptEventEntity> eventObject;
  std::shared_ptr<VariableStorage> boundVariables;
  // The group channel a script selected; its type belongs to the game-state
  // operations, which alone set and read it.
  std::shared_ptr<void> boundList;
  // The message a script composes (id, definition, slot values); its type
  // belongs to the definition query operations, which alone set and read it.
  std::shared_ptr<void> pendingValueSet;
  std::unique_ptr<ScriptStateAttachment> componentSelection;  // the components instructions act on

  // Points the fetch at `script` (after the script changed).
  void RefreshCurrentScript() {
    if (script != nullptr) {
      opcodes = script->opcodes.data();
      operands = script->intOperands.data();
      instructionCount = script->InstructionCount();
      dispatchPlan = script->dispatchPlan.size() == script->opcodes.size() + 1 ? script->dispatchPlan.data()
                                                                                : SingleStepPlan();
    } else {
      dispatchPlan = nullptr;
      opcodes = nullptr;
      operands = nullptr;
      instructionCount = 0;
    }
  }
 private:
  // The caller's fetch goes into the frame it is saved in.
  void KeepFetch(ScriptCallFrame& frame) {
    frame.opcodes = opcodes;
    frame.operands = operands;
    frame.instructionCount = instructionCount;
    frame.dispatchPlan = dispatchPlan != singleStepPlan_.data() ? dispatchPlan : nullptr;
  }
  void ResetStringLocals();
  // Builds the plan of a script that has none (one single step for each
  // instruction) in `singleStepPlan_`.
  const uint8_t* SingleStepPlan();
  // Exchanges the locals' storage with the frame's. Text and long locals
  // that are empty on both sides stay where they are: which empty storage
  // either side keeps makes no difference, and most scripts have none.
  void SwapLocals(ScriptCallFrame& frame) {
    frame.intLocals.swap(intLocals);
    if (!frame.stringLocals.empty() || !stringLocals.empty()) frame.stringLocals.swap(stringLocals);
    if (!frame.longLocals.empty() || !longLocals.empty()) frame.longLocals.swap(longLocals);
  }
  TypedValue* NextStringSlot() {
    if (stringStackSize < kStackSize) return &stringStack[stringStackSize++];
    stackFault = true;
    return nullptr;
  }

  std::vector<uint8_t> singleStepPlan_;
  TypedValue scratch_;
  String emptyString_;
};

}  // namespace hlx
