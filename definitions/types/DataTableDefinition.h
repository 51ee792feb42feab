// Tables of typed values that client scripts read (groups 40 and 41 of the
// configuration archive): DataTableDefinition declares a table's columns
// (the value types of one entry of each column, and optional default
// entries); DataRowDefinition is one row: its table's id and, per column,
// the column's value types and entries. A column's entries are stored
// entry-major: value j of entry i is cell i * t + j for t types.
//
// Values are read by the base type of their registered value type: an
// integer is 4 bytes, a 64-bit integer 8, a text a game-charset string, a
// coordinate a packed 32-bit value (stored as an integer).
//
// Owns its arrays. Bounds: a column index at or above the column count, or
// a value of a type that is not registered (its width is unknown), fails
// the decode. Threads: decoded on the loading thread, read-only after.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/TypedValue.h"
#include "definitions/Definition.h"
#include "definitions/ValueTypeTable.h"

namespace hlx {

using ColumnTypeList = std::vector<const ValueType*>;  // null where the id is not registered
using ColumnEntries = std::vector<TypedValue>;

// Reads one value of the type; false (nothing stored) without a type.
bool ReadColumnValue(ByteBuffer& buffer, const ValueType* type, TypedValue& cell);

class DataTableDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 4;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  std::vector<ColumnTypeList> columnTypes;
  std::vector<ColumnEntries> columnDefaults;
};

class DataRowDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 128;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  std::vector<ColumnEntries> columnValues;
  std::vector<ColumnTypeList> columnTypes;
  uint32_t tableId = 0xFFFFFFFFu;  // none until opcode 4
};

}  // namespace hlx
