// What the component instructions read of the client: the friends list,
// the chat channel, a script's bound group channel and the member group from
// a game state, and the empty definitions while no definitions are loaded.
#include <gtest/gtest.h>

#include "app/init/interfaces/ComponentClientLookups.h"
#include "protocol/GameState.h"
#include "protocol/GroupState.h"
#include "protocol/PlayerGroup.h"
#include "script/vm/ScriptState.h"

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

// A target from the bound group channel names its member, as the first
// group channel or another; one from the member group names a member
// (which 1) or a text; indices outside the lists and a missing group or
// channel name nothing.
TEST(ComponentClientLookups, BoundChannelMembersAndTheMemberGroupsEntries) {
  GameState game;
  ComponentClientLookups lookups(nullptr, &game);
  auto first = std::make_shared<GroupChannel>();
  auto second = std::make_shared<GroupChannel>();
  ChannelMember member;
  member.name = String("Ann");
  first->members.push_back(member);
  member.name = String("Bob");
  second->members.push_back(member);
  game.groups.channels[0] = first;
  game.groups.channels[1] = second;
  ScriptState state;
  std::string name;
  bool firstGroup = true;
  EXPECT_FALSE(lookups.BoundChannelMember(state, 0, name, firstGroup)) << "no channel bound";
  state.boundList = first;
  ASSERT_TRUE(lookups.BoundChannelMember(state, 0, name, firstGroup));
  EXPECT_EQ(name, "Ann");
  EXPECT_TRUE(firstGroup);
  state.boundList = second;
  ASSERT_TRUE(lookups.BoundChannelMember(state, 0, name, firstGroup));
  EXPECT_EQ(name, "Bob");
  EXPECT_FALSE(firstGroup);
  EXPECT_FALSE(lookups.BoundChannelMember(state, 1, name, firstGroup));

  std::string text;
  EXPECT_FALSE(lookups.MemberGroupEntry(1, 0, text)) << "no member group";
  game.playerGroup = std::make_shared<PlayerGroup>();
  PlayerGroupMember groupMember;
  groupMember.name = String("Cy");
  game.playerGroup->members.push_back(groupMember);
  game.playerGroup->names.push_back(String("Rules"));
  ASSERT_TRUE(lookups.MemberGroupEntry(1, 0, text));
  EXPECT_EQ(text, "Cy");
  ASSERT_TRUE(lookups.MemberGroupEntry(2, 0, text));
  EXPECT_EQ(text, "Rules");
  EXPECT_FALSE(lookups.MemberGroupEntry(1, 1, text));
  EXPECT_FALSE(lookups.MemberGroupEntry(2, -1, text));

  // Without the client's sprite images a sprite has no size to wait for.
  int32_t width = 5, height = 5;
  EXPECT_EQ(lookups.SpriteSize(1, width, height), ComponentOperationSource::SpriteAnswer::NoImages);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

}  // namespace
}  // namespace hlx
