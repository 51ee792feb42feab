// Item name search and data-table row searches. Both leave their results in
// the client's script search results, walked later by the cursor
// operations; each search replaces only the results of its own kind.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/DefinitionManager.h"
#include "definitions/types/ItemDefinition.h"
#include "ops/DefinitionOperations.h"
#include "ops/TableIndexCache.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

constexpr uint32_t kSearchItemKind = 10;
constexpr size_t kItemSearchLimit = 250;
constexpr int32_t kRowKeyInt = 0;
constexpr int32_t kRowKeyLong = 1;
constexpr int32_t kRowKeyValue = 2;

// The results the cursors walk; a private set while the application has
// bound none.
ScriptSearchResults& SearchResults() {
  static ScriptSearchResults fallback;
  ScriptSearchResults* bound = BoundClientStateHosts().searchResults;
  return bound != nullptr ? *bound : fallback;
}

std::string LowerSearchText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Only plain items take part: no template links and no opcode-96 byte.
bool ItemSearchable(const ItemDefinition& item, bool flaggedOnly) {
  if (flaggedOnly && item.flag641 == 0) return false;
  if (item.base1 != ItemDefinition::kNoLink || item.base2 != ItemDefinition::kNoLink ||
      item.base3 != ItemDefinition::kNoLink) {
    return false;
  }
  return item.byteValue96 == 0;
}

ScriptStatus SearchItemsByName(ScriptContext&, ScriptState& state) {
  const std::string wanted = LowerSearchText(state.PopString().View());
  const bool flaggedOnly = state.PopInt() == 1;
  ScriptSearchResults& results = SearchResults();
  results.items.clear();
  results.itemCursor = 0;
  DefinitionManager* manager = BoundDefinitionOperationHosts().definitions;
  const DefinitionProvider* store = manager != nullptr ? manager->Provider(kSearchItemKind) : nullptr;
  const uint32_t count = store != nullptr ? store->IdBound() : 0;
  // Every item is looked up and its name lowered and searched: the walk is
  // charged before it starts, the names as they are read.
  if (!state.ChargeLookups(count)) return ScriptStatus::LimitExceeded;
  std::vector<DefinitionRef<ItemDefinition>> found;
  for (uint32_t id = 0; id < count; ++id) {
    DefinitionRef<ItemDefinition> item = DefinitionLookupAs<ItemDefinition>(kSearchItemKind, static_cast<int32_t>(id));
    if (!item || !ItemSearchable(*item, flaggedOnly)) continue;
    if (!state.ChargeCharacters(item->name.Length() + wanted.size())) return ScriptStatus::LimitExceeded;
    if (LowerSearchText(item->name.View()).find(wanted) == std::string::npos) continue;
    if (found.size() == kItemSearchLimit) {
      state.PushInt(-1);
      return ScriptStatus::Continue;
    }
    found.push_back(std::move(item));
  }
  state.ChargeSort(found.size());
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a->name.View() < b->name.View();
  });
  for (const auto& item : found) results.items.push_back(item->Id());
  state.PushInt(static_cast<int32_t>(results.items.size()));
  return ScriptStatus::Continue;
}

// The rows a column's sub-index lists under the key popped by its type code;
// false after raising the script error.
bool FindRowsUnderKey(ScriptState& state, std::vector<int32_t>& rows, uint32_t& table, ScriptStatus& error) {
  const int32_t code = state.PopInt();
  TypedValue key;
  if (code == kRowKeyInt) {
    key.SetInt(state.PopInt());
  } else if (code == kRowKeyLong) {
    key.SetInt64(state.PopLong());
  } else if (code == kRowKeyValue) {
    key.CopyFrom(state.PopValue());
  } else {
    error = RaiseScriptError();
    return false;
  }
  const auto reference = static_cast<uint32_t>(state.PopInt());
  TableIndexCache* indexes = BoundDefinitionOperationHosts().tableIndexes;
  std::shared_ptr<const ColumnIndex> index = indexes != nullptr ? indexes->Column(reference >> 4) : nullptr;
  if (!index) {
    error = RaiseScriptError();
    return false;
  }
  const std::vector<uint32_t>& listed = index->FindRows(key, reference & 15u);
  // The rows are copied.
  if (!state.ChargeBytes(listed.size() * sizeof(uint32_t))) {
    error = ScriptStatus::LimitExceeded;
    return false;
  }
  rows.assign(listed.begin(), listed.end());
  table = reference >> 12;
  return true;
}

template <bool kPushCount>
ScriptStatus FindTableRows(ScriptContext&, ScriptState& state) {
  std::vector<int32_t> rows;
  uint32_t table = 0;
  ScriptStatus error = ScriptStatus::Continue;
  if (!FindRowsUnderKey(state, rows, table, error)) return error;
  ScriptSearchResults& results = SearchResults();
  results.rows = std::move(rows);
  results.rowCursor = 0;
  results.rowTable = static_cast<int32_t>(table);
  if (kPushCount) state.PushInt(static_cast<int32_t>(results.rows.size()));
  return ScriptStatus::Continue;
}

ScriptStatus NarrowTableRows(ScriptContext&, ScriptState& state) {
  std::vector<int32_t> rows;
  uint32_t table = 0;
  ScriptStatus error = ScriptStatus::Continue;
  if (!FindRowsUnderKey(state, rows, table, error)) return error;
  ScriptSearchResults& results = SearchResults();
  if (static_cast<int32_t>(table) != results.rowTable || results.rows.empty()) return RaiseScriptError();
  // The rows found are sorted and each result searched for in them, so the
  // work stays n log n however long both lists are; the results keep their
  // order.
  if (!state.ChargeSort(rows.size()) || !state.ChargeSort(results.rows.size())) return ScriptStatus::LimitExceeded;
  std::sort(rows.begin(), rows.end());
  auto kept = std::remove_if(results.rows.begin(), results.rows.end(), [&rows](int32_t row) {
    return !std::binary_search(rows.begin(), rows.end(), row);
  });
  results.rows.erase(kept, results.rows.end());
  results.rowCursor = 0;
  state.PushInt(static_cast<int32_t>(results.rows.size()));
  return ScriptStatus::Continue;
}

ScriptStatus ListAllTableRows(ScriptContext&, ScriptState& state) {
  const int32_t table = state.PopInt();
  TableIndexCache* indexes = BoundDefinitionOperationHosts().tableIndexes;
  std::shared_ptr<const ColumnIndex> index =
      indexes != nullptr ? indexes->Table(static_cast<uint32_t>(table)) : nullptr;
  if (!index) return RaiseScriptError();
  TypedValue all;
  all.SetInt(0);
  const std::vector<uint32_t>& listed = index->FindRows(all, 0);
  if (!state.ChargeBytes(listed.size() * sizeof(uint32_t))) return ScriptStatus::LimitExceeded;
  ScriptSearchResults& results = SearchResults();
  results.rows.assign(listed.begin(), listed.end());
  results.rowTable = table;
  results.rowCursor = 0;
  state.PushInt(static_cast<int32_t>(results.rows.size()));
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterDefinitionSearchOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::SearchItemsByName, SearchItemsByName);
  table.Register(ScriptOp::FindTableRows, FindTableRows<true>);
  table.Register(ScriptOp::FindTableRowsWithoutCount, FindTableRows<false>);
  table.Register(ScriptOp::NarrowTableRows, NarrowTableRows);
  table.Register(ScriptOp::ListAllTableRows, ListAllTableRows);
}

}  // namespace hlx
