// LocalPlayer, PlayerTable and CharacterRecord: the record of the player the
// client plays, the table through which its world entity is found, and the
// character record that decoders keep in vectors.
//
// The application holds the LocalPlayer (null before the first game login)
// and the PlayerTable of 2048 slots; a slot owns its player record, which
// holds a shared reference to the player's world entity and the entity's
// name. The accessors are plain lookups that never allocate and never answer
// null: without an entity they answer the process-wide empty reference.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/containers/TypedValue.h"
#include "core/text/String.h"

namespace hlx {

// A shared reference to an entity of the world; empty when entity is null.
// The entity type belongs to the scene subsystem, a layer above this one.
struct EntityRef {
  std::shared_ptr<void> control;
  void* entity = nullptr;

  static const EntityRef& Empty();
};

struct PlayerRecord {
  EntityRef entityRef;
  String name;  // the name the world entity carries
};

class PlayerTable {
 public:
  static constexpr int32_t kSlotCount = 2048;
  // The record in a slot, null when the slot is empty or out of range.
  PlayerRecord* Get(int32_t index) const;
  void Set(int32_t index, std::unique_ptr<PlayerRecord> record);

 private:
  std::array<std::unique_ptr<PlayerRecord>, kSlotCount> slots;
};

class LocalPlayer {
 public:
  explicit LocalPlayer(const PlayerTable& table) : players(table) {}

  // The override when it holds an entity, else the entity of the player's
  // slot, else the empty reference.
  const EntityRef& GetEntityRef() const;
  // The stored name when it is not empty, else the name of the slot's entity
  // (the override is not consulted), else the stored (empty) name.
  const String& GetDisplayName() const;

  int32_t playerIndex = -1;
  // What the world login granted the account: above 0 opens the developer
  // console on production for player sessions, above 1 adds its staff
  // commands. -1 until the login's success block sets it.
  int32_t accessLevel = -1;
  EntityRef overrideRef;
  String displayName;

  // Values set by small server packets and read by scripts, the chat
  // decoders, the mini-menu and the entity update.
  bool flag148 = false;
  int32_t value148 = 0;  // signed, from 24 bits
  uint32_t value112 = 0;
  int32_t value144 = 0;
  int32_t value176 = 0;
  int32_t value182 = 0;
  // While clear, a task's stat requirement reads a stat capped by the stat's
  // detail record.
  uint8_t statCapFlag = 0;
  // The receive filter of free-text chat: blocked unless exempt.
  bool blockFlag = false;
  bool blockExemptFlag = false;

 private:
  const PlayerTable& players;
};

struct SkillEntry {
  int32_t skill = 0;
  int32_t level = 0;
  int32_t experience = 0;
};

// Destroyed by its destructor: skills, name and both variable maps free
// their own storage, so owners never release members by hand.
struct CharacterRecord {
  uint64_t firstWord = 0;  // owned by the record's decoder
  std::vector<SkillEntry> skills;
  String name;
  bool flags[2] = {false, false};
  std::unordered_map<int32_t, TypedValue> variablesA;
  std::unordered_map<int32_t, TypedValue> variablesB;
};

}  // namespace hlx
