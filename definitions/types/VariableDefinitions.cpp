/*
 * Decodes script variables and the bit fields laid over them, and reads their values from a store.
 * A variable takes its domain from its provider; a bit field finds its base variable through the
 * manager and keeps a reference to it. GetVarBit then fetches the whole base value by way of the
 * virtual GetVariable and cuts the field out.
 */
#include "definitions/types/VariableDefinitions.h"

#include "definitions/DefinitionManager.h"

namespace hlx {

namespace {

// The domain numbers have gaps, so this table must be searched, not indexed: domain 5 sits at
// index 3.
constexpr VariableDomainType kDomains[] = {
    {0, 60, true, true}, {1, 61, false, true}, {2, 62, true, true}, {5, 65, true, true},
    {6, 66, true, true}, {7, 67, true, false}, {9, 80, true, true},
};

// Settings are compared by address, so these single instances must be handed out by pointer and
// never copied.
constexpr VariableSetting kLifetimes[] = {{0}, {1}, {2}};
constexpr VariableSetting kSettings5[] = {{0}, {1}, {2}};

}  // namespace

const VariableDomainType* FindVariableDomainType(uint32_t domain) {
  for (const VariableDomainType& type : kDomains) {
    if (type.domain == domain) return &type;
  }
  return nullptr;
}

const VariableDomainType* VariableDomainTypes(uint32_t& count) {
  count = static_cast<uint32_t>(sizeof kDomains / sizeof kDomains[0]);
  return kDomains;
}

const VariableSetting* LifetimeSetting(int32_t ordinal) {
  return ordinal >= 0 && ordinal <= 2 ? &kLifetimes[ordinal] : nullptr;
}

const VariableSetting* Setting5(int32_t ordinal) {
  return ordinal >= 0 && ordinal <= 2 ? &kSettings5[ordinal] : nullptr;
}

// Both settings start at ordinal 0, so they are non-null even if the file has no opcode 4 or 5.
// The domain stays null under any other provider type.
VariableDefinition::VariableDefinition(DefinitionProvider* provider, int32_t id)
    : Definition(provider, id), lifetime(&kLifetimes[0]), setting5(&kSettings5[0]) {
  if (auto* owner = dynamic_cast<VariableDefinitionProvider*>(provider)) domain = owner->Domain();
}

const AssetStatus& VariableDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 3: valueType = ValueTypeById(buffer.ReadUInt8()); break;
    case 4:
    case 5: {
      // An ordinal names one of three constants; any other is malformed.
      const int32_t ordinal = buffer.ReadUInt8();
      const VariableSetting* setting = opcode == 4 ? LifetimeSetting(ordinal) : Setting5(ordinal);
      if (setting == nullptr) return kAssetFailed;
      (opcode == 4 ? lifetime : setting5) = setting;
      break;
    }
    case 7: flag7 = 0; break;
    case 110: value110 = buffer.ReadUInt16(); break;
    default: break;
  }
  return kAssetDone;
}

const AssetStatus& VarBitDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  if (opcode == 1) {
    const uint32_t domainNumber = buffer.ReadUInt8();
    const int32_t variableId = buffer.ReadSmart32();
    // Checked before the lookup, so a truncated file fails outright instead of reporting pending
    // for an id that was never fully read.
    if (buffer.Failed()) return kAssetFailed;
    DefinitionManager* manager = Provider() != nullptr ? Provider()->Manager() : nullptr;
    variable = manager != nullptr ? manager->FindVariable(FindVariableDomainType(domainNumber), variableId)
                                  : DefinitionRef<VariableDefinition>();
    // Published only once its variable exists.
    if (!variable) return kAssetPending;
  } else if (opcode == 2) {
    lowBit = buffer.ReadUInt8();
    highBit = buffer.ReadUInt8();
  }
  return kAssetDone;
}

uint32_t BitFieldMask(int32_t lowBit, int32_t highBit) {
  if (lowBit < 0 || highBit > 31 || lowBit > highBit) return 0;
  // The shift is done in 64 bits because bits 0 to 31 need a shift by 32, which is undefined on a
  // 32-bit value. Bits 4 to 7 give (1 << 4) - 1 = 15.
  return static_cast<uint32_t>((uint64_t{1} << (highBit - lowBit + 1)) - 1);
}

int32_t VariableDomainReader::GetVarBit(const VarBitDefinition& bits) {
  if (!bits.variable) return 0;
  const uint32_t word = static_cast<uint32_t>(GetVariable(*bits.variable));
  const uint32_t mask = BitFieldMask(bits.lowBit, bits.highBit);
  // A zero mask means a bad range, and returning here also avoids shifting by a lowBit of 32 or
  // more. For word 0xABCD and bits 4 to 7, the result is 0xABC & 15 = 12.
  if (mask == 0) return 0;
  return static_cast<int32_t>((word >> bits.lowBit) & mask);
}

int32_t DomainVariableStore::GetVariable(const VariableDefinition& variable) {
  // Uses find, not the index operator, so reading an unset variable stores nothing and it keeps
  // following later changes of the default.
  auto it = values_.find(variable.Id());
  return it != values_.end() ? it->second : defaultValue_;
}

}  // namespace hlx
