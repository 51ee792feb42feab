// Owns: ServerVariableStorage and PlayerGroupVariables (held by ClientMembers).
// Binds: the server's domain (6) and the player group's variables (9) to the variable domains.
// Order: made in the client init after the game-state wiring (before step 3); unbound before they go.
//
// ScriptVariableStores: the script machine's view of two stores that live
// elsewhere -- the application's server-decided variables (domain 6) and the
// own variables of the player group the server keeps the client in (domain
// 9, the scripts' member group).
//
// ServerVariableStorage is the VariableStorage over a ServerVariableDomain:
// a script's read answers the shown value (the variable's default before
// any), a script's write is shown at once and waits for the server's answer
// as any client write there does; bit fields go through the domain's own bit
// operations, which refuse a range outside 0..31. It converts each script
// variable and bit field into the domain's definition once and keeps it for
// as long as it lives (a bit field's definition points at its base's).
//
// PlayerGroupVariables answers the group the game state holds now: the
// group's variables while there is a group (Variables() is then this store),
// nothing when there is none (Variables() is null, so a run binds no domain
// 9). A read of a variable the group lacks answers the variable's default; a
// write without a group changes nothing. The group is looked up on every
// call, so a group the server replaced or removed is never touched.
//
// Ownership: both hold references only: the domain and the game state's
// group slot must outlive them (the client init owns both adapters and
// unbinds them before they go). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "script/vm/ScriptContext.h"
#include "script/vm/Variables.h"

namespace hlx {

class ServerVariableDomain;
struct ServerVariableDefinition;
struct PlayerGroup;

class ServerVariableStorage final : public VariableStorage {
 public:
  explicit ServerVariableStorage(ServerVariableDomain& domain);
  ~ServerVariableStorage() override;

  const TypedValue& GetValue(const ScriptVariable& variable) override;
  void SetValue(const ScriptVariable& variable, const TypedValue& value) override;
  int32_t GetBits(const ScriptVarBit& bits) override;
  void SetBits(const ScriptVarBit& bits, int32_t value, bool& success) override;

 private:
  const ServerVariableDefinition& DefinitionOf(const ScriptVariable& variable);
  const ServerVariableDefinition& DefinitionOf(const ScriptVarBit& bits);

  ServerVariableDomain& domain_;
  std::unordered_map<int32_t, std::unique_ptr<ServerVariableDefinition>> variables_;  // by id
  std::unordered_map<int32_t, std::unique_ptr<ServerVariableDefinition>> bitFields_;  // by id
  TypedValue read_;  // the value GetValue answered last
};

class PlayerGroupVariables final : public VariableStorage, public ScriptMemberGroup {
 public:
  explicit PlayerGroupVariables(const std::shared_ptr<PlayerGroup>& group) : group_(group) {}

  VariableStorage* Variables() override { return group_ ? this : nullptr; }
  const TypedValue& GetValue(const ScriptVariable& variable) override;
  void SetValue(const ScriptVariable& variable, const TypedValue& value) override;

 private:
  const std::shared_ptr<PlayerGroup>& group_;  // the game state's slot
  TypedValue read_;
};

}  // namespace hlx
