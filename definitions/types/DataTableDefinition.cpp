/*
 * Decodes typed tables and their rows from a shared column layout: a list of value types, then
 * entries of those types. Both decoders loop over column bytes until the end marker and use
 * ReadTypeList and ReadEntries, which leave each value to ReadColumnValue. The types must be read
 * first, since they decide how many bytes each value takes.
 */
#include "definitions/types/DataTableDefinition.h"

#include "definitions/types/ColumnIndex.h"

namespace hlx {

namespace {

constexpr uint8_t kColumnsEnd = 255;

// Unregistered ids leave null in the list. That alone is no failure; ReadEntries fails once it has
// to read a value of such a type.
void ReadTypeList(ByteBuffer& buffer, ColumnTypeList& types) {
  const uint32_t t = buffer.ReadUInt8();
  types.assign(t, nullptr);
  for (uint32_t k = 0; k < t && !buffer.Failed(); ++k) types[k] = ValueTypeById(buffer.ReadSmart());
}

// e entries of the column's types into cells; false when a value cannot be read.
bool ReadEntries(ByteBuffer& buffer, const ColumnTypeList& types, ColumnEntries& cells) {
  const uint32_t e = buffer.ReadSmart();
  const uint64_t count = uint64_t{e} * types.size();
  cells.clear();
  // Every value takes at least one byte: a count the file cannot hold is malformed.
  if (buffer.Failed() || count > buffer.Remaining()) return false;
  cells.resize(count);
  // With 2 types and 3 entries there are 6 cells, and cell 5 is value 1 of entry 2. An empty type
  // list gives a count of 0, so the modulo is never reached.
  for (uint64_t i = 0; i < count; ++i) {
    if (!ReadColumnValue(buffer, types[i % types.size()], cells[i]) || buffer.Failed()) return false;
  }
  return true;
}

}  // namespace

bool ReadColumnValue(ByteBuffer& buffer, const ValueType* type, TypedValue& cell) {
  if (type == nullptr || type->Base == nullptr) return false;
  switch (type->Base->Code()) {
    case 1: {
      // Separate statements fix the read order, high word first; inside one expression it would be
      // unspecified.
      const uint64_t high = buffer.ReadUInt32();
      const uint64_t low = buffer.ReadUInt32();
      cell.SetInt64(static_cast<int64_t>((high << 32) | low));
      return true;
    }
    case 2: {
      String text;
      buffer.ReadGameString(text);
      cell.TakeString(text);
      return true;
    }
    default: cell.SetInt(static_cast<int32_t>(buffer.ReadUInt32())); return true;
  }
}

const AssetStatus& DataTableDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  if (opcode != 1) return kAssetDone;
  const uint32_t n = buffer.ReadUInt8();
  columnTypes.assign(n, {});
  columnDefaults.clear();
  for (;;) {
    const uint8_t c = buffer.ReadUInt8();
    if (buffer.Failed()) return kAssetFailed;
    // The end marker must be tested before masking: 255 & 0x7F would pass for column 127 with
    // defaults.
    if (c == kColumnsEnd) break;
    const uint32_t column = c & 0x7F;
    if (column >= n) return kAssetFailed;
    ReadTypeList(buffer, columnTypes[column]);
    // The top bit announces defaults: 0x83 is column 3 followed by default entries, 0x03 is column
    // 3 without.
    if ((c & 0x80) != 0) {
      // The defaults are either empty or as long as the columns, so check for empty before
      // indexing by column.
      if (columnDefaults.empty()) columnDefaults.assign(n, {});
      if (!ReadEntries(buffer, columnTypes[column], columnDefaults[column])) return kAssetFailed;
    }
  }
  return kAssetDone;
}

const AssetStatus& DataRowDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  if (opcode == 3) {
    const uint32_t n = buffer.ReadUInt8();
    columnValues.assign(n, {});
    columnTypes.assign(n, {});
    for (;;) {
      const uint8_t c = buffer.ReadUInt8();
      if (buffer.Failed()) return kAssetFailed;
      if (c == kColumnsEnd) break;
      if (c >= n) return kAssetFailed;
      ReadTypeList(buffer, columnTypes[c]);
      if (!ReadEntries(buffer, columnTypes[c], columnValues[c])) return kAssetFailed;
    }
  } else if (opcode == 4) {
    // Seven bits a byte, lowest first; more than five bytes is malformed.
    tableId = ColumnIndex::ReadVarUInt(buffer);
  }
  return kAssetDone;
}

}  // namespace hlx
