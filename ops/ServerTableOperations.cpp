/*
 * Answers script reads of the bound game state's value grids, and also packs a coordinate, writes
 * a long in base 36 and hands an address to an opener. The grid operations pop their operands last
 * pushed first, look the grid up anew through the bound game state and push one result, so no grid
 * pointer outlives an operation. Missing tables and indexes turn into fixed answers instead of
 * errors, and searches charge the script for the whole list before walking it. The only state kept
 * here is the opener, which must be bound before OpenUrl has an effect.
 */
#include "ops/ServerTableOperations.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/text/String.h"
#include "ops/GameStateOperations.h"
#include "protocol/GameState.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {

// Digits come out lowest first, so they are collected backwards and reversed at the end; the sign
// is appended last to land in front. For -37 the magnitude 37 gives 1, then 1, then '-', which
// reverses to "-11"; 1295 gives "ZZ".
std::string FormatBase36(int64_t value) {
  if (value == -1) return {};
  // Zero needs its own answer: the loop below would run no round for it and leave the text empty,
  // which is the answer for -1.
  if (value == 0) return "0";
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const bool negative = value < 0;
  // The magnitude as unsigned, so the most negative long has one too.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string out;
  while (magnitude != 0) {
    out.push_back(kDigits[magnitude % 36]);
    magnitude /= 36;
  }
  if (negative) out.push_back('-');
  std::reverse(out.begin(), out.end());
  return out;
}

namespace {

std::function<void(const std::string&)> gUrlOpener;

// The pointer leads into the grid vector and holds only while that vector is unchanged, so callers
// use it at once. Null stands both for no game and for a position outside the set.
const ValueGrid* ServerTableAt(int32_t t) {
  GameState* game = BoundGameStateHosts().game;
  if (game == nullptr) return nullptr;
  const auto& tables = game->valueGrids.grids;
  if (t < 0 || static_cast<size_t>(t) >= tables.size()) return nullptr;
  return &tables[static_cast<size_t>(t)];
}

template <typename T>
bool ServerListHas(const std::vector<T>& list, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < list.size();
}

// The first match wins when a value occurs twice: searching {7, 9, 9} for 9 gives 1.
template <typename T>
int32_t ServerListFind(const std::vector<T>& list, int32_t value) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (static_cast<int32_t>(list[i]) == value) return static_cast<int32_t>(i);
  }
  return -1;
}

ScriptStatus GetServerTableCount(ScriptContext&, ScriptState& state) {
  GameState* game = BoundGameStateHosts().game;
  state.PushInt(game != nullptr ? game->valueGrids.Count() : 0);
  return ScriptStatus::Continue;
}

ScriptStatus FindServerTable(ScriptContext&, ScriptState& state) {
  const int32_t id = state.PopInt();
  int32_t found = -1;
  if (GameState* game = BoundGameStateHosts().game) {
    const auto& tables = game->valueGrids.grids;
    // Charged for the full set before the walk, even when the match comes early.
    state.ChargeElements(tables.size());
    for (size_t i = 0; i < tables.size() && found < 0; ++i) {
      if (tables[i].id == id) found = static_cast<int32_t>(i);
    }
  }
  state.PushInt(found);
  return ScriptStatus::Continue;
}

// A missing table gives 0, the same answer as a table whose id is 0.
ScriptStatus GetServerTableId(ScriptContext&, ScriptState& state) {
  const ValueGrid* table = ServerTableAt(state.PopInt());
  state.PushInt(table != nullptr ? table->id : 0);
  return ScriptStatus::Continue;
}

// List A: the row ids; list B: the column ids; list C: the rows' slots.
template <bool kColumns>
ScriptStatus GetServerTableListSize(ScriptContext&, ScriptState& state) {
  const ValueGrid* table = ServerTableAt(state.PopInt());
  state.PushInt(table == nullptr ? 0
                                 : (kColumns ? table->ColumnCount() : table->RowCount()));
  return ScriptStatus::Continue;
}

template <bool kColumns>
ScriptStatus GetServerTableListEntry(ScriptContext&, ScriptState& state) {
  // The index was pushed after the table position, so it comes off first.
  const int32_t i = state.PopInt();
  const ValueGrid* table = ServerTableAt(state.PopInt());
  int32_t value = 0;
  if (table != nullptr) {
    const std::vector<int32_t>& list = kColumns ? table->columnIds : table->rowIds;
    if (ServerListHas(list, i)) value = static_cast<int32_t>(list[static_cast<size_t>(i)]);
  }
  state.PushInt(value);
  return ScriptStatus::Continue;
}

