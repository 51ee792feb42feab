// Friends, ignore and chat channel entries read by index: counts, names,
// worlds and further values. An entry that is not available (lists not
// loaded, index out of range, no channel) reads as 0 or empty texts.
#include <cstdint>

#include "ops/ClientStateOperations.h"
#include "ops/GameStateOperations.h"
#include "protocol/GameState.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// The one friendsState value at which single entries can be read, for the ignore list as well as
// for friends.
constexpr int32_t kSocialListsLoaded = 2;

// Negative answers are state codes, so a script can tell an unloaded list from an empty one: -2
// for no game or state 0, -1 for state 1. With three friends and state 2 the answer is 3.
int32_t SocialListCount(const GameState* game, bool ignores) {
  if (game == nullptr) return -2;
  switch (game->social.friendsState) {
    case 0:
      return -2;
    case 1:
      return -1;
    // Takes every state other than 0 and 1, whereas FriendAt and IgnoreAt insist on exactly
    // kSocialListsLoaded.
    default:
      return static_cast<int32_t>(ignores ? game->social.ignores.size() : game->social.friends.size());
  }
}

// Gatekeeper of all friend reads: null means no game, lists not loaded or an index out of range,
// and callers turn it into 0 or empty text. The pointer leads into the vector, so it must not be
// kept past a change of the list.
const FriendEntry* FriendAt(int32_t index) {
  const GameState* game = BoundGameStateHosts().game;
  if (game == nullptr || game->social.friendsState != kSocialListsLoaded) return nullptr;
  if (index < 0 || static_cast<size_t>(index) >= game->social.friends.size()) return nullptr;
  return &game->social.friends[static_cast<size_t>(index)];
}

// Tests friendsState too, since both lists share that one loading state here.
const IgnoreEntry* IgnoreAt(int32_t index) {
  const GameState* game = BoundGameStateHosts().game;
  if (game == nullptr || game->social.friendsState != kSocialListsLoaded) return nullptr;
  if (index < 0 || static_cast<size_t>(index) >= game->social.ignores.size()) return nullptr;
  return &game->social.ignores[static_cast<size_t>(index)];
}

// The channel object is part of the game state at all times, so its empty name, not a null
// pointer, is what marks "no channel".
const ChatChannel* JoinedChannel() {
  const GameState* game = BoundGameStateHosts().game;
  return game != nullptr && game->chatChannel.name.Length() != 0 ? &game->chatChannel : nullptr;
}

// Going through JoinedChannel means that members still stored under an empty channel name cannot
// be read one by one.
const ChatChannelMember* MemberAt(int32_t index) {
  const ChatChannel* channel = JoinedChannel();
  if (channel == nullptr || index < 0 || static_cast<size_t>(index) >= channel->members.size()) return nullptr;
  return &channel->members[static_cast<size_t>(index)];
}

// Pushes exactly one string whether or not there is a text, so the script finds the same number of
// results on its stack for a missing entry.
void PushSocialText(ScriptState& state, const String* text) {
  if (text != nullptr) {
    state.PushString(*text);
  } else {
    state.PushString(String());
  }
}

// Passes on the -2 and -1 codes of SocialListCount, so a script has to test for a negative count
// before using it as a loop bound.
ScriptStatus GetFriendCount(ScriptContext&, ScriptState& state) {
  state.PushInt(SocialListCount(BoundGameStateHosts().game, false));
  return ScriptStatus::Continue;
}

ScriptStatus GetIgnoreCount(ScriptContext&, ScriptState& state) {
  state.PushInt(SocialListCount(BoundGameStateHosts().game, true));
  return ScriptStatus::Continue;
}

// One body for all the integer fields of a friend: the accessor is a template argument, so each
// registered field gets its own plain function. The accessor runs only on a real entry and needs
// no null check. A new integer field takes one accessor and one Register line.
template <int32_t (*Field)(const FriendEntry&)>
ScriptStatus GetFriendInt(ScriptContext&, ScriptState& state) {
  const FriendEntry* entry = FriendAt(state.PopInt());
  state.PushInt(entry != nullptr ? Field(*entry) : 0);
  return ScriptStatus::Continue;
}

