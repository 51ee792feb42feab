#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "net/LoginCrypto.h"
#include "ops/LobbySession.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

class Login : public ScriptLoginHost {
 public:
  ScriptLoginRecord record;
  int32_t clientState = 23;
  ScriptLoginRecord& Record() override { return record; }
  int32_t ClientState() override { return clientState; }
  bool LobbyRequestInProgress() override { return false; }
  bool HasSignInToken() override { return false; }
  void DirectLogin(int32_t, const StringBase&, const StringBase&, const StringBase&, bool) override {}
  void LoginWithToken(const StringBase&, bool) override {}
  void WorldLoginWithToken(const StringBase&, bool) override {}
  void ClearCredentials() override {}
  void ResetConnection() override {}
  void Cancel() override {}
  void ClearPendingLobbyReply() override {}
  int32_t ConnectionRetryWord() override { return 0; }
  void SetConnectionRetryWord(int32_t) override {}
  bool ReadLoginName(const std::string&, String&) override { return false; }
  std::string LoginNameKey() override { return {}; }
  bool SecondLanguageGroup() override { return false; }
  int32_t LaunchKind() override { return 0; }
};

struct LobbyMachine : OpsMachine {
  LobbyMachine() {
    context.login = &login;
    session.stage = LobbySession::kStageReady;
    for (uint32_t i = 0; i < 4; ++i) session.xteaKey[i] = 0x00010203u + 0x04040404u * i;
    GameStateHosts hosts = BoundGameStateHosts();
    hosts.lobbySession = &session;
    BindGameStateHosts(hosts);
  }
  Login login;
  LobbySession session;
};

// The bytes with every whole block from `from` on deciphered by the client's
// own cipher.
std::vector<uint8_t> Deciphered(const std::vector<uint8_t>& bytes, size_t from, const uint32_t key[4]) {
  ByteBuffer buffer;
  buffer.Resize(bytes.size());
  std::copy(bytes.begin(), bytes.end(), buffer.Data());
  XteaDecipher(buffer, key, from, bytes.size());
  return std::vector<uint8_t>(buffer.Data(), buffer.Data() + bytes.size());
}

TEST(LobbySessionOperationsTest, EncipheredRequestsArePaddedWithZeros) {
  LobbyMachine ops;
  EXPECT_EQ(ops.Int("GetLobbyTextQueryReply", {}), -2);
  ASSERT_EQ(ops.Run("SendLobbyTextQuery", {}, {""}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendLobbyTextQuery", {}, {"abcdefghi"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.requests.sent.size(), 2u);
  const std::vector<uint8_t>& empty = ops.requests.sent[0].payload;
  EXPECT_EQ(ops.requests.sent[0].number, 43);
  ASSERT_EQ(empty.size(), 9u);
  EXPECT_EQ(empty[0], 8);
  EXPECT_EQ(Deciphered(empty, 1, ops.session.xteaKey), (std::vector<uint8_t>{8, 0, 0, 0, 0, 0, 0, 0, 0}));
  const std::vector<uint8_t>& nine = ops.requests.sent[1].payload;
  ASSERT_EQ(nine.size(), 18u);
  EXPECT_EQ(nine[0], 17);
  EXPECT_EQ(nine[17], 0) << "the last filler byte is not enciphered";
  const std::vector<uint8_t> plain = Deciphered(nine, 1, ops.session.xteaKey);
  EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 1, plain.end()),
            (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ops.Int("GetLobbyTextQueryReply", {}), -3);
}

TEST(LobbySessionOperationsTest, FormRequestAndPreconditions) {
  LobbyMachine ops;
  ASSERT_EQ(ops.Run("SendLobbyFormRequest", {13, 1}, {"a", "b", "c"}), ScriptStatus::Continue);
  EXPECT_FALSE(ops.session.sessionFlag);
  ASSERT_EQ(ops.Run("SendLobbyFormRequest", {12, 0}, {"a", "b", "c"}), ScriptStatus::Continue);
  EXPECT_TRUE(ops.session.sessionFlag);
  ASSERT_EQ(ops.requests.sent.size(), 2u);
  const std::vector<uint8_t>& form = ops.requests.sent[0].payload;
  EXPECT_EQ(ops.requests.sent[0].number, 37);
  ASSERT_EQ(form.size(), 2u + 8 + 7);
  EXPECT_EQ(form[1], 15);
  const std::vector<uint8_t> plain = Deciphered(form, 2, ops.session.xteaKey);
  EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 2, plain.begin() + 10),
            (std::vector<uint8_t>{'a', 0, 'b', 0, 13, 1, 'c', 0}));
  EXPECT_EQ(ops.Int("GetLobbyFormReply", {}), -3);
  // Not ready, or another client state: operands gone, nothing sent.
  ops.session.stage = 10;
  ASSERT_EQ(ops.Run("SendLobbyTextCheck", {}, {"x"}), ScriptStatus::Continue);
  ops.session.stage = LobbySession::kStageReady;
  ops.login.clientState = 20;
  ASSERT_EQ(ops.Run("SendLobbyTextCheck", {}, {"x"}), ScriptStatus::Continue);
  EXPECT_EQ(ops.requests.sent.size(), 2u);
  EXPECT_TRUE(ops.Strings().empty());
  EXPECT_EQ(ops.Int("GetLobbyTextCheckReply", {}), -2);
}