template <bool kColumns>
ScriptStatus FindInServerTableList(ScriptContext&, ScriptState& state) {
  const int32_t value = state.PopInt();
  const ValueGrid* table = ServerTableAt(state.PopInt());
  if (table == nullptr) {
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  const auto& list = kColumns ? table->columnIds : table->rowIds;
  state.ChargeElements(list.size());
  state.PushInt(ServerListFind(list, value));
  return ScriptStatus::Continue;
}

// The answer 0 covers a missing table, a row index out of range and a row whose slot is kNoSlot.
ScriptStatus IsServerTableListCSet(ScriptContext&, ScriptState& state) {
  const int32_t i = state.PopInt();
  const ValueGrid* table = ServerTableAt(state.PopInt());
  state.PushInt(table != nullptr && ServerListHas(table->rowSlots, i) &&
                        table->rowSlots[static_cast<size_t>(i)] != ValueGrid::kNoSlot
                    ? 1
                    : 0);
  return ScriptStatus::Continue;
}

// The cell of row i and column j, or the empty mark when it does not exist.
int32_t ServerTableCell(ScriptState& state) {
  // All three operands come off before any check, so a failed lookup leaves none of them behind.
  const int32_t j = state.PopInt();
  const int32_t i = state.PopInt();
  const ValueGrid* table = ServerTableAt(state.PopInt());
  if (table == nullptr || !ServerListHas(table->cells, i)) return ValueGrid::kNoValue;
  const std::vector<int32_t>& row = table->cells[static_cast<size_t>(i)];
  // The column is checked against this row's own length, so rows of unequal length are read
  // correctly.
  return ServerListHas(row, j) ? row[static_cast<size_t>(j)] : ValueGrid::kNoValue;
}

// The empty mark never reaches the script: it becomes 0, and IsServerTableCellSet tells a stored 0
// from an empty cell.
ScriptStatus GetServerTableCell(ScriptContext&, ScriptState& state) {
  const int32_t cell = ServerTableCell(state);
  state.PushInt(cell == ValueGrid::kNoValue ? 0 : cell);
  return ScriptStatus::Continue;
}

ScriptStatus IsServerTableCellSet(ScriptContext&, ScriptState& state) {
  state.PushInt(ServerTableCell(state) == ValueGrid::kNoValue ? 0 : 1);
  return ScriptStatus::Continue;
}

// Adds the four numbers without masking them: b is moved up 14 bits, c 28 bits, and d is added to
// the low end with a. For 3200, 3200, 1, 0 the sum is 3200 + 52428800 + 268435456 = 320867456.
// Unsigned arithmetic lets a larger sum wrap instead of being undefined.
ScriptStatus PackCoord(ScriptContext&, ScriptState& state) {
  const uint32_t d = static_cast<uint32_t>(state.PopInt());
  const uint32_t c = static_cast<uint32_t>(state.PopInt());
  const uint32_t b = static_cast<uint32_t>(state.PopInt());
  const uint32_t a = static_cast<uint32_t>(state.PopInt());
  state.PushInt(static_cast<int32_t>(a + b * 16384u + c * 268435456u + d));
  return ScriptStatus::Continue;
}

ScriptStatus FormatLongBase36(ScriptContext&, ScriptState& state) {
  const int64_t value = state.PopLong();
  state.PushString(String(std::string_view(FormatBase36(value))));
  return ScriptStatus::Continue;
}

ScriptStatus OpenUrl(ScriptContext&, ScriptState& state) {
  // Copies the characters, because the popped string is a temporary that ends with this statement.
  const std::string url(state.PopString().View());
  state.PopInt();  // not used
  // Calling an empty std::function would throw, so without an opener the address is dropped.
  if (gUrlOpener) gUrlOpener(url);
  return ScriptStatus::Continue;
}

}  // namespace

// Replaces the earlier opener; passing an empty function turns opening off again.
void BindUrlOpener(std::function<void(const std::string& url)> opener) { gUrlOpener = std::move(opener); }

// The template argument picks the list: false reads the row ids as list A, true the column ids as
// list B.
void RegisterServerTableOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetServerTableCount, GetServerTableCount);
  table.Register(ScriptOp::FindServerTable, FindServerTable);
  table.Register(ScriptOp::GetServerTableId, GetServerTableId);
  table.Register(ScriptOp::GetServerTableListASize, GetServerTableListSize<false>);
  table.Register(ScriptOp::GetServerTableListAEntry, GetServerTableListEntry<false>);
  table.Register(ScriptOp::FindInServerTableListA, FindInServerTableList<false>);
  table.Register(ScriptOp::GetServerTableListBSize, GetServerTableListSize<true>);
  table.Register(ScriptOp::GetServerTableListBEntry, GetServerTableListEntry<true>);
  table.Register(ScriptOp::FindInServerTableListB, FindInServerTableList<true>);
  table.Register(ScriptOp::IsServerTableListCSet, IsServerTableListCSet);
  table.Register(ScriptOp::GetServerTableCell, GetServerTableCell);
  table.Register(ScriptOp::IsServerTableCellSet, IsServerTableCellSet);
  table.Register(ScriptOp::PackCoord, PackCoord);
  table.Register(ScriptOp::FormatLongBase36, FormatLongBase36);
  table.Register(ScriptOp::OpenUrl, OpenUrl);
}

}  // namespace hlx
