/*
 * Lets scripts read the local player's name, facing, appearance, login times and world server
 * address, and edit the worn items, body kits and appearance bytes. Everything goes through one
 * bound host pointer, which the operations test before use. A missing player or entity is answered
 * in one of three ways: a default value, a suspended script, or, for edits, a script error. Edits
 * compare with the current appearance first and write only when something would change. The host
 * must be bound before the operations can give real answers.
 */
#include "ops/LocalPlayerOperations.h"

#include <algorithm>
#include <string>

#include "camera/EntityHeading.h"
#include "core/text/String.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {

// Maps parts 0 to 15 to appearance slots. Parts 0 to 6 and 7 to 13 share the same seven slots, so
// parts 3 and 10 both give slot 6. Parts 14 and 15 give slot 0, and a part outside the range gives
// -1, which the caller must check.
int32_t BodyPartSlot(int32_t part) {
  static constexpr int32_t kSlots[8] = {8, 11, 4, 6, 9, 7, 10, 0};
  if (part < 0 || part > 15) return -1;
  if (part >= 14) return 0;
  return kSlots[part % 7];
}

namespace {

// Borrowed, not owned: the host has to stay alive for as long as it is bound.
LocalPlayerHost* gLocalPlayer = nullptr;

// The null test comes first, so a true answer also means the host pointer may be used.
// LocalPlayerHasEntity builds on this.
bool LocalPlayerExists() { return gLocalPlayer != nullptr && gLocalPlayer->HasLocalPlayer(); }
bool LocalPlayerHasEntity() { return LocalPlayerExists() && gLocalPlayer->HasEntity(); }

void LocalPlayerPushText(ScriptState& state, const std::string& text) { state.PushString(String(std::string_view(text))); }

ScriptStatus GetLocalPlayerName(ScriptContext&, ScriptState& state) {
  LocalPlayerPushText(state, LocalPlayerExists() ? gLocalPlayer->Name() : std::string());
  return ScriptStatus::Continue;
}

// Three steps: empty text without a player, the plain name while the player has no entity, and the
// entity's display name after that.
ScriptStatus GetLocalPlayerDisplayName(ScriptContext&, ScriptState& state) {
  if (!LocalPlayerExists()) {
    LocalPlayerPushText(state, {});
  } else {
    LocalPlayerPushText(state, gLocalPlayer->HasEntity() ? gLocalPlayer->EntityDisplayName() : gLocalPlayer->Name());
  }
  return ScriptStatus::Continue;
}

// Suspends without touching the stack when there is no player, so the operation can be run again
// from the start. Before the entity exists the flag comes from the login data; an entity without
// an appearance answers -1.
ScriptStatus GetLocalPlayerAppearanceFlag(ScriptContext&, ScriptState& state) {
  if (!LocalPlayerExists()) return ScriptStatus::Suspend;
  if (!gLocalPlayer->HasEntity()) {
    state.PushInt(gLocalPlayer->LoginAppearanceFlag());
  } else {
    ScriptPlayerAppearance* appearance = gLocalPlayer->Appearance();
    state.PushInt(appearance != nullptr ? (appearance->Flag() ? 1 : 0) : -1);
  }
  return ScriptStatus::Continue;
}

// Waits for the entity as well as the player, since there is no login value to fall back on.
ScriptStatus GetLocalPlayerLevelValue(ScriptContext&, ScriptState& state) {
  if (!LocalPlayerHasEntity()) return ScriptStatus::Suspend;
  state.PushInt(gLocalPlayer->LevelValue());
  return ScriptStatus::Continue;
}

// Answers 0 without an entity instead of waiting, so a script can't tell that case from a heading
// of 0. The coarse form below differs only in the unit conversion.
ScriptStatus GetLocalPlayerFacing(ScriptContext&, ScriptState& state) {
  state.PushInt(LocalPlayerHasEntity() ? HeadingToFineTurnUnits(gLocalPlayer->FacingYaw()) : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetLocalPlayerFacingCoarse(ScriptContext&, ScriptState& state) {
  state.PushInt(LocalPlayerHasEntity() ? HeadingToTurnUnits(gLocalPlayer->FacingYaw()) : 0);
  return ScriptStatus::Continue;
}

// The appearance the edits need; null raises the script error.
ScriptPlayerAppearance* LocalPlayerEditableAppearance() { return LocalPlayerHasEntity() ? gLocalPlayer->Appearance() : nullptr; }

ScriptStatus SetLocalPlayerWornItem(ScriptContext&, ScriptState& state) {
  const int32_t item = state.PopInt();
  const int32_t slot = state.PopInt();
  ScriptPlayerAppearance* appearance = LocalPlayerEditableAppearance();
  if (appearance == nullptr) return RaiseScriptError();
  // A slot out of range is ignored quietly, while a missing appearance is a script error.
  if (slot < 0 || slot >= appearance->SlotCount()) return ScriptStatus::Continue;
  const int32_t worn = appearance->WornItem(slot);
  const int32_t kit = appearance->Kit(slot);
  // Skips writes that change nothing: taking off an item where none is worn, or wearing the item
  // already there. The second case also needs kit to be -1; with a kit still set, the same item
  // goes through SetSlot again.
  if ((item == -1 && worn == -1) || (item != -1 && worn == item && kit == -1)) return ScriptStatus::Continue;
  // The slot's kit is passed back unchanged, because SetSlot takes both values together.
  appearance->SetSlot(slot, kit, item);
  return ScriptStatus::Continue;
}

ScriptStatus SetLocalPlayerBodyKit(ScriptContext&, ScriptState& state) {
  const int32_t kit = state.PopInt();
  const int32_t part = state.PopInt();
  ScriptPlayerAppearance* appearance = LocalPlayerEditableAppearance();
  if (appearance == nullptr) return RaiseScriptError();
  const int32_t slot = BodyPartSlot(part);
  // Covers both an unknown part, which gives -1, and a slot beyond what this appearance has.
  if (slot < 0 || slot >= appearance->SlotCount()) return ScriptStatus::Continue;
  const int32_t current = appearance->Kit(slot);
  const int32_t worn = appearance->WornItem(slot);
  // Skipped only when the slot already shows this kit with no item over it. If an item is worn,
  // SetSlot runs even for an equal kit, and the worn item is passed along.
  if (current != -1 && worn == -1 && kit == current) return ScriptStatus::Continue;
  appearance->SetSlot(slot, kit, worn);
  return ScriptStatus::Continue;
}

ScriptStatus SetLocalPlayerAppearanceFlag(ScriptContext&, ScriptState& state) {
  // Only 1 turns the flag on; other numbers turn it off.
  const bool flag = state.PopInt() == 1;
  ScriptPlayerAppearance* appearance = LocalPlayerEditableAppearance();
  if (appearance == nullptr) return RaiseScriptError();
  appearance->SetFlag(flag);
  return ScriptStatus::Continue;
}

template <int32_t kArray>
ScriptStatus SetLocalPlayerAppearanceByte(ScriptContext&, ScriptState& state) {
  const int32_t value = state.PopInt();
  const int32_t index = state.PopInt();
  ScriptPlayerAppearance* appearance = LocalPlayerEditableAppearance();
  if (appearance == nullptr) return RaiseScriptError();
  if (index < 0 || index >= appearance->ByteCount(kArray)) return ScriptStatus::Continue;
  // The comparison uses the low byte: 260 becomes 4, so setting 260 over a stored 4 writes
  // nothing.
  const auto low = static_cast<uint8_t>(value & 0xff);
  if (appearance->Byte(kArray, index) != low) appearance->SetByte(kArray, index, low);
  return ScriptStatus::Continue;
}

ScriptStatus GetWorldServerAddress(ScriptContext&, ScriptState& state) {
  // -1 stands for no player and fails the range test below, so both cases share the empty answer.
  const int64_t address = LocalPlayerExists() ? gLocalPlayer->WorldServerAddress() : -1;
  if (address < 0 || address > 0xffffffffLL) {
    LocalPlayerPushText(state, {});
    return ScriptStatus::Continue;
  }
  // The value now fits 32 bits. Its top byte is written first, so a top byte of 0x0A starts the
  // text with 10.
  const auto a = static_cast<uint32_t>(address);
  LocalPlayerPushText(state, std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xff) + "." +
                      std::to_string((a >> 8) & 0xff) + "." + std::to_string(a & 0xff));
  return ScriptStatus::Continue;
}

// Whole minutes, rounded down: 119999 ms gives 1. The result is capped at the largest 32-bit int.
int32_t LocalPlayerLoginMinutes(int64_t ms) {
  // A time already past counts as none left, not as a wrapped huge count.
  return static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(ms, 0) / 60000, 0, INT32_MAX));
}

