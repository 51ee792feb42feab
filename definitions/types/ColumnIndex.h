// ColumnIndex: the prebuilt index of one field of a table (archive 49, file
// f + 1 of group g indexes field f of table g): per column, its distinct
// values in ascending order, each with the numbers of the rows holding it.
// Client-script queries find rows by value with FindRows.
//
// Values are 32-bit integers (code 0), 64-bit integers (1), strings (2) or a
// byte with three numbers (3, which has no order: such a column keeps one
// entry). Counts and row numbers are variable-length integers of up to five
// bytes. Decode reads through the bounded buffer and checks every count
// against the bytes left before it allocates: a cut file, an unknown type
// code or an overlong number gives false and an empty index. Read-only once
// decoded; any thread may read it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/containers/TypedValue.h"

namespace hlx {

class ColumnIndex {
 public:
  struct Entry {
    TypedValue value;
    std::vector<uint32_t> rows;
  };
  struct Column {
    uint8_t typeCode = 0;
    std::vector<Entry> entries;  // ascending by value
  };

  // Fills the index from an index file; false (and no columns) when it is malformed.
  bool Decode(ByteBuffer& buffer);
  // The rows holding the value in the column; an empty list when none does
  // or the column does not exist.
  const std::vector<uint32_t>& FindRows(const TypedValue& value, uint32_t column) const;
  const std::vector<Column>& Columns() const { return columns_; }

  // The variable-length unsigned integer (7 bits a byte, lowest first); fails
  // the buffer past five bytes.
  static uint32_t ReadVarUInt(ByteBuffer& buffer);

 private:
  std::vector<Column> columns_;
};

}  // namespace hlx
