/*
 * Does the bit-field arithmetic on integer variables and looks values up in the stores bound to a
 * run. The free functions share one convention, that a zero mask marks an invalid field, so such a
 * field reads as 0 and refuses writes. GetBits and SetBits work through the virtual GetValue and
 * SetValue, so they serve whichever store implements those two.
 */
#include "script/vm/Variables.h"

namespace hlx {

uint32_t VarBitMask(int32_t lowBit, int32_t highBit) {
  if (lowBit < 0 || highBit > 31 || lowBit > highBit) return 0;
  const int32_t width = highBit - lowBit + 1;
  // Shifting a 32-bit value by 32 is undefined, hence the separate full-width case. Bits 4 to 6
  // give width 3 and mask 7.
  return width == 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

int32_t ReadVarBitField(int32_t base, int32_t lowBit, int32_t highBit) {
  const uint32_t mask = VarBitMask(lowBit, highBit);
  if (mask == 0) return 0;
  return static_cast<int32_t>((static_cast<uint32_t>(base >> lowBit)) & mask);
}

int32_t WriteVarBitField(int32_t base, int32_t lowBit, int32_t highBit, int32_t value) {
  const uint32_t mask = VarBitMask(lowBit, highBit);
  if (mask == 0) return base;
  // With base 0xFF, bits 4 to 6 and value 2, clearing leaves 0x8F and the result is 0xAF.
  const uint32_t cleared = static_cast<uint32_t>(base) & ~(mask << lowBit);
  return static_cast<int32_t>(cleared | ((static_cast<uint32_t>(value) & mask) << lowBit));
}

bool VarBitValueFits(int32_t lowBit, int32_t highBit, int32_t value) {
  const uint32_t mask = VarBitMask(lowBit, highBit);
  if (mask == 0) return false;
  // A full-width field takes negative values too, which the range test below would refuse.
  if (mask == 0xFFFFFFFFu) return true;
  return value >= 0 && static_cast<uint32_t>(value) <= mask;
}

int32_t TypedValueAsInt(const TypedValue& value) {
  if (const int32_t* v = value.Get<int32_t>()) return *v;
  if (const int64_t* v = value.Get<int64_t>()) return static_cast<int32_t>(*v);
  return 0;
}

int32_t VariableStorage::GetBits(const ScriptVarBit& bits) {
  if (bits.base == nullptr) return 0;
  return ReadVarBitField(TypedValueAsInt(GetValue(*bits.base)), bits.lowBit, bits.highBit);
}

void VariableStorage::SetBits(const ScriptVarBit& bits, int32_t value, bool& success) {
  success = false;
  if (bits.base == nullptr) return;
  int32_t base = TypedValueAsInt(GetValue(*bits.base));
  if (VarBitValueFits(bits.lowBit, bits.highBit, value)) {
    base = WriteVarBitField(base, bits.lowBit, bits.highBit, value);
    success = true;
  }
  TypedValue stored;
  stored.SetInt(base);
  SetValue(*bits.base, stored);
}

const TypedValue& VariableDomain::GetValue(const ScriptVariable& variable) {
  const TypedValue* stored = values_.FindValue(variable.id);
  return stored != nullptr ? *stored : variable.defaultValue;
}

void VariableDomain::SetValue(const ScriptVariable& variable, const TypedValue& value) {
  values_.Set(variable.id, nullptr, value);
}

void DomainBindings::Bind(uint32_t domainId, VariableStorage* storage) {
  for (int32_t i = 0; i < count_; ++i) {
    if (ids_[i] == domainId) {
      stores_[i] = storage;
      return;
    }
  }
  // Checked after the search, so a bound id can still be replaced in a full table.
  if (count_ == kMaxBindings) return;
  ids_[count_] = domainId;
  stores_[count_] = storage;
  ++count_;
}

}  // namespace hlx
