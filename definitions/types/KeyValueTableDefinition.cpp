/*
 * Decodes a table whose entries stand either in a vector by index or in a hash map by integer key,
 * and answers lookups in both directions. Opcodes 5 and 6 fill the map, 7 and 8 size and fill the
 * vector, and a vector with cells takes precedence over the map in Find and BuildValueIndex. The
 * reverse direction goes through ValueIndex, which finds candidates by hash and confirms them with
 * TypedValuesEqual. BuildValueIndex has to run after decoding, as entries added later would not
 * appear in the index.
 */
#include "definitions/types/KeyValueTableDefinition.h"

namespace hlx {

bool TypedValuesEqual(const TypedValue& a, const TypedValue& b) {
  if (a.TypeId() != b.TypeId()) return false;
  if (a.IsEmpty()) return true;
  // The types are known to match here, so a Get that succeeds on a also succeeds on b and its
  // result can be dereferenced.
  if (const auto* x = a.Get<int32_t>()) return *x == *b.Get<int32_t>();
  if (const auto* x = a.Get<int64_t>()) return *x == *b.Get<int64_t>();
  if (const auto* x = a.GetString()) return *x == *b.GetString();
  if (const auto* x = a.Get<ValuePoint>()) {
    const ValuePoint* y = b.Get<ValuePoint>();
    return x->w == y->w && x->x == y->x && x->y == y->y && x->z == y->z;
  }
  // Values of a type not handled above count as different, even when they hold the same data.
  return false;
}

// Different values can share a hash, so each candidate is compared in full. The pointer is good
// only until the next insertion, which may move the nodes.
const ValueIndex::Node* ValueIndex::Find(const TypedValue& value) const {
  auto [first, last] = byHash_.equal_range(value.Hash());
  for (auto it = first; it != last; ++it) {
    if (TypedValuesEqual(nodes_[it->second].value, value)) return &nodes_[it->second];
  }
  return nullptr;
}

ValueIndex::Node& ValueIndex::FindOrInsert(const TypedValue& value) {
  if (const Node* node = Find(value)) return const_cast<Node&>(*node);
  // Stores the position the new node is about to get (3 when three nodes exist), so it must run
  // before push_back. Positions stay right when the vector grows, where pointers would not.
  byHash_.emplace(value.Hash(), nodes_.size());
  nodes_.push_back(Node{value, {}});
  return nodes_.back();
}

// Gives both defaults a type, so Default answers 0 or an empty text when the stream sets neither.
KeyValueTableDefinition::KeyValueTableDefinition(DefinitionProvider* provider, int32_t id) : Definition(provider, id) {
  defaultInt.SetInt(0);
  defaultString.SetString(String());
}

bool KeyValueTableDefinition::SizeIndexTable(uint32_t size) {
  // A table of another non-zero size keeps its size and entries.
  const bool resized = size == 0 || entriesByIndex.empty() || entriesByIndex.size() == size;
  if (!resized) return true;
  const uint64_t cells = size == 0 ? entriesByIndex.size() : size;
  // Earlier calls count too: with a limit of 131072, a table of 65535 cells can be made and
  // emptied once (131070 in all), and a third request fails. The test comes before any change, so
  // a refusal leaves the table intact.
  if (sizedCells_ + cells > kMaxSizedCells) return false;
  sizedCells_ += static_cast<uint32_t>(cells);
  if (size == 0) {
    entriesByIndex.clear();
  } else if (entriesByIndex.empty()) {
    entriesByIndex.resize(size);
  } else {
    for (TypedValue& entry : entriesByIndex) entry = TypedValue();
  }
  return true;
}

const AssetStatus& KeyValueTableDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: keyType = ValueTypeByCode(buffer.ReadUInt8()); break;
    case 2: valueType = ValueTypeByCode(buffer.ReadUInt8()); break;
    case 3: {
      String text;
      buffer.ReadGameString(text);
      defaultString.TakeString(text);
      break;
    }
    case 4: defaultInt.SetInt(static_cast<int32_t>(buffer.ReadUInt32())); break;
    case 5:
    case 6: {
      const uint32_t n = buffer.ReadUInt16();
      entryCount = static_cast<int32_t>(n);
      for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) {
        const int32_t key = static_cast<int32_t>(buffer.ReadUInt32());
        TypedValue value;
        ReadTextOrInt(buffer, opcode == 5, value);
        // An entry cut short by the end of the data is not stored. A repeated key keeps its last
        // value, so entryCount, the declared number, can exceed the size of the map.
        if (!buffer.Failed()) entriesByKey[key] = std::move(value);
      }
      break;
    }
    case 7:
    case 8: {
      // A refused size marks the buffer failed, which also keeps the loop below from running.
      if (!SizeIndexTable(buffer.ReadUInt16())) buffer.MarkFailed();
      const uint32_t n = buffer.ReadUInt16();
      entryCount = static_cast<int32_t>(n);
      for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) {
        const uint32_t index = buffer.ReadUInt16();
        TypedValue value;
        ReadTextOrInt(buffer, opcode == 7, value);
        // An index outside the table has no slot.
        if (!buffer.Failed() && index < entriesByIndex.size()) entriesByIndex[index] = std::move(value);
      }
      break;
    }
    case 101: keyType = ValueTypeById(buffer.ReadSmart()); break;
    case 102: valueType = ValueTypeById(buffer.ReadSmart()); break;
    default: break;
  }
  return kAssetDone;
}

const TypedValue& KeyValueTableDefinition::Find(int32_t key, bool& found) const {
  // Static, so the reference returned for a missing key stays valid after the call.
  static const TypedValue empty;
  found = false;
  if (!entriesByIndex.empty()) {
    if (key >= 0 && static_cast<size_t>(key) < entriesByIndex.size() && !entriesByIndex[key].IsEmpty()) {
      found = true;
      return entriesByIndex[key];
    }
    return empty;
  }
  auto it = entriesByKey.find(key);
  if (it == entriesByKey.end()) return empty;
  found = true;
  return it->second;
}

// Appends without clearing, so it should run once per table; a second run would list each key
// twice. Entries 7, empty, 7 give one node for 7 with keys 0 and 2.
void KeyValueTableDefinition::BuildValueIndex() {
  if (!entriesByIndex.empty()) {
    for (size_t i = 0; i < entriesByIndex.size(); ++i) {
      if (entriesByIndex[i].IsEmpty()) continue;
      TypedValue key;
      key.SetInt(static_cast<int32_t>(i));
      valueIndex.FindOrInsert(entriesByIndex[i]).keys.push_back(std::move(key));
    }
    return;
  }
  for (const auto& [k, value] : entriesByKey) {
    TypedValue key;
    key.SetInt(k);
    valueIndex.FindOrInsert(value).keys.push_back(std::move(key));
  }
}

}  // namespace hlx
