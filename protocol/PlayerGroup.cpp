#include "protocol/PlayerGroup.h"

#include <algorithm>

#include "core/buffer/ByteBuffer.h"
#include "protocol/GameState.h"
#include "protocol/TypedValueCodec.h"

namespace hlx {

namespace {

constexpr int32_t kGroupVariableDomain = 5;
constexpr uint32_t kTenthsCap = 2000000000u;

uint64_t ReadU64(ByteBuffer& payload) {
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

// A member record; false when malformed (more skills than known, cut short,
// a variable without definition).
bool DecodeMember(ByteBuffer& payload, bool withName, GameDefinitions* definitions, PlayerGroupMember& member) {
  if (withName) payload.ReadGameString(member.name);
  const int32_t flags = payload.ReadUInt8();
  member.flag = (flags & 1) != 0;
  member.present = (flags & 2) != 0;
  const int32_t known = definitions != nullptr ? definitions->SkillCount() : 0;
  const int32_t count = payload.ReadUInt8();
  if (payload.Failed() || count > known) return false;
  member.skills.clear();
  for (int32_t i = 0; i < known; ++i) {
    const uint32_t experience = i < count ? payload.ReadUInt32() : 0;
    member.skills.push_back(SkillFromExperience(definitions->FindSkill(i), experience));
  }
  const uint32_t variables = payload.ReadUInt16();
  for (uint32_t i = 0; i < variables && !payload.Failed(); ++i) {
    int32_t id = 0;
    TypedValue value;
    if (!ReadTypedVariable(definitions, kGroupVariableDomain, payload, id, value)) return false;
    member.recordVariables[id] = std::move(value);
  }
  member.placeId = payload.ReadUInt16();
  member.rank = payload.ReadUInt8();
  member.status = payload.ReadUInt8();
  member.extraByte = payload.ReadUInt8();
  return !payload.Failed();
}

struct GroupOperation {
  int32_t code = 0;
  int32_t index = 0;
  int32_t value = 0;
  PlayerGroupMember member;
  String text;
  TypedValue typed;
};

}  // namespace

int32_t SkillLevelFor(const SkillDefinition& definition, uint32_t levelInput) {
  int32_t reached = 0;
  for (uint32_t threshold : definition.thresholds) {
    if (threshold > levelInput) break;
    ++reached;
  }
  return std::min(definition.firstLevel + reached, definition.maxLevel);
}

void PlayerGroup::UpdateTopRank() {
  topRankIndex = -1;
  for (size_t i = 0; i < members.size(); ++i) {
    if (topRankIndex == -1 || members[i].rank > members[static_cast<size_t>(topRankIndex)].rank) {
      topRankIndex = static_cast<int16_t>(i);
    }
  }
}

bool ReadTypedVariable(GameDefinitions* definitions, int32_t domain, ByteBuffer& payload, int32_t& id, TypedValue& value) {
  id = payload.ReadUInt16();
  if (payload.Failed() || definitions == nullptr) return false;
  const ScriptVariable* variable = definitions->FindVariable(domain, id);
  if (variable == nullptr) return false;
  const TypedValueCodec* codec = GetTypedValueCodec(static_cast<int32_t>(variable->type));
  if (codec == nullptr) return false;
  codec->Read(value, payload);
  id = variable->id;
  return !payload.Failed();
}

bool DecodePlayerGroup(ByteBuffer& payload, int32_t size, GameDefinitions* definitions, std::shared_ptr<PlayerGroup>& group) {
  group.reset();
  if (size == 0) return true;
  auto fresh = std::make_shared<PlayerGroup>();
  const int32_t format = payload.ReadUInt8();
  if (payload.Failed()) return false;
  if (format > 1) {
    group = std::move(fresh);
    return true;
  }
  PlayerGroup& g = *fresh;
  const int32_t flags = payload.ReadUInt8();
  g.flag = (flags & 1) != 0;
  g.sequence = static_cast<int32_t>(payload.ReadUInt32());
  g.firstValue = ReadU64(payload);
  payload.ReadGameString(g.name);
  g.shortValue = payload.ReadUInt16();
  g.secondValue = static_cast<int32_t>(payload.ReadUInt32());
  g.secondWide = ReadU64(payload);
  const uint32_t memberCount = payload.ReadUInt16();
  for (uint32_t i = 0; i < memberCount && !payload.Failed(); ++i) {
    PlayerGroupMember member;
    if (!DecodeMember(payload, (flags & 4) != 0, definitions, member)) return false;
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
    if (!ReadTypedVariable(definitions, kGroupVariableDomain, payload, id, value)) return false;
    g.variables[id] = std::move(value);
  }
  if (payload.Failed()) return false;
  g.UpdateTopRank();
  group = std::move(fresh);
  return true;
}

int32_t ApplyPlayerGroupUpdate(ByteBuffer& payload, GameDefinitions* definitions, PlayerGroup* group) {
  ReadU64(payload);
  const int32_t updateNumber = static_cast<int32_t>(payload.ReadUInt32());
  std::vector<GroupOperation> operations;
  for (;;) {
    GroupOperation op;
    op.code = payload.ReadUInt8();
    if (payload.Failed()) return 1;
    if (op.code == 0 || op.code > 14) break;
    switch (op.code) {
      case 1:
        if (payload.ReadUInt8() == 255 && !DecodeMember(payload, true, definitions, op.member)) return 1;
        break;
      case 3:
        if (payload.ReadUInt8() == 255) payload.ReadGameString(op.text);
        break;
      case 2:
      case 4:
      case 7: op.index = payload.ReadUInt16(); break;
      case 5:
      case 8:
      case 14:
        op.index = payload.ReadUInt16();
        op.value = payload.ReadUInt8();
        break;
      case 6:
        op.index = payload.ReadUInt16();
        op.value = payload.ReadUInt16();
        break;
      case 11:
        op.index = payload.ReadUInt16();
        if (!DecodeMember(payload, false, definitions, op.member)) return 1;
        break;
      case 12: {
        // The id 0xFFFF alone means no variable.
        const uint64_t at = payload.Position();
        if (payload.ReadUInt16() == 0xFFFF) {
          op.index = -1;
          break;
        }
        payload.SetPosition(at);
        if (!ReadTypedVariable(definitions, kGroupVariableDomain, payload, op.index, op.typed)) return 1;
        break;
      }
      case 13: {
        const int32_t id = payload.ReadUInt16();
        op.index = id == 0xFFFF ? -1 : id;
        op.value = id == 0xFFFF ? 0 : static_cast<int32_t>(payload.ReadUInt32());
        break;
      }
      default: break;  // 9, 10: no fields
    }
    if (payload.Failed()) return 1;
    operations.push_back(std::move(op));
  }
  if (group == nullptr) return 2;
  if (updateNumber != group->sequence) return 0;
  // Indices are checked against the list as each operation finds it; an
  // operation outside its list makes the whole update refused untouched.
  PlayerGroup staged = *group;
  for (GroupOperation& op : operations) {
    const bool inMembers = op.index >= 0 && static_cast<size_t>(op.index) < staged.members.size();
    PlayerGroupMember* member = inMembers ? &staged.members[static_cast<size_t>(op.index)] : nullptr;
    const bool needsMember = op.code == 2 || (op.code >= 5 && op.code <= 8) || op.code == 11 || op.code == 14;
    if (needsMember && member == nullptr) return 1;
    switch (op.code) {
      case 1:
        staged.members.push_back(std::move(op.member));
        staged.UpdateTopRank();
        break;
      case 2:
        staged.members.erase(staged.members.begin() + op.index);
        staged.UpdateTopRank();
        break;
      case 3:
        staged.names.push_back(std::move(op.text));
        staged.UpdateTopRank();
        break;
      case 4:
        if (op.index < 0 || static_cast<size_t>(op.index) >= staged.names.size()) return 1;
        staged.names.erase(staged.names.begin() + op.index);
        staged.UpdateTopRank();
        break;
      case 5: member->rank = static_cast<uint8_t>(op.value); break;
      case 6:
        member->present = true;
        member->placeId = static_cast<uint16_t>(op.value);
        break;
      case 7: member->present = false; break;
      case 8: member->status = op.value == 1 ? 1 : 0; break;
      case 9:
      case 10:
        for (PlayerGroupMember& m : staged.members) m.status = op.code == 9 ? 2 : 3;
        break;
      case 11:
        member->skills = std::move(op.member.skills);
        member->flag = op.member.flag;
        member->recordVariables = std::move(op.member.recordVariables);
        break;
      case 12:
        if (op.index != -1) staged.variables[op.index] = std::move(op.typed);
        break;
      case 13: {
        const ScriptVarBit* bits = op.index != -1 && definitions != nullptr ? definitions->FindVarBit(op.index) : nullptr;
        if (bits != nullptr && bits->base && VarBitValueFits(bits->lowBit, bits->highBit, op.value)) {
          auto found = staged.variables.find(bits->base->id);
          const int32_t old = found != staged.variables.end() ? TypedValueAsInt(found->second) : TypedValueAsInt(bits->base->defaultValue);
          staged.variables[bits->base->id].SetInt(WriteVarBitField(old, bits->lowBit, bits->highBit, op.value));
        }
        break;
      }
      case 14: member->extraByte = static_cast<uint8_t>(op.value); break;
      default: break;
    }
  }
  staged.sequence = updateNumber + 1;
  *group = std::move(staged);
  return 0;
}

}  // namespace hlx