ScriptStatus GetLoginTimeValues(ScriptContext&, ScriptState& state) {
  int64_t loginTime = 0, offset = 0, now = 0;
  bool flag = false;
  // Three ints are pushed here as on the success path, so the stack has the same shape either way.
  if (!LocalPlayerExists() || !gLocalPlayer->LoginTimes(loginTime, offset, flag, now)) {
    state.PushInt(0);
    state.PushInt(0);
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  state.PushInt(LocalPlayerLoginMinutes(loginTime));
  // Differences of clock values kept from overflowing 64 bits.
  const int64_t left = static_cast<int64_t>(std::clamp<long double>(
      static_cast<long double>(loginTime) - now - offset, 0.0L, static_cast<long double>(INT64_MAX)));
  // Minutes left after taking the current time and the offset from the login time: 600000 - 300000
  // - 60000 leaves 240000 ms, or 4 minutes.
  state.PushInt(LocalPlayerLoginMinutes(left));
  state.PushInt(flag ? 1 : 0);
  return ScriptStatus::Continue;
}

}  // namespace

// Replaces the earlier host. Binding null is allowed and makes the operations behave as if there
// were no player.
void BindLocalPlayerOperations(LocalPlayerHost* host) { gLocalPlayer = host; }

void RegisterLocalPlayerOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetLocalPlayerName, GetLocalPlayerName);
  table.Register(ScriptOp::GetLocalPlayerDisplayName, GetLocalPlayerDisplayName);
  table.Register(ScriptOp::GetLocalPlayerAppearanceFlag, GetLocalPlayerAppearanceFlag);
  table.Register(ScriptOp::GetLocalPlayerLevelValue, GetLocalPlayerLevelValue);
  table.Register(ScriptOp::GetLocalPlayerFacingCoarse, GetLocalPlayerFacingCoarse);
  table.Register(ScriptOp::GetLocalPlayerFacing, GetLocalPlayerFacing);
  table.Register(ScriptOp::SetLocalPlayerWornItem, SetLocalPlayerWornItem);
  table.Register(ScriptOp::SetLocalPlayerBodyKit, SetLocalPlayerBodyKit);
  table.Register(ScriptOp::SetLocalPlayerAppearanceFlag, SetLocalPlayerAppearanceFlag);
  table.Register(ScriptOp::SetLocalPlayerAppearanceByteA, SetLocalPlayerAppearanceByte<0>);
  table.Register(ScriptOp::SetLocalPlayerAppearanceByteB, SetLocalPlayerAppearanceByte<1>);
  table.Register(ScriptOp::GetWorldServerAddress, GetWorldServerAddress);
  // The same function serves a second opcode, so a change to it affects both.
  table.Register(ScriptOp::GetWorldServerAddressCopy, GetWorldServerAddress);
  table.Register(ScriptOp::GetLoginTimeValues, GetLoginTimeValues);
}

}  // namespace hlx
