// The group settings record a script bound (name, values, members, name
// list) and the records of the event that started the script (bounds
// values, the local-player test and the script flags).
#include <cstdint>

#include "ops/ClientStateOperations.h"
#include "protocol/GroupState.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// Scripts use these only after a successful selection and with indexes
// below the counts; anything else reads as 0 or an empty text.
const GroupSettings* BoundGroupSettings(const ScriptState& state) {
  // Null when nothing is bound and also when the bound variables are of another type, so the
  // readers below answer neutral values in both cases.
  return dynamic_cast<const GroupSettings*>(state.boundVariables.get());
}

// Gives a pointer into the record's own list, good only until that list changes. The ops use it at
// once and don't keep it.
const GroupMember* GroupMemberAt(const ScriptState& state, int32_t index) {
  const GroupSettings* record = BoundGroupSettings(state);
  if (record == nullptr || index < 0 || static_cast<size_t>(index) >= record->members.size()) return nullptr;
  return &record->members[static_cast<size_t>(index)];
}

// The record's fields as scripts name them: byte values A and B are its two
// option flags, values A to E its time value, second value and options 2-4.
template <int32_t (*Field)(const GroupSettings&)>
ScriptStatus GetGroupSettingsInt(ScriptContext&, ScriptState& state) {
  const GroupSettings* record = BoundGroupSettings(state);
  // Field is called only with a record present, so the small readers below need no null tests of
  // their own.
  state.PushInt(record != nullptr ? Field(*record) : 0);
  return ScriptStatus::Continue;
}

int32_t GroupByteA(const GroupSettings& r) { return r.option1 ? 1 : 0; }
// Byte B comes from option5, not option2; options 2 to 4 are given out as values C to E.
int32_t GroupByteB(const GroupSettings& r) { return r.option5 ? 1 : 0; }
int32_t GroupValueA(const GroupSettings& r) { return r.timeValue; }
int32_t GroupValueB(const GroupSettings& r) { return r.secondValue; }
int32_t GroupValueC(const GroupSettings& r) { return r.option2; }
int32_t GroupValueD(const GroupSettings& r) { return r.option3; }
int32_t GroupValueE(const GroupSettings& r) { return r.option4; }
int32_t GroupMemberCount(const GroupSettings& r) { return static_cast<int32_t>(r.members.size()); }
// Must count the same list that GetGroupSettingsNameListEntry reads, since scripts use it as the
// limit for that op's index.
int32_t GroupNameCount(const GroupSettings& r) { return static_cast<int32_t>(r.bannedNames.size()); }

// A missing record and a record with an empty name look the same to the script.
ScriptStatus GetGroupSettingsName(ScriptContext&, ScriptState& state) {
  const GroupSettings* record = BoundGroupSettings(state);
  state.PushString(record != nullptr ? record->name : String());
  return ScriptStatus::Continue;
}

// The member counterpart of GetGroupSettingsInt: pops an index and pushes 0 when there is no such
// member, without a script error.
template <int32_t (*Field)(const GroupMember&)>
ScriptStatus GetGroupMemberInt(ScriptContext&, ScriptState& state) {
  const GroupMember* member = GroupMemberAt(state, state.PopInt());
  state.PushInt(member != nullptr ? Field(*member) : 0);
  return ScriptStatus::Continue;
}

int32_t GroupMemberValueA(const GroupMember& m) { return m.rank; }
int32_t GroupMemberValueB(const GroupMember& m) { return m.value; }
int32_t GroupMemberByte(const GroupMember& m) { return m.flag ? 1 : 0; }

ScriptStatus GetGroupSettingsMemberName(ScriptContext&, ScriptState& state) {
  const GroupMember* member = GroupMemberAt(state, state.PopInt());
  state.PushString(member != nullptr ? member->name : String());
  return ScriptStatus::Continue;
}

// Cuts bits low to high, both included, out of the member's bit field and moves them down to bit
// 0. With a field of 0xABCD, low 4 and high 7, the mask 0xFF leaves 0xCD and the shift gives 0xC,
// so 12 is pushed. A missing member counts as a field of 0.
ScriptStatus GetGroupSettingsMemberBits(ScriptContext&, ScriptState& state) {
  const int32_t high = state.PopInt();
  const int32_t low = state.PopInt();
  // The index was pushed first, so it is popped last, after high and low.
  const GroupMember* member = GroupMemberAt(state, state.PopInt());
  uint32_t word = member != nullptr ? member->bitField : 0;
  // High 31 skips the mask because 32 & 31 is 0, which would make the mask 0 and wipe the whole
  // word.
  if (high != 31) word &= (1u << (static_cast<uint32_t>(high + 1) & 31u)) - 1u;
  // The word is unsigned, so zeros come in from the top. Only the full range 0 to 31 can give a
  // negative number.
  state.PushInt(static_cast<int32_t>(word >> (static_cast<uint32_t>(low) & 31u)));
  return ScriptStatus::Continue;
}

// Shares the answer for a missing record and a bad index: an empty text and no script error.
ScriptStatus GetGroupSettingsNameListEntry(ScriptContext&, ScriptState& state) {
  const int32_t index = state.PopInt();
  const GroupSettings* record = BoundGroupSettings(state);
  if (record == nullptr || index < 0 || static_cast<size_t>(index) >= record->bannedNames.size()) {
    state.PushString(String());
  } else {
    state.PushString(record->bannedNames[static_cast<size_t>(index)]);
  }
  return ScriptStatus::Continue;
}

