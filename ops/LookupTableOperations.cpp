// Lookup table queries: a table's value for a key (kind 8), and the reverse
// questions over the value index the table builds on first use.
#include <cstdint>

#include "definitions/types/KeyValueTableDefinition.h"
#include "ops/DefinitionOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

constexpr uint32_t kLookupTableKind = 8;
// Reverse questions turn this id into an empty reference without a definition lookup, so it ends
// in the script error like an unknown table.
constexpr int32_t kLookupNoTable = -1;

// The reference can be empty, so callers test it before reading the table.
DefinitionRef<KeyValueTableDefinition> FindLookupTable(int32_t id) {
  return DefinitionLookupAs<KeyValueTableDefinition>(kLookupTableKind, id);
}

// A table without a declared type holds integers.
int32_t LookupTypeCode(const ValueType* type) {
  // Scripts compare type codes, so an undeclared type is answered with the code of value type 0,
  // or with plain 0 when that type cannot be found either.
  if (type != nullptr) return type->Code;
  const ValueType* intType = ValueTypeById(0);
  return intType != nullptr ? intType->Code : 0;
}

// A value that holds no text is pushed as an empty string, so the script still gets its result.
// Both arms are cast to the common base so that neither string is copied, and the temporary String
// lives until PushString has returned.
void PushLookupString(ScriptState& state, const TypedValue& value) {
  const String* text = value.GetString();
  state.PushString(text != nullptr ? static_cast<const StringBase&>(*text) : static_cast<const StringBase&>(String()));
}

// A value that holds no 32-bit integer reads as 0.
int32_t LookupInt(const TypedValue& value) {
  const int32_t* stored = value.Get<int32_t>();
  return stored != nullptr ? *stored : 0;
}

// The keys holding the value, the index built first when it is empty; null
// when no entry holds it.
const ValueIndex::Node* LookupKeysOf(KeyValueTableDefinition& table, const TypedValue& value) {
  // An index that already has entries is used as it is and not rebuilt. Callers test entryCount
  // first, so a table without entries never gets as far as the build.
  if (table.valueIndex.Empty()) table.BuildValueIndex();
  return table.valueIndex.Find(value);
}

