// The machine's own instructions: constants, locals, string joining, jumps,
// branches and switches; calls, returns and local arrays; variables and
// variable bits. Every index, slot, table, target and callee taken from a
// script is checked here, because scripts come from the network.
#include <cstdint>

#include "script/vm/HotOperations.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

using namespace hot;

// --- Constants, locals and the stacks ---

ScriptStatus PushLongConstant(ScriptContext&, ScriptState& state) {
  const RichOperand* rich = state.CurrentRichOperand();
  // A missing operand, or one of another kind, pushes 0 instead of failing, so the long stack
  // still grows by one.
  state.PushLong(rich != nullptr && rich->kind == RichOperand::Kind::LongConstant ? rich->longValue : 0);
  return ScriptStatus::Continue;
}

ScriptStatus PushStringConstant(ScriptContext&, ScriptState& state) {
  // The instruction is refused once the stack holds kStackSize - 1 strings, before the operand is
  // even read.
  if (state.stringStackSize >= ScriptState::kStackSize - 1) return RaiseScriptError();
  const RichOperand* rich = state.CurrentRichOperand();
  if (rich != nullptr && rich->kind == RichOperand::Kind::StringConstant) {
    state.PushString(rich->text);
  } else {
    // An operand that isn't a string constant counts as empty text, so later instructions still
    // find the value they pop.
    state.PushString(String());
  }
  return ScriptStatus::Continue;
}

ScriptStatus PushLongLocal(ScriptContext&, ScriptState& state) {
  const int32_t index = state.Operand();
  // The index is checked while still signed; after the cast to size_t a negative one would become
  // a huge index.
  if (!LocalIndex(state.longLocals, index)) return RaiseScriptError();
  state.PushLong(state.longLocals[static_cast<size_t>(index)]);
  return ScriptStatus::Continue;
}

ScriptStatus PopLongLocal(ScriptContext&, ScriptState& state) {
  const int32_t index = state.Operand();
  // The check precedes the pop, so a bad index raises with the long stack as it was.
  if (!LocalIndex(state.longLocals, index)) return RaiseScriptError();
  state.longLocals[static_cast<size_t>(index)] = state.PopLong();
  return ScriptStatus::Continue;
}

ScriptStatus PushStringLocal(ScriptContext&, ScriptState& state) {
  const int32_t index = state.Operand();
  if (!LocalIndex(state.stringLocals, index)) return RaiseScriptError();
  state.PushValue(state.stringLocals[static_cast<size_t>(index)]);
  return ScriptStatus::Continue;
}

ScriptStatus PopStringLocal(ScriptContext&, ScriptState& state) {
  const int32_t index = state.Operand();
  if (!LocalIndex(state.stringLocals, index)) return RaiseScriptError();
  // The popped value is taken, not copied: its slot is above the stack now
  // and is written over by the next push. A short text is copied into the
  // local's own short text instead, so that both keep their storage.
  TypedValue& popped = state.PopValue();
  TypedValue& local = state.stringLocals[static_cast<size_t>(index)];
  String* kept = local.GetMutableString();
  const String* text = popped.GetString();
  // The test kept != text keeps a string from being assigned from itself. When the popped value
  // has no text, or the local can't be written in place, the whole value is moved instead, which
  // also replaces whatever the local held.
  if (text != nullptr && kept != text && ScriptState::WritesInPlace(kept, text->Length())) {
    kept->Assign(text->begin(), text->end());
  } else {
    local.MoveFrom(popped);
  }
  return ScriptStatus::Continue;
}

ScriptStatus DiscardInt(ScriptContext&, ScriptState& state) {
  state.PopInt();
  return ScriptStatus::Continue;
}

ScriptStatus DiscardLong(ScriptContext&, ScriptState& state) {
  state.PopLong();
  return ScriptStatus::Continue;
}

