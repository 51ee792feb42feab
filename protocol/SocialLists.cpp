/*
 * Matches player names against the friends and ignore lists and keeps those lists and the chat
 * channel's members in order. Lookups canonicalise the searched name once, then compare it with
 * each entry's current and previous name. The name mode passed in must suit both sides, since it
 * shapes every canonical form.
 */
#include "protocol/SocialLists.h"

#include <algorithm>

#include "core/state/ClientStates.h"
#include "core/text/TextEncoding.h"

namespace hlx {

String CanonicalName(const StringBase& name, int32_t nameMode) {
  return NormaliseName(name.Data(), name.Length(), nameMode);
}

bool NamesEqual(const StringBase& a, const StringBase& b, int32_t nameMode) {
  // If either name starts with '#', both are compared as written, so such a name never matches
  // through its canonical form.
  if ((!a.IsEmpty() && a[0] == '#') || (!b.IsEmpty() && b[0] == '#')) return a == b;
  const String first = CanonicalName(a, nameMode);
  // Two names whose canonical forms are both empty do not count as equal.
  return !first.IsEmpty() && first == CanonicalName(b, nameMode);
}

namespace {

// NamesEqual(name, other) with the name's canonical form made once for a
// whole list; an empty entry (a friend without a previous name) names no one.
bool SameName(const StringBase& name, const String& canonical, const StringBase& other, int32_t nameMode) {
  if (other.IsEmpty()) return false;
  if ((!name.IsEmpty() && name[0] == '#') || other[0] == '#') return name == other;
  return canonical == CanonicalName(other, nameMode);
}

}  // namespace

bool SocialLists::IsIgnored(const StringBase& name, int32_t nameMode) const {
  const String canonical = CanonicalName(name, nameMode);
  if (canonical.IsEmpty()) return false;
  for (const IgnoreEntry& entry : ignores) {
    if (SameName(name, canonical, entry.name, nameMode) || SameName(name, canonical, entry.previousName, nameMode)) {
      return true;
    }
  }
  return false;
}

bool SocialLists::IsFriendOrSelf(const StringBase& name, const StringBase* localName, int32_t nameMode) const {
  const String canonical = CanonicalName(name, nameMode);
  if (canonical.IsEmpty()) return false;
  // Without a local name the answer is false, even for a name on the friends list.
  if (localName == nullptr) return false;
  if (NamesEqual(name, *localName, nameMode)) return true;
  for (const FriendEntry& entry : friends) {
    if (SameName(name, canonical, entry.name, nameMode) || SameName(name, canonical, entry.previousName, nameMode)) {
      return true;
    }
  }
  return false;
}

void SocialLists::SortFriends(int32_t currentWorld) {
  // With current world 5, friends on worlds 5, 7 and 0 fall into classes 0, 1 and 2.
  auto classOf = [currentWorld](const FriendEntry& e) { return e.world == currentWorld ? 0 : e.world != 0 ? 1 : 2; };
  auto before = [&](const FriendEntry& a, const FriendEntry& b) {
    if (classOf(a) != classOf(b)) return classOf(a) < classOf(b);
    if (a.flagBit1 != b.flagBit1) return a.flagBit1;
    if (a.flagBit0 != b.flagBit0) return a.flagBit0;
    // Equal entries must answer false for a valid ordering; the stable sort then keeps their
    // previous order.
    return false;
  };
  std::stable_sort(friends.begin(), friends.end(), before);
}

void SocialLists::OnStateChange(int32_t oldState, int32_t) {
  // Only the state being left matters. Pending status changes and the friends state are not reset
  // here.
  if (oldState != ClientStates::kLoginScreen) return;
  friends.clear();
  ignores.clear();
}

void ChatChannel::SortMembers() {
  std::sort(members.begin(), members.end(), [](const ChatChannelMember& a, const ChatChannelMember& b) {
    return a.canonicalName.View() < b.canonicalName.View();
  });
}

// The change callback stays installed and is not called; notifying is left to the caller.
void ChatChannel::Leave() {
  name = String();
  ownerName = String();
  members.clear();
  ownRank = -1;
  kickRank = -1;
}

}  // namespace hlx
