/*
 * Holds each table as parallel lists, so adding, removing or moving a row or column repeats the
 * same step on every list it touches. The set's operations find a table by its index in the set,
 * not by its id, and check the indices before they edit. Inserting or removing a column also
 * shifts neighbours to respect pinned positions. A full payload is decoded apart from the set,
 * into the caller's vector, but through the same add functions, so the row and column limits and
 * the ban on repeats hold there too.
 */
#include "protocol/KeyedTables.h"

#include <algorithm>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

namespace {
// The target index counts after the removal, so the element ends exactly at to in both directions:
// moving 0 to 2 in a, b, c, d first leaves b, c, d and then gives b, c, a, d. Both indices must be
// below the list size.
template <class T>
void MoveElement(std::vector<T>& list, size_t from, size_t to) {
  T value = std::move(list[from]);
  list.erase(list.begin() + static_cast<ptrdiff_t>(from));
  list.insert(list.begin() + static_cast<ptrdiff_t>(to), std::move(value));
}
}  // namespace

bool KeyedTable::HasColumn(uint32_t columnId) const {
  return std::find(columnIds.begin(), columnIds.end(), columnId) != columnIds.end();
}

bool KeyedTable::HasRow(uint32_t key) const { return std::find(rowKeys.begin(), rowKeys.end(), key) != rowKeys.end(); }

// Appends a free column with one empty cell per existing row, so each cell list stays as long as
// rowKeys. False means the table is full or has the id, and nothing changed.
bool KeyedTable::AddColumn(uint32_t columnId) {
  if (columnIds.size() >= kMaxColumns || HasColumn(columnId)) return false;
  columnIds.push_back(columnId);
  columnOrder.push_back(-1);
  cells.emplace_back(rowKeys.size(), kEmptyCell);
  return true;
}

bool KeyedTable::AddRow(uint32_t key) {
  if (rowKeys.size() >= kMaxRows || HasRow(key)) return false;
  rowKeys.push_back(key);
  for (auto& column : cells) column.push_back(kEmptyCell);
  return true;
}

void KeyedTable::MoveColumn(size_t from, size_t to) {
  MoveElement(columnIds, from, to);
  MoveElement(columnOrder, from, to);
  MoveElement(cells, from, to);
}

bool KeyedTableSet::Insert(KeyedTable table, int32_t position) {
  if (tables.size() >= kMaxTables) return false;
  for (const KeyedTable& t : tables) {
    if (t.id == table.id) return false;
  }
  // Any position outside the current list appends: with three tables, -1, 3 and 9 all put the new
  // one last, while 1 puts it second.
  if (position < 0 || static_cast<size_t>(position) >= tables.size()) {
    tables.push_back(std::move(table));
  } else {
    tables.insert(tables.begin() + position, std::move(table));
  }
  return true;
}

bool KeyedTableSet::Remove(int32_t index) {
  if (Table(index) == nullptr) return false;
  tables.erase(tables.begin() + index);
  return true;
}

KeyedTable* KeyedTableSet::Table(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < tables.size() ? &tables[static_cast<size_t>(index)] : nullptr;
}

bool KeyedTableSet::SetCell(int32_t table, int32_t column, int32_t row, int32_t value) {
  KeyedTable* t = Table(table);
  if (t == nullptr || column < 0 || static_cast<size_t>(column) >= t->cells.size() || row < 0 ||
      static_cast<size_t>(row) >= t->rowKeys.size()) {
    return false;
  }
  t->cells[static_cast<size_t>(column)][static_cast<size_t>(row)] = value;
  return true;
}

bool KeyedTableSet::PinColumn(int32_t table, int32_t column, bool pin) {
  KeyedTable* t = Table(table);
  if (t == nullptr || column < 0 || static_cast<size_t>(column) >= t->columnIds.size()) return false;
  // The pin records the column's present index and moves nothing; later column inserts and
  // removals read it.
  t->columnOrder[static_cast<size_t>(column)] = pin ? column : -1;
  return true;
}

bool KeyedTableSet::InsertRow(int32_t table, uint32_t key, int32_t position) {
  KeyedTable* t = Table(table);
  if (t == nullptr || position < -1 || (position >= 0 && static_cast<size_t>(position) > t->rowKeys.size())) return false;
  // A full table or a key already present leaves the table as it was but still answers true,
  // because false is kept for a bad table or position.
  if (t->rowKeys.size() >= KeyedTable::kMaxRows || t->HasRow(key)) return true;
  const size_t at = position == -1 ? t->rowKeys.size() : static_cast<size_t>(position);
  t->rowKeys.insert(t->rowKeys.begin() + static_cast<ptrdiff_t>(at), key);
  for (auto& column : t->cells) column.insert(column.begin() + static_cast<ptrdiff_t>(at), KeyedTable::kEmptyCell);
  return true;
}

bool KeyedTableSet::DeleteRow(int32_t table, int32_t row) {
  KeyedTable* t = Table(table);
  if (t == nullptr || row < 0 || static_cast<size_t>(row) >= t->rowKeys.size()) return false;
  t->rowKeys.erase(t->rowKeys.begin() + row);
  for (auto& column : t->cells) column.erase(column.begin() + row);
  return true;
}