int32_t FriendWorld(const FriendEntry& e) { return e.world; }
int32_t FriendRank(const FriendEntry& e) { return e.rank; }
// Passes the stored byte on unchanged; no meaning is given to it here.
int32_t FriendWorldKind(const FriendEntry& e) { return e.worldByte; }
// Flags reach the script as 1 or 0, so an unset flag and a missing friend look alike.
int32_t FriendFlagA(const FriendEntry& e) { return e.flagBit0 ? 1 : 0; }
int32_t FriendFlagB(const FriendEntry& e) { return e.flagBit1 ? 1 : 0; }
int32_t FriendValue(const FriendEntry& e) { return e.worldValue; }

ScriptStatus GetFriendWorldName(ScriptContext&, ScriptState& state) {
  const FriendEntry* entry = FriendAt(state.PopInt());
  // The member's address is taken only once the entry is known to exist; a null entry is passed on
  // as a null text.
  PushSocialText(state, entry != nullptr ? &entry->worldName : nullptr);
  return ScriptStatus::Continue;
}

ScriptStatus GetFriendText(ScriptContext&, ScriptState& state) {
  const FriendEntry* entry = FriendAt(state.PopInt());
  PushSocialText(state, entry != nullptr ? &entry->extraText : nullptr);
  return ScriptStatus::Continue;
}

// Pushes two strings, the current name first, so the previous name lies on top and is popped
// first. A missing friend still gives two empty strings, which keeps the script's stack in step.
ScriptStatus GetFriendNames(ScriptContext&, ScriptState& state) {
  const FriendEntry* entry = FriendAt(state.PopInt());
  PushSocialText(state, entry != nullptr ? &entry->name : nullptr);
  PushSocialText(state, entry != nullptr ? &entry->previousName : nullptr);
  return ScriptStatus::Continue;
}