ScriptStatus JoinStrings(ScriptContext&, ScriptState& state) {
  const int32_t count = state.Operand();
  // More strings than the stack holds would make base negative. A count of 0 is allowed and pushes
  // an empty string.
  if (count < 0 || count > state.stringStackSize) return RaiseScriptError();
  // With 5 strings on the stack and a count of 3, base is 2: slots 2, 3 and 4 are joined from the
  // bottom up, and the stack ends with 3 strings.
  const int32_t base = state.stringStackSize - count;
  // Each slot is visited twice, whatever its text's length (charged as its
  // copy is).
  if (!state.ChargeElements(2 * static_cast<uint64_t>(count))) return ScriptStatus::LimitExceeded;
  // The sum is kept in 64 bits so that many long texts can't wrap it round to a small total that
  // would pass the length check.
  uint64_t total = 0;
  for (int32_t i = base; i < state.stringStackSize; ++i) {
    if (const String* text = state.stringStack[i].GetString()) total += text->Length();
  }
  if (!state.StringFits(total)) return RaiseScriptError();
  String joined;
  // The exact length is known by now, so the room is reserved once and the appends need not grow
  // the string.
  joined.Reserve(static_cast<int64_t>(total));
  for (int32_t i = base; i < state.stringStackSize; ++i) {
    if (const String* text = state.stringStack[i].GetString()) joined.Append(text->begin(), text->end());
  }
  // The stack is cut back only after the texts are appended, because the loop reads them from
  // these slots.
  state.stringStackSize = base;
  state.PushString(joined);
  return ScriptStatus::Continue;
}

// --- Jumps, branches and switches ---

ScriptStatus SwitchOnInt(ScriptContext&, ScriptState& state) {
  const int32_t table = state.Operand();
  if (table < 0 || static_cast<size_t>(table) >= state.script->switchTables.size()) return RaiseScriptError();
  // The value is popped only once the table is known to exist, and it's gone whether or not a case
  // matches.
  const int32_t value = state.PopInt();
  const auto& cases = state.script->switchTables[static_cast<size_t>(table)];
  auto it = cases.find(value);
  // A value without a case is no error: the script goes on with the next instruction, which serves
  // as the default.
  if (it == cases.end()) return ScriptStatus::Continue;
  // The offset is relative to this instruction, and pc advances once more before the next fetch,
  // so an offset of 4 at instruction 10 leads to instruction 15.
  return JumpBy(state, it->second);
}

// --- Calls, returns and local arrays ---

ScriptStatus CallScript(ScriptContext& context, ScriptState& state) { return CallScriptById(context, state); }

ScriptStatus ReturnFromScript(ScriptContext&, ScriptState& state) {
  // At depth 0 the interpreter ends the run before calling this.
  if (state.callDepth <= 0) return RaiseScriptError();
  ReturnToCaller(state);
  return ScriptStatus::Continue;
}

ScriptLocalArray* ArraySlot(ScriptState& state, int32_t slot) {
  // This is the one range check on array slots in this file. Null means a bad slot, and callers
  // must turn it into a script error.
  if (slot < 0 || slot >= ScriptState::kLocalArrayCount) return nullptr;
  return &state.localArrays[slot];
}

ScriptStatus DefineLocalArray(ScriptContext&, ScriptState& state) {
  const int32_t operand = state.Operand();
  // The operand packs two things: the slot in its upper 16 bits and the fill choice in its lower
  // 16. 0x00020069 defines array 2 filled with -1, while 0x00020000 fills the same array with 0.
  ScriptLocalArray* array = ArraySlot(state, operand >> 16);
  if (array == nullptr) return RaiseScriptError();
  const int32_t fill = (operand & 0xFFFF) == 0 ? 0 : -1;
  const int32_t size = state.PopInt();
  // The unsigned comparison catches both ends at once: -1 becomes 4294967295 and is refused like
  // any size that is too large. Size 0 passes and gives an array without usable elements.
  if (static_cast<uint32_t>(size) > static_cast<uint32_t>(ScriptState::kMaxLocalArraySize)) {
    return RaiseScriptError();
  }
  // Filling it costs as copying its bytes does; a run that cannot pay for
  // that ends before it.
  if (!state.ChargeBytes(static_cast<uint64_t>(size) * sizeof(int32_t))) return ScriptStatus::LimitExceeded;
  // Memory is claimed only for growth beyond the capacity the vector already has: going from a
  // capacity of 10 to size 25 claims 15 elements, or 60 bytes. Defining the array again at the
  // same or a smaller size claims nothing.
  if (array->elements.capacity() < static_cast<size_t>(size) &&
      !state.Hold((static_cast<uint64_t>(size) - array->elements.capacity()) * sizeof(int32_t))) {
    return RaiseScriptError();
  }
  // The usable size is kept apart from the vector's length, which never shrinks here. After a
  // definition of 100 and then one of 10, the vector still has 100 elements but index 10 is
  // refused.
  array->size = size;
  if (array->elements.size() < static_cast<size_t>(size)) array->elements.resize(static_cast<size_t>(size));
  // Only the usable part is filled, and it is filled on every definition, so values from an
  // earlier use of the slot don't show through.
  std::fill(array->elements.begin(), array->elements.begin() + size, fill);
  return ScriptStatus::Continue;
}

