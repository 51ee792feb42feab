/*
 * Checks the chat channel operations through the requests they send, the notices they raise and
 * the member lookup. Joining and leaving share one request, told apart by the name it carries,
 * while a refused kick raises a notice in the display language and sends nothing. The tests set
 * the channel name directly in the game state, which decides whether the player counts as being in
 * a channel.
 */
#include <gtest/gtest.h>

#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

TEST(ChatChannelOperationsTest, JoinLeaveAndKick) {
  OpsMachine ops;
  std::vector<std::string> notices;
  // Starts from a copy of the bound hosts, so that only the kick notice is replaced and the others
  // stay as they were.
  GameStateHosts hosts = BoundGameStateHosts();
  hosts.notifyKick = [&notices](int32_t code, const String& text) {
    notices.push_back(std::to_string(code) + " " + std::string(text.View()));
  };
  BindGameStateHosts(hosts);
  ASSERT_EQ(ops.Run("JoinChatChannel", {}, {""}), ScriptStatus::Continue);  // no join notice set: nothing
  ASSERT_EQ(ops.Run("JoinChatChannel", {}, {"Hall"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("LeaveChatChannel", {}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("KickChatChannelMember", {}, {"Bob"}), ScriptStatus::Continue);  // in no channel
  ops.game.chatChannel.name = String("Hall");
  ops.context.displayLanguage = 2;
  ASSERT_EQ(ops.Run("KickChatChannelMember", {}, {""}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("KickChatChannelMember", {}, {"Bob"}), ScriptStatus::Continue);
  EXPECT_EQ(notices, (std::vector<std::string>{"33 That user is not in this channel.",
                                               "30 Cet utilisateur n'est pas dans ce canal."}));
  // Three requests from six calls: the empty join and two of the kicks send none.
  ASSERT_EQ(ops.requests.sent.size(), 3u);
  EXPECT_EQ(ops.requests.sent[0].number, 62);
  // The leading byte counts the four letters and the closing zero. Leaving sends the same request
  // with a length of 0.
  EXPECT_EQ(ops.requests.sent[0].payload, (std::vector<uint8_t>{5, 'H', 'a', 'l', 'l', 0}));
  EXPECT_EQ(ops.requests.sent[1].number, 62);
  EXPECT_EQ(ops.requests.sent[1].payload, (std::vector<uint8_t>{0}));
  EXPECT_EQ(ops.requests.sent[2].number, 105);
  EXPECT_EQ(ops.requests.sent[2].payload, (std::vector<uint8_t>{4, 'B', 'o', 'b', 0}));
}

TEST(ChatChannelOperationsTest, MemberIsTheLocalPlayer) {
  OpsMachine ops;
  // The local player's name is at index 1, and index 2 differs from it only in case.
  for (const char* name : {"Bob", "Hero", "hero"}) {
    ChatChannelMember member;
    member.name = String(name);
    ops.game.chatChannel.members.push_back(std::move(member));
  }
  EXPECT_EQ(ops.Int("IsChatChannelMemberLocalPlayer", {1}), 0) << "in no channel";
  ops.game.chatChannel.name = String("Hall");
  EXPECT_EQ(ops.Int("IsChatChannelMemberLocalPlayer", {1}), 1);
  EXPECT_EQ(ops.Int("IsChatChannelMemberLocalPlayer", {2}), 0) << "bytes compared";
  // Index 3 equals the member count, so it is just past the end and answers 0, as -1 does.
  EXPECT_EQ(ops.Int("IsChatChannelMemberLocalPlayer", {3}), 0);
  EXPECT_EQ(ops.Int("IsChatChannelMemberLocalPlayer", {-1}), 0);
}

}  // namespace
}  // namespace hlx::test
