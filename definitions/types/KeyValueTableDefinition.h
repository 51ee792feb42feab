// KeyValueTableDefinition: a table from keys to values of declared value
// types, with a default for keys without an entry (archive 17, id split by
// 8 bits). Entries stand either by index (entriesByIndex, an entry without a
// type is absent) or by integer key (entriesByKey). Find answers the entry
// of a key; BuildValueIndex fills valueIndex, the reverse map from a value
// to the keys that hold it, the first time a script asks.
//
// Owns its entries and index. Bounds: reads go through the bounded
// ByteBuffer; an index entry at or above the table's size is read and
// dropped. The size operand of opcodes 7 and 8 makes or empties up to 65535
// cells for five bytes of file, so a file may make or empty at most
// kMaxSizedCells cells in all (a full table made and refilled once); one that
// asks for more fails to decode. Threads: decoded on the loading thread and read-only after,
// except valueIndex, which only the script thread (main) builds and reads.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/containers/TypedValue.h"
#include "definitions/Definition.h"
#include "definitions/ValueTypeTable.h"

namespace hlx {

// Same type and equal payloads: integers, 64-bit integers, texts byte for
// byte, positions by w and their three floats.
bool TypedValuesEqual(const TypedValue& a, const TypedValue& b);

// The keys of each value, in the order they were added.
class ValueIndex {
 public:
  struct Node {
    TypedValue value;
    std::vector<TypedValue> keys;
  };
  const Node* Find(const TypedValue& value) const;
  Node& FindOrInsert(const TypedValue& value);
  bool Empty() const { return nodes_.empty(); }
  size_t Size() const { return nodes_.size(); }

 private:
  std::vector<Node> nodes_;
  std::unordered_multimap<uint64_t, size_t> byHash_;
};

class KeyValueTableDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 128;
  static constexpr uint32_t kMaxSizedCells = 2u << 16;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  // The entry of a key (found true), else an empty value (found false).
  const TypedValue& Find(int32_t key, bool& found) const;
  // The value answered for a missing key.
  const TypedValue& Default() const { return IsTextValueType(valueType) ? defaultString : defaultInt; }
  // Fills valueIndex from the entries (by index when there are any).
  void BuildValueIndex();

  const ValueType* keyType = nullptr;    // not owned
  const ValueType* valueType = nullptr;  // not owned
  TypedValue defaultInt;
  TypedValue defaultString;
  std::unordered_map<int32_t, TypedValue> entriesByKey;
  std::vector<TypedValue> entriesByIndex;
  int32_t entryCount = 0;
  ValueIndex valueIndex;

  KeyValueTableDefinition(DefinitionProvider* provider, int32_t id);

 private:
  // False (nothing changed) when the cells it would make or empty pass the bound.
  bool SizeIndexTable(uint32_t size);

  uint32_t sizedCells_ = 0;  // cells the size operands have made or emptied so far
};

}  // namespace hlx
