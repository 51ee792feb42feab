// Script variables as the definitions see them: the variable domains'
// descriptors (VariableDomainType), the declaration of one variable
// (VariableDefinition, kinds 60-62, 65-67 and 80, one per domain), a bit
// field of a variable (VarBitDefinition, kind 69), the provider of a
// variable kind (which carries its domain), and VariableDomainReader, what
// a definition needs of a variable store to test a threshold.
//
// VariableDomainReader is implemented above this layer by the script
// machine's stores; DomainVariableStore is the player's domain-0 store of
// plain records (variable id -> 32-bit value, the domain's default record
// for a variable without one), enough for the definitions' own tests.
//
// Ownership: descriptors and enumeration constants are program constants;
// a variable definition points at its domain without owning it; a bit field
// holds a reference to its base variable. Bounds: an enumeration ordinal
// above 2 fails the decode; a bit range that is not 0 <= low <= high <= 31
// reads as 0 (the mask is computed in 64 bits). Threads: decoded on the
// loading thread and read-only after; a DomainVariableStore belongs to the
// main thread.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "definitions/Definition.h"
#include "definitions/ValueTypeTable.h"
#include "definitions/stores/DefinitionProvider.h"

namespace hlx {

// One script variable domain: its number, the kind slot of its variable
// definitions and its two flags.
struct VariableDomainType {
  uint32_t domain;
  uint32_t kindSlot;
  bool flagA;
  bool flagB;
};

// The descriptor of a domain number (0, 1, 2, 5, 6, 7 or 9), else null.
const VariableDomainType* FindVariableDomainType(uint32_t domain);
// The seven descriptors in their order.
const VariableDomainType* VariableDomainTypes(uint32_t& count);

// A constant of one of the two enumerations of a variable's settings;
// compared by identity.
struct VariableSetting {
  int32_t ordinal;
};
const VariableSetting* LifetimeSetting(int32_t ordinal);  // null above 2
const VariableSetting* Setting5(int32_t ordinal);

class VariableDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = -1;  // block allocator
  // The domain comes from the provider (a VariableDefinitionProvider).
  VariableDefinition(DefinitionProvider* provider, int32_t id);
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  const VariableDomainType* domain = nullptr;  // not owned
  const ValueType* valueType = nullptr;        // not owned
  const VariableSetting* lifetime;
  const VariableSetting* setting5;
  int32_t value110 = 0;
  uint8_t flag7 = 1;
};

class VarBitDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 8192;
  using Definition::Definition;
  // Opcode 1 answers Pending while the variable definition is not there yet.
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  DefinitionRef<VariableDefinition> variable;
  int32_t lowBit = 0;
  int32_t highBit = 0;
};

// The value bits of a field low..high; 0 for a range outside 0..31 or reversed.
uint32_t BitFieldMask(int32_t lowBit, int32_t highBit);

class VariableDomainReader {
 public:
  virtual ~VariableDomainReader() = default;
  // The variable's value; its domain's default when it has none.
  virtual int32_t GetVariable(const VariableDefinition& variable) = 0;
  // (base variable's value >> low bit) AND the field's mask; 0 without a base.
  int32_t GetVarBit(const VarBitDefinition& bits);
};

class DomainVariableStore final : public VariableDomainReader {
 public:
  int32_t GetVariable(const VariableDefinition& variable) override;
  void Set(int32_t id, int32_t value) { values_[id] = value; }
  void SetDefault(int32_t value) { defaultValue_ = value; }
  void Clear() { values_.clear(); }

 private:
  std::unordered_map<int32_t, int32_t> values_;
  int32_t defaultValue_ = 0;  // the domain's default record
};

// The provider of one variable kind: the plain provider plus its domain.
class VariableDefinitionProvider final : public TypedDefinitionProvider<VariableDefinition> {
 public:
  VariableDefinitionProvider(CachePolicy policy, CacheManager* cacheManager, const ArchiveInfo* archive,
                             const DefinitionKindKey* key, uint32_t capacity, const VariableDomainType* domain)
      : TypedDefinitionProvider(policy, cacheManager, archive, key, capacity), domain_(domain) {}
  const VariableDomainType* Domain() const { return domain_; }

 private:
  const VariableDomainType* domain_;
};

}  // namespace hlx
