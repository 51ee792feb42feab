#include <gtest/gtest.h>

#include <memory>

#include "protocol/GroupState.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

std::shared_ptr<GroupChannel> Channel(const char* name, std::vector<std::pair<const char*, int32_t>> members) {
  auto channel = std::make_shared<GroupChannel>();
  channel->name = String(name);
  channel->optionA = 7;
  channel->optionB = -2;
  int32_t world = 100;
  for (const auto& [memberName, rank] : members) {
    ChannelMember member;
    member.name = String(memberName);
    member.rank = rank;
    member.world = world++;
    channel->members.push_back(std::move(member));
  }
  return channel;
}

TEST(GroupChannelOperationsTest, SelectingAndReadingTheBoundChannel) {
  OpsMachine ops;
  // Nothing bound: the reads answer their neutral values, the entry reads fail.
  EXPECT_EQ(ops.Int("CountBoundChannelMembers", {}), 0);
  EXPECT_EQ(ops.Run("GetBoundListEntryFirstNumber", {0}), ScriptStatus::Error);
  EXPECT_EQ(ops.Ints(), (std::vector<int32_t>{-1}));
  EXPECT_EQ(ops.Int("SelectFirstGroupChannel", {}), 0);

  ops.game.groups.channels[0] = Channel("Clan", {{"bob", -1}, {"Ann", 3}, {"carl", 2}});
  EXPECT_EQ(ops.Int("SelectFirstGroupChannel", {}), 1);
  // No second channel: 0, and the first stays bound.
  EXPECT_EQ(ops.Int("SelectSecondGroupChannel", {}), 0);
  EXPECT_EQ(ops.Int("CountBoundChannelMembers", {}), 3);
  EXPECT_EQ(ops.Int("GetBoundChannelCounterA", {}), 7);
  EXPECT_EQ(ops.Int("GetBoundChannelCounterB", {}), -2);
  ASSERT_EQ(ops.Run("GetBoundChannelName", {}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"Clan"}));
  EXPECT_EQ(ops.Int("FindBoundChannelMember", {}, {"Ann"}), 1);
  EXPECT_EQ(ops.Int("FindBoundChannelMember", {}, {"ann"}), -1);  // byte for byte

  EXPECT_EQ(ops.Int("GetBoundListEntryFirstNumber", {1}), 3);
  EXPECT_EQ(ops.Int("GetBoundListEntrySecondNumber", {2}), 102);
  ASSERT_EQ(ops.Run("GetBoundListEntryText", {0}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"bob"}));
  for (int32_t bad : {-1, 3}) {
    EXPECT_EQ(ops.Run("GetBoundListEntrySecondNumber", {bad}), ScriptStatus::Error) << bad;
    EXPECT_EQ(ops.Ints(), (std::vector<int32_t>{-1}));
    EXPECT_EQ(ops.Run("GetBoundListEntryText", {bad}), ScriptStatus::Error) << bad;
    EXPECT_EQ(ops.Strings(), (std::vector<std::string>{""}));
  }

  // Name order ignores case; the values are the members' own indexes.
  EXPECT_EQ(ops.Int("GetGroupMemberIndexInNameOrder", {0}), 1);
  EXPECT_EQ(ops.Int("GetGroupMemberIndexInNameOrder", {1}), 0);
  EXPECT_EQ(ops.Int("GetGroupMemberIndexInNameOrder", {2}), 2);
  EXPECT_EQ(ops.Int("GetGroupMemberIndexInNameOrder", {3}), -1);
  // A rename that keeps the count keeps the old order.
  ops.game.groups.channels[0]->members[0].name = String("zed");
  EXPECT_EQ(ops.Int("GetGroupMemberIndexInNameOrder", {1}), 0);
}

TEST(GroupChannelOperationsTest, MemberRequestsByteForByte) {
  OpsMachine ops;
  // Nothing bound: the second channel, selector 0.
  ops.game.groups.channels[1] = Channel("Two", {{"Al", -1}});
  ASSERT_EQ(ops.Run("SendGroupMemberRequest", {0}), ScriptStatus::Continue);
  ops.game.groups.channels[0] = Channel("One", {{"Bo", -1}, {"Cy", 4}});
  EXPECT_EQ(ops.Int("SelectFirstGroupChannel", {}), 1);
  ASSERT_EQ(ops.Run("SendGroupMemberRequest", {0}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendGroupMemberRequest", {1}), ScriptStatus::Continue);  // has a value: nothing
  ASSERT_EQ(ops.Run("SendGroupMemberRequest", {2}), ScriptStatus::Continue);  // index = count: nothing
  ASSERT_EQ(ops.Run("SendFirstGroupMemberFlag", {1, 1}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendFirstGroupMemberFlag", {1, 5}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendFirstGroupMemberRequest", {0}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendFirstGroupMemberRequest", {1}), ScriptStatus::Continue);  // has a value: nothing
  ASSERT_EQ(ops.requests.sent.size(), 5u);
  const std::vector<std::pair<int32_t, std::vector<uint8_t>>> expected = {
      {6, {6, 0, 0, 0, 'A', 'l', 0}},
      {6, {6, 1, 0, 0, 'B', 'o', 0}},
      {53, {6, 0, 1, 1, 'C', 'y', 0}},
      {53, {6, 0, 1, 0, 'C', 'y', 0}},
      {39, {5, 0, 0, 'B', 'o', 0}},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ops.requests.sent[i].number, expected[i].first) << i;
    EXPECT_EQ(ops.requests.sent[i].sizeKind, -1) << i;
    EXPECT_EQ(ops.requests.sent[i].payload, expected[i].second) << i;
  }
}

TEST(GroupChannelOperationsTest, BoundSettingsMembers) {
  OpsMachine ops;
  EXPECT_EQ(ops.Int("FindBoundMemberByName", {}, {"x"}), -1);
  EXPECT_EQ(ops.Int("GetBoundMemberAtSortedPosition", {0}), -1);
  EXPECT_EQ(ops.Int("SelectSecondGroupSettings", {}), 0);
  auto settings = std::make_shared<GroupSettings>();
  for (const char* name : {"Mia", "al", "Zoe", "Bea"}) {
    GroupMember member;
    member.name = String(name);
    settings->members.push_back(std::move(member));
  }
  ops.game.groups.settings[1] = settings;
  EXPECT_EQ(ops.Int("SelectSecondGroupSettings", {}), 1);
  EXPECT_EQ(ops.State().boundVariables.get(), settings.get());
  EXPECT_EQ(ops.State().domainBindings.Find(7), settings.get());
  EXPECT_EQ(ops.Int("FindBoundMemberByName", {}, {"Zoe"}), 2);
  EXPECT_EQ(ops.Int("FindBoundMemberByName", {}, {"zoe"}), -1);  // case-sensitive
  const int32_t order[] = {1, 3, 0, 2};  // al, Bea, Mia, Zoe
  for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(ops.Int("GetBoundMemberAtSortedPosition", {p}), order[p]) << p;
  EXPECT_EQ(ops.Int("GetBoundMemberAtSortedPosition", {4}), -1);
}

}  // namespace
}  // namespace hlx::test
