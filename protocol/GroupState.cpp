/*
 * Turns group packets into settings and channel records and edits those records with deltas. The
 * full decoders hand a new record back to the caller, while the delta functions change the record
 * in the slot itself, so anyone sharing that record sees the edits. A delta is first read to its
 * end into an operation list, then checked for a short payload and a matching update number, and
 * only then applied. Settings operations run in message order, channel operations in reverse. In
 * all four functions a leading byte of 1 selects slot 0 and any other value slot 1.
 */
#include "protocol/GroupState.h"

#include <algorithm>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

namespace {

// Reinterprets the byte as two's complement, so 0x7E gives 126 and 0xFF gives -1.
int32_t SignedByte(uint8_t b) { return static_cast<int8_t>(b); }

// The high word is read in a statement of its own because C++ does not fix the order in which the
// two operands of | are evaluated.
uint64_t ReadU64(ByteBuffer& payload) {
  const uint64_t high = payload.ReadUInt32();
  return (high << 32) | payload.ReadUInt32();
}

String ReadText(ByteBuffer& payload) {
  String text;
  payload.ReadGameString(text);
  return text;
}

// The caller checks the index first; erase has no bounds check. Later entries move down by one, so
// stored indices past this point go stale.
template <class Record>
void EraseAt(std::vector<Record>& list, size_t index) {
  list.erase(list.begin() + static_cast<ptrdiff_t>(index));
}

}  // namespace

// With old 0xFF, value 5, low 4 and high 7 the mask is 0xF0 and the result 0x5F. Bits of value
// beyond the range's width are cut off by the mask.
uint32_t ReplaceBits(uint32_t old, uint32_t value, int32_t low, int32_t high) {
  if (low < 0 || high > 31 || low > high) return old;
  // A full range 0..31 shifts by 32, which is defined for a 64-bit operand but not for a 32-bit
  // one.
  const uint64_t mask = ((uint64_t{1} << (high - low + 1)) - 1) << low;
  return static_cast<uint32_t>((old & ~mask) | ((uint64_t{value} << low) & mask));
}

// The result refers either into the map or into the caller's variable definition, so it must not
// be kept beyond the life of either. A lookup does not create an entry.
const TypedValue& GroupSettings::GetValue(const ScriptVariable& variable) {
  auto found = variables.find(variable.id);
  return found != variables.end() ? found->second : variable.defaultValue;
}

void GroupSettings::SetValue(const ScriptVariable& variable, const TypedValue& value) { variables[variable.id] = value; }

// Recomputes both indices from the ranks and raises the chosen owner to rank 126. The highest rank
// wins, and the first member wins a tie. Ranks 100, 125, 125 give owner 1, whose rank becomes 126,
// and secondRankIndex 2. Call it after ranks change or members are erased, since both indices are
// positions in the list.
void GroupSettings::UpdateOwner() {
  ownerIndex = -1;
  secondRankIndex = -1;
  if (members.empty()) return;
  // A sole member becomes owner whatever its rank was.
  if (members.size() == 1) {
    ownerIndex = 0;
    members[0].rank = 126;
    return;
  }
  int32_t best = members[0].rank;
  int32_t index = 0;
  for (size_t i = 1; i < members.size(); ++i) {
    const int32_t rank = members[i].rank;
    if (rank > best) {
      // A leader of rank 125 that is overtaken becomes the second-rank member, replacing a later
      // 125 found meanwhile: ranks 125, 125, 126 end with secondRankIndex 0, not 1.
      if (best == 125) secondRankIndex = index;
      best = rank;
      index = static_cast<int32_t>(i);
    } else if (secondRankIndex == -1 && rank == 125) {
      secondRankIndex = static_cast<int32_t>(i);
    }
  }
  ownerIndex = index;
  members[static_cast<size_t>(index)].rank = 126;
}

