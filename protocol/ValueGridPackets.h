// The server packets' edits of the client's value grids (ValueGridSet,
// scene/misc/ValueGrid.h): removing a grid, writing a cell, setting or
// clearing a row's slot (a row with a slot is pinned to that position), and
// inserting, removing and moving rows and columns, plus the decoding of the
// full-set packet.
//
// A row's slot pins it: inserting a row in front of pinned rows moves each
// back to its slot, removing a row closes up only the free rows, and moving
// a row re-pins every pinned row where it then stands.
//
// Bounds: every index comes from a packet and is checked; an index outside
// the current grids, rows or columns is refused (false) and changes
// nothing. A row or column beyond the grid's limits, or with an id already
// present, is ignored (true, no change). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/misc/ValueGrid.h"

namespace hlx {

class ByteBuffer;

bool RemoveValueGrid(ValueGridSet& set, int32_t grid);
bool SetValueGridCell(ValueGridSet& set, int32_t grid, int32_t row, int32_t column, int32_t value);
// Pins the row to its current position (its slot), or frees it.
bool SetValueGridRowSlot(ValueGridSet& set, int32_t grid, int32_t row, bool pinned);
// Position -1 puts the row or column after the last.
bool InsertValueGridRow(ValueGridSet& set, int32_t grid, int32_t rowId, int32_t position);
bool RemoveValueGridRow(ValueGridSet& set, int32_t grid, int32_t row);
bool MoveValueGridRow(ValueGridSet& set, int32_t grid, int32_t from, int32_t to);
bool InsertValueGridColumn(ValueGridSet& set, int32_t grid, int32_t columnId, int32_t position);
bool RemoveValueGridColumn(ValueGridSet& set, int32_t grid, int32_t column);
bool MoveValueGridColumn(ValueGridSet& set, int32_t grid, int32_t from, int32_t to);

// The full set of the grid packet, decoded into new grids (false: cut short).
bool DecodeValueGrids(ByteBuffer& payload, std::vector<ValueGrid>& grids);

}  // namespace hlx