// The element an index names, or null (after raising) when it is outside.
int32_t* Element(ScriptState& state, int32_t index) {
  // The slot comes from the instruction's operand, while the index is passed in by the caller from
  // the int stack.
  ScriptLocalArray* array = ArraySlot(state, state.Operand());
  // The bound is the defined size, not the vector's length, which may be larger. This function
  // only returns null; its callers raise the error.
  if (array == nullptr || index < 0 || index >= array->size) return nullptr;
  return &array->elements[static_cast<size_t>(index)];
}

ScriptStatus LoadArrayElement(ScriptContext&, ScriptState& state) {
  const int32_t* element = Element(state, state.PopInt());
  if (element == nullptr) return RaiseScriptError();
  state.PushInt(*element);
  return ScriptStatus::Continue;
}

ScriptStatus StoreArrayElement(ScriptContext&, ScriptState& state) {
  // The script pushes the index first and the value second, so the value comes off first; the next
  // pop yields the index.
  const int32_t value = state.PopInt();
  int32_t* element = Element(state, state.PopInt());
  if (element == nullptr) return RaiseScriptError();
  *element = value;
  return ScriptStatus::Continue;
}

ScriptStatus StoreArrayElementKeep(ScriptContext&, ScriptState& state) {
  const int32_t value = state.PopInt();
  int32_t* element = Element(state, state.PopInt());
  if (element == nullptr) return RaiseScriptError();
  *element = value;
  // Leaves the stored value on the stack, so a script can go on using the result of an assignment.
  state.PushInt(value);
  return ScriptStatus::Continue;
}

ScriptStatus LoadArrayElementKeepIndex(ScriptContext&, ScriptState& state) {
  const int32_t index = state.PopInt();
  const int32_t* element = Element(state, index);
  if (element == nullptr) return RaiseScriptError();
  state.PushInt(*element);
  // The index is pushed last and ends on top: for index 3 and element 42 the stack ends in 42, 3.
  state.PushInt(index);
  return ScriptStatus::Continue;
}

ScriptStatus PeekArrayElement(ScriptContext&, ScriptState& state) {
  // The top is read straight from the array and not through PopInt, so an empty stack must be
  // caught here, or the read would be at index -1.
  if (state.intStackSize < 1) return RaiseScriptError();
  const int32_t* element = Element(state, state.intStack[state.intStackSize - 1]);
  if (element == nullptr) return RaiseScriptError();
  // The index stays beneath the element: for index 3 and element 42 the stack ends in 3, 42, the
  // reverse of LoadArrayElementKeepIndex.
  state.PushInt(*element);
  return ScriptStatus::Continue;
}

// --- Variables and variable bits ---

VariableStorage* BoundStore(const ScriptState& state, uint32_t domainId) {
  // Just one of the two binding sets is searched, as chosen by the running instruction's state; a
  // domain missing from it isn't looked up in the other. Callers treat null as a script error.
  return (state.UseSecondary() ? state.secondaryDomainBindings : state.domainBindings).Find(domainId);
}