// Returns true with a null record for a one-byte packet, and true with a default record for a
// version or flags it does not read further. The record is handed out before its fields are read,
// so on false it may be partly filled and the caller must check the result first.
bool DecodeGroupSettings(ByteBuffer& payload, int32_t size, int32_t& slot, std::shared_ptr<GroupSettings>& record) {
  slot = payload.ReadUInt8() == 1 ? 0 : 1;
  record.reset();
  if (payload.Failed()) return false;
  if (size == 1) return true;
  auto settings = std::make_shared<GroupSettings>();
  record = settings;
  const int32_t version = payload.ReadUInt8();
  if (payload.Failed()) return false;
  if (version < 1 || version > 6) return true;  // an empty record
  const int32_t flags = payload.ReadUInt8();
  if (payload.Failed()) return false;
  // Continues only when bit 0 is clear and bit 1 is set.
  if ((flags & 1) != 0 || (flags & 2) == 0) return true;
  GroupSettings& s = *settings;
  s.updateNumber = payload.ReadUInt32();
  uint32_t time = payload.ReadUInt32();
  // Zero is kept as zero in the older versions instead of being shifted by the offset.
  if (version <= 3 && time != 0) time += 16912800u;
  s.timeValue = static_cast<int32_t>(time);
  // Both counts come before the name, though the lists they size follow much later; the reads must
  // keep this order.
  const uint32_t memberCount = payload.ReadUInt16();
  const uint32_t bannedCount = payload.ReadUInt8();
  s.name = ReadText(payload);
  s.secondValue = version >= 4 ? static_cast<int32_t>(payload.ReadUInt32()) : 0;
  s.option1 = payload.ReadUInt8() == 1;
  s.option2 = SignedByte(payload.ReadUInt8());
  s.option3 = SignedByte(payload.ReadUInt8());
  s.option4 = SignedByte(payload.ReadUInt8());
  s.option5 = payload.ReadUInt8() == 1;
  if (payload.Failed()) return false;
  // Testing Failed on each pass ends the loop soon after the payload runs out, however large the
  // count is. Fields that a version lacks get zero or false without consuming bytes.
  for (uint32_t i = 0; i < memberCount && !payload.Failed(); ++i) {
    GroupMember member;
    member.name = ReadText(payload);
    member.rank = SignedByte(payload.ReadUInt8());
    member.bitField = version >= 2 ? payload.ReadUInt32() : 0;
    member.value = version >= 5 ? payload.ReadUInt16() : 0;
    member.flag = version >= 6 ? payload.ReadUInt8() == 1 : false;
    s.members.push_back(std::move(member));
  }
  // Runs once all members are in, as the owner depends on the whole list. An empty list keeps both
  // indices at their initial -1.
  if (memberCount != 0) s.UpdateOwner();
  for (uint32_t i = 0; i < bannedCount && !payload.Failed(); ++i) s.bannedNames.push_back(ReadText(payload));
  if (version >= 3) {
    const uint32_t count = payload.ReadUInt16();
    for (uint32_t i = 0; i < count && !payload.Failed(); ++i) {
      // The top two bits give the value's type and the low 30 the variable id: 0x40000005 is a
      // 64-bit value for id 5. Type 3 reads nothing more and stores a default TypedValue. A
      // repeated id overwrites the earlier value.
      const uint32_t header = payload.ReadUInt32();
      const int32_t id = static_cast<int32_t>(header & 0x3FFFFFFFu);
      TypedValue value;
      switch (header >> 30) {
        case 0: value.SetInt(static_cast<int32_t>(payload.ReadUInt32())); break;
        case 1: value.SetInt64(static_cast<int64_t>(ReadU64(payload))); break;
        case 2: {
          String text = ReadText(payload);
          value.TakeString(text);
          break;
        }
        default: break;
      }
      s.variables[id] = std::move(value);
    }
  }
  return !payload.Failed();
}