// The && binds tighter than the ?:, so the whole test selects 1 or 0, and the entry is not touched
// when it is null.
ScriptStatus GetIgnoreFlag(ScriptContext&, ScriptState& state) {
  const IgnoreEntry* entry = IgnoreAt(state.PopInt());
  state.PushInt(entry != nullptr && entry->flagBit1 ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetIgnoreName(ScriptContext&, ScriptState& state) {
  const IgnoreEntry* entry = IgnoreAt(state.PopInt());
  PushSocialText(state, entry != nullptr ? &entry->name : nullptr);
  return ScriptStatus::Continue;
}

ScriptStatus GetIgnoreText(ScriptContext&, ScriptState& state) {
  const IgnoreEntry* entry = IgnoreAt(state.PopInt());
  PushSocialText(state, entry != nullptr ? &entry->extraText : nullptr);
  return ScriptStatus::Continue;
}

// Same result order as GetFriendNames: name below, previous name on top. GetIgnoreName pushes the
// name alone.
ScriptStatus GetIgnoreNames(ScriptContext&, ScriptState& state) {
  const IgnoreEntry* entry = IgnoreAt(state.PopInt());
  PushSocialText(state, entry != nullptr ? &entry->name : nullptr);
  PushSocialText(state, entry != nullptr ? &entry->previousName : nullptr);
  return ScriptStatus::Continue;
}

// Takes the size straight from the member list without asking JoinedChannel, and answers 0 without
// a game rather than a negative code.
ScriptStatus GetChatChannelMemberCount(ScriptContext&, ScriptState& state) {
  const GameState* game = BoundGameStateHosts().game;
  state.PushInt(game != nullptr ? static_cast<int32_t>(game->chatChannel.members.size()) : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetChatChannelMemberWorld(ScriptContext&, ScriptState& state) {
  const ChatChannelMember* member = MemberAt(state.PopInt());
  state.PushInt(member != nullptr ? member->world : 0);
  return ScriptStatus::Continue;
}

// A member of rank 0 and an index out of range both read as 0, so scripts should stay within the
// member count.
ScriptStatus GetChatChannelMemberRank(ScriptContext&, ScriptState& state) {
  const ChatChannelMember* member = MemberAt(state.PopInt());
  state.PushInt(member != nullptr ? member->rank : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetChatChannelMemberWorldName(ScriptContext&, ScriptState& state) {
  const ChatChannelMember* member = MemberAt(state.PopInt());
  PushSocialText(state, member != nullptr ? &member->worldName : nullptr);
  return ScriptStatus::Continue;
}

ScriptStatus GetChatChannelMemberName(ScriptContext&, ScriptState& state) {
  const ChatChannelMember* member = MemberAt(state.PopInt());
  PushSocialText(state, member != nullptr ? &member->name : nullptr);
  return ScriptStatus::Continue;
}

// Needs no JoinedChannel check: without a channel the stored name is itself the empty text.
ScriptStatus GetChatChannelName(ScriptContext&, ScriptState& state) {
  const GameState* game = BoundGameStateHosts().game;
  PushSocialText(state, game != nullptr ? &game->chatChannel.name : nullptr);
  return ScriptStatus::Continue;
}

// The owner's name is the text the channel update carries before the name.
ScriptStatus GetChatChannelText(ScriptContext&, ScriptState& state) {
  const GameState* game = BoundGameStateHosts().game;
  PushSocialText(state, game != nullptr ? &game->chatChannel.ownerName : nullptr);
  return ScriptStatus::Continue;
}

// Without a game the answer is -1, not 0, which keeps it apart from a stored rank of 0. With a
// game the stored value is passed on even when the channel name is empty.
ScriptStatus GetChatChannelValueA(ScriptContext&, ScriptState& state) {
  const GameState* game = BoundGameStateHosts().game;
  state.PushInt(game != nullptr ? game->chatChannel.ownRank : -1);
  return ScriptStatus::Continue;
}

// Follows the same -1 rule for the stored kick rank.
ScriptStatus GetChatChannelValueB(ScriptContext&, ScriptState& state) {
  const GameState* game = BoundGameStateHosts().game;
  state.PushInt(game != nullptr ? game->chatChannel.kickRank : -1);
  return ScriptStatus::Continue;
}

}  // namespace

// Connects each script operation to its handler. GetChatChannelMemberName serves two operation
// ids, so a change to it shows under both.
void RegisterSocialEntryOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetFriendCount, GetFriendCount);
  table.Register(ScriptOp::GetFriendWorld, GetFriendInt<FriendWorld>);
  table.Register(ScriptOp::GetFriendRank, GetFriendInt<FriendRank>);
  table.Register(ScriptOp::GetFriendWorldKind, GetFriendInt<FriendWorldKind>);
  table.Register(ScriptOp::GetFriendFlagA, GetFriendInt<FriendFlagA>);
  table.Register(ScriptOp::GetFriendFlagB, GetFriendInt<FriendFlagB>);
  table.Register(ScriptOp::GetFriendValue, GetFriendInt<FriendValue>);
  table.Register(ScriptOp::GetFriendWorldName, GetFriendWorldName);
  table.Register(ScriptOp::GetFriendText, GetFriendText);
  table.Register(ScriptOp::GetFriendNames, GetFriendNames);
  table.Register(ScriptOp::GetIgnoreCount, GetIgnoreCount);
  table.Register(ScriptOp::GetIgnoreFlag, GetIgnoreFlag);
  table.Register(ScriptOp::GetIgnoreName, GetIgnoreName);
  table.Register(ScriptOp::GetIgnoreText, GetIgnoreText);
  table.Register(ScriptOp::GetIgnoreNames, GetIgnoreNames);
  table.Register(ScriptOp::GetChatChannelMemberCount, GetChatChannelMemberCount);
  table.Register(ScriptOp::GetChatChannelMemberWorld, GetChatChannelMemberWorld);
  table.Register(ScriptOp::GetChatChannelMemberRank, GetChatChannelMemberRank);
  table.Register(ScriptOp::GetChatChannelMemberWorldName, GetChatChannelMemberWorldName);
  table.Register(ScriptOp::GetChatChannelMemberName, GetChatChannelMemberName);
  table.Register(ScriptOp::GetChatChannelMemberNameAt943, GetChatChannelMemberName);
  table.Register(ScriptOp::GetChatChannelName, GetChatChannelName);
  table.Register(ScriptOp::GetChatChannelText, GetChatChannelText);
  table.Register(ScriptOp::GetChatChannelValueA, GetChatChannelValueA);
  table.Register(ScriptOp::GetChatChannelValueB, GetChatChannelValueB);
}

}  // namespace hlx
