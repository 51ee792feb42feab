/*
 * Exercises the chat history: adding messages, walking them by id, looking them up by type or id,
 * and clearing them. Ids rise from 0 across all types, while counts and the limit of one hundred
 * apply to each type. Some types bypass the history and go to a ConsoleSink, which Console records
 * here. The last test checks that chat modes are stored locally and sent when there is a
 * connection.
 */
#include <gtest/gtest.h>

#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

class Console : public ConsoleSink {
 public:
  void Print(int32_t level, const StringBase& text) override {
    lines.push_back(std::to_string(level) + ":" + std::string(text.View()));
  }
  void ReplaceInputLine(const StringBase& text) override { input = std::string(text.View()); }
  void ExecuteCommand(const StringBase&) override {}
  std::vector<std::string> lines;
  // Starts non-empty, so a replacement by an empty text can be told from no replacement at all.
  std::string input = "old";
};

TEST(ChatHistoryOperationsTest, WalksAndLooksUpMessages) {
  OpsMachine ops;
  EXPECT_EQ(ops.Int("GetNewestChatMessageId", {}), -1);
  ASSERT_EQ(ops.Run("AddGameMessage", {}, {"first"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("PrintMessage", {4, 2}, {"second"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("PrintMessage", {4, 3}, {"third"}), ScriptStatus::Continue);
  // The three messages got ids 0, 1 and 2, although the first has type 0 and the others type 4.
  EXPECT_EQ(ops.Int("GetNewestChatMessageId", {}), 2);
  EXPECT_EQ(ops.Int("CountChatMessagesOfType", {4}), 2);
  EXPECT_EQ(ops.Int("CountChatMessagesOfType", {0}), 1);
  // Walking ignores the type: it goes from the type 0 message to the first of type 4.
  EXPECT_EQ(ops.Int("GetNextChatMessageId", {0}), 1);
  EXPECT_EQ(ops.Int("GetPreviousChatMessageId", {1}), 0);
  EXPECT_EQ(ops.Int("GetPreviousChatMessageId", {0}), -1);
  EXPECT_EQ(ops.Int("GetNextChatMessageId", {2}), -1);
  // An id that was never given out answers -1, the same as reaching either end.
  EXPECT_EQ(ops.Int("GetNextChatMessageId", {-5}), -1);

  // Index 0 is the newest of the type; the tuple's first int is the id.
  ASSERT_EQ(ops.Run("GetChatMessageByTypeIndex", {4, 0}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Ints(), (std::vector<int32_t>{2, 3, -1, -1}));
  std::vector<std::string> strings = ops.Strings();
  // Must hold before the indexing below, which would otherwise read past the end.
  ASSERT_EQ(strings.size(), 6u);
  EXPECT_EQ(strings[1], "");
  EXPECT_EQ(strings[4], "third");
  EXPECT_EQ(strings[0].size(), 8u) << "hh:mm:ss";
  // By id: the first int is the type.
  ASSERT_EQ(ops.Run("GetChatMessageById", {1}), ScriptStatus::Continue);
  // The 2 is the second operand given to PrintMessage for this message, not its id, which is 1.
  EXPECT_EQ(ops.Ints(), (std::vector<int32_t>{4, 2, -1, -1}));
  EXPECT_EQ(ops.Strings()[4], "second");
  // An index equal to the count, or negative: the empty tuple.
  for (int32_t index : {2, -1}) {
    ASSERT_EQ(ops.Run("GetChatMessageByTypeIndex", {4, index}), ScriptStatus::Continue);
    // The empty tuple has the same four ints and six strings as a real one, so a script can pop
    // the same number either way.
    EXPECT_EQ(ops.Ints(), (std::vector<int32_t>{-1, 0, 0, -1}));
    EXPECT_EQ(ops.Strings(), std::vector<std::string>(6, ""));
  }

  ASSERT_EQ(ops.Run("ClearChatHistory", {}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Int("GetNewestChatMessageId", {}), -1);
  // Ids from before the clearing no longer lead anywhere, in either direction.
  EXPECT_EQ(ops.Int("GetNextChatMessageId", {0}), -1);
  EXPECT_EQ(ops.Int("GetPreviousChatMessageId", {1}), -1);
  EXPECT_EQ(ops.Int("CountChatMessagesOfType", {4}), 0);
}

TEST(ChatHistoryOperationsTest, OnlyTheNewestHundredOfATypeStay) {
  OpsMachine ops;
  // Ids run from 0 to 100, so the last message pushes out id 0. That leaves id 1 as the oldest,
  // with nothing before it.
  for (int i = 0; i < 101; ++i) ASSERT_EQ(ops.Run("PrintMessage", {7, 0}, {std::to_string(i)}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Int("CountChatMessagesOfType", {7}), 100);
  ASSERT_EQ(ops.Run("GetChatMessageById", {0}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Ints()[0], -1) << "the oldest is gone";
  EXPECT_EQ(ops.Int("GetPreviousChatMessageId", {1}), -1);
}

TEST(ChatHistoryOperationsTest, ConsoleTypesGoToTheConsole) {
  OpsMachine ops;
  Console console;
  ops.game.console = &console;
  ASSERT_EQ(ops.Run("PrintMessage", {99, 0}, {"a"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("PrintMessage", {96, 0}, {"b"}), ScriptStatus::Continue);
  // Type 98 replaces the input line and prints nothing, so only types 99 and 96 add lines, at
  // levels 1 and 4.
  ASSERT_EQ(ops.Run("PrintMessage", {98, 0}, {""}), ScriptStatus::Continue);
  EXPECT_EQ(console.lines, (std::vector<std::string>{"1:a", "4:b"}));
  EXPECT_EQ(console.input, "");
  // Still -1, as none of the three messages entered the history.
  EXPECT_EQ(ops.Int("GetNewestChatMessageId", {}), -1);
}

TEST(ChatHistoryOperationsTest, ChatModesAreKeptAndSent) {
  OpsMachine ops;
  // The third mode does not fit in a byte: it is kept whole as 0x103, but the request carries only
  // its low byte, 3.
  ASSERT_EQ(ops.Run("SetChatModes", {1, 2, 0x103}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Int("GetFirstChatMode", {}), 1);
  EXPECT_EQ(ops.Int("GetSecondChatMode", {}), 2);
  EXPECT_EQ(ops.Int("GetThirdChatMode", {}), 0x103);
  EXPECT_EQ(ops.game.social.chatMode2, 2);
  ASSERT_EQ(ops.requests.sent.size(), 1u);
  EXPECT_EQ(ops.requests.sent[0].number, 77);
  EXPECT_EQ(ops.requests.sent[0].payload, (std::vector<uint8_t>{1, 2, 3}));
  // Without a connection only the values change.
  ops.context.requests = nullptr;
  ASSERT_EQ(ops.Run("SetChatModes", {0, 0, 0}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Int("GetThirdChatMode", {}), 0);
}

}  // namespace
}  // namespace hlx::test
