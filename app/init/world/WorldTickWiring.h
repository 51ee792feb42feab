// Owns: MovementSetCache (held by ClientEntities) and ClientTickWorld (the application's subsystems).
// Binds: the actor tables, scene objects, ground items and locations to the world's per-tick step.
// Order: the tick world is made once the members are installed, before the interface runtime (step 11).
//
// MovementSetCache and RunClientWorldTick: the client's side of the world's
// per-tick step. RunClientWorldTick hands the world update the client's
// actor tables, projectiles, markers, ground items and location changes,
// turns the server's changed marker slots into pending hints, and runs the
// step once per game tick; the movement-set cache answers the actors'
// movement animations from their animation-set definitions.
//
// The cache keeps every set it made (with its definition) for the client's
// life; the definition manager is the application's and outlives it. The
// tick world is given the parts of the application it reads
// (ClientWorldTickParts), all of which outlive it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "definitions/DefinitionManager.h"
#include "definitions/types/AnimationSetDefinition.h"
#include "app/tick/TickSubsystems.h"
#include "scene/actors/MovementAnimationChoice.h"

namespace hlx {

class ClientState;
class SteadyClock;
struct ClientCacheUpdate;
struct ClientGameProtocol;
struct ClientMembers;
struct ClientSignInSession;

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

// What the world's tick reads of the running client. The members are read
// through the application's slot at each use (made later, and remade).
struct ClientWorldTickParts {
  const std::unique_ptr<ClientMembers>& members;  // the entities, ground items, locations and world
  const ClientGameProtocol& protocol;             // the packets' world lists
  const TickSubsystems& subsystems;               // the asset workers and archives
  const ClientCacheUpdate& cache;                 // the model archives
  const ClientState& clientState;                 // in the game or not
  const ClientSignInSession& session;             // the local player's index
  SteadyClock& clock;                             // the application's clock: the tick's seconds
};

// One game tick of the world's objects (see WorldEntityUpdate).
void RunClientWorldTick(const ClientWorldTickParts& parts, uint32_t tick);

// The game tick's world: the world's objects, the packets' world lists and
// the scene objects once per tick (UpdateEntities), and the preparation of
// a target area: a square the world loads around a point that is not the
// local player's (UpdateTargetArea), which holds the background download
// back until it is past 90 %. The application owns it as its tick world;
// main thread only.
class ClientTickWorld final : public TickWorld {
 public:
  explicit ClientTickWorld(const ClientWorldTickParts& parts) : parts_(parts) {}

  void UpdateEntities(uint32_t ticksRun, uint32_t framesPresented) override;
  bool PreparingTargetArea() const override;
  void UpdateTargetArea(uint32_t ticksRun) override;

  // Asks the world to load around tile (x, y) of `level`.
  void SetTargetArea(int32_t level, int32_t x, int32_t y);

  struct TargetArea {
    bool pending = false;
    int32_t level = -1;
    int32_t x = -1;
    int32_t y = -1;
    int32_t progress = 0;  // the world's loading percentage around the target
  };
  const TargetArea& Target() const { return target_; }

 private:
  ClientWorldTickParts parts_;
  TargetArea target_;
};

}  // namespace hlx
