#include "protocol/GroupOperations.h"

#include "core/buffer/ByteBuffer.h"
#include "protocol/GameState.h"
#include "protocol/PlayerGroup.h"

namespace hlx {

namespace {

// The member an index names, null when the group has no such member.
PlayerGroupMember* GroupMemberAt(PlayerGroup& group, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= group.members.size()) return nullptr;
  return &group.members[static_cast<size_t>(index)];
}

// 1: a marker byte; 255 is followed by a member record with its name. Any
// other marker adds an empty member.
class AddMemberOperation final : public GroupOperation {
 public:
  bool Decode(ByteBuffer& payload, GameDefinitions* definitions) override {
    return payload.ReadUInt8() != 255 || DecodeGroupMember(payload, true, definitions, member_);
  }
  bool Apply(PlayerGroup& group, GameDefinitions*) override {
    group.members.push_back(std::move(member_));
    group.UpdateTopRank();
    return true;
  }

 private:
  PlayerGroupMember member_;
};

// 2: a member index.
class RemoveMemberOperation final : public GroupOperation {
 public:
  bool Decode(ByteBuffer& payload, GameDefinitions*) override {
    index_ = payload.ReadUInt16();
    return true;
  }
  bool Apply(PlayerGroup& group, GameDefinitions*) override {
    if (GroupMemberAt(group, index_) == nullptr) return false;
    group.members.erase(group.members.begin() + index_);
    group.UpdateTopRank();
    return true;
  }

 private:
  int32_t index_ = 0;
};

// 3: a marker byte; 255 is followed by a game-charset name. Any other marker
// adds an empty name.
class AddNameOperation final : public GroupOperation {
 public:
  bool Decode(ByteBuffer& payload, GameDefinitions*) override {
    if (payload.ReadUInt8() == 255) payload.ReadGameString(name_);
    return true;
  }
  bool Apply(PlayerGroup& group, GameDefinitions*) override {
    group.names.push_back(std::move(name_));
    group.UpdateTopRank();
    return true;
  }

 private:
  String name_;
};

// 4: a name index.
class RemoveNameOperation final : public GroupOperation {
 public:
  bool Decode(ByteBuffer& payload, GameDefinitions*) override {
    index_ = payload.ReadUInt16();
    return true;
  }
  bool Apply(PlayerGroup& group, GameDefinitions*) override {
    if (static_cast<size_t>(index_) >= group.names.size()) return false;
    group.names.erase(group.names.begin() + index_);
    group.UpdateTopRank();
    return true;
  }

 private:
  int32_t index_ = 0;
};

// 5, 6, 8 and 14: a member index and one value (a 16-bit place id for 6, a
// byte for the others); 7: a member index alone.
class MemberFieldOperation final : public GroupOperation {
 public:
  explicit MemberFieldOperation(int32_t code) : code_(code) {}
  bool Decode(ByteBuffer& payload, GameDefinitions*) override {
    index_ = payload.ReadUInt16();
    if (code_ == 6) {
      value_ = payload.ReadUInt16();
    } else if (code_ != 7) {
      value_ = payload.ReadUInt8();
    }
    return true;
  }
  bool Apply(PlayerGroup& group, GameDefinitions*) override {
    PlayerGroupMember* member = GroupMemberAt(group, index_);
    if (member == nullptr) return false;
    switch (code_) {
      case 5: member->rank = static_cast<uint8_t>(value_); break;  // topRankIndex waits for the next recount
      case 6:
        member->present = true;
        member->placeId = static_cast<uint16_t>(value_);
        break;
      case 7: member->present = false; break;
      case 8: member->status = value_ == 1 ? 1 : 0; break;
      default: member->extraByte = static_cast<uint8_t>(value_); break;
    }
    return true;
  }