TEST(LobbySessionOperationsTest, PlainTextsGoToTheLobbyConnection) {
  LobbyMachine ops;
  ops.login.clientState = 20;
  ASSERT_EQ(ops.Run("SendLobbyTextWithFlags", {1, 0, 1}, {"ab"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendLobbyTwoTexts", {}, {"a", "bc"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendLobbyText", {}, {"q"}), ScriptStatus::Continue);
  ops.login.clientState = 10;
  ASSERT_EQ(ops.Run("SendLobbyText", {}, {"q"}), ScriptStatus::Continue);
  const std::vector<SentRequest> expected = {
      {ScriptConnection::Lobby, 78, -2, {0, 4, 'a', 'b', 0, 5}},
      {ScriptConnection::Lobby, 113, -2, {0, 5, 'b', 'c', 0, 'a', 0}},
      {ScriptConnection::Lobby, 112, -1, {2, 'q', 0}},
  };
  ASSERT_EQ(ops.requests.sent.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ops.requests.sent[i].connection, expected[i].connection) << i;
    EXPECT_EQ(ops.requests.sent[i].number, expected[i].number) << i;
    EXPECT_EQ(ops.requests.sent[i].payload, expected[i].payload) << i;
  }
}

TEST(LobbySessionOperationsTest, MessageRequestByteRequestAndFlag) {
  LobbyMachine ops;
  ops.session.MessageText() = String("old");
  ASSERT_EQ(ops.Run("RequestLobbyMessage", {}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("GetLobbyMessageReply", {}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Ints(), std::vector<int32_t>{-3});
  EXPECT_EQ(ops.Strings(), std::vector<std::string>{""});
  ASSERT_EQ(ops.Run("SendLobbyByteRequest", {0x141}), ScriptStatus::Continue);
  ops.session.stage = 10;
  ASSERT_EQ(ops.Run("SendLobbyByteRequest", {1}), ScriptStatus::Continue);
  ASSERT_EQ(ops.requests.sent.size(), 2u);
  EXPECT_EQ(ops.requests.sent[0].number, 119);
  EXPECT_TRUE(ops.requests.sent[0].payload.empty());
  EXPECT_EQ(ops.requests.sent[1].number, 65);
  EXPECT_EQ(ops.requests.sent[1].payload, std::vector<uint8_t>{0x41});
  EXPECT_EQ(ops.Int("GetLobbySessionFlag", {}), 0);
  ASSERT_EQ(ops.Run("SetLobbySessionFlag", {}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Int("GetLobbySessionFlag", {}), 1);
  // Without a sender the message request changes nothing.
  ops.context.requests = nullptr;
  ops.session.Reply(LobbySession::kMessageReply) = 7;
  ASSERT_EQ(ops.Run("RequestLobbyMessage", {}), ScriptStatus::Continue);
  EXPECT_EQ(ops.session.Reply(LobbySession::kMessageReply), 7);
}

}  // namespace
}  // namespace hlx::test
