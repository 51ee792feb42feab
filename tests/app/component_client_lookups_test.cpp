// What the component instructions read of the client: the friends list and
// the chat channel from a game state, and the empty definitions while no
// definitions are loaded.
#include <gtest/gtest.h>

#include "app/init/ComponentClientLookups.h"
#include "protocol/GameState.h"

namespace hlx {
namespace {

TEST(ComponentClientLookups, FriendsOnlyOnceLoadedAndChannelMembersOnlyInAChannel) {
  GameState game;
  ComponentClientLookups lookups(nullptr, &game);
  FriendEntry friendEntry;
  friendEntry.name = String("abc");
  game.social.friends.push_back(friendEntry);
  std::string name;
  game.social.friendsState = 1;
  EXPECT_FALSE(lookups.FriendName(0, name)) << "still loading";
  game.social.friendsState = 2;
  ASSERT_TRUE(lookups.FriendName(0, name));
  EXPECT_EQ(name, "abc");
  EXPECT_FALSE(lookups.FriendName(1, name));
  EXPECT_FALSE(lookups.FriendName(-1, name));

  ChatChannelMember member;
  member.name = String("zed");
  game.chatChannel.members.push_back(member);
  EXPECT_FALSE(lookups.ChatChannelMember(0, name)) << "not in a channel";
  game.chatChannel.name = String("chan");
  ASSERT_TRUE(lookups.ChatChannelMember(0, name));
  EXPECT_EQ(name, "zed");
  EXPECT_FALSE(lookups.ChatChannelMember(1, name));

  int32_t intDefault = 9;
  std::string stringDefault = "x";
  lookups.ParamDefaults(7, intDefault, stringDefault);
  EXPECT_EQ(intDefault, 0);
  EXPECT_EQ(stringDefault, "");
  ItemViewValues view;
  EXPECT_FALSE(lookups.ItemView(995, view));
  ComponentClientLookups none(nullptr, nullptr);
  EXPECT_FALSE(none.FriendName(0, name));
}

}  // namespace
}  // namespace hlx
