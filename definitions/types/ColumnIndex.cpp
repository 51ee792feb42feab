/*
 * Builds a per-column index from values to row numbers and answers lookups by binary search.
 * Decode inserts each value at its sorted place, and FindRows searches with the same comparison,
 * so both must agree on the order. A decode that fails leaves no columns behind.
 */
#include "definitions/types/ColumnIndex.h"

#include <algorithm>
#include <string_view>

#include "core/text/String.h"

namespace hlx {

namespace {

constexpr uint8_t kInt = 0;
constexpr uint8_t kLong = 1;
constexpr uint8_t kText = 2;
constexpr uint8_t kByteAndVector = 3;

// The byte-and-vector value: no order, compared equal to any other.
struct ByteVectorValue {
  int32_t byte = 0;
  float v[3] = {0.0f, 0.0f, 0.0f};
};

bool ReadValue(ByteBuffer& buffer, uint8_t code, TypedValue& value) {
  switch (code) {
    case kInt: value.SetInt(static_cast<int32_t>(buffer.ReadUInt32())); return true;
    case kLong: {
      // The high half comes first in the data and is read in its own statement, which fixes the
      // order of the two reads.
      const uint64_t high = buffer.ReadUInt32();
      value.SetInt64(static_cast<int64_t>((high << 32) | buffer.ReadUInt32()));
      return true;
    }
    case kText: {
      String text;
      buffer.ReadGameString(text);
      value.TakeString(text);
      return true;
    }
    case kByteAndVector: {
      ByteVectorValue v;
      v.byte = buffer.ReadUInt8();
      for (float& f : v.v) f = static_cast<float>(static_cast<int32_t>(buffer.ReadUInt32()));
      value.Set(v, nullptr);
      return true;
    }
    default:
      return false;
  }
}

// Negative, 0 or positive as a is below, equal to or above b; values of
// another type than b count as not below.
int Compare(const TypedValue& a, const TypedValue& b) {
  // Without an order between types the answer is 0, so a caller that needs a true match must
  // compare the types as well, as FindRows does.
  if (a.TypeId() != b.TypeId()) return 0;
  if (const int32_t* x = a.Get<int32_t>()) {
    const int32_t y = *b.Get<int32_t>();
    return *x < y ? -1 : (*x > y ? 1 : 0);
  }
  if (const int64_t* x = a.Get<int64_t>()) {
    const int64_t y = *b.Get<int64_t>();
    return *x < y ? -1 : (*x > y ? 1 : 0);
  }
  if (const String* x = a.GetString()) {
    const std::string_view l = x->View();
    const std::string_view r = b.GetString()->View();
    const int c = l.compare(r);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return 0;
}

const std::vector<uint32_t>& EmptyRows() {
  // FindRows returns a reference, so the empty answer needs a list that outlives the call; this
  // one is shared by every miss.
  static const std::vector<uint32_t> empty;
  return empty;
}

}  // namespace

uint32_t ColumnIndex::ReadVarUInt(ByteBuffer& buffer) {
  uint32_t value = 0;
  // Five rounds, with shifts 0 to 28, cover 32 bits. The bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
  for (int shift = 0; shift < 35; shift += 7) {
    const uint8_t b = buffer.ReadUInt8();
    if (buffer.Failed()) return 0;
    value |= static_cast<uint32_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return value;
  }
  buffer.MarkFailed();
  return 0;
}

bool ColumnIndex::Decode(ByteBuffer& buffer) {
  columns_.clear();
  const uint32_t columnCount = ReadVarUInt(buffer);
  // Every column takes at least two bytes (its code and its entry count).
  if (buffer.Failed() || columnCount > buffer.Remaining() / 2) {
    buffer.MarkFailed();
    return false;
  }
  columns_.resize(columnCount);
  for (Column& column : columns_) {
    column.typeCode = buffer.ReadUInt8();
    const uint32_t entries = ReadVarUInt(buffer);
    // The type code is checked here, before any value is read, so ReadValue gets only codes it
    // knows.
    if (buffer.Failed() || column.typeCode > kByteAndVector || entries > buffer.Remaining()) {
      buffer.MarkFailed();
      break;
    }
    for (uint32_t e = 0; e < entries && !buffer.Failed(); ++e) {
      TypedValue value;
      ReadValue(buffer, column.typeCode, value);
      const uint32_t rowCount = ReadVarUInt(buffer);
      if (buffer.Failed() || rowCount > buffer.Remaining()) {
        buffer.MarkFailed();
        break;
      }
      // The insertion point is searched for each value, so the entries end up ascending whatever
      // order the data has them in.
      auto at = std::lower_bound(column.entries.begin(), column.entries.end(), value,
                                 [](const Entry& entry, const TypedValue& v) { return Compare(entry.value, v) < 0; });
      if (at == column.entries.end() || Compare(at->value, value) != 0) {
        at = column.entries.insert(at, Entry{std::move(value), {}});
      }
      // A value that compares equal to an existing entry replaces that entry's rows instead of
      // adding to them, and the entry keeps its first value.
      at->rows.assign(rowCount, 0);
      // A failed read yields 0 and the loop runs on, bounded by the row count checked above; the
      // failure is noticed after the entry loop.
      for (uint32_t& row : at->rows) row = ReadVarUInt(buffer);
    }
    if (buffer.Failed()) break;
  }
  if (buffer.Failed()) {
    columns_.clear();
    buffer.MarkFailed();
    return false;
  }
  return true;
}

const std::vector<uint32_t>& ColumnIndex::FindRows(const TypedValue& value, uint32_t column) const {
  if (column >= columns_.size()) return EmptyRows();
  const std::vector<Entry>& entries = columns_[column].entries;
  auto at = std::lower_bound(entries.begin(), entries.end(), value,
                             [](const Entry& entry, const TypedValue& v) { return Compare(entry.value, v) < 0; });
  // The type test is needed because Compare gives 0 for different types: an integer searched for
  // in a text column would otherwise match the first entry.
  if (at == entries.end() || Compare(at->value, value) != 0 || at->value.TypeId() != value.TypeId()) {
    return EmptyRows();
  }
  // The reference points into the index and holds until the index is decoded again or destroyed.
  return at->rows;
}

}  // namespace hlx
