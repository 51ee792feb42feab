/*
 * Applies single edits to a set of grids and decodes a whole set from a packet. Each edit resolves
 * its grid index through GridAt first, so a refused index leaves the set untouched. Row edits
 * change the grid first and then walk rowSlots to settle the pinned rows; column edits have no
 * such second step. DecodeValueGrids stands apart: it fills a plain vector of grids and touches no
 * ValueGridSet.
 */
#include "protocol/ValueGridPackets.h"

#include "core/buffer/ByteBuffer.h"

namespace hlx {

namespace {

// The pointer points into set.grids, so it holds only until that vector is changed; nullptr stands
// for a negative or too large index.
ValueGrid* GridAt(ValueGridSet& set, int32_t index) {
  return index >= 0 && index < set.Count() ? &set.grids[static_cast<size_t>(index)] : nullptr;
}

// Moves row `from` to `to` of a grid whose indices are known to be valid.
void ShiftRow(ValueGrid& g, int32_t from, int32_t to) { g.MoveRow(from, to); }

}  // namespace

bool RemoveValueGrid(ValueGridSet& set, int32_t grid) {
  if (GridAt(set, grid) == nullptr) return false;
  // The grids behind the erased one move down, so their indices drop by one for later edits.
  set.grids.erase(set.grids.begin() + grid);
  return true;
}

bool SetValueGridCell(ValueGridSet& set, int32_t grid, int32_t row, int32_t column, int32_t value) {
  ValueGrid* g = GridAt(set, grid);
  return g != nullptr && g->SetCell(row, column, value);
}

bool SetValueGridRowSlot(ValueGridSet& set, int32_t grid, int32_t row, bool pinned) {
  ValueGrid* g = GridAt(set, grid);
  if (g == nullptr || row < 0 || row >= g->RowCount()) return false;
  // A slot is the row's own index at this moment, which is why the range test on row must come
  // first.
  g->rowSlots[static_cast<size_t>(row)] = pinned ? row : ValueGrid::kNoSlot;
  return true;
}

bool InsertValueGridRow(ValueGridSet& set, int32_t grid, int32_t rowId, int32_t position) {
  ValueGrid* g = GridAt(set, grid);
  if (g == nullptr || position < -1 || position > g->RowCount()) return false;
  if (g->RowCount() >= ValueGrid::kMaxRows || g->FindRow(rowId) >= 0) return true;
  // Position was tested before the limit and the repeated id, so a bad position is refused even on
  // a full grid.
  const int32_t at = position == -1 ? g->RowCount() : position;
  g->AddRow(rowId, at);
  // Pinned rows pushed past their slot go back to it.
  for (int32_t i = at + 1; i < g->RowCount(); ++i) {
    // The new row pushed each later row down by one. With A, B (slot 1), C and X inserted at 0,
    // the rows are X, A, B, C; at i = 2 slot 1 is less than 2, so B moves up and the result is X,
    // B, A, C.
    const int32_t slot = g->rowSlots[static_cast<size_t>(i)];
    if (slot != ValueGrid::kNoSlot && slot < i) ShiftRow(*g, i, i - 1);
  }
  return true;
}

bool RemoveValueGridRow(ValueGridSet& set, int32_t grid, int32_t row) {
  ValueGrid* g = GridAt(set, grid);
  if (g == nullptr || !g->RemoveRow(row)) return false;
  // The free rows close up; pinned rows keep their place.
  int32_t next = row;
  // next is the place the next free row should take. Removing row 0 of A, B (slot 1), C, D leaves
  // B, C, D: B is skipped, C moves from 1 to 0, which puts B back at 1, and D already stands at 2.
  for (int32_t j = row; j < g->RowCount(); ++j) {
    if (g->rowSlots[static_cast<size_t>(j)] == ValueGrid::kNoSlot) {
      if (next != j) ShiftRow(*g, j, next);
      next = j + 1;
    }
  }
  return true;
}

bool MoveValueGridRow(ValueGridSet& set, int32_t grid, int32_t from, int32_t to) {
  ValueGrid* g = GridAt(set, grid);
  if (g == nullptr || !g->MoveRow(from, to)) return false;
  for (size_t i = 0; i < g->rowSlots.size(); ++i) {
    if (g->rowSlots[i] != ValueGrid::kNoSlot) g->rowSlots[i] = static_cast<int32_t>(i);
  }
  return true;
}

bool InsertValueGridColumn(ValueGridSet& set, int32_t grid, int32_t columnId, int32_t position) {
  ValueGrid* g = GridAt(set, grid);
  if (g == nullptr || position < -1 || position > g->ColumnCount()) return false;
  if (g->ColumnCount() >= ValueGrid::kMaxColumns || g->FindColumn(columnId) >= 0) return true;
  g->AddColumn(columnId, position == -1 ? g->ColumnCount() : position);
  return true;
}

bool RemoveValueGridColumn(ValueGridSet& set, int32_t grid, int32_t column) {
  ValueGrid* g = GridAt(set, grid);
  if (g == nullptr || column < 0 || column >= g->ColumnCount()) return false;
  g->columnIds.erase(g->columnIds.begin() + column);
  // The column ids and each row of cells lose the same index, which keeps them parallel.
  for (auto& row : g->cells) row.erase(row.begin() + column);
  return true;
}

bool MoveValueGridColumn(ValueGridSet& set, int32_t grid, int32_t from, int32_t to) {
  ValueGrid* g = GridAt(set, grid);
  return g != nullptr && g->MoveColumn(from, to);
}

bool DecodeValueGrids(ByteBuffer& payload, std::vector<ValueGrid>& grids) {
  grids.clear();
  const uint32_t count = payload.ReadUInt8();
  for (uint32_t n = 0; n < count && !payload.Failed(); ++n) {
    ValueGrid grid(static_cast<int32_t>(payload.ReadUInt32()));
    const uint32_t rows = payload.ReadUInt8();
    std::vector<int32_t> rowIds(rows);
    for (int32_t& id : rowIds) id = static_cast<int32_t>(payload.ReadUInt32());
    const uint32_t columns = payload.ReadUInt8();
    std::vector<int32_t> columnIds(columns);
    for (int32_t& id : columnIds) id = static_cast<int32_t>(payload.ReadUInt32());
    // The cell block is addressed by the counts as sent; ids refused as
    // repeated or over the limits still take their bytes.
    for (int32_t id : rowIds) grid.AddRow(id, ValueGrid::kAppendRow);
    for (int32_t id : columnIds) grid.AddColumn(id, grid.ColumnCount());
    // Ids that AddRow or AddColumn did not take make the sizes differ. Three row ids with one
    // repeated give two rows, so the slots and cells are read past but not stored.
    const bool exact = static_cast<uint32_t>(grid.RowCount()) == rows &&
                       static_cast<uint32_t>(grid.ColumnCount()) == columns;
    for (uint32_t r = 0; r < rows && !payload.Failed(); ++r) {
      // The byte is signed: 0xFF gives -1.
      const int32_t slot = static_cast<int8_t>(payload.ReadUInt8());
      if (exact) grid.rowSlots[r] = slot;
      for (uint32_t c = 0; c < columns; ++c) {
        const int32_t cell = payload.ReadUInt8() != 0 ? static_cast<int32_t>(payload.ReadUInt32()) : ValueGrid::kNoValue;
        if (exact) grid.cells[r][c] = cell;
      }
    }
    grids.push_back(std::move(grid));
  }
  return !payload.Failed();
}

}  // namespace hlx