const ScriptVariable* VariableOperand(const ScriptState& state) {
  const RichOperand* rich = state.CurrentRichOperand();
  if (rich == nullptr || rich->kind != RichOperand::Kind::Variable) return nullptr;
  // The pointer is borrowed from the operand, which goes on owning the variable, and it may be
  // null; callers test it before use.
  return rich->variable.get();
}

const ScriptVarBit* VarBitOperand(const ScriptState& state) {
  const RichOperand* rich = state.CurrentRichOperand();
  if (rich == nullptr || rich->kind != RichOperand::Kind::VarBit || rich->varBit == nullptr) return nullptr;
  // A var bit without a base variable counts as missing, because GetVarBit and SetVarBit read the
  // domain through base without another check.
  return rich->varBit->base != nullptr ? rich->varBit.get() : nullptr;
}

ScriptStatus GetVariable(ScriptContext&, ScriptState& state) {
  const ScriptVariable* variable = VariableOperand(state);
  if (variable == nullptr) return RaiseScriptError();
  VariableStorage* store = BoundStore(state, variable->domainId);
  if (store == nullptr) return RaiseScriptError();
  // The variable's type decides which stack receives the value; a false result becomes a script
  // error.
  if (!PushTypedValue(state, variable->type, store->GetValue(*variable))) return RaiseScriptError();
  return ScriptStatus::Continue;
}

ScriptStatus SetVariable(ScriptContext& context, ScriptState& state) {
  const ScriptVariable* variable = VariableOperand(state);
  if (variable == nullptr) return RaiseScriptError();
  VariableStorage* store = BoundStore(state, variable->domainId);
  if (store == nullptr) return RaiseScriptError();
  constexpr uint32_t kClientDomain = 2;
  // Only variables of domain 2 take part in component properties, and only when the context has
  // them; otherwise EndProperty is skipped and the store is written alone.
  const bool clientVariable = variable->domainId == kClientDomain && context.componentProperties != nullptr;
  TypedValue value;
  // The type selects the stack to pop from. An unknown type raises before anything is popped or
  // stored.
  switch (variable->type) {
    case ScriptValueType::Int:
      value.SetInt(state.PopInt());
      // The first argument tells the kinds apart: 1 for int variables and 2 for strings. Setting a
      // long ends no property.
      if (clientVariable) context.componentProperties->EndProperty(1, variable->id);
      break;
    case ScriptValueType::Long: value.SetInt64(state.PopLong()); break;
    case ScriptValueType::String:
      value.SetString(state.PopString());
      if (clientVariable) context.componentProperties->EndProperty(2, variable->id);
      break;
    default: return RaiseScriptError();
  }
  // This comes after the property has been ended, so the script's value is the last one written by
  // this instruction.
  store->SetValue(*variable, value);
  return ScriptStatus::Continue;
}

ScriptStatus GetVarBit(ScriptContext&, ScriptState& state) {
  const ScriptVarBit* bits = VarBitOperand(state);
  if (bits == nullptr) return RaiseScriptError();
  VariableStorage* store = BoundStore(state, bits->base->domainId);
  if (store == nullptr) return RaiseScriptError();
  state.PushInt(store->GetBits(*bits));
  return ScriptStatus::Continue;
}

