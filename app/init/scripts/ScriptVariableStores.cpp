/*
 * Lets the script machine use two foreign stores through VariableStorage calls. The server side
 * turns a script variable or bit field into the domain's definition, kept by id, and forwards the
 * call; the group side forwards to whichever group the slot holds at that moment. Both GetValue
 * methods answer a reference to a member that the next read overwrites, so a caller must copy a
 * value before reading another.
 */
#include "app/init/scripts/ScriptVariableStores.h"

#include "app/client/ServerVariableDomain.h"
#include "protocol/PlayerGroup.h"

namespace hlx {

ServerVariableStorage::ServerVariableStorage(ServerVariableDomain& domain) : domain_(domain) {}

// Defined here because the header only declares ServerVariableDefinition, and destroying the maps'
// unique_ptrs needs the full type.
ServerVariableStorage::~ServerVariableStorage() = default;

const ServerVariableDefinition& ServerVariableStorage::DefinitionOf(const ScriptVariable& variable) {
  std::unique_ptr<ServerVariableDefinition>& kept = variables_[variable.id];
  // The first variable seen with an id fixes its definition; a later one with the same id but
  // another default gets the kept one.
  if (!kept) {
    kept = std::make_unique<ServerVariableDefinition>();
    kept->id = variable.id;
    kept->defaultValue = variable.defaultValue;
  }
  return *kept;
}

const ServerVariableDefinition& ServerVariableStorage::DefinitionOf(const ScriptVarBit& bits) {
  std::unique_ptr<ServerVariableDefinition>& kept = bitFields_[bits.id];
  if (!kept) {
    kept = std::make_unique<ServerVariableDefinition>();
    kept->id = bits.id;
    // The base's definition lives on the heap in the other map, so this pointer stays valid as
    // both maps grow.
    kept->holder = &DefinitionOf(*bits.base);
    kept->lowBit = bits.lowBit;
    kept->highBit = bits.highBit;
  }
  return *kept;
}

const TypedValue& ServerVariableStorage::GetValue(const ScriptVariable& variable) {
  read_ = domain_.Get(DefinitionOf(variable));
  return read_;
}

void ServerVariableStorage::SetValue(const ScriptVariable& variable, const TypedValue& value) {
  domain_.Set(DefinitionOf(variable), value);
}

int32_t ServerVariableStorage::GetBits(const ScriptVarBit& bits) {
  if (!bits.base) return 0;
  return domain_.GetBits(DefinitionOf(bits));
}

void ServerVariableStorage::SetBits(const ScriptVarBit& bits, int32_t value, bool& success) {
  // Set first, so a bit field without a base reports failure.
  success = false;
  if (!bits.base) return;
  domain_.SetBits(DefinitionOf(bits), value, &success);
}

const TypedValue& PlayerGroupVariables::GetValue(const ScriptVariable& variable) {
  read_ = group_ ? group_->variables.GetValue(variable) : variable.defaultValue;
  return read_;
}

void PlayerGroupVariables::SetValue(const ScriptVariable& variable, const TypedValue& value) {
  if (group_) group_->variables.SetValue(variable, value);
}

}  // namespace hlx
