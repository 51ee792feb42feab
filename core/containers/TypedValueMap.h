// IdHashMap and TypedValueMap: kinded values keyed by signed 32-bit ids.
//
// Nodes come from a NodePool over a node buffer inside the map; bucket arrays
// up to 2049 buckets live in the map object, larger ones come from Allocate8.
// The map owns its values (their payloads are destroyed with the nodes) and
// is not locked; it never moves.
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
  void Set(int32_t key, const KindedValue& value) {
    KindedValue& entry = FindOrInsert(key).node->value;
    entry.kind = value.kind;
    entry.value.CopyFrom(value.value);
  }
};

}  // namespace hlx
