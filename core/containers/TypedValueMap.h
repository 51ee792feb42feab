// IdHashMap and TypedValueMap: kinded values keyed by signed 32-bit ids.
//
// Nodes come from a NodePool over a node buffer inside the map; bucket arrays
// up to 2049 buckets live in the map object, larger ones come from Allocate8.
// The map owns its values (their payloads are destroyed with the nodes) and
// is not locked; it never moves. It is the store of the plain variable
// domains (VariableDomain), whose set operation is Set.
#pragma once

#include <cstdint>

#include "core/containers/HashTable.h"
#include "core/containers/TypedValue.h"

namespace hlx {

inline constexpr uint64_t kIdHashMapNodeBuffer = 8;
inline constexpr uint64_t kIdHashMapInlineBuckets = 2049;

using IdHashMap = HashTable<int32_t, KindedValue, IntegerKeyHash,
                            PoolHashAlloc<HashNode<int32_t, KindedValue>, kIdHashMapNodeBuffer>, kIdHashMapInlineBuckets>;

class TypedValueMap : public IdHashMap {
 public:
  // Finds or inserts the key's entry, sets its kind and copies the value into it.
  void Set(int32_t key, const KindedValue& value) { Set(key, value.kind, value.value); }
  void Set(int32_t key, const ValueKind* kind, const TypedValue& value) {
    KindedValue& entry = FindOrInsert(key).node->value;
    entry.kind = kind;
    entry.value.CopyFrom(value);
  }
  // The key's value, null when it has none.
  const TypedValue* FindValue(int32_t key) const {
    const Node* node = FindNode(key);
    return node != nullptr ? &node->value.value : nullptr;
  }
};

}  // namespace hlx
