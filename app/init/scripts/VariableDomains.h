// Owns: the domain descriptors (held by the application); not their stores.
// Binds: the stores the client init makes (0, 2, 6, 9) to the script machine's domains.
// Order: registered at the boot's definitions stage (14); stores bound in the client init before step 3.
//
// ScriptVariableDomains: the variable domains of the script machine -- 0 the
// player's, 1 the event entity's, 2 the client's own, 5, 6 the one the server
// attaches, 7 the group settings, 9 the member group's -- each with its
// descriptor (the definition kind of its variables and its two flags) and
// the store that holds its values once that store exists.
//
// The boot's definitions stage registers the seven; an id already present is
// not registered again, so a boot that runs the stage twice keeps the
// domains and their stores. The client init binds the stores it makes (0,
// 2, 6 and 9; the store of 9 answers the player group while there is one);
// a domain without a store reads as absent (the script operations answer
// their neutral values).
//
// Ownership: descriptors are program constants; stores are not owned and
// must be unbound (Unbind) before they go. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

class VariableStorage;
struct VariableDomainType;

class ScriptVariableDomains {
 public:
  struct Domain {
    const VariableDomainType* type = nullptr;
    VariableStorage* store = nullptr;  // null until its holder exists
  };

  // Registers the seven domains in their order.
  void RegisterAll();
  // Registers one domain; false for an id without a descriptor or already present.
  bool Register(uint32_t id);
  // Binds the store of a registered domain; false when the id is not registered.
  bool Bind(uint32_t id, VariableStorage* store);
  // Takes away every store bound to store.
  void Unbind(const VariableStorage* store);
  const Domain* Find(uint32_t id) const;
  VariableStorage* Store(uint32_t id) const;
  const std::vector<Domain>& Domains() const { return domains_; }

 private:
  std::vector<Domain> domains_;  // in registration order
};

}  // namespace hlx
