// Member group queries: the group's name, values, texts and members, and a
// member's own variables. Scripts ask only after HasMemberGroup and within
// the counts; a query with no group or an index outside its list ends the
// script with an error instead of reading outside the lists.
#include <cstdint>

#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// The domain whose variable definitions members' variables use.
constexpr uint32_t kPlayerDomain = 0;

const ScriptGroupRecord* Group(ScriptContext& context) {
  return context.memberGroupQueries != nullptr ? context.memberGroupQueries->Group() : nullptr;
}

const ScriptGroupMember* Member(ScriptContext& context, int32_t index) {
  const ScriptGroupRecord* group = Group(context);
  if (group == nullptr || index < 0 || static_cast<size_t>(index) >= group->members.size()) return nullptr;
  return &group->members[static_cast<size_t>(index)];
}

ScriptStatus HasMemberGroup(ScriptContext& context, ScriptState& state) {
  state.PushInt(Group(context) != nullptr ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetMemberGroupName(ScriptContext& context, ScriptState& state) {
  const ScriptGroupRecord* group = Group(context);
  if (group == nullptr) return RaiseScriptError();
  state.PushString(group->name);
  return ScriptStatus::Continue;
}

template <int32_t (*Read)(const ScriptGroupRecord&)>
ScriptStatus PushGroupValue(ScriptContext& context, ScriptState& state) {
  const ScriptGroupRecord* group = Group(context);
  if (group == nullptr) return RaiseScriptError();
  state.PushInt(Read(*group));
  return ScriptStatus::Continue;
}

int32_t Value168(const ScriptGroupRecord& group) { return group.value168; }
int32_t Value42(const ScriptGroupRecord& group) { return group.value42; }
int32_t Byte40(const ScriptGroupRecord& group) { return group.byte40; }
int32_t AgeMinutes(const ScriptGroupRecord& group) { return static_cast<int32_t>(group.timeStamp / 60000u); }
int32_t TextCount(const ScriptGroupRecord& group) { return static_cast<int32_t>(group.texts.size()); }
int32_t MemberCount(const ScriptGroupRecord& group) { return static_cast<int32_t>(group.members.size()); }

int32_t CheckMembers(const ScriptGroupRecord& group) {
  if (group.members.empty()) return 0;
  const int32_t first = group.members[0].status;
  if (first == 2 || first == 3) return first;
  for (const ScriptGroupMember& member : group.members) {
    if (member.status == 0) return 0;
  }
  return 1;
}

ScriptStatus IsMemberGroupValue168(ScriptContext& context, ScriptState& state) {
  const int32_t value = state.PopInt();
  const ScriptGroupRecord* group = Group(context);
  if (group == nullptr) return RaiseScriptError();
  state.PushInt(group->value168 == value ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetMemberGroupAgeSeconds(ScriptContext& context, ScriptState& state) {
  const ScriptGroupRecord* group = Group(context);
  if (group == nullptr) return RaiseScriptError();
  ScriptMemberGroupQueries& queries = *context.memberGroupQueries;
  const uint64_t elapsed = queries.NowMs() - group->timeStamp - static_cast<uint64_t>(queries.LocalPlayerTimeOffset());
  state.PushInt(static_cast<int32_t>(static_cast<int64_t>(elapsed) / 1000));
  return ScriptStatus::Continue;
}

ScriptStatus GetMemberGroupText(ScriptContext& context, ScriptState& state) {
  const int32_t index = state.PopInt();
  const ScriptGroupRecord* group = Group(context);
  if (group == nullptr || index < 0 || static_cast<size_t>(index) >= group->texts.size()) return RaiseScriptError();
  state.PushString(group->texts[static_cast<size_t>(index)]);
  return ScriptStatus::Continue;
}

ScriptStatus GetMemberName(ScriptContext& context, ScriptState& state) {
  const ScriptGroupMember* member = Member(context, state.PopInt());
  if (member == nullptr) return RaiseScriptError();
  state.PushString(member->name);
  return ScriptStatus::Continue;
}

template <int32_t (*Read)(const ScriptGroupMember&)>
ScriptStatus PushMemberValue(ScriptContext& context, ScriptState& state) {
  const ScriptGroupMember* member = Member(context, state.PopInt());
  if (member == nullptr) return RaiseScriptError();
  state.PushInt(Read(*member));
  return ScriptStatus::Continue;
}

int32_t Byte56(const ScriptGroupMember& member) { return member.byte56; }
int32_t Byte60(const ScriptGroupMember& member) { return member.byte60; }
int32_t Byte61(const ScriptGroupMember& member) { return member.byte61; }
int32_t Byte68(const ScriptGroupMember& member) { return member.byte68; }
int32_t Short58(const ScriptGroupMember& member) { return member.short58; }
int32_t Status(const ScriptGroupMember& member) { return member.status; }

ScriptStatus GetMemberSubValue(ScriptContext& context, ScriptState& state) {
  const int32_t which = state.PopInt();
  const int32_t k = state.PopInt();
  const ScriptGroupMember* member = Member(context, state.PopInt());
  if (member == nullptr || k < 0 || static_cast<size_t>(k) >= member->subRecords.size()) return RaiseScriptError();
  const auto& record = member->subRecords[static_cast<size_t>(k)];
  state.PushInt(which == 1 ? record.second : record.first);
  return ScriptStatus::Continue;
}

ScriptStatus GetMemberVariable(ScriptContext& context, ScriptState& state) {
  const int32_t id = state.PopInt();
  const int32_t kind = state.PopInt();
  const int32_t index = state.PopInt();
  if (Member(context, index) == nullptr || context.scriptCache == nullptr) return RaiseScriptError();
  ScriptVariableSource& definitions = context.scriptCache->Files();
  TypedValue value;
  if (kind == 1) {
    const std::shared_ptr<const ScriptVariable> variable = definitions.FindVariableDefinition(kPlayerDomain, id);
    if (variable == nullptr) return RaiseScriptError();
    context.memberGroupQueries->MemberVariable(index, *variable, value);
    if (!PushTypedValue(state, variable->type, value)) return RaiseScriptError();
    return ScriptStatus::Continue;
  }
  const std::shared_ptr<const ScriptVarBit> bits = definitions.FindVarBitDefinition(id);
  if (bits == nullptr || bits->base == nullptr) return RaiseScriptError();
  context.memberGroupQueries->MemberVariable(index, *bits->base, value);
  state.PushInt(ReadVarBitField(TypedValueAsInt(value), bits->lowBit, bits->highBit));
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterMemberGroupOperations(ScriptOpcodeTable& table) {
  using Op = ScriptOp;
  table.Register(Op::HasMemberGroup, &HasMemberGroup);
  table.Register(Op::GetMemberGroupName, &GetMemberGroupName);
  table.Register(Op::GetMemberGroupValue168, &PushGroupValue<&Value168>);
  table.Register(Op::IsMemberGroupValue168, &IsMemberGroupValue168);
  table.Register(Op::GetMemberGroupValue42, &PushGroupValue<&Value42>);
  table.Register(Op::GetMemberGroupByte40, &PushGroupValue<&Byte40>);
  table.Register(Op::GetMemberGroupAgeMinutes, &PushGroupValue<&AgeMinutes>);
  table.Register(Op::GetMemberGroupAgeSeconds, &GetMemberGroupAgeSeconds);
  table.Register(Op::CountMemberGroupTexts, &PushGroupValue<&TextCount>);
  table.Register(Op::GetMemberGroupText, &GetMemberGroupText);
  table.Register(Op::CountMemberGroupMembers, &PushGroupValue<&MemberCount>);
  table.Register(Op::CheckMemberGroupMembers, &PushGroupValue<&CheckMembers>);
  table.Register(Op::GetMemberName, &GetMemberName);
  table.Register(Op::GetMemberByte56, &PushMemberValue<&Byte56>);
  table.Register(Op::GetMemberByte60, &PushMemberValue<&Byte60>);
  table.Register(Op::GetMemberByte61, &PushMemberValue<&Byte61>);
  table.Register(Op::GetMemberByte68, &PushMemberValue<&Byte68>);
  table.Register(Op::GetMemberShort58, &PushMemberValue<&Short58>);
  table.Register(Op::GetMemberStatus, &PushMemberValue<&Status>);
  table.Register(Op::GetMemberSubValue, &GetMemberSubValue);
  table.Register(Op::GetMemberVariable, &GetMemberVariable);
}

}  // namespace hlx
