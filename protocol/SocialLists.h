// SocialLists: the player's friends and ignore lists as the server sends
// them, with the pending log-in / log-out notices of friends; ChatChannel:
// the chat channel the player has joined, with its members sorted by their
// canonical names.
//
// Ownership: each list owns its entries; at most 400 friends and 400
// ignores (further names are dropped). Names compare through NamesEqual:
// canonical forms (NormaliseName with the name mode), or as written when
// either begins with '#'. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/text/String.h"

namespace hlx {

bool NamesEqual(const StringBase& a, const StringBase& b, int32_t nameMode);
String CanonicalName(const StringBase& name, int32_t nameMode);

struct FriendEntry {
  String name;
  String previousName;
  int32_t world = 0;
  String worldName;
  int32_t rank = 0;
  int32_t worldByte = -1;
  bool flagBit1 = false;
  bool flagBit0 = false;
  int32_t worldValue = 0;
  String extraText;
};

struct IgnoreEntry {
  String name;
  String previousName;
  String extraText;
  bool flagBit1 = false;
};

struct FriendStatusChange {
  int64_t time = 0;
  String name;
  int32_t world = 0;
};

struct SocialLists {
  static constexpr size_t kMaxEntries = 400;

  // Whether the name is on the ignore list (name, then previous name).
  bool IsIgnored(const StringBase& name, int32_t nameMode) const;
  // Whether the name is the local player's or any friend's (name or previous name).
  bool IsFriendOrSelf(const StringBase& name, const StringBase* localName, int32_t nameMode) const;
  // Stable insertion sort: own world first, then online, then offline;
  // within a class flag bit 1, then flag bit 0 first.
  void SortFriends(int32_t currentWorld);
  // The client-state observer: the lists are emptied when leaving state 10.
  void OnStateChange(int32_t oldState, int32_t newState);

  int32_t friendsState = 0;  // 0 nothing received, 1 loading, 2 loaded
  int32_t chatMode2 = 0;
  std::vector<FriendEntry> friends;
  std::vector<IgnoreEntry> ignores;
  std::vector<FriendStatusChange> statusChanges;
};

struct ChatChannelMember {
  String name;
  String canonicalName;  // mode 1
  int32_t world = 0;
  int32_t rank = 0;
  String worldName;
};

struct ChatChannel {
  // Ascending by canonical name, byte order (not stable).
  void SortMembers();
  void Leave();

  String name;
  String ownerName;
  int32_t ownRank = -1;
  int32_t kickRank = -1;
  std::vector<ChatChannelMember> members;
  std::function<void()> onChanged;  // optional
};

}  // namespace hlx
