// ValueGrid and ValueGridSet: the server's small tables of values.
//
// A grid has an id, up to kMaxColumns column ids, up to kMaxRows row ids with
// one slot value per row, and one cell per row and column (kNoValue where
// none). The set holds at most kMaxGrids grids with distinct ids, in the
// order the server gave them. The set owns its grids by value; the packet
// decoders edit them, the script operations read them. Every index given by
// a packet is checked: a request outside the lists is refused unchanged.
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlx {

class ValueGrid {
 public:
  static constexpr int32_t kMaxColumns = 8;
  static constexpr int32_t kMaxRows = 40;
  static constexpr int32_t kNoValue = INT32_MIN;
  static constexpr int32_t kNoSlot = -1;
  static constexpr int32_t kAppendRow = 127;

  ValueGrid() = default;
  // An empty grid with room for 4 columns and 20 rows.
  explicit ValueGrid(int32_t gridId);
  // Takes the other grid's lists, leaving them empty.
  ValueGrid(ValueGrid&& other) noexcept;
  ValueGrid& operator=(ValueGrid&& other) noexcept;
  ValueGrid(const ValueGrid&) = delete;
  ValueGrid& operator=(const ValueGrid&) = delete;

  void Init(int32_t gridId);
  // Moves row `from` to position `to` of the shortened lists; false (no
  // change) when either index is outside the rows.
  bool MoveRow(int32_t from, int32_t to);
  // Inserts a row (kAppendRow or the count: after the last); ignored when
  // full, present already or the position is past the end.
  bool AddRow(int32_t rowId, int32_t position);
  bool RemoveRow(int32_t index);
  // Inserts a column; ignored when full, present already or out of range.
  bool AddColumn(int32_t columnId, int32_t position);
  bool MoveColumn(int32_t from, int32_t to);
  int32_t FindRow(int32_t rowId) const;
  int32_t FindColumn(int32_t columnId) const;
  // The cell at (row, column); kNoValue outside the grid.
  int32_t Cell(int32_t row, int32_t column) const;
  bool SetCell(int32_t row, int32_t column, int32_t value);
  int32_t RowCount() const { return static_cast<int32_t>(rowIds.size()); }
  int32_t ColumnCount() const { return static_cast<int32_t>(columnIds.size()); }

  int32_t id = 0;
  std::vector<int32_t> columnIds;
  std::vector<int32_t> rowIds;
  std::vector<int32_t> rowSlots;
  std::vector<std::vector<int32_t>> cells;
};

class ValueGridSet {
 public:
  static constexpr int32_t kMaxGrids = 5;

  ValueGridSet() { grids.reserve(2); }
  // Moves the grid in at position (-1: after the last); -1 when the set is
  // full, the id is present or the position is past the end.
  int32_t Insert(ValueGrid& grid, int32_t position);
  ValueGrid* Find(int32_t gridId);
  void Clear() { grids.clear(); }
  int32_t Count() const { return static_cast<int32_t>(grids.size()); }

  std::vector<ValueGrid> grids;
};

}  // namespace hlx
