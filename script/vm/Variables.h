// Variable domains: where the variables that scripts read and write live.
//
// A variable belongs to a domain (a small id: 0 the player's variables, 1 the
// event entity's, 2 the client's own, 6 a store the server attaches, 7 a
// group settings record, 9 the member group's). Every store implements
// VariableStorage; a script run binds domain ids to stores in a
// DomainBindings table, and the variable instructions find a variable's store
// there. A variable bit (ScriptVarBit) is a bit field lowBit..highBit of an
// integer base variable, read and written through the base.
//
// ScriptVariable and ScriptVarBit are what the script machine needs of the
// game's variable definitions; the definition layer creates them (shared,
// immutable) and they outlive every script that names them. Stores own their
// values. A binding table does not own its stores. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/TypedValue.h"
#include "core/containers/TypedValueMap.h"

namespace hlx {

enum class ScriptValueType : uint8_t { Int, Long, String, Other };

struct ScriptVariable {
  int32_t id = 0;
  uint32_t domainId = 0;
  ScriptValueType type = ScriptValueType::Int;
  TypedValue defaultValue;  // answered while the variable has no stored value
};

struct ScriptVarBit {
  int32_t id = 0;
  std::shared_ptr<const ScriptVariable> base;
  int32_t lowBit = 0;
  int32_t highBit = 0;
};

// The value mask of a bit field: 2^(high - low + 1) - 1. A 32-bit field has
// all bits set; a field that is not 0 <= low <= high <= 31 has none, so
// nothing can be read from or written into it.
uint32_t VarBitMask(int32_t lowBit, int32_t highBit);
// (base >> low) AND mask, and the base with the field replaced by value.
int32_t ReadVarBitField(int32_t base, int32_t lowBit, int32_t highBit);
int32_t WriteVarBitField(int32_t base, int32_t lowBit, int32_t highBit, int32_t value);
// Whether value fits the field: 0 <= value <= mask.
bool VarBitValueFits(int32_t lowBit, int32_t highBit, int32_t value);

// The integer held by a value: the int, the low 32 bits of a long, else 0.
int32_t TypedValueAsInt(const TypedValue& value);

class VariableStorage {
 public:
  virtual ~VariableStorage() = default;
  // The stored value, else the variable's default.
  virtual const TypedValue& GetValue(const ScriptVariable& variable) = 0;
  // Stores a copy, replacing any earlier value.
  virtual void SetValue(const ScriptVariable& variable, const TypedValue& value) = 0;
  // The field's value, read from the base variable.
  virtual int32_t GetBits(const ScriptVarBit& bits);
  // Writes the field when the value fits (success true), else leaves it
  // (success false); the base is written back as an integer either way.
  virtual void SetBits(const ScriptVarBit& bits, int32_t value, bool& success);
  // True for the player's variables: a bit value that does not fit is
  // dropped there instead of failing the script.
  virtual bool IgnoresBadBitWrites() const { return false; }
};

// The plain store: variable id -> value, in a TypedValueMap whose Set is
// the domain's set operation. Its entries carry no wire kind: a value's
// type is its own type id. The domain never moves (its map's nodes start
// inside it).
class VariableDomain : public VariableStorage {
 public:
  VariableDomain() = default;
  // A copy holds copies of the other's values (a group update stages its
  // changes on one); the map never moves, so a move copies as well.
  VariableDomain(const VariableDomain& other) : VariableStorage(other) { CopyValues(other); }
  VariableDomain& operator=(const VariableDomain& other) {
    if (this != &other) {
      values_.Clear();
      CopyValues(other);
    }
    return *this;
  }

  const TypedValue& GetValue(const ScriptVariable& variable) override;
  void SetValue(const ScriptVariable& variable, const TypedValue& value) override;
  void Clear() { values_.Clear(); }
  size_t Size() const { return static_cast<size_t>(values_.Size()); }
  // The stored value of an id, null when it has none.
  const TypedValue* Find(int32_t id) const { return values_.FindValue(id); }
  // Calls visit(id, value) for every stored value.
  template <class F>
  void ForEachValue(F&& visit) const {
    values_.ForEach([&](int32_t id, const KindedValue& entry) { visit(id, entry.value); });
  }

 private:
  void CopyValues(const VariableDomain& other) {
    other.values_.ForEach([&](int32_t id, const KindedValue& entry) { values_.Set(id, entry.kind, entry.value); });
  }

  TypedValueMap values_;
};

// Domain id -> store for one run. A run binds at most a handful of domains,
// so a short array searched in order beats hashing.
class DomainBindings {
 public:
  static constexpr int32_t kMaxBindings = 16;
  // Replaces the store of a bound id; a full table keeps its bindings.
  void Bind(uint32_t domainId, VariableStorage* storage);
  VariableStorage* Find(uint32_t domainId) const {
    for (int32_t i = 0; i < count_; ++i) {
      if (ids_[i] == domainId) return stores_[i];
    }
    return nullptr;
  }
  void Clear() { count_ = 0; }
  int32_t Count() const { return count_; }

 private:
  uint32_t ids_[kMaxBindings] = {};
  VariableStorage* stores_[kMaxBindings] = {};
  int32_t count_ = 0;
};

}  // namespace hlx