ScriptStatus SetVarBit(ScriptContext&, ScriptState& state) {
  const ScriptVarBit* bits = VarBitOperand(state);
  if (bits == nullptr) return RaiseScriptError();
  VariableStorage* store = BoundStore(state, bits->base->domainId);
  if (store == nullptr) return RaiseScriptError();
  // Starts as false so that a write counts as done only when SetBits reports it.
  bool stored = false;
  store->SetBits(*bits, state.PopInt(), stored);
  // A write that wasn't stored ends the script, unless the store says that it ignores bad bit
  // writes; then the value is popped and the script simply continues.
  if (!stored && !store->IgnoresBadBitWrites()) return RaiseScriptError();
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterCoreOperations(ScriptOpcodeTable& table) {
  using Op = ScriptOp;
  // PushIntConstant, PushIntLocal, PopIntLocal, the jump and the branches come from the hot
  // namespace; the table needs entries for them too, since the dispatch plan can fall back to the
  // table's entry for an instruction.
  table.Register(Op::PushIntConstant, &PushIntConstant);
  table.Register(Op::PushLongConstant, &PushLongConstant);
  table.Register(Op::PushStringConstant, &PushStringConstant);
  table.Register(Op::PushIntLocal, &PushIntLocal);
  table.Register(Op::PopIntLocal, &PopIntLocal);
  table.Register(Op::PushLongLocal, &PushLongLocal);
  table.Register(Op::PopLongLocal, &PopLongLocal);
  table.Register(Op::PushStringLocal, &PushStringLocal);
  table.Register(Op::PopStringLocal, &PopStringLocal);
  table.Register(Op::DiscardInt, &DiscardInt);
  table.Register(Op::DiscardLong, &DiscardLong);
  table.Register(Op::JoinStrings, &JoinStrings);
  table.Register(Op::Jump, &Jump);
  table.Register(Op::BranchIfFalse, &BranchIfFalse);
  table.Register(Op::BranchIfTrue, &BranchIfTrue);
  // BranchOn takes the value type, the pop method and the comparison as template arguments, and
  // the three must agree: int32_t goes with PopInt, and int64_t with PopLong in the long forms
  // below.
  table.Register(Op::BranchIfEqual, &BranchOn<int32_t, &ScriptState::PopInt, &Equal<int32_t>>);
  table.Register(Op::BranchIfNotEqual, &BranchOn<int32_t, &ScriptState::PopInt, &NotEqual<int32_t>>);
  table.Register(Op::BranchIfLess, &BranchOn<int32_t, &ScriptState::PopInt, &Less<int32_t>>);
  table.Register(Op::BranchIfGreater, &BranchOn<int32_t, &ScriptState::PopInt, &Greater<int32_t>>);
  table.Register(Op::BranchIfLessOrEqual, &BranchOn<int32_t, &ScriptState::PopInt, &LessOrEqual<int32_t>>);
  table.Register(Op::BranchIfGreaterOrEqual, &BranchOn<int32_t, &ScriptState::PopInt, &GreaterOrEqual<int32_t>>);
  table.Register(Op::BranchIfLongEqual, &BranchOn<int64_t, &ScriptState::PopLong, &Equal<int64_t>>);
  table.Register(Op::BranchIfLongNotEqual, &BranchOn<int64_t, &ScriptState::PopLong, &NotEqual<int64_t>>);
  table.Register(Op::BranchIfLongLess, &BranchOn<int64_t, &ScriptState::PopLong, &Less<int64_t>>);
  table.Register(Op::BranchIfLongGreater, &BranchOn<int64_t, &ScriptState::PopLong, &Greater<int64_t>>);
  table.Register(Op::BranchIfLongLessOrEqual, &BranchOn<int64_t, &ScriptState::PopLong, &LessOrEqual<int64_t>>);
  table.Register(Op::BranchIfLongGreaterOrEqual,
                 &BranchOn<int64_t, &ScriptState::PopLong, &GreaterOrEqual<int64_t>>);
  table.Register(Op::SwitchOnInt, &SwitchOnInt);
  table.Register(Op::CallScript, &CallScript);
  table.Register(Op::ReturnFromScript, &ReturnFromScript);
  table.Register(Op::DefineLocalArray, &DefineLocalArray);
  table.Register(Op::LoadArrayElement, &LoadArrayElement);
  table.Register(Op::StoreArrayElement, &StoreArrayElement);
  table.Register(Op::StoreArrayElementKeep, &StoreArrayElementKeep);
  table.Register(Op::LoadArrayElementKeepIndex, &LoadArrayElementKeepIndex);
  table.Register(Op::PeekArrayElement, &PeekArrayElement);
  table.Register(Op::GetVariable, &GetVariable);
  table.Register(Op::SetVariable, &SetVariable);
  table.Register(Op::GetVarBit, &GetVarBit);
  table.Register(Op::SetVarBit, &SetVarBit);
}

}  // namespace hlx