namespace {

// One record serves all operation types, so a field's meaning depends on type: index is a list
// position or a variable id, and name holds a member, banned or group name or a string variable's
// text.
struct SettingsOperation {
  int32_t type = 0;
  int32_t index = 0;
  int32_t rank = 0;
  String name;
  uint32_t value = 0;
  uint64_t wide = 0;
  int32_t low = 0;
  int32_t high = 0;
  bool options[2] = {};
  int32_t optionValues[3] = {};
};

// Indices refer to the list as the earlier operations of the same message left it. One that is out
// of range makes its operation do nothing, and the rest still run.
void ApplySettingsOperation(GroupSettings& s, const SettingsOperation& op) {
  const auto inMembers = [&](int32_t index) { return index >= 0 && static_cast<size_t>(index) < s.members.size(); };
  switch (op.type) {
    case 1:
    case 13:
      if (!op.name.IsEmpty()) {
        GroupMember member;
        member.name = op.name;
        // The new member gets rank 126 when no owner index is set, otherwise 0.
        member.rank = s.ownerIndex == -1 ? 126 : 0;
        member.value = op.type == 13 ? static_cast<int32_t>(op.value) : 0;
        s.members.push_back(std::move(member));
        s.derivedMembers.clear();
      }
      break;
    case 2:
      if (inMembers(op.index)) {
        s.members[static_cast<size_t>(op.index)].rank = op.rank;
        // A changed rank can move ownership: with ranks 126 and 100, setting member 0 to 50 makes
        // member 1 the owner and raises it to 126.
        s.UpdateOwner();
      }
      break;
    case 3:
      if (!op.name.IsEmpty()) s.bannedNames.push_back(op.name);
      break;
    case 4:
      s.option1 = op.options[0];
      s.option2 = op.optionValues[0];
      s.option3 = op.optionValues[1];
      s.option4 = op.optionValues[2];
      s.option5 = op.options[1];
      break;
    case 5:
      if (inMembers(op.index)) {
        EraseAt(s.members, static_cast<size_t>(op.index));
        s.derivedMembers.clear();
        // Erasing shifts later members down and may remove the owner itself, so the stored indices
        // have to be found again.
        s.UpdateOwner();
      }
      break;
    case 6:
      if (op.index >= 0 && static_cast<size_t>(op.index) < s.bannedNames.size()) EraseAt(s.bannedNames, static_cast<size_t>(op.index));
      break;
    case 7:
      if (inMembers(op.index)) {
        GroupMember& member = s.members[static_cast<size_t>(op.index)];
        const uint32_t replaced = ReplaceBits(member.bitField, op.value, op.low, op.high);
        if (replaced != member.bitField) member.bitField = replaced;
      }
      break;
    case 8: s.variables[op.index].SetInt(static_cast<int32_t>(op.value)); break;
    case 9: s.variables[op.index].SetInt64(static_cast<int64_t>(op.wide)); break;
    case 10: s.variables[op.index].SetString(op.name); break;
    case 11: {
      auto found = s.variables.find(op.index);
      // A variable not yet stored counts as 0. The entry is written even when the bit range is
      // invalid, in which case it receives the old value unchanged.
      const uint32_t old = found != s.variables.end() ? static_cast<uint32_t>(TypedValueAsInt(found->second)) : 0;
      s.variables[op.index].SetInt(static_cast<int32_t>(ReplaceBits(old, op.value, op.low, op.high)));
      break;
    }
    case 12:
      s.name = op.name;
      s.secondValue = static_cast<int32_t>(op.value);
      break;
    case 14:
      if (inMembers(op.index)) s.members[static_cast<size_t>(op.index)].flag = op.options[0];
      break;
    default: break;
  }
}

}  // namespace

