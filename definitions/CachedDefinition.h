// CachedDefinition: a holder's reference to one definition of one kind, by
// id, looked up once and then kept. Before the definition manager is ready,
// or while the kind has no such id yet, the answer is the empty reference and
// the next Get asks again; once found, Get answers the kept reference without
// asking the manager.
//
// The holder owns one share of the definition. Main thread only (the
// manager's state and lookups are read there).
#pragma once

#include <cstdint>

#include "definitions/Definition.h"

namespace hlx {

class DefinitionManager;

// The definition of `kind` and `id` when the manager is ready (state 4),
// else the empty reference.
DefinitionRef<Definition> LookUpWhenReady(DefinitionManager* manager, uint32_t kind, int32_t id);

template <typename T, uint32_t Kind>
struct CachedDefinition {
  int32_t id = -1;
  DefinitionRef<T> definition;  // empty until found

  // The kept reference (empty while not found).
  const DefinitionRef<T>* Get(DefinitionManager* manager) {
    if (!definition) definition = StaticRefCast<T>(LookUpWhenReady(manager, Kind, id));
    return &definition;
  }
  // Another id: the kept definition is dropped and looked up afresh.
  void SetId(int32_t newId) {
    if (newId == id) return;
    id = newId;
    definition = DefinitionRef<T>();
  }
};

}  // namespace hlx
