/*
 * Keeps a short list of domains, searched by id, that pairs a constant descriptor with a borrowed
 * store. Registration comes first, since Bind changes only an entry that is already there.
 */
#include "app/init/scripts/VariableDomains.h"

#include "definitions/types/VariableDefinitions.h"

namespace hlx {

void ScriptVariableDomains::RegisterAll() {
  uint32_t count = 0;
  const VariableDomainType* types = VariableDomainTypes(count);
  for (uint32_t i = 0; i < count; ++i) Register(types[i].domain);
}

bool ScriptVariableDomains::Register(uint32_t id) {
  const VariableDomainType* type = FindVariableDomainType(id);
  // Refusing a repeated id keeps the store already bound to it.
  if (type == nullptr || Find(id) != nullptr) return false;
  domains_.push_back(Domain{type, nullptr});
  return true;
}

bool ScriptVariableDomains::Bind(uint32_t id, VariableStorage* store) {
  for (Domain& domain : domains_) {
    if (domain.type->domain == id) {
      // Replaces an earlier store without notice.
      domain.store = store;
      return true;
    }
  }
  return false;
}

void ScriptVariableDomains::Unbind(const VariableStorage* store) {
  for (Domain& domain : domains_) {
    // Goes on after a match, because one store may be bound under several ids. A null argument
    // changes nothing.
    if (domain.store == store) domain.store = nullptr;
  }
}

const ScriptVariableDomains::Domain* ScriptVariableDomains::Find(uint32_t id) const {
  for (const Domain& domain : domains_) {
    if (domain.type->domain == id) return &domain;
  }
  return nullptr;
}

VariableStorage* ScriptVariableDomains::Store(uint32_t id) const {
  const Domain* domain = Find(id);
  return domain != nullptr ? domain->store : nullptr;
}

}  // namespace hlx