// Returns false only for a payload that runs out. A delta for an empty slot or another update
// number is read, ignored and still answered with true.
bool ApplyGroupSettingsDelta(ByteBuffer& payload, GroupSlots& slots) {
  const int32_t slot = payload.ReadUInt8() == 1 ? 0 : 1;
  ReadU64(payload);
  const uint32_t updateNumber = payload.ReadUInt32();
  std::vector<SettingsOperation> operations;
  while (!payload.Failed()) {
    SettingsOperation op;
    op.type = payload.ReadUInt8();
    // Type 0 ends the list, and so does a type above 14; operations read before it are kept.
    if (op.type == 0 || op.type > 14) break;
    // These three types carry a marker byte, and without 255 no fields follow, so reading goes
    // straight on to the next type.
    if ((op.type == 1 || op.type == 3 || op.type == 13) && payload.ReadUInt8() != 255) continue;
    switch (op.type) {
      case 1:
      case 3: op.name = ReadText(payload); break;
      case 13:
        op.name = ReadText(payload);
        op.value = payload.ReadUInt16();
        break;
      case 2:
        op.index = payload.ReadUInt16();
        op.rank = SignedByte(payload.ReadUInt8());
        break;
      case 4:
        op.options[0] = payload.ReadUInt8() == 1;
        for (int32_t& v : op.optionValues) v = SignedByte(payload.ReadUInt8());
        op.options[1] = payload.ReadUInt8() == 1;
        break;
      case 5:
      case 6: op.index = payload.ReadUInt16(); break;
      case 7:
      case 11:
        // Type 7 names a member by a 16-bit index, type 11 a variable by a 32-bit id; the
        // remaining fields are the same.
        op.index = op.type == 7 ? payload.ReadUInt16() : static_cast<int32_t>(payload.ReadUInt32());
        op.value = payload.ReadUInt32();
        op.low = payload.ReadUInt8();
        op.high = payload.ReadUInt8();
        break;
      case 8:
        op.index = static_cast<int32_t>(payload.ReadUInt32());
        op.value = payload.ReadUInt32();
        break;
      case 9:
        op.index = static_cast<int32_t>(payload.ReadUInt32());
        op.wide = ReadU64(payload);
        break;
      case 10:
        op.index = static_cast<int32_t>(payload.ReadUInt32());
        op.name = ReadText(payload);
        break;
      case 12:
        op.name = ReadText(payload);
        op.value = payload.ReadUInt32();
        break;
      case 14:
        op.index = payload.ReadUInt16();
        op.options[0] = payload.ReadUInt8() == 1;
        break;
      default: break;
    }
    operations.push_back(std::move(op));
  }
  if (payload.Failed()) return false;
  GroupSettings* settings = slots.settings[slot].get();
  if (settings == nullptr || settings->updateNumber != updateNumber) return true;
  for (const SettingsOperation& op : operations) ApplySettingsOperation(*settings, op);
  // Counts once per message, not per operation. A record at 7 accepts delta 7 and moves to 8, so
  // the same delta arriving again is ignored.
  ++settings->updateNumber;
  return true;
}

// Unlike the settings decoder, it refuses unexpected flags with false, and it sets the record only
// at the end, so a failure leaves it null.
bool DecodeGroupChannel(ByteBuffer& payload, int32_t size, int32_t& slot, std::shared_ptr<GroupChannel>& record) {
  slot = payload.ReadUInt8() == 1 ? 0 : 1;
  record.reset();
  if (payload.Failed()) return false;
  if (size == 1) return true;
  const int32_t flags = payload.ReadUInt8();
  if (payload.Failed() || (flags & 1) != 0 || (flags & 2) == 0) return false;
  // The version byte is present only when bit 2 of the flags is set; otherwise version 2 applies,
  // whose members have no flag byte.
  const int32_t version = (flags & 4) != 0 ? payload.ReadUInt8() : 2;
  auto channel = std::make_shared<GroupChannel>();
  ReadU64(payload);
  channel->updateNumber = ReadU64(payload);
  channel->name = ReadText(payload);
  channel->optionFlag = payload.ReadUInt8() == 1;
  channel->optionA = SignedByte(payload.ReadUInt8());
  channel->optionB = SignedByte(payload.ReadUInt8());
  const uint32_t count = payload.ReadUInt16();
  if (payload.Failed()) return false;
  // Each member takes at least four bytes: reserve no more than the payload can hold.
  channel->members.reserve(std::min<uint64_t>(count, payload.Remaining() / 4));
  for (uint32_t i = 0; i < count && !payload.Failed(); ++i) {
    ChannelMember member;
    member.name = ReadText(payload);
    member.rank = SignedByte(payload.ReadUInt8());
    member.world = payload.ReadUInt16();
    member.flag = version >= 3 ? payload.ReadUInt8() == 1 : false;
    channel->members.push_back(std::move(member));
  }
  if (payload.Failed()) return false;
  record = std::move(channel);
  return true;
}

