// The two group channels and the two group settings records the server
// assigns: a script selects one channel (the bound list) or one settings
// record (the bound variables, also the domain of group settings variables)
// for its execution state, then reads its members, their names in name
// order, and asks the server about a member.
//
// Reads of a bound record that is missing, or of a member index outside the
// list, answer the neutral value (0, -1 or an empty text); only the entry
// reads by index raise the script error, as scripts expect. Main thread
// only, like every script operation.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/text/TextEncoding.h"
#include "ops/ClientRequest.h"
#include "ops/GameStateOperations.h"
#include "protocol/GameState.h"
#include "protocol/GroupState.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// Request numbers for SendMemberRequest. Request 6 carries a channel selector, while 53 and 39
// always concern the first channel and have none.
constexpr int32_t kGroupMemberRequest = 6;
constexpr int32_t kGroupMemberFlagRequest = 53;
constexpr int32_t kFirstGroupMemberRequest = 39;
// The rank that marks a member the two plain requests may be sent for. Members with another rank
// are passed over without an error.
constexpr int32_t kGroupNoMemberValue = -1;

// Points into the bound game state and owns nothing. Without a game it is null, which the callers
// treat like an empty slot.
GroupSlots* GroupSlotsOfGame() {
  GameState* game = BoundGameStateHosts().game;
  return game != nullptr ? &game->groups : nullptr;
}

// The cast is unchecked, so anything stored in boundList has to be a GroupChannel.
// SelectGroupChannel keeps to this.
GroupChannel* BoundChannel(ScriptState& state) { return static_cast<GroupChannel*>(state.boundList.get()); }

// The cast is checked, so a bound record of another type gives null and is read as if nothing were
// bound.
GroupSettings* BoundSettings(ScriptState& state) {
  return dynamic_cast<GroupSettings*>(state.boundVariables.get());
}

// Once this is true, callers may use the channel and the member without further tests. It is false
// for a null channel, a negative index and an empty list.
bool ChannelIndexValid(const GroupChannel* channel, int32_t index) {
  return channel != nullptr && index >= 0 && static_cast<size_t>(index) < channel->members.size();
}

// Slot must be 0 or 1, as it isn't checked here. An empty slot pushes 0 and leaves the earlier
// binding in place, so a script that ignores the answer goes on reading the channel it had before.
// On success the state shares ownership, and the channel stays alive for it even if the slot is
// given another one.
ScriptStatus SelectGroupChannel(ScriptState& state, int32_t slot) {
  GroupSlots* slots = GroupSlotsOfGame();
  std::shared_ptr<GroupChannel> channel = slots != nullptr ? slots->channels[slot] : nullptr;
  if (channel == nullptr) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  state.boundList = std::move(channel);
  state.PushInt(1);
  return ScriptStatus::Continue;
}

ScriptStatus SelectFirstGroupChannel(ScriptContext&, ScriptState& state) { return SelectGroupChannel(state, 0); }
ScriptStatus SelectSecondGroupChannel(ScriptContext&, ScriptState& state) { return SelectGroupChannel(state, 1); }

// The group settings variables of the rest of this run read the selected
// record: it is bound as their domain at once, and again by the runner at
// the next run of this state.
constexpr uint32_t kGroupSettingsDomain = 7;

// Answers like SelectGroupChannel, 1 when bound and 0 with the old binding kept, but has two
// things to bind: the record and the variable domain that reads from it.
ScriptStatus SelectGroupSettings(ScriptState& state, int32_t slot) {
  GroupSlots* slots = GroupSlotsOfGame();
  std::shared_ptr<GroupSettings> settings = slots != nullptr ? slots->settings[slot] : nullptr;
  if (settings == nullptr) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  // Has to come before the move below, which leaves settings null. The domain gets a bare pointer,
  // and boundVariables is what keeps the record alive behind it.
  state.domainBindings.Bind(kGroupSettingsDomain, settings.get());
  state.boundVariables = std::move(settings);
  state.PushInt(1);
  return ScriptStatus::Continue;
}

ScriptStatus SelectFirstGroupSettings(ScriptContext&, ScriptState& state) { return SelectGroupSettings(state, 0); }
ScriptStatus SelectSecondGroupSettings(ScriptContext&, ScriptState& state) { return SelectGroupSettings(state, 1); }

