// Owns: nothing; each caller keeps its own map of copies by id.
// Binds: nothing; the menu and overlay hosts read through it.
// Order: filled on first use, once the definition manager (the boot's definitions stage) is loaded.
//
// FindKeptDefinitionCopy: a client-side copy of a game definition, made once
// from the loaded definition and kept by id, for the hosts that hand a
// lower layer its own form of a definition (menu options, overhead popups).
//
// While the definition manager is absent or not loaded (a reload for a new
// language, say) every kept copy goes and nothing is answered. A definition
// still loading is asked again at the next call; an id without a definition
// is remembered as none. Copies stay valid until the map is cleared.
//
// Main thread only, as the definition manager.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "cache/CacheTokens.h"
#include "definitions/DefinitionManager.h"

namespace hlx {

// The definition manager's load state once every definition is readable.
inline constexpr uint32_t kKeptDefinitionsReady = 4;

// The copy of definition `id` of `kind` (read as `In`), made by `make` (In ->
// std::unique_ptr<Out>) on the first call that finds it loaded and kept in
// `known`; null while it loads and for an id without a definition.
template <class In, class Out, class Make>
const Out* FindKeptDefinitionCopy(std::unordered_map<int32_t, std::unique_ptr<Out>>& known,
                                  DefinitionManager* definitions, uint32_t kind, int32_t id, Make make) {
  if (definitions == nullptr || definitions->State() != kKeptDefinitionsReady) {
    known.clear();
    return nullptr;
  }
  auto found = known.find(id);
  if (found != known.end()) return found->second.get();
  if (id < 0) return nullptr;
  const AssetStatus* status = nullptr;
  DefinitionRef<In> d = definitions->LookupAs<In>(kind, id, &status);
  if (!d) {
    if (status == nullptr || !IsPending(*status)) known[id] = nullptr;
    return nullptr;
  }
  std::unique_ptr<Out> made = make(*d);
  const Out* result = made.get();
  known[id] = std::move(made);
  return result;
}

}  // namespace hlx
