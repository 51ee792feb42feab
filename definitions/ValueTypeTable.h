// ValueTypeTable: the value types of script and definition values, by id and
// by one-byte type code, each with its base type and default value.
//
// The four base types are process-wide objects compared by identity. The
// table owns its entries; it is built once during the boot (before any
// worker reads it) and never changed afterwards, so any thread may read it
// without a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/HashTable.h"
#include "core/containers/TypedValue.h"

namespace hlx {

// How a value of a type is stored: 0 int, 1 long, 2 text, 3 coordinate.
class BaseValueType {
 public:
  explicit BaseValueType(int32_t code) : code(code) {}
  virtual ~BaseValueType() = default;
  virtual int32_t Code() const { return code; }

 private:
  int32_t code;
};

const BaseValueType& IntBaseType();
const BaseValueType& LongBaseType();
const BaseValueType& TextBaseType();
const BaseValueType& CoordinateBaseType();

struct ValueType {
  uint32_t Id = 0;
  uint8_t Code = 0;
  const BaseValueType* Base = nullptr;
  TypedValue Default;
};

class ValueTypeTable {
 public:
  static constexpr size_t kEntryCount = 101;

  // Stores the entry and indexes it by id and, unless the code is taken, by code.
  void RegisterValueType(std::unique_ptr<ValueType> entry);
  const ValueType* FindById(uint32_t id);
  const ValueType* FindByCode(uint8_t code);
  size_t Count() const { return entries.size(); }

 private:
  std::vector<std::unique_ptr<ValueType>> entries;  // in registration order
  HashTable<uint32_t, ValueType*, IntegerKeyHash, HeapHashAlloc> byId;
  HashTable<uint32_t, ValueType*, IntegerKeyHash, HeapHashAlloc> byCode;
};

// Builds the process-wide table of the 101 value types on its first call and
// answers it afterwards.
ValueTypeTable& RegisterValueTypes();

// The process-wide table's entry of a type code or a type id; null when none.
const ValueType* ValueTypeByCode(uint8_t code);
const ValueType* ValueTypeById(uint32_t id);
// The attribute kinds that definition decoders name by an 8-bit code: per
// kind two flag bytes. Registered once by the boot (RegisterAttributeKinds),
// read afterwards without a lock; a second registration of a code keeps the
// first kind.
struct AttributeKind {
  uint32_t code = 0;
  uint8_t flag1 = 0;
  uint8_t flag2 = 0;
};

class AttributeKindTable {
 public:
  // Enters the kind under its code unless the code is taken; the kind entered under it.
  const AttributeKind& Register(uint32_t code, uint8_t flag1, uint8_t flag2);
  const AttributeKind* Find(uint32_t code);
  uint64_t Count() const { return byCode.Size(); }

 private:
  std::vector<std::unique_ptr<AttributeKind>> entries;
  HashTable<uint32_t, AttributeKind*, IntegerKeyHash, HeapHashAlloc> byCode;
};

// Builds the process-wide table of the seven attribute kinds (codes 0, 1,
// 2, 5, 6, 7 and 9) on its first call and answers it afterwards.
AttributeKindTable& RegisterAttributeKinds();
const AttributeKind* AttributeKindByCode(uint8_t code);

// True for a type stored as text.
inline bool IsTextValueType(const ValueType* type) { return type != nullptr && type->Base == &TextBaseType(); }

}  // namespace hlx