// A missing table counts as size 0 here, while the other queries raise the script error for it.
ScriptStatus GetLookupTableSize(ScriptContext&, ScriptState& state) {
  DefinitionRef<KeyValueTableDefinition> table = FindLookupTable(state.PopInt());
  state.PushInt(table ? table->entryCount : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetLookupTableValue(ScriptContext&, ScriptState& state) {
  // Arguments come off the stack last pushed first: the script pushes key type, value type, table
  // id and key. Moving one of these pops would hand the wrong number to the wrong argument.
  const int32_t key = state.PopInt();
  DefinitionRef<KeyValueTableDefinition> table = FindLookupTable(state.PopInt());
  const int32_t valueType = state.PopInt();
  const int32_t keyType = state.PopInt();
  // The script states the types it expects, and both must match the table before anything is
  // pushed. Otherwise a script expecting an integer could be handed a string.
  if (!table || keyType != LookupTypeCode(table->keyType) || valueType != LookupTypeCode(table->valueType)) {
    return RaiseScriptError();
  }
  bool found = false;
  // The flag decides, not the returned reference: with found still false the entry is ignored and
  // the table's default is used.
  const TypedValue& entry = table->Find(key, found);
  const TypedValue& value = found ? entry : table->Default();
  // The table's own value type selects the kind of result, which the check above has already
  // matched with what the script asked for.
  if (IsTextValueType(table->valueType)) {
    PushLookupString(state, value);
  } else {
    state.PushInt(LookupInt(value));
  }
  return ScriptStatus::Continue;
}

// The script passes no type codes here, only table id and key, so the table itself must hold text.
// A key without an entry gives the default text.
ScriptStatus GetLookupTableString(ScriptContext&, ScriptState& state) {
  const int32_t key = state.PopInt();
  DefinitionRef<KeyValueTableDefinition> table = FindLookupTable(state.PopInt());
  if (!table || !IsTextValueType(table->valueType)) return RaiseScriptError();
  bool found = false;
  const TypedValue& entry = table->Find(key, found);
  PushLookupString(state, found ? entry : table->Default());
  return ScriptStatus::Continue;
}

// What a reverse question answers from the keys of a value.
enum class LookupAnswer : uint8_t { Has, Count };

// One body serves both questions, chosen at compile time. For a value held by three keys, Has
// pushes 1 and Count pushes 3; for a value held by none, both push 0.
template <LookupAnswer kAnswer>
ScriptStatus AnswerForInt(ScriptContext&, ScriptState& state) {
  const int32_t value = state.PopInt();
  const int32_t id = state.PopInt();
  const int32_t valueType = state.PopInt();
  DefinitionRef<KeyValueTableDefinition> table = id == kLookupNoTable ? DefinitionRef<KeyValueTableDefinition>()
                                                                      : FindLookupTable(id);
  if (!table || valueType != LookupTypeCode(table->valueType)) return RaiseScriptError();
  int32_t keys = 0;
  // A table without entries answers 0 and is not an error, and the index is left alone.
  if (table->entryCount != 0) {
    TypedValue wanted;
    wanted.SetInt(value);
    const ValueIndex::Node* node = LookupKeysOf(*table, wanted);
    keys = node != nullptr ? static_cast<int32_t>(node->keys.size()) : 0;
  }
  state.PushInt(kAnswer == LookupAnswer::Has ? (keys > 0 ? 1 : 0) : keys);
  return ScriptStatus::Continue;
}

// Works like AnswerForInt, but no value type is popped: the string argument already implies text,
// so the table is tested for a text value type instead.
template <LookupAnswer kAnswer>
ScriptStatus AnswerForString(ScriptContext&, ScriptState& state) {
  TypedValue wanted;
  wanted.SetString(state.PopString());
  const int32_t id = state.PopInt();
  DefinitionRef<KeyValueTableDefinition> table = id == kLookupNoTable ? DefinitionRef<KeyValueTableDefinition>()
                                                                      : FindLookupTable(id);
  if (!table || !IsTextValueType(table->valueType)) return RaiseScriptError();
  int32_t keys = 0;
  if (table->entryCount != 0) {
    const ValueIndex::Node* node = LookupKeysOf(*table, wanted);
    keys = node != nullptr ? static_cast<int32_t>(node->keys.size()) : 0;
  }
  state.PushInt(kAnswer == LookupAnswer::Has ? (keys > 0 ? 1 : 0) : keys);
  return ScriptStatus::Continue;
}

// Key k of the value's list; the script error for anything outside it.
ScriptStatus PushLookupKey(ScriptState& state, KeyValueTableDefinition& table, const TypedValue& wanted, int32_t k) {
  // Unlike Has and Count, which answer 0, a key request has no neutral answer, so an empty table
  // or a value no entry holds raises the error.
  if (table.entryCount == 0) return RaiseScriptError();
  const ValueIndex::Node* node = LookupKeysOf(table, wanted);
  // k counts from 0: with two keys, 0 and 1 are valid and 2 raises the error. The negative test
  // comes before the cast, since a negative k would turn into a huge unsigned number.
  if (node == nullptr || k < 0 || static_cast<size_t>(k) >= node->keys.size()) return RaiseScriptError();
  state.PushInt(LookupInt(node->keys[static_cast<size_t>(k)]));
  return ScriptStatus::Continue;
}

ScriptStatus GetLookupTableKeyForInt(ScriptContext&, ScriptState& state) {
  const int32_t k = state.PopInt();
  const int32_t value = state.PopInt();
  const int32_t id = state.PopInt();
  // The key type is popped before the value type here, the reverse of GetLookupTableValue, so the
  // two pop sequences cannot be swapped or merged.
  const int32_t keyType = state.PopInt();
  const int32_t valueType = state.PopInt();
  DefinitionRef<KeyValueTableDefinition> table = id == kLookupNoTable ? DefinitionRef<KeyValueTableDefinition>()
                                                                      : FindLookupTable(id);
  if (!table || keyType != LookupTypeCode(table->keyType) || valueType != LookupTypeCode(table->valueType)) {
    return RaiseScriptError();
  }
  TypedValue wanted;
  wanted.SetInt(value);
  return PushLookupKey(state, *table, wanted, k);
}

ScriptStatus GetLookupTableKeyForString(ScriptContext&, ScriptState& state) {
  const int32_t k = state.PopInt();
  const int32_t id = state.PopInt();
  const int32_t keyType = state.PopInt();
  TypedValue wanted;
  // The text is the first argument the script pushes and so the last one popped, after k, the
  // table id and the key type.
  wanted.SetString(state.PopString());
  DefinitionRef<KeyValueTableDefinition> table = id == kLookupNoTable ? DefinitionRef<KeyValueTableDefinition>()
                                                                      : FindLookupTable(id);
  if (!table || keyType != LookupTypeCode(table->keyType) || !IsTextValueType(table->valueType)) {
    return RaiseScriptError();
  }
  return PushLookupKey(state, *table, wanted, k);
}

}  // namespace

void RegisterLookupTableOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetLookupTableSize, GetLookupTableSize);
  table.Register(ScriptOp::GetLookupTableValue, GetLookupTableValue);
  table.Register(ScriptOp::GetLookupTableString, GetLookupTableString);
  // Has and Count are separate instantiations, so the opcode alone selects the answer and no mode
  // is passed at run time.
  table.Register(ScriptOp::LookupTableHasIntValue, AnswerForInt<LookupAnswer::Has>);
  table.Register(ScriptOp::LookupTableHasStringValue, AnswerForString<LookupAnswer::Has>);
  table.Register(ScriptOp::CountLookupTableKeysForInt, AnswerForInt<LookupAnswer::Count>);
  table.Register(ScriptOp::CountLookupTableKeysForString, AnswerForString<LookupAnswer::Count>);
  table.Register(ScriptOp::GetLookupTableKeyForInt, GetLookupTableKeyForInt);
  table.Register(ScriptOp::GetLookupTableKeyForString, GetLookupTableKeyForString);
}

}  // namespace hlx
