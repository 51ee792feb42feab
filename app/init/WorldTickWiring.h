// MovementSetCache and RunClientWorldTick: the client's side of the world's
// per-tick step. RunClientWorldTick hands the world update the client's
// actor tables, projectiles, markers, ground items and location changes,
// turns the server's changed marker slots into pending hints, and runs the
// step once per game tick; the movement-set cache answers the actors'
// movement animations from their animation-set definitions.
//
// The cache keeps every set it made (with its definition) for the client's
// life; the definition manager is the application's and outlives it. Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "definitions/DefinitionManager.h"
#include "definitions/types/AnimationSetDefinition.h"
#include "scene/actors/MovementAnimationChoice.h"

namespace hlx {

class ClientApplication;

class MovementSetCache {
 public:
  explicit MovementSetCache(DefinitionManager* definitions) : definitions_(definitions) {}
  // The set of an id; null while the definitions are not ready or the set is not loaded.
  const MovementAnimationSet* Find(int32_t id);

 private:
  struct Entry {
    DefinitionRef<AnimationSetDefinition> definition;
    MovementAnimationSet set;
  };
  DefinitionManager* definitions_;
  std::unordered_map<int32_t, std::unique_ptr<Entry>> sets_;
};

// One game tick of the world's objects (see WorldEntityUpdate).
void RunClientWorldTick(ClientApplication& app, uint32_t tick);

}  // namespace hlx