// A channel without members and no channel at all both give 0.
ScriptStatus CountBoundChannelMembers(ScriptContext&, ScriptState& state) {
  const GroupChannel* channel = BoundChannel(state);
  state.PushInt(channel != nullptr ? static_cast<int32_t>(channel->members.size()) : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetBoundChannelCounterA(ScriptContext&, ScriptState& state) {
  const GroupChannel* channel = BoundChannel(state);
  state.PushInt(channel != nullptr ? channel->optionA : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetBoundChannelCounterB(ScriptContext&, ScriptState& state) {
  const GroupChannel* channel = BoundChannel(state);
  state.PushInt(channel != nullptr ? channel->optionB : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetBoundChannelName(ScriptContext&, ScriptState& state) {
  const GroupChannel* channel = BoundChannel(state);
  state.PushString(channel != nullptr ? String(channel->name.View()) : String());
  return ScriptStatus::Continue;
}

// Compares names exactly, with letter case, and pushes the index of the first match or -1. With
// the same name at 2 and 5, the answer is 2.
ScriptStatus FindBoundChannelMember(ScriptContext&, ScriptState& state) {
  // Copied into a string of its own, so the comparison below doesn't depend on how long the popped
  // text lives.
  const std::string name(state.PopString().View());
  const GroupChannel* channel = BoundChannel(state);
  int32_t found = -1;
  if (channel != nullptr) {
    // Charged for the whole list before the search, so an early match costs the script as much as
    // a miss.
    state.ChargeElements(channel->members.size());
    for (size_t i = 0; i < channel->members.size(); ++i) {
      if (channel->members[i].name.View() == name) {
        found = static_cast<int32_t>(i);
        break;
      }
    }
  }
  state.PushInt(found);
  return ScriptStatus::Continue;
}

// Writes the parts in a fixed order: selector byte, 16-bit index, flag byte, name. A negative
// selector or flag means that the byte is left out, not sent as a value. For index 4 in the first
// channel, request 6 writes 1, then 4, then the name, while request 53 with the flag set writes 4,
// then 1, then the name.
void SendMemberRequest(ScriptContext& context, int32_t number, int32_t selector, int32_t index, int32_t flag,
                       const ChannelMember& member) {
  ClientRequest request(number, ClientRequest::kByteLength);
  if (selector >= 0) request.Payload().WriteUInt8(static_cast<uint32_t>(selector));
  request.Payload().WriteUInt16(static_cast<uint32_t>(index));
  if (flag >= 0) request.Payload().WriteUInt8(static_cast<uint32_t>(flag));
  request.WriteGameString(member.name);
  request.Send(context);
}

// Chooses between the two slots by what is bound, but takes the members from the slot. If the
// server has replaced the first channel since it was bound, the pointers differ and the second
// slot is used.
ScriptStatus SendGroupMemberRequest(ScriptContext& context, ScriptState& state) {
  const int32_t index = state.PopInt();
  GroupSlots* slots = GroupSlotsOfGame();
  if (slots == nullptr) return ScriptStatus::Continue;
  // The first channel when it is the one bound, else the second (also when
  // nothing is bound).
  const bool first = state.boundList != nullptr && state.boundList.get() == slots->channels[0].get();
  const GroupChannel* channel = slots->channels[first ? 0 : 1].get();
  if (!ChannelIndexValid(channel, index)) return ScriptStatus::Continue;
  const ChannelMember& member = channel->members[static_cast<size_t>(index)];
  if (member.rank != kGroupNoMemberValue) return ScriptStatus::Continue;
  // The selector runs against the slot numbers: slot 0 is sent as 1 and slot 1 as 0.
  SendMemberRequest(context, kGroupMemberRequest, first ? 1 : 0, index, -1, member);
  return ScriptStatus::Continue;
}

// Works on the first channel whatever the script has bound, and has no rank test, so a member of
// any rank can be sent. The flag is on top of the stack, above the index.
ScriptStatus SendFirstGroupMemberFlag(ScriptContext& context, ScriptState& state) {
  const int32_t flag = state.PopInt();
  const int32_t index = state.PopInt();
  GroupSlots* slots = GroupSlotsOfGame();
  const GroupChannel* channel = slots != nullptr ? slots->channels[0].get() : nullptr;
  if (!ChannelIndexValid(channel, index)) return ScriptStatus::Continue;
  // Only a flag of exactly 1 is sent as 1; a 2 or a -1 goes out as 0. The value never reaches the
  // negative that would drop the byte.
  SendMemberRequest(context, kGroupMemberFlagRequest, -1, index, flag == 1 ? 1 : 0,
                    channel->members[static_cast<size_t>(index)]);
  return ScriptStatus::Continue;
}

// Like SendGroupMemberRequest, with the rank test, but fixed to the first channel, so no selector
// is needed.
ScriptStatus SendFirstGroupMemberRequest(ScriptContext& context, ScriptState& state) {
  const int32_t index = state.PopInt();
  GroupSlots* slots = GroupSlotsOfGame();
  const GroupChannel* channel = slots != nullptr ? slots->channels[0].get() : nullptr;
  if (!ChannelIndexValid(channel, index)) return ScriptStatus::Continue;
  const ChannelMember& member = channel->members[static_cast<size_t>(index)];
  if (member.rank != kGroupNoMemberValue) return ScriptStatus::Continue;
  SendMemberRequest(context, kFirstGroupMemberRequest, -1, index, -1, member);
  return ScriptStatus::Continue;
}

// Entry j of the bound list: a missing list or an index outside it leaves
// the neutral value and raises the script error.
ScriptStatus GetBoundListEntryFirstNumber(ScriptContext&, ScriptState& state) {
  const int32_t index = state.PopInt();
  const GroupChannel* channel = BoundChannel(state);
  if (!ChannelIndexValid(channel, index)) {
    // Pushed before the error is raised, so the op leaves one result on the stack on both paths.
    state.PushInt(-1);
    return RaiseScriptError();
  }
  state.PushInt(channel->members[static_cast<size_t>(index)].rank);
  return ScriptStatus::Continue;
}

ScriptStatus GetBoundListEntrySecondNumber(ScriptContext&, ScriptState& state) {
  const int32_t index = state.PopInt();
  const GroupChannel* channel = BoundChannel(state);
  if (!ChannelIndexValid(channel, index)) {
    state.PushInt(-1);
    return RaiseScriptError();
  }
  state.PushInt(channel->members[static_cast<size_t>(index)].world);
  return ScriptStatus::Continue;
}

// The neutral value must be a text here, since the result goes to the string side of the script's
// state and not to the integers.
ScriptStatus GetBoundListEntryText(ScriptContext&, ScriptState& state) {
  const int32_t index = state.PopInt();
  const GroupChannel* channel = BoundChannel(state);
  if (!ChannelIndexValid(channel, index)) {
    state.PushString(String());
    return RaiseScriptError();
  }
  state.PushString(String(channel->members[static_cast<size_t>(index)].name.View()));
  return ScriptStatus::Continue;
}

// The settings counterpart of FindBoundChannelMember. The match is exact, although the name order
// below ignores letter case, and the result is an index into the members, not a position in that
// order.
ScriptStatus FindBoundMemberByName(ScriptContext&, ScriptState& state) {
  const std::string name(state.PopString().View());
  const GroupSettings* settings = BoundSettings(state);
  int32_t found = -1;
  if (settings != nullptr) {
    state.ChargeElements(settings->members.size());
    for (size_t i = 0; i < settings->members.size(); ++i) {
      if (settings->members[i].name.View() == name) {
        found = static_cast<int32_t>(i);
        break;
      }
    }
  }
  state.PushInt(found);
  return ScriptStatus::Continue;
}

String LowerCasedGroupName(const String& name) {
  std::string lower(name.View());
  // The step through unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which bytes above 127 would give where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return String(std::string_view(lower));
}

// Compares the folded names only. The entries arrive in member order and the sort is stable, so
// equal names keep it: "Bob" at 0 and "bob" at 2, both folded to "bob", come out as 0, then 2.
void SortGroupNameOrder(std::vector<std::pair<String, int32_t>>& order) {
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first.View() < b.first.View(); });
}

// The member index at a position of the name order; -1 for a position
// outside it (the order is only as long as the member list).
int32_t GroupNameOrderAt(const std::vector<std::pair<String, int32_t>>& order, int32_t position) {
  if (position < 0 || static_cast<size_t>(position) >= order.size()) return -1;
  // With names Zed, Amy and Bob at members 0, 1 and 2, the order holds 1, 2, 0, so position 0
  // gives member 1.
  return order[static_cast<size_t>(position)].second;
}

// Maps a position in the name order to a member index, so a script can walk the members by name
// and pass the result to the reads by index. The sorted order is kept on the record and shared by
// whoever binds it.
ScriptStatus GetBoundMemberAtSortedPosition(ScriptContext&, ScriptState& state) {
  const int32_t position = state.PopInt();
  GroupSettings* settings = BoundSettings(state);
  if (settings == nullptr) {
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  // Length is the only sign of change. An equal length keeps the stored order, so code that alters
  // names but not the count has to clear nameOrder to have it built again.
  if (settings->nameOrder.size() != settings->members.size()) {
    // Built again only when the members changed: names copied and sorted.
    state.ChargeLookups(settings->members.size());
    state.ChargeSort(settings->members.size());
    settings->nameOrder.clear();
    for (size_t i = 0; i < settings->members.size(); ++i) {
      // Stores the member's own index beside its folded name, as the sort moves the pairs and that
      // index couldn't be recovered afterwards.
      settings->nameOrder.emplace_back(LowerCasedGroupName(settings->members[i].name), static_cast<int32_t>(i));
    }
    SortGroupNameOrder(settings->nameOrder);
  }
  state.PushInt(GroupNameOrderAt(settings->nameOrder, position));
  return ScriptStatus::Continue;
}

// Same scheme as GetBoundMemberAtSortedPosition, but for the bound channel and with names folded
// by NormaliseName. The two orders can therefore differ for the same names.
ScriptStatus GetGroupMemberIndexInNameOrder(ScriptContext&, ScriptState& state) {
  constexpr int32_t kGroupNameMode = 1;
  const int32_t position = state.PopInt();
  GroupChannel* channel = BoundChannel(state);
  if (channel == nullptr) {
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  // An emptied or never built order is shorter than a list with members and is built here. With no
  // members both lengths are 0, nothing is built and the position answers -1.
  if (channel->nameOrder.size() != channel->members.size()) {
    state.ChargeLookups(channel->members.size());
    state.ChargeSort(channel->members.size());
    channel->nameOrder.clear();
    for (size_t i = 0; i < channel->members.size(); ++i) {
      const String& name = channel->members[i].name;
      channel->nameOrder.emplace_back(NormaliseName(name.Data(), name.Length(), kGroupNameMode),
                                      static_cast<int32_t>(i));
    }
    SortGroupNameOrder(channel->nameOrder);
  }
  state.PushInt(GroupNameOrderAt(channel->nameOrder, position));
  return ScriptStatus::Continue;
}

}  // namespace

// A script runs one of the select ops first, since the Bound ops read what it left in the state.
// The two SendFirst ops need no selection, as they go straight to the first slot.
void RegisterGroupChannelOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::SelectFirstGroupChannel, SelectFirstGroupChannel);
  table.Register(ScriptOp::SelectSecondGroupChannel, SelectSecondGroupChannel);
  table.Register(ScriptOp::SelectFirstGroupSettings, SelectFirstGroupSettings);
  table.Register(ScriptOp::SelectSecondGroupSettings, SelectSecondGroupSettings);
  table.Register(ScriptOp::CountBoundChannelMembers, CountBoundChannelMembers);
  table.Register(ScriptOp::GetBoundChannelCounterA, GetBoundChannelCounterA);
  table.Register(ScriptOp::GetBoundChannelCounterB, GetBoundChannelCounterB);
  table.Register(ScriptOp::GetBoundChannelName, GetBoundChannelName);
  table.Register(ScriptOp::FindBoundChannelMember, FindBoundChannelMember);
  table.Register(ScriptOp::SendGroupMemberRequest, SendGroupMemberRequest);
  table.Register(ScriptOp::SendFirstGroupMemberFlag, SendFirstGroupMemberFlag);
  table.Register(ScriptOp::SendFirstGroupMemberRequest, SendFirstGroupMemberRequest);
  table.Register(ScriptOp::GetBoundListEntryFirstNumber, GetBoundListEntryFirstNumber);
  table.Register(ScriptOp::GetBoundListEntrySecondNumber, GetBoundListEntrySecondNumber);
  table.Register(ScriptOp::GetBoundListEntryText, GetBoundListEntryText);
  table.Register(ScriptOp::FindBoundMemberByName, FindBoundMemberByName);
  table.Register(ScriptOp::GetBoundMemberAtSortedPosition, GetBoundMemberAtSortedPosition);
  table.Register(ScriptOp::GetGroupMemberIndexInNameOrder, GetGroupMemberIndexInNameOrder);
}

}  // namespace hlx
