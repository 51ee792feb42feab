// GroupSlots: the two player groups the client holds at once. Each slot has
// a GroupSettings record (name, members with ranks, banned names, options
// and typed group variables, readable by scripts as a variable domain) and a
// GroupChannel (the group's live channel and the members present in it).
// Both are replaced whole by a full packet and edited in place by numbered
// deltas that apply only at the record's update number.
//
// Ownership: the slots hold shared references; a reader holding an old
// record keeps it valid after a replacement. Bounds: decoders read into new
// records or operation lists first, indices outside their lists are ignored
// (deltas) and a payload that runs out drops the packet whole. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/containers/TypedValue.h"
#include "core/text/String.h"
#include "script/vm/Variables.h"

namespace hlx {

class ByteBuffer;

struct GroupMember {
  String name;
  int32_t rank = 0;
  uint32_t bitField = 0;
  int32_t value = 0;
  bool flag = false;
};

// Bits low..high (64-bit mask, so high 31 reaches bit 31) of old replaced
// by the low bits of value; a range outside 0..31 or low > high changes nothing.
uint32_t ReplaceBits(uint32_t old, uint32_t value, int32_t low, int32_t high);

class GroupSettings final : public VariableStorage {
 public:
  // The stored value, else the variable's default.
  const TypedValue& GetValue(const ScriptVariable& variable) override;
  void SetValue(const ScriptVariable& variable, const TypedValue& value) override;
  void UpdateOwner();

  uint32_t updateNumber = 0;
  String name;
  int32_t timeValue = 0;
  int32_t secondValue = 0;
  bool option1 = false;
  int32_t option2 = 0;
  int32_t option3 = 0;
  int32_t option4 = 0;
  bool option5 = false;
  std::vector<GroupMember> members;
  std::vector<int32_t> derivedMembers;  // built by the readers; emptied on add/remove
  int32_t ownerIndex = -1;
  int32_t secondRankIndex = -1;
  std::vector<String> bannedNames;
  std::unordered_map<int32_t, TypedValue> variables;
  // Members by lower-cased name (name, member index); rebuilt by the script
  // operations when its length differs from the member count.
  std::vector<std::pair<String, int32_t>> nameOrder;
};

struct ChannelMember {
  int32_t rank = 0;
  int32_t world = 0;
  uint64_t value = 0;
  String name;
  bool flag = false;
};

struct GroupChannel {
  std::vector<ChannelMember> members;
  std::vector<int32_t> derivedMembers;
  uint64_t updateNumber = 0;
  String name;
  bool optionFlag = false;
  int32_t optionB = 0;
  int32_t optionA = 0;
  // Members by normalised name (name, member index); rebuilt by the script
  // operations when its length differs from the member count.
  std::vector<std::pair<String, int32_t>> nameOrder;
};

struct GroupSlots {
  std::shared_ptr<GroupSettings> settings[2];
  std::shared_ptr<GroupChannel> channels[2];
  std::function<void()> onSlot1ChannelReplaced;  // optional
};

// Decoders: each answers false when the payload ran out or does not follow
// the format (nothing applied).
// Full settings packet: slot index 0/1, the new record (null: clear).
bool DecodeGroupSettings(ByteBuffer& payload, int32_t size, int32_t& slot, std::shared_ptr<GroupSettings>& record);
// Delta: decoded operations applied when the slot's record is at the update number.
bool ApplyGroupSettingsDelta(ByteBuffer& payload, GroupSlots& slots);
bool DecodeGroupChannel(ByteBuffer& payload, int32_t size, int32_t& slot, std::shared_ptr<GroupChannel>& record);
bool ApplyGroupChannelDelta(ByteBuffer& payload, GroupSlots& slots);

}  // namespace hlx