bool KeyedTableSet::MoveRow(int32_t table, int32_t from, int32_t to) {
  KeyedTable* t = Table(table);
  // The lambda reads through t, so it may run only after the null test; the short-circuit order
  // below ensures that.
  const auto valid = [t](int32_t i) { return i >= 0 && static_cast<size_t>(i) < t->rowKeys.size(); };
  if (t == nullptr || !valid(from) || !valid(to)) return false;
  MoveElement(t->rowKeys, static_cast<size_t>(from), static_cast<size_t>(to));
  for (auto& column : t->cells) MoveElement(column, static_cast<size_t>(from), static_cast<size_t>(to));
  return true;
}

bool KeyedTableSet::InsertColumn(int32_t table, uint32_t columnId, int32_t position) {
  KeyedTable* t = Table(table);
  if (t == nullptr || position < -1 || (position >= 0 && static_cast<size_t>(position) > t->columnIds.size())) return false;
  if (t->columnIds.size() >= KeyedTable::kMaxColumns || t->HasColumn(columnId)) return true;
  const size_t at = position == -1 ? t->columnIds.size() : static_cast<size_t>(position);
  // Adding at the end first keeps ids, orders and cells in step; the whole column is then moved
  // into place.
  t->AddColumn(columnId);
  t->MoveColumn(t->columnIds.size() - 1, at);
  // The insert pushed later columns one place right, so a pinned one now beyond its order value is
  // moved back. With A, B pinned at 1 and C, inserting X at 0 gives X, A, B, C, and the loop turns
  // that into X, B, A, C.
  for (size_t i = at + 1; i < t->columnIds.size(); ++i) {
    const int32_t order = t->columnOrder[i];
    if (order != -1 && static_cast<size_t>(order) < i) t->MoveColumn(i, i - 1);
  }
  return true;
}

bool KeyedTableSet::RemoveColumn(int32_t table, int32_t column) {
  KeyedTable* t = Table(table);
  if (t == nullptr || column < 0 || static_cast<size_t>(column) >= t->columnIds.size()) return false;
  const size_t i = static_cast<size_t>(column);
  t->columnIds.erase(t->columnIds.begin() + column);
  t->columnOrder.erase(t->columnOrder.begin() + column);
  t->cells.erase(t->cells.begin() + column);
  // Removal pulled later columns one place left. Each free column is moved ahead of the pinned run
  // before it, which pushes that run right again: removing A from A, B, P pinned at 2, D leaves B,
  // P, D, and moving D to index 1 restores P to 2.
  size_t c = i;
  for (size_t j = i; j < t->columnIds.size(); ++j) {
    if (t->columnOrder[j] == -1) {
      if (c != j) t->MoveColumn(j, c);
      c = j + 1;
    }
  }
  return true;
}

bool KeyedTableSet::MoveColumn(int32_t table, int32_t from, int32_t to) {
  KeyedTable* t = Table(table);
  const auto valid = [t](int32_t i) { return i >= 0 && static_cast<size_t>(i) < t->columnIds.size(); };
  if (t == nullptr || !valid(from) || !valid(to)) return false;
  t->MoveColumn(static_cast<size_t>(from), static_cast<size_t>(to));
  // A move by request takes precedence over pins: each pinned column is pinned anew where it now
  // stands, and free ones stay at -1.
  for (size_t i = 0; i < t->columnOrder.size(); ++i) {
    if (t->columnOrder[i] != -1 && t->columnOrder[i] != static_cast<int32_t>(i)) t->columnOrder[i] = static_cast<int32_t>(i);
  }
  return true;
}

// Replaces the caller's vector even on failure, when it may hold tables read only in part, so the
// result must be tested before use.
bool DecodeKeyedTables(ByteBuffer& payload, std::vector<KeyedTable>& tables) {
  tables.clear();
  const uint32_t count = payload.ReadUInt8();
  for (uint32_t n = 0; n < count && !payload.Failed(); ++n) {
    KeyedTable table;
    table.id = static_cast<int32_t>(payload.ReadUInt32());
    const uint32_t columns = payload.ReadUInt8();
    std::vector<uint32_t> columnIds(columns);
    for (uint32_t& id : columnIds) id = payload.ReadUInt32();
    const uint32_t rows = payload.ReadUInt8();
    std::vector<uint32_t> rowKeys(rows);
    for (uint32_t& key : rowKeys) key = payload.ReadUInt32();
    // The cell block is addressed by the counts as sent; ids or keys refused
    // as repeated or over the limits still take their bytes.
    for (uint32_t id : columnIds) table.AddColumn(id);
    for (uint32_t key : rowKeys) table.AddRow(key);
    // Indices j and r match the stored lists only if nothing was refused. With ids 7, 7 sent, one
    // column is kept, 1 differs from 2, and the table keeps its empty cells and free columns.
    const bool exact = table.columnIds.size() == columns && table.rowKeys.size() == rows;
    for (uint32_t j = 0; j < columns && !payload.Failed(); ++j) {
      // The order is a signed byte, so 255 becomes -1, a free column.
      const int32_t order = static_cast<int8_t>(payload.ReadUInt8());
      if (exact) table.columnOrder[j] = order;
      for (uint32_t r = 0; r < rows; ++r) {
        const int32_t cell = payload.ReadUInt8() != 0 ? static_cast<int32_t>(payload.ReadUInt32()) : KeyedTable::kEmptyCell;
        if (exact) table.cells[j][r] = cell;
      }
    }
    tables.push_back(std::move(table));
  }
  return !payload.Failed();
}

}  // namespace hlx
