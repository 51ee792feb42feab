/*
 * Edits a table held as parallel lists: entry i of the row ids, the slots and the cells describes
 * the same row, and each cell row is as long as the column list. The editing methods check their
 * arguments before the first change, so a refused request leaves the lists in step. The set moves
 * whole grids into its own vector and finds them again by id.
 */
#include "scene/misc/ValueGrid.h"

#include <utility>

namespace hlx {

namespace {

// Erasing comes first, so the target position counts in the shortened list: moving 0 to 2 in {1,
// 2, 3, 4} gives {2, 3, 1, 4}.
template <typename T>
void ValueGridMoveEntry(std::vector<T>& list, int32_t from, int32_t to) {
  T taken = std::move(list[static_cast<size_t>(from)]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(taken));
}

}  // namespace

ValueGrid::ValueGrid(int32_t gridId) { Init(gridId); }

ValueGrid::ValueGrid(ValueGrid&& other) noexcept
    : id(other.id),
      columnIds(std::move(other.columnIds)),
      rowIds(std::move(other.rowIds)),
      rowSlots(std::move(other.rowSlots)),
      cells(std::move(other.cells)) {
  // Clearing makes the source a usable empty grid; it keeps its id.
  other.columnIds.clear();
  other.rowIds.clear();
  other.rowSlots.clear();
  other.cells.clear();
}

ValueGrid& ValueGrid::operator=(ValueGrid&& other) noexcept {
  if (this != &other) {
    id = other.id;
    columnIds = std::move(other.columnIds);
    rowIds = std::move(other.rowIds);
    rowSlots = std::move(other.rowSlots);
    cells = std::move(other.cells);
    other.columnIds.clear();
    other.rowIds.clear();
    other.rowSlots.clear();
    other.cells.clear();
  }
  return *this;
}

// Drops earlier contents as well, so a grid can be reused under a new id.
void ValueGrid::Init(int32_t gridId) {
  id = gridId;
  columnIds.clear();
  rowIds.clear();
  rowSlots.clear();
  cells.clear();
  columnIds.reserve(4);
  rowIds.reserve(20);
  rowSlots.reserve(20);
  cells.reserve(20);
}

bool ValueGrid::MoveRow(int32_t from, int32_t to) {
  const int32_t count = RowCount();
  if (from < 0 || from >= count || to < 0 || to >= count) return false;
  // The three lists move together, or slots and cells would end up under another row's id.
  ValueGridMoveEntry(rowIds, from, to);
  ValueGridMoveEntry(rowSlots, from, to);
  ValueGridMoveEntry(cells, from, to);
  return true;
}

bool ValueGrid::AddRow(int32_t rowId, int32_t position) {
  const int32_t count = RowCount();
  if (count >= kMaxRows || FindRow(rowId) >= 0) return false;
  // The append marker has to be replaced before the range test, which would otherwise refuse 127
  // as past the end.
  if (position == kAppendRow) position = count;
  if (position < 0 || position > count) return false;
  rowIds.insert(rowIds.begin() + position, rowId);
  rowSlots.insert(rowSlots.begin() + position, kNoSlot);
  // The new row gets one cell per existing column, so columns can be added before or after rows.
  cells.insert(cells.begin() + position, std::vector<int32_t>(columnIds.size(), kNoValue));
  return true;
}

bool ValueGrid::RemoveRow(int32_t index) {
  if (index < 0 || index >= RowCount()) return false;
  rowIds.erase(rowIds.begin() + index);
  rowSlots.erase(rowSlots.begin() + index);
  cells.erase(cells.begin() + index);
  return true;
}

bool ValueGrid::AddColumn(int32_t columnId, int32_t position) {
  const int32_t count = ColumnCount();
  if (count >= kMaxColumns || FindColumn(columnId) >= 0) return false;
  // Unlike AddRow, a position outside 0 to count places the column after the last one.
  if (position < 0 || position > count) position = count;
  columnIds.insert(columnIds.begin() + position, columnId);
  for (auto& row : cells) row.insert(row.begin() + position, kNoValue);
  return true;
}

bool ValueGrid::MoveColumn(int32_t from, int32_t to) {
  const int32_t count = ColumnCount();
  if (from < 0 || from >= count || to < 0 || to >= count) return false;
  ValueGridMoveEntry(columnIds, from, to);
  for (auto& row : cells) ValueGridMoveEntry(row, from, to);
  return true;
}

int32_t ValueGrid::FindRow(int32_t rowId) const {
  for (size_t i = 0; i < rowIds.size(); ++i)
    if (rowIds[i] == rowId) return static_cast<int32_t>(i);
  return -1;
}

int32_t ValueGrid::FindColumn(int32_t columnId) const {
  for (size_t i = 0; i < columnIds.size(); ++i)
    if (columnIds[i] == columnId) return static_cast<int32_t>(i);
  return -1;
}

int32_t ValueGrid::Cell(int32_t row, int32_t column) const {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return kNoValue;
  return cells[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

bool ValueGrid::SetCell(int32_t row, int32_t column, int32_t value) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return false;
  cells[static_cast<size_t>(row)][static_cast<size_t>(column)] = value;
  return true;
}

// The caller's grid is moved from only at the last step, so after a refusal it still holds its
// contents. Success returns the index where it now sits.
int32_t ValueGridSet::Insert(ValueGrid& grid, int32_t position) {
  const int32_t count = Count();
  if (count >= kMaxGrids) return -1;
  if (Find(grid.id) != nullptr) return -1;
  const int32_t index = position == -1 ? count : position;
  if (index < 0 || index > count) return -1;
  // Doubles the capacity ahead of the insertion, for example from 2 to 4. Growth and insertion
  // both move grids, so pointers from Find do not survive an Insert.
  if (grids.size() == grids.capacity()) grids.reserve(grids.empty() ? 1 : grids.capacity() * 2);
  grids.insert(grids.begin() + index, std::move(grid));
  return index;
}

// Null when no grid has the id. The pointer leads into the vector and allows editing in place.
ValueGrid* ValueGridSet::Find(int32_t gridId) {
  for (auto& g : grids)
    if (g.id == gridId) return &g;
  return nullptr;
}

}  // namespace hlx