namespace {

// For type 4 the member's name field carries the channel's new name.
struct ChannelOperation {
  int32_t type = 0;
  int32_t index = 0;
  ChannelMember member;
  bool optionFlag = false;
  int32_t optionB = 0;
  int32_t optionA = 0;
};

}  // namespace

bool ApplyGroupChannelDelta(ByteBuffer& payload, GroupSlots& slots) {
  const int32_t slot = payload.ReadUInt8() == 1 ? 0 : 1;
  ReadU64(payload);
  const uint64_t updateNumber = ReadU64(payload);
  std::vector<ChannelOperation> operations;
  while (!payload.Failed()) {
    ChannelOperation op;
    op.type = payload.ReadUInt8();
    if (op.type != 1 && op.type != 3 && op.type != 4 && op.type != 5) break;
    // A break inside the switch leaves only the switch, so this flag tells the code after it
    // whether to store the operation.
    bool keep = true;
    switch (op.type) {
      case 1:
        if (payload.ReadUInt8() != 255) {
          keep = false;
          break;
        }
        // World comes before rank here, the reverse of the full packet. No flag is read, so an
        // added member starts with false.
        op.member.name = ReadText(payload);
        op.member.world = payload.ReadUInt16();
        op.member.rank = SignedByte(payload.ReadUInt8());
        op.member.value = ReadU64(payload);
        break;
      case 3:
        op.index = payload.ReadUInt16();
        payload.ReadUInt8();
        // The marker comes last for a removal, so all its fields are consumed even when it is
        // dropped.
        keep = payload.ReadUInt8() == 255;
        break;
      case 4:
        op.member.name = ReadText(payload);
        op.optionFlag = payload.ReadUInt8() == 1;
        op.optionB = SignedByte(payload.ReadUInt8());
        op.optionA = SignedByte(payload.ReadUInt8());
        break;
      default:
        payload.ReadUInt8();
        op.index = payload.ReadUInt16();
        op.member.rank = SignedByte(payload.ReadUInt8());
        op.member.world = payload.ReadUInt16();
        op.member.value = ReadU64(payload);
        op.member.name = ReadText(payload);
        op.member.flag = payload.ReadUInt8() == 1;
        break;
    }
    if (keep) operations.push_back(std::move(op));
  }
  if (payload.Failed()) return false;
  // Without a channel in slot 0 the delta is ignored, even when it names slot 1.
  if (!slots.channels[0]) return true;
  GroupChannel* channel = slots.channels[slot].get();
  if (channel == nullptr || channel->updateNumber != updateNumber) return true;
  // The last operation read is applied first, so indices must be understood that way. With members
  // A, B, C, the removals 0 then 2 take out C and then A, leaving B; in message order index 2
  // would already be out of range.
  for (auto it = operations.rbegin(); it != operations.rend(); ++it) {
    const ChannelOperation& op = *it;
    const bool inRange = op.index >= 0 && static_cast<size_t>(op.index) < channel->members.size();
    switch (op.type) {
      case 1:
        channel->members.push_back(op.member);
        channel->derivedMembers.clear();
        break;
      case 3:
        if (inRange) {
          EraseAt(channel->members, static_cast<size_t>(op.index));
          channel->derivedMembers.clear();
        }
        break;
      case 4:
        channel->name = op.member.name;
        channel->optionFlag = op.optionFlag;
        channel->optionB = op.optionB;
        channel->optionA = op.optionA;
        break;
      default:
        // Overwrites the whole entry with the operation's member. Positions do not move, and
        // derivedMembers is left as it was.
        if (inRange) channel->members[static_cast<size_t>(op.index)] = op.member;
        break;
    }
  }
  ++channel->updateNumber;
  return true;
}

}  // namespace hlx
