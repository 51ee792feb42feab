// LocalPlayerOperations: the script operations that read the local
// player's name, facing, appearance flag and level value, change its
// appearance for preview (body kits, worn items, the flag and the two
// appearance byte arrays), and read the world server address and the login
// time values.
//
// The player, its entity and its appearance are reached through a
// LocalPlayerHost that the application implements and binds once; unbound
// means no local player. Slot and byte indexes are checked against the
// appearance's sizes: one outside them is neither read nor written. The
// appearance changes are local to the client. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "script/vm/ScriptContext.h"

namespace hlx {

class ScriptOpcodeTable;

// A player's look as the operations edit it.
class ScriptPlayerAppearance {
 public:
  virtual ~ScriptPlayerAppearance() = default;
  virtual int32_t SlotCount() const = 0;
  virtual int32_t Kit(int32_t slot) const = 0;
  virtual int32_t WornItem(int32_t slot) const = 0;
  // Stores the slot and drops its cached models and both combined models.
  virtual void SetSlot(int32_t slot, int32_t kit, int32_t wornItem) = 0;
  virtual bool Flag() const = 0;
  // Stores the flag and drops every cached and combined model.
  virtual void SetFlag(bool flag) = 0;
  // Byte arrays 0 (A) and 1 (B).
  virtual int32_t ByteCount(int32_t array) const = 0;
  virtual uint8_t Byte(int32_t array, int32_t index) const = 0;
  // Stores the byte, drops the cached models of the first list and rebuilds.
  virtual void SetByte(int32_t array, int32_t index, uint8_t value) = 0;
};

// The local player as the script library sees it (its coordinate and the
// appearance flag) and as these operations see it: one object.
class LocalPlayerHost : public ScriptLocalPlayer {
 public:
  virtual ~LocalPlayerHost() = default;
  // False before the world login.
  virtual bool HasLocalPlayer() = 0;
  virtual bool HasEntity() = 0;
  // The record's name, or the entity's when the record's own is empty.
  virtual std::string Name() = 0;
  // The entity's name with its title inserted.
  virtual std::string EntityDisplayName() = 0;
  // The login reply's appearance flag (-1 before it arrives).
  virtual int32_t LoginAppearanceFlag() = 0;
  virtual int32_t LevelValue() = 0;
  // The yaw of the entity's orientation in radians; 0 without one.
  virtual float FacingYaw() = 0;
  // Null when the entity has no appearance.
  virtual ScriptPlayerAppearance* Appearance() = 0;
  // The world server's IPv4 address (first byte highest); -1 for none.
  virtual int64_t WorldServerAddress() = 0;
  // Login time T and offset O (milliseconds), flag bit 1 of the reply, and
  // the client clock now; false without them.
  virtual bool LoginTimes(int64_t& loginTime, int64_t& offset, bool& flag, int64_t& now) = 0;
};

// The slot a body part (0..15) sets; -1 for other parts.
int32_t BodyPartSlot(int32_t part);

void BindLocalPlayerOperations(LocalPlayerHost* host);
void RegisterLocalPlayerOperations(ScriptOpcodeTable& table);

}  // namespace hlx
