/*
 * Resolves the local player's entity and name, preferring the values stored on the player over the
 * record in its table slot.
 */
#include "protocol/LocalPlayer.h"

namespace hlx {

const EntityRef& EntityRef::Empty() {
  static const EntityRef empty;
  return empty;
}

PlayerRecord* PlayerTable::Get(int32_t index) const {
  if (index < 0 || index >= kSlotCount) return nullptr;
  return slots[index].get();
}

void PlayerTable::Set(int32_t index, std::unique_ptr<PlayerRecord> record) {
  if (index < 0 || index >= kSlotCount) return;
  slots[index] = std::move(record);
}

const EntityRef& LocalPlayer::GetEntityRef() const {
  if (overrideRef.entity != nullptr) return overrideRef;
  // The initial playerIndex of -1 is out of range, so this gives null and the empty reference is
  // returned.
  const PlayerRecord* record = players.Get(playerIndex);
  return record != nullptr ? record->entityRef : EntityRef::Empty();
}

const String& LocalPlayer::GetDisplayName() const {
  if (!displayName.IsEmpty()) return displayName;
  const PlayerRecord* record = players.Get(playerIndex);
  // A record without an entity does not supply its name.
  if (record != nullptr && record->entityRef.entity != nullptr) return record->name;
  return displayName;
}

}  // namespace hlx
