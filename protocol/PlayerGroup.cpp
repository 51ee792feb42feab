/*
 * Decodes a complete player group from one payload and later changes it by lists of numbered
 * operations. Both paths build their result aside, as a fresh group or a staged copy, and move it
 * into place only once decoding or applying has succeeded. Member records and typed variables are
 * read by shared helpers that need the definitions to know a value's encoding. The sequence ties
 * the two paths together: the full group sets it, and an applied update must match it and moves it
 * on by one.
 */
#include "protocol/PlayerGroup.h"

#include <algorithm>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/diag/DiagnosticSink.h"
#include "protocol/GameState.h"
#include "protocol/GroupOperations.h"
#include "protocol/TypedValueCodec.h"

namespace hlx {

namespace {

// Experience counts in tenths, so this cap is 200000000 whole points once SkillFromExperience
// divides by 10.
constexpr uint32_t kTenthsCap = 2000000000u;
// The fewest bytes one record variable can take: its 16-bit id (the value
// itself takes at least one more).
constexpr uint64_t kMinVariableBytes = 2;

uint64_t ReadPlayerGroupU64(ByteBuffer& payload) {
  // The high half is read in its own statement because the operands of | have no fixed evaluation
  // order.
  const uint64_t high = payload.ReadUInt32();
  return (high << 32) | payload.ReadUInt32();
}

SkillValue SkillFromExperience(const SkillDefinition* definition, uint32_t experience) {
  SkillValue skill;
  skill.experience = std::min(experience, kTenthsCap);
  skill.level = definition != nullptr ? SkillLevelFor(*definition, skill.experience / 10) : 0;
  skill.baseLevel = skill.level;
  return skill;
}

}  // namespace

// Thresholds must ascend, since the scan stops at the first one above the input; an equal one
// counts as reached. With firstLevel 1 and thresholds 100, 250 and 500, an input of 300 passes two
// and gives level 3, unless maxLevel is lower.
int32_t SkillLevelFor(const SkillDefinition& definition, uint32_t levelInput) {
  int32_t reached = 0;
  for (uint32_t threshold : definition.thresholds) {
    if (threshold > levelInput) break;
    ++reached;
  }
  return std::min(definition.firstLevel + reached, definition.maxLevel);
}

bool DecodeGroupMember(ByteBuffer& payload, bool withName, GameDefinitions* definitions, PlayerGroupMember& member) {
  if (withName) payload.ReadGameString(member.name);
  const int32_t flags = payload.ReadUInt8();
  member.flag = (flags & 1) != 0;
  member.present = (flags & 2) != 0;
  const int32_t count = payload.ReadUInt8();
  // Checked before any skill is read: a count of 20 needs 80 bytes left.
  if (payload.Failed() || uint64_t(count) * 4 > payload.Remaining()) return false;
  // Skills the definitions do not describe keep their experience, with no
  // level to derive (0).
  const int32_t known = std::max(definitions != nullptr ? definitions->SkillCount() : 0, count);
  member.skills.clear();
  // Every defined skill gets an entry: with 25 defined and 20 sent, the last five are stored with
  // experience 0.
  for (int32_t i = 0; i < known; ++i) {
    const uint32_t experience = i < count ? payload.ReadUInt32() : 0;
    member.skills.push_back(SkillFromExperience(definitions != nullptr ? definitions->FindSkill(i) : nullptr, experience));
  }
  const uint32_t variables = payload.ReadUInt16();
  if (payload.Failed() || variables * kMinVariableBytes > payload.Remaining()) return false;
  for (uint32_t i = 0; i < variables; ++i) {
    int32_t id = 0;
    TypedValue value;
    if (!ReadTypedVariable(definitions, kPlayerGroupVariableDomain, payload, id, value)) return false;
    // A repeated id overwrites the earlier value.
    member.recordVariables[id] = std::move(value);
  }
  member.placeId = payload.ReadUInt16();
  member.rank = payload.ReadUInt8();
  member.status = payload.ReadUInt8();
  member.extraByte = payload.ReadUInt8();
  return !payload.Failed();
}

void PlayerGroup::UpdateTopRank() {
  topRankIndex = -1;
  for (size_t i = 0; i < members.size(); ++i) {
    // Strictly greater keeps the first of equals: ranks 2, 5, 5 give index 1.
    if (topRankIndex == -1 || members[i].rank > members[static_cast<size_t>(topRankIndex)].rank) {
      topRankIndex = static_cast<int16_t>(i);
    }
  }
}

bool ReadTypedVariable(GameDefinitions* definitions, int32_t domain, ByteBuffer& payload, int32_t& id, TypedValue& value,
                       const ScriptVariable** found) {
  id = payload.ReadUInt16();
  if (payload.Failed() || definitions == nullptr) return false;
  const ScriptVariable* variable = definitions->FindVariable(domain, id);
  // Without a definition the value's length is unknown, so nothing after it could be located and
  // the callers give up the whole message.
  if (variable == nullptr) return false;
  const TypedValueCodec* codec = GetTypedValueCodec(static_cast<int32_t>(variable->type));
  if (codec == nullptr) return false;
  codec->Read(value, payload);
  id = variable->id;
  if (found != nullptr) *found = variable;
  return !payload.Failed();
}

bool DecodePlayerGroup(ByteBuffer& payload, int32_t size, GameDefinitions* definitions, std::shared_ptr<PlayerGroup>& group) {
  // Cleared first, so every false return leaves the caller's pointer null.
  group.reset();
  if (size == 0) return true;
  auto fresh = std::make_shared<PlayerGroup>();
  const int32_t format = payload.ReadUInt8();
  if (payload.Failed()) return false;
  // A format above 1 yields a group of default values, with the rest of the payload unread.
  if (format > 1) {
    group = std::move(fresh);
    return true;
  }
  PlayerGroup& g = *fresh;
  const int32_t flags = payload.ReadUInt8();
  g.flag = (flags & 1) != 0;
  g.sequence = static_cast<int32_t>(payload.ReadUInt32());
  g.firstValue = ReadPlayerGroupU64(payload);
  payload.ReadGameString(g.name);
  g.shortValue = payload.ReadUInt16();
  g.secondValue = static_cast<int32_t>(payload.ReadUInt32());
  g.secondWide = ReadPlayerGroupU64(payload);
  const uint32_t memberCount = payload.ReadUInt16();
  // A failed read ends this loop and the two below early; the check after them then rejects the
  // group.
  for (uint32_t i = 0; i < memberCount && !payload.Failed(); ++i) {
    PlayerGroupMember member;
    if (!DecodeGroupMember(payload, (flags & 4) != 0, definitions, member)) return false;
    g.members.push_back(std::move(member));
  }
  const uint32_t nameCount = payload.ReadUInt16();
  for (uint32_t i = 0; i < nameCount && !payload.Failed(); ++i) {
    String name;
    payload.ReadGameString(name);
    g.names.push_back(std::move(name));
  }
  const uint32_t variableCount = payload.ReadUInt16();
  for (uint32_t i = 0; i < variableCount && !payload.Failed(); ++i) {
    int32_t id = 0;
    TypedValue value;
    const ScriptVariable* variable = nullptr;
    if (!ReadTypedVariable(definitions, kPlayerGroupVariableDomain, payload, id, value, &variable)) return false;
    g.variables.SetValue(*variable, value);
  }
  if (payload.Failed()) return false;
  g.UpdateTopRank();
  group = std::move(fresh);
  return true;
}

int32_t ApplyPlayerGroupUpdate(ByteBuffer& payload, GameDefinitions* definitions, PlayerGroup* group) {
  ReadPlayerGroupU64(payload);
  const int32_t updateNumber = static_cast<int32_t>(payload.ReadUInt32());
  // The whole list is decoded before anything is applied, so a message cut
  // short or malformed anywhere changes nothing.
  std::vector<std::unique_ptr<GroupOperation>> operations;
  for (;;) {
    const int32_t code = payload.ReadUInt8();
    if (payload.Failed()) {
      DiagnosticReport(nullptr, __FILE__, __LINE__, "group update %d refused: the list of operations is cut short",
                       updateNumber);
      return 1;
    }
    std::unique_ptr<GroupOperation> operation = MakeGroupOperation(code);
    if (!operation) break;  // 0, or a code above 14, ends the list
    if (!operation->Decode(payload, definitions) || payload.Failed()) {
      DiagnosticReport(nullptr, __FILE__, __LINE__, "group update %d refused: operation %zu (code %d) is cut short or malformed",
                       updateNumber, operations.size(), code);
      return 1;
    }
    operations.push_back(std::move(operation));
  }
  // Reached only with a well-formed list, so a malformed one answers 1 even without a group.
  if (group == nullptr) return 2;
  // A group at sequence 7 takes update 7 and moves to 8; a repeat of update 7 is then skipped.
  if (updateNumber != group->sequence) return 0;
  // Operations apply to a copy: one that names a member or name the group
  // does not have at that point refuses the whole update untouched.
  PlayerGroup staged = *group;
  // Order matters: each operation works on the staged group as the ones before it left it.
  for (size_t i = 0; i < operations.size(); ++i) {
    if (!operations[i]->Apply(staged, definitions)) {
      DiagnosticReport(nullptr, __FILE__, __LINE__, "group update %d refused: operation %zu names an entry the group lacks",
                       updateNumber, i);
      return 1;
    }
  }
  staged.sequence = updateNumber + 1;
  *group = std::move(staged);
  return 0;
}

}  // namespace hlx
