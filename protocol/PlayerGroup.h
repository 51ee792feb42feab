// PlayerGroup: the player group (zone) the client is in: header values,
// members with their skills and variables, a list of names, the group
// variables and the update number that the next group update must carry.
// Packet 151 builds a whole new group and swaps it in; the group update
// packet applies a list of numbered operations (GroupOperations.h) in place.
//
// Ownership: the GameState holds the group by shared reference; each member
// owns its skill values and its two variable maps. Bounds: a member record
// announcing more skills than the definitions know or more values than the
// bytes left can hold, an index outside its list, a variable without
// definition or a message cut short drops the packet whole (nothing applied,
// the reason reported to the diagnostic sink). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/containers/TypedValue.h"
#include "core/text/String.h"
#include "script/vm/Variables.h"

namespace hlx {

class ByteBuffer;
class GameDefinitions;

// The definition domain of the group's variables and member variables.
constexpr int32_t kPlayerGroupVariableDomain = 5;

struct SkillValue {
  uint32_t experience = 0;
  int32_t level = 0;
  int32_t baseLevel = 0;
};

struct PlayerGroupMember {
  std::vector<SkillValue> skills;
  String name;
  bool flag = false;
  uint16_t placeId = 0;
  bool present = false;
  uint8_t rank = 0;
  int32_t status = 0;
  uint8_t extraByte = 0;
  std::unordered_map<int32_t, TypedValue> memberVariables;  // the zone variable maps
  std::unordered_map<int32_t, TypedValue> recordVariables;
};

struct PlayerGroup {
  // Index of the first member with the highest rank (unsigned), -1 when none.
  void UpdateTopRank();

  uint64_t firstValue = 0;
  String name;
  bool flag = false;
  uint16_t shortValue = 0;
  VariableDomain variables;  // the group's variables and their bit fields
  std::vector<PlayerGroupMember> members;
  std::vector<String> names;
  int16_t topRankIndex = -1;
  int32_t sequence = 0;
  int32_t secondValue = 0;
  uint64_t secondWide = 0;
};

// One typed variable: a 16-bit id and the value in its definition's
// encoding; false when the definition is missing or the payload ran out.
// The definition found is handed out through `found` when asked for.
bool ReadTypedVariable(GameDefinitions* definitions, int32_t domain, ByteBuffer& payload, int32_t& id, TypedValue& value,
                       const ScriptVariable** found = nullptr);

// A member record, with its name first when withName; false when it is cut
// short, announces more skills than the definitions know or more values than
// the bytes left can hold, or holds a variable without definition.
bool DecodeGroupMember(ByteBuffer& payload, bool withName, GameDefinitions* definitions, PlayerGroupMember& member);

// Packet 151: a new group (null for an empty payload); false: malformed.
bool DecodePlayerGroup(ByteBuffer& payload, int32_t size, GameDefinitions* definitions, std::shared_ptr<PlayerGroup>& group);
// The group update: decoded whole, then applied when the group is at its
// update number. Answers 0 applied or skipped, 1 malformed, 2 no group.
int32_t ApplyPlayerGroupUpdate(ByteBuffer& payload, GameDefinitions* definitions, PlayerGroup* group);

}  // namespace hlx
