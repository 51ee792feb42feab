// Table row queries: one tuple of one column of a row (kind 41), typed by the
// column's value types in its table (kind 40); and the row and table
// readings of the row-count operations (DefinitionTableRows).
#include <cstdint>

#include "definitions/types/DataTableDefinition.h"
#include "ops/DefinitionOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

constexpr uint32_t kDataTableKind = 40;
constexpr uint32_t kDataRowKind = 41;

// The column's value types; null for a table that is missing or does not
// declare the column.
const ColumnTypeList* TableColumnTypes(const DataTableDefinition* table, uint32_t column) {
  if (table == nullptr || column >= table->columnTypes.size()) return nullptr;
  return &table->columnTypes[column];
}

// The values to read: the row's own for the column when it has any, else
// the table's defaults for it when it has any; null otherwise.
const ColumnEntries* TableRowValues(const DataRowDefinition* row, const DataTableDefinition* table, uint32_t column) {
  if (row != nullptr && column < row->columnValues.size() && !row->columnValues[column].empty()) {
    return &row->columnValues[column];
  }
  if (table != nullptr && column < table->columnDefaults.size() && !table->columnDefaults[column].empty()) {
    return &table->columnDefaults[column];
  }
  return nullptr;
}

// One value onto the stack of its type: integers, 64-bit integers, and a
// copy of anything else on the string stack.
void PushTableValue(ScriptState& state, const ValueType* type, const TypedValue& value) {
  const BaseValueType* base = type != nullptr ? type->Base : nullptr;
  if (base == &IntBaseType()) {
    const int32_t* v = value.Get<int32_t>();
    state.PushInt(v != nullptr ? *v : 0);
  } else if (base == &LongBaseType()) {
    const int64_t* v = value.Get<int64_t>();
    state.PushLong(v != nullptr ? *v : 0);
  } else {
    state.PushValue(value);
  }
}

ScriptStatus GetTableRowValues(ScriptContext&, ScriptState& state) {
  const uint32_t tuple = static_cast<uint32_t>(state.PopInt());
  const uint32_t columnKey = static_cast<uint32_t>(state.PopInt());
  const int32_t rowId = state.PopInt();
  DefinitionRef<DataRowDefinition> row = DefinitionLookupAs<DataRowDefinition>(kDataRowKind, rowId);
  DefinitionRef<DataTableDefinition> table =
      DefinitionLookupAs<DataTableDefinition>(kDataTableKind, static_cast<int32_t>(columnKey >> 12));
  const uint32_t column = (columnKey >> 4) & 0xFFu;
  // A missing table, or a column it does not declare, has no types.
  const ColumnTypeList* types = TableColumnTypes(table.get(), column);
  if (types == nullptr || types->empty()) return RaiseScriptError();
  const size_t n = types->size();
  state.ChargeElements(n);
  const ColumnEntries* values = TableRowValues(row.get(), table.get(), column);
  if (values == nullptr) {
    for (const ValueType* type : *types) {
      TypedValue none;
      PushTableValue(state, type, type != nullptr ? type->Default : none);
    }
    return ScriptStatus::Continue;
  }
  if (tuple >= values->size() / n) return RaiseScriptError();
  for (size_t i = 0; i < n; ++i) PushTableValue(state, (*types)[i], (*values)[size_t{tuple} * n + i]);
  return ScriptStatus::Continue;
}

}  // namespace

int32_t DefinitionTableRows::RowHeaderValue(int32_t row) {
  DefinitionRef<DataRowDefinition> found = DefinitionLookupAs<DataRowDefinition>(kDataRowKind, row);
  return found ? static_cast<int32_t>(found->tableId) : 0;
}

uint32_t DefinitionTableRows::ColumnTypeCount(int32_t table, int32_t column) {
  DefinitionRef<DataTableDefinition> found = DefinitionLookupAs<DataTableDefinition>(kDataTableKind, table);
  const ColumnTypeList* types = TableColumnTypes(found.get(), static_cast<uint32_t>(column));
  return types != nullptr ? static_cast<uint32_t>(types->size()) : 0;
}

uint32_t DefinitionTableRows::RowValueCount(int32_t row, int32_t column) {
  DefinitionRef<DataRowDefinition> found = DefinitionLookupAs<DataRowDefinition>(kDataRowKind, row);
  const auto c = static_cast<uint32_t>(column);
  return found && c < found->columnValues.size() ? static_cast<uint32_t>(found->columnValues[c].size()) : 0;
}

uint32_t DefinitionTableRows::DefaultValueCount(int32_t table, int32_t column) {
  DefinitionRef<DataTableDefinition> found = DefinitionLookupAs<DataTableDefinition>(kDataTableKind, table);
  const auto c = static_cast<uint32_t>(column);
  return found && c < found->columnDefaults.size() ? static_cast<uint32_t>(found->columnDefaults[c].size()) : 0;
}

void RegisterTableRowOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetTableRowValues, GetTableRowValues);
}

}  // namespace hlx
