// DefinitionOperations: the script operations that read game definitions
// through the definition manager: item fields, parameters of definitions
// and of the active component, lookup tables, table rows, pair lists, the
// single fields of kinds 36 and 12, the item name search, the data-table
// row searches, and the query result list (goals of a category) with its
// cursor.
//
// The operations are plain functions of the script context; what they read
// is bound once by the application (DefinitionOperationHosts). Lookups go
// through DefinitionLookup: empty while the manager is not ready (state 4)
// or holds no store for the kind. Operations on items and pair lists wait
// for a definition (operands back on the stack, Suspend); the others answer
// a missing definition with the neutral value, or with the script error
// where an index or type is checked. The search results live in the
// client-state hosts' ScriptSearchResults, shared with the cursor
// operations. Nothing bound is owned here; the application unbinds
// (BindDefinitionOperationHosts({})) before the objects go. Main thread only.
#pragma once

#include <cstdint>

#include "definitions/Definition.h"
#include "ops/ClientStateOperations.h"

namespace hlx {

class DefinitionManager;
class ScriptOpcodeTable;
class TableIndexCache;

// The item value defaults answered for an item without its own value 43.
struct ItemValueDefaults {
  int32_t members = 0;
  int32_t free = 0;
};

struct DefinitionOperationHosts {
  DefinitionManager* definitions = nullptr;
  TableIndexCache* tableIndexes = nullptr;  // null: every row search fails
  ItemValueDefaults itemDefaults;
};

DefinitionOperationHosts& BoundDefinitionOperationHosts();
void BindDefinitionOperationHosts(const DefinitionOperationHosts& hosts);

// The definition of a kind's id; empty while the bound manager is not
// ready, without a manager, or when the kind's store cannot supply it.
DefinitionRef<Definition> DefinitionLookup(uint32_t kind, int32_t id);
template <typename T>
DefinitionRef<T> DefinitionLookupAs(uint32_t kind, int32_t id) {
  DefinitionRef<Definition> found = DefinitionLookup(kind, id);
  return found && dynamic_cast<T*>(found.get()) != nullptr ? StaticRefCast<T>(found) : DefinitionRef<T>();
}

// Table rows (kind 41), tables (kind 40) and weighted values, read from the
// bound definitions for the cursor and row-count operations.
class DefinitionTableRows final : public TableRowSource {
 public:
  int32_t RowHeaderValue(int32_t row) override;
  uint32_t ColumnTypeCount(int32_t table, int32_t column) override;
  uint32_t RowValueCount(int32_t row, int32_t column) override;
  uint32_t DefaultValueCount(int32_t table, int32_t column) override;
};

void RegisterItemDefinitionOperations(ScriptOpcodeTable& table);
void RegisterDefinitionParamOperations(ScriptOpcodeTable& table);
void RegisterLookupTableOperations(ScriptOpcodeTable& table);
void RegisterTableRowOperations(ScriptOpcodeTable& table);
void RegisterPairListOperations(ScriptOpcodeTable& table);
void RegisterDefinitionSearchOperations(ScriptOpcodeTable& table);

// Every operation above.
void RegisterDefinitionOperations(ScriptOpcodeTable& table);

}  // namespace hlx
