// KeyedTableSet: the small server-driven grids scripts read: at most 5
// tables, each with at most 8 rows keyed by 32-bit row keys and at most 40
// columns keyed by 32-bit column ids, one signed 32-bit cell per column and
// row (kEmptyCell marks an empty cell). A column's order value pins it to a
// position (-1 when free).
//
// Ownership: the set owns its tables by value. Bounds: the limits above are
// kept by every operation; an index outside the current tables, columns or
// rows is refused (false) and changes nothing. Main thread only.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlx {

class ByteBuffer;

struct KeyedTable {
  static constexpr size_t kMaxRows = 8;
  static constexpr size_t kMaxColumns = 40;
  static constexpr int32_t kEmptyCell = INT32_MIN;

  bool AddColumn(uint32_t id);
  bool AddRow(uint32_t key);
  bool HasColumn(uint32_t id) const;
  bool HasRow(uint32_t key) const;
  // Takes column from out and puts it at to (both valid indices).
  void MoveColumn(size_t from, size_t to);

  int32_t id = 0;
  std::vector<uint32_t> rowKeys;
  std::vector<uint32_t> columnIds;
  std::vector<int32_t> columnOrder;
  std::vector<std::vector<int32_t>> cells;  // per column, one per row
};

class KeyedTableSet {
 public:
  static constexpr size_t kMaxTables = 5;

  // Refused when full or the id is present; position -1 appends.
  bool Insert(KeyedTable table, int32_t position);
  bool Remove(int32_t index);
  void Clear() { tables.clear(); }
  KeyedTable* Table(int32_t index);
  const std::vector<KeyedTable>& Tables() const { return tables; }

  // The packet operations; false when an index is outside its list.
  bool SetCell(int32_t table, int32_t column, int32_t row, int32_t value);
  bool PinColumn(int32_t table, int32_t column, bool pin);
  bool InsertRow(int32_t table, uint32_t key, int32_t position);
  bool DeleteRow(int32_t table, int32_t row);
  bool MoveRow(int32_t table, int32_t from, int32_t to);
  bool InsertColumn(int32_t table, uint32_t id, int32_t position);  // position -1 appends
  bool RemoveColumn(int32_t table, int32_t column);
  bool MoveColumn(int32_t table, int32_t from, int32_t to);

 private:
  std::vector<KeyedTable> tables;
};

// The full set of packet 164, decoded into new tables (false: cut short).
bool DecodeKeyedTables(ByteBuffer& payload, std::vector<KeyedTable>& tables);

}  // namespace hlx
