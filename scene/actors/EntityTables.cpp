/*
 * Answers actor lookups by index and by key, and takes actors out of the scene when their entry
 * goes. NPCs sit in a hash table beside a separate local order list, players in a vector of
 * records beside an in-view list, so a listed index may have no actor behind it. Actor lookups
 * that miss return a reference to a static empty object, so callers test the reference itself.
 */
#include "scene/actors/EntityTables.h"

namespace hlx {

namespace {
const SharedRef<NpcActor>& EmptyNpc() {
  static const SharedRef<NpcActor> empty;
  return empty;
}
const SharedRef<PlayerActor>& EmptyPlayer() {
  static const SharedRef<PlayerActor> empty;
  return empty;
}
}  // namespace

const SharedRef<NpcActor>& NpcTable::Find(int32_t index) {
  auto it = entries_.Find(index);
  if (it == entries_.end()) return EmptyNpc();
  return it->value;
}

void NpcTable::ForEach(const std::function<void(const SharedRef<NpcActor>&)>& fn) {
  for (int32_t i = 0; i < localCount; ++i) {
    const SharedRef<NpcActor>& entry = Find(local[i]);
    // Ends the whole walk, not just this step: with local indices 5, 9, 12 and no actor for 9,
    // only 5 reaches fn.
    if (!entry) return;
    fn(entry);
  }
}

void NpcTable::ForEachEntry(const std::function<void(const SharedRef<NpcActor>&)>& fn) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->value) fn(it->value);
  }
}

void NpcTable::Insert(int32_t index, SharedRef<NpcActor> actor) {
  auto result = entries_.FindOrInsert(index);
  result.node->value = std::move(actor);
}

void NpcTable::Remove(int32_t index) {
  auto it = entries_.Find(index);
  if (it == entries_.end()) return;
  // Copied before the erase, because the entry's own reference goes with it and the actor is still
  // needed for the detach and the resource release.
  SharedRef<NpcActor> actor = it->value;
  entries_.Erase(it);
  if (actor) {
    TransformNode::Detach(actor->transform);
    actor->ReleaseRenderResources();
  }
}

void NpcTable::ReleaseAll() {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (const SharedRef<NpcActor>& actor = it->value) {
      TransformNode::Detach(actor->transform);
      actor->ReleaseRenderResources();
    }
  }
  Clear();
  removed.clear();
  updated.clear();
}

bool NpcTable::AddLocal(int32_t index) {
  if (localCount >= kLocalMax) return false;
  local[localCount++] = index;
  return true;
}

PlayerActorRecord* PlayerActorTable::Record(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(records.size())) return nullptr;
  return records[static_cast<size_t>(index)].get();
}

PlayerActorRecord* PlayerActorTable::EnsureRecord(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(records.size())) return nullptr;
  auto& r = records[static_cast<size_t>(index)];
  // A new record starts without an actor, so a non-null record alone does not prove that the
  // player's actor exists.
  if (!r) r = std::make_unique<PlayerActorRecord>();
  return r.get();
}

void PlayerActorTable::RemoveRecord(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(records.size())) return;
  records[static_cast<size_t>(index)].reset();
}

void PlayerActorTable::ReleaseAll() {
  for (std::unique_ptr<PlayerActorRecord>& record : records) {
    if (record && record->actor) {
      TransformNode::Detach(record->actor->transform);
      record->actor->ReleaseRenderResources();
    }
    record.reset();
  }
  inView.clear();
}

const SharedRef<PlayerActor>& PlayerActorTable::Find(int32_t index) {
  PlayerActorRecord* r = Record(index);
  return r != nullptr ? r->actor : EmptyPlayer();
}

void PlayerActorTable::ForEach(const std::function<void(const SharedRef<PlayerActor>&, int32_t)>& fn) {
  // Size and index are read afresh at each step, so fn may change inView without leaving an
  // iterator dangling.
  for (size_t i = 0; i < inView.size(); ++i) {
    const int32_t index = inView[i];
    PlayerActorRecord* r = Record(index);
    if (r != nullptr && r->actor) {
      const SharedRef<PlayerActor> actor = r->actor;  // the callable may drop the record
      fn(actor, index);
    }
  }
}

SharedRef<Actor> GetEntityByKey(NpcTable& npcs, PlayerActorTable& players, uint32_t key) {
  // A key of (class << 16) | 300 gives n = 300; bits 24 to 31 are ignored.
  const uint32_t c = (key >> 16) & 0xFF;
  const int32_t n = static_cast<int32_t>(key & 0xFFFF);
  if (c == Actor::kNpcClass) return SharedRef<Actor>(npcs.Find(n));
  if (c == Actor::kPlayerClass) return SharedRef<Actor>(players.Find(n));
  return SharedRef<Actor>();
}

// Player index -1 clears the target, and a lookup that misses does so through the empty reference.
// A class that is neither player nor NPC leaves the previous target in place.
void ResolveTarget(Actor& actor, PlayerActorTable& players, NpcTable& npcs) {
  if (actor.targetClass == Actor::kPlayerClass) {
    actor.target = actor.targetIndex == -1 ? WeakRef<Actor>() : WeakRef<Actor>(SharedRef<Actor>(players.Find(actor.targetIndex)));
  } else if (actor.targetClass == Actor::kNpcClass) {
    actor.target = WeakRef<Actor>(SharedRef<Actor>(npcs.Find(actor.targetIndex)));
  }
}

}  // namespace hlx