 private:
  int32_t code_;
  int32_t index_ = 0;
  int32_t value_ = 0;
};

// 9 and 10: no fields; every member present now gets status 2 or 3.
class GroupStatusOperation final : public GroupOperation {
 public:
  explicit GroupStatusOperation(int32_t status) : status_(status) {}
  bool Decode(ByteBuffer&, GameDefinitions*) override { return true; }
  bool Apply(PlayerGroup& group, GameDefinitions*) override {
    for (PlayerGroupMember& member : group.members) member.status = status_;
    return true;
  }

 private:
  int32_t status_;
};

// 11: a member index and a member record without name; the member takes the
// record's skills, flag and record variables and keeps everything else.
class UpdateMemberOperation final : public GroupOperation {
 public:
  bool Decode(ByteBuffer& payload, GameDefinitions* definitions) override {
    index_ = payload.ReadUInt16();
    return DecodeGroupMember(payload, false, definitions, record_);
  }
  bool Apply(PlayerGroup& group, GameDefinitions*) override {
    PlayerGroupMember* member = GroupMemberAt(group, index_);
    if (member == nullptr) return false;
    member->skills = std::move(record_.skills);
    member->flag = record_.flag;
    member->recordVariables = std::move(record_.recordVariables);
    return true;
  }

 private:
  int32_t index_ = 0;
  PlayerGroupMember record_;
};

// 12: a variable id and its value in the variable's encoding; the id 0xFFFF
// alone means no variable, and nothing is set.
class SetVariableOperation final : public GroupOperation {
 public:
  bool Decode(ByteBuffer& payload, GameDefinitions* definitions) override {
    const uint64_t at = payload.Position();
    if (payload.ReadUInt16() == 0xFFFF) return true;
    payload.SetPosition(at);
    int32_t id = 0;
    return ReadTypedVariable(definitions, kPlayerGroupVariableDomain, payload, id, value_, &variable_);
  }
  bool Apply(PlayerGroup& group, GameDefinitions*) override {
    if (variable_ != nullptr) group.variables.SetValue(*variable_, value_);
    return true;
  }

 private:
  const ScriptVariable* variable_ = nullptr;
  TypedValue value_;
};

// 13: a bit-field id and a 32-bit value; the id 0xFFFF alone stands for no
// field, which changes no variable.
class SetBitsOperation final : public GroupOperation {
 public:
  bool Decode(ByteBuffer& payload, GameDefinitions*) override {
    const int32_t id = payload.ReadUInt16();
    if (id == 0xFFFF) return true;
    id_ = id;
    value_ = static_cast<int32_t>(payload.ReadUInt32());
    return true;
  }
  bool Apply(PlayerGroup& group, GameDefinitions* definitions) override {
    const ScriptVarBit* bits = id_ != -1 && definitions != nullptr ? definitions->FindVarBit(id_) : nullptr;
    if (bits == nullptr) return true;
    // A value that does not fit leaves the bits, but the base variable is
    // still written (created from its default when the group lacked it).
    bool fitted = false;
    group.variables.SetBits(*bits, value_, fitted);
    return true;
  }

 private:
  int32_t id_ = -1;
  int32_t value_ = 0;
};

}  // namespace

std::unique_ptr<GroupOperation> MakeGroupOperation(int32_t code) {
  switch (code) {
    case 1: return std::make_unique<AddMemberOperation>();
    case 2: return std::make_unique<RemoveMemberOperation>();
    case 3: return std::make_unique<AddNameOperation>();
    case 4: return std::make_unique<RemoveNameOperation>();
    case 5:
    case 6:
    case 7:
    case 8:
    case 14: return std::make_unique<MemberFieldOperation>(code);
    case 9: return std::make_unique<GroupStatusOperation>(2);
    case 10: return std::make_unique<GroupStatusOperation>(3);
    case 11: return std::make_unique<UpdateMemberOperation>();
    case 12: return std::make_unique<SetVariableOperation>();
    case 13: return std::make_unique<SetBitsOperation>();
    default: return nullptr;
  }
}

}  // namespace hlx
