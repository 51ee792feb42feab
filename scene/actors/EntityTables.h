// NpcTable and PlayerActorTable: the client's actors by table index, and the
// lookups by index and by entity key.
//
// The client object owns both tables; the entity-update decoders fill and
// empty them. NpcTable maps the 16-bit NPC index to its actor and keeps the
// order of the last entity update (up to 1024 indices); PlayerActorTable holds one
// record per player index (2048) with the player's actor once it exists.
// Every miss is answered with a shared static empty reference, never an
// error. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/containers/HashTable.h"
#include "core/containers/SharedRef.h"
#include "scene/actors/Actor.h"

namespace hlx {

class NpcTable {
 public:
  static constexpr int32_t kLocalMax = 1024;

  // The reference stored for the index, or the static empty reference.
  const SharedRef<NpcActor>& Find(int32_t index);
  // Calls `fn` for the local list in order; stops at an index without actor.
  void ForEach(const std::function<void(const SharedRef<NpcActor>&)>& fn);
  // Calls `fn` for every actor the table holds, in or out of the local
  // list, in no particular order; `fn` must not insert or remove entries.
  void ForEachEntry(const std::function<void(const SharedRef<NpcActor>&)>& fn);
  void Insert(int32_t index, SharedRef<NpcActor> actor);
  // Drops the index: the actor leaves the scene and gives up its resources.
  void Remove(int32_t index);
  // Appends to the local list; false when it is full.
  bool AddLocal(int32_t index);
  void ClearLocal() { localCount = 0; }
  uint64_t EntryCount() const { return entries_.Size(); }
  // Every actor leaves the scene and gives up its resources; then the
  // table is emptied as by Clear, with its per-packet lists.
  void ReleaseAll();
  // Drops every entry and the local list.
  void Clear() {
    entries_.Clear();
    localCount = 0;
  }

  int32_t local[kLocalMax] = {};
  int32_t localCount = 0;
  std::vector<int32_t> removed;
  std::vector<int32_t> updated;
  int32_t updateCounter = 0;
  int32_t localBits = 0;

 private:
  // The node of an NPC that leaves is kept for the next that arrives: the
  // local list's bound of NPCs in view at once bounds what is kept too.
  HashTable<int32_t, SharedRef<NpcActor>, IntegerKeyHash, KeptNodeHashAlloc<kLocalMax>> entries_;
};

struct PlayerActorRecord {
  SharedRef<PlayerActor> actor;
};

class PlayerActorTable {
 public:
  static constexpr int32_t kSlots = 2048;

  PlayerActorTable() : records(kSlots) {}
  void ForEach(const std::function<void(const SharedRef<PlayerActor>&, int32_t)>& fn);
  // The record of an index, or null (also outside the table).
  PlayerActorRecord* Record(int32_t index);
  PlayerActorRecord* EnsureRecord(int32_t index);
  void RemoveRecord(int32_t index);
  // The actor of a player index, or the static empty reference.
  const SharedRef<PlayerActor>& Find(int32_t index);
  // Every actor leaves the scene and gives up its resources; every record
  // goes and the in-view list is emptied.
  void ReleaseAll();

  std::vector<std::unique_ptr<PlayerActorRecord>> records;
  std::vector<int32_t> inView;
};

// The actor a key names (index in bits 0-15, class in bits 16-23), or empty.
SharedRef<Actor> GetEntityByKey(NpcTable& npcs, PlayerActorTable& players, uint32_t key);
// Refreshes the actor's weak reference to its current target.
void ResolveTarget(Actor& actor, PlayerActorTable& players, NpcTable& npcs);

}  // namespace hlx