// Event records: an absent record reads as 0.
template <std::shared_ptr<ScriptEventEntity> ScriptState::*Record>
ScriptStatus GetEventBoundsY(ScriptContext&, ScriptState& state) {
  // Record is a pointer to a member of the state, fixed at registration, so one body serves the
  // entity, location and object records.
  const ScriptEventEntity* entity = (state.*Record).get();
  state.PushInt(entity != nullptr ? entity->BoundsValue() : 0);
  return ScriptStatus::Continue;
}

ScriptStatus IsEventEntityLocalPlayer(ScriptContext&, ScriptState& state) {
  const ClientStateHosts& hosts = BoundClientStateHosts();
  uint32_t playerKey = 0;
  // The callback is tested before it is called. When it is missing or finds no player, playerKey
  // can't be relied on and hasPlayer keeps it out of the comparison.
  const bool hasPlayer = hosts.localPlayerKey && hosts.localPlayerKey(playerKey);
  const ScriptEventEntity* entity = state.eventEntity.get();
  // Compares the low 24 bits only, so 0x01000005 and 0x00000005 count as the same key. Without
  // hasPlayer, an entity whose low bits are 0 would match the starting value of playerKey.
  state.PushInt(hasPlayer && entity != nullptr && (entity->Key() & 0xFFFFFFu) == (playerKey & 0xFFFFFFu) ? 1 : 0);
  return ScriptStatus::Continue;
}

// A record of another kind reads as 0 with no error, just like an absent one.
template <std::shared_ptr<ScriptEventEntity> ScriptState::*Record, int32_t Kind>
ScriptStatus GetEventFlag(ScriptContext&, ScriptState& state) {
  const ScriptEventEntity* entity = (state.*Record).get();
  state.PushInt(entity != nullptr && entity->Kind() == Kind && entity->ScriptFlag() ? 1 : 0);
  return ScriptStatus::Continue;
}

template <std::shared_ptr<ScriptEventEntity> ScriptState::*Record, int32_t Kind>
ScriptStatus SetEventFlag(ScriptContext&, ScriptState& state) {
  // Popped before the record is tested, so the argument is gone from the stack on the error path
  // too.
  const int32_t value = state.PopInt();
  ScriptEventEntity* entity = (state.*Record).get();
  // Stricter than GetEventFlag: a missing record or another kind raises the script error, as the
  // write can't be carried out.
  if (entity == nullptr || entity->Kind() != Kind) return RaiseScriptError();
  // Zero and negative values clear the flag; 1 or more sets it.
  entity->SetScriptFlag(value > 0);
  return ScriptStatus::Continue;
}

}  // namespace

// The record ops rely on a selection made earlier in the same state, while the event ops read
// records already held there.
void RegisterGroupRecordOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetGroupSettingsName, GetGroupSettingsName);
  table.Register(ScriptOp::GetGroupSettingsByteA, GetGroupSettingsInt<GroupByteA>);
  table.Register(ScriptOp::GetGroupSettingsByteB, GetGroupSettingsInt<GroupByteB>);
  table.Register(ScriptOp::GetGroupSettingsValueA, GetGroupSettingsInt<GroupValueA>);
  table.Register(ScriptOp::GetGroupSettingsValueB, GetGroupSettingsInt<GroupValueB>);
  table.Register(ScriptOp::GetGroupSettingsValueC, GetGroupSettingsInt<GroupValueC>);
  table.Register(ScriptOp::GetGroupSettingsValueD, GetGroupSettingsInt<GroupValueD>);
  table.Register(ScriptOp::GetGroupSettingsValueE, GetGroupSettingsInt<GroupValueE>);
  table.Register(ScriptOp::GetGroupSettingsMemberCount, GetGroupSettingsInt<GroupMemberCount>);
  table.Register(ScriptOp::GetGroupSettingsMemberName, GetGroupSettingsMemberName);
  table.Register(ScriptOp::GetGroupSettingsMemberValueA, GetGroupMemberInt<GroupMemberValueA>);
  table.Register(ScriptOp::GetGroupSettingsMemberValueB, GetGroupMemberInt<GroupMemberValueB>);
  table.Register(ScriptOp::GetGroupSettingsMemberByte, GetGroupMemberInt<GroupMemberByte>);
  table.Register(ScriptOp::GetGroupSettingsMemberBits, GetGroupSettingsMemberBits);
  table.Register(ScriptOp::GetGroupSettingsNameListCount, GetGroupSettingsInt<GroupNameCount>);
  table.Register(ScriptOp::GetGroupSettingsNameListEntry, GetGroupSettingsNameListEntry);
  table.Register(ScriptOp::GetEventEntityBoundsY, GetEventBoundsY<&ScriptState::eventEntity>);
  table.Register(ScriptOp::GetEventLocationBoundsY, GetEventBoundsY<&ScriptState::eventLocation>);
  table.Register(ScriptOp::GetEventObjectBoundsY, GetEventBoundsY<&ScriptState::eventObject>);
  table.Register(ScriptOp::IsEventEntityLocalPlayer, IsEventEntityLocalPlayer);
  // The getter and setter of a record must name the same kind: 1 for the entity, 0 for the
  // location. If they differed, a flag that was set would read back as 0.
  table.Register(ScriptOp::GetEventEntityFlag, GetEventFlag<&ScriptState::eventEntity, 1>);
  table.Register(ScriptOp::SetEventEntityFlag, SetEventFlag<&ScriptState::eventEntity, 1>);
  table.Register(ScriptOp::GetEventLocationFlag, GetEventFlag<&ScriptState::eventLocation, 0>);
  table.Register(ScriptOp::SetEventLocationFlag, SetEventFlag<&ScriptState::eventLocation, 0>);
}

}  // namespace hlx
