// The chat, social and group requests of client scripts go out through the
// application's request sender on a real game connection and reach the
// local game server peer (tools/lobbypeer keyed as after a world login),
// which receives them enciphered with the session's stream, byte for byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/init/scripts/ScriptClientHosts.h"
#include "net/Connection.h"
#include "net/IsaacRandom.h"
#include "protocol/GroupState.h"
#include "protocol/HuffmanCodec.h"
#include "protocol/PacketTables.h"
#include "tests/net/TestPeer.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx {
namespace {

// Hands each request to the application's sender and keeps a copy.
class TeeRequests : public ScriptRequestSender {
 public:
  explicit TeeRequests(ScriptRequestSender& next) : next_(next) {}
  void SendRequest(ScriptConnection connection, int32_t number, int32_t sizeKind, const uint8_t* payload,
                   uint32_t size) override {
    sent.emplace_back(number, std::vector<uint8_t>(payload, payload + size));
    next_.SendRequest(connection, number, sizeKind, payload, size);
  }
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> sent;

 private:
  ScriptRequestSender& next_;
};

// The packets in the peer's log, deciphered with the session's stream and
// cut by the client packet sizes (each with its length field).
std::vector<std::pair<int32_t, std::vector<uint8_t>>> ReceivedPackets(const test::TestPeer& peer) {
  std::vector<uint8_t> bytes;
  for (const Json::Value& record : peer.Records()) {
    if (record["event"] != "recv") continue;
    const std::string hex = record["bytes"].asString();
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> packets;
  IsaacRandom stream;
  stream.Seed(11, 22, 33, 44);
  size_t i = 0;
  while (i < bytes.size()) {
    const int32_t op = static_cast<int32_t>((bytes[i++] - stream.Next()) & 0xFF);
    const ClientPacketDescriptor* d = FindClientPacket(op);
    if (d == nullptr) break;
    const size_t start = i;
    size_t n = static_cast<size_t>(d->size);
    if (d->size == -1) n = i < bytes.size() ? 1 + bytes[i] : 0;
    if (d->size == -2) n = i + 1 < bytes.size() ? 2 + static_cast<size_t>(bytes[i] << 8 | bytes[i + 1]) : 0;
    if (start + n > bytes.size()) break;
    packets.emplace_back(op, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                                  bytes.begin() + static_cast<std::ptrdiff_t>(start + n)));
    i = start + n;
  }
  return packets;
}

// A game connection keyed as after a world login, to the lobby peer, and the
// application's request sender on it behind a tee.
struct KeyedGamePeer {
  void Start() {
    ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py", {"--session", "11,22,33,44"}));
    game->Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
    ASSERT_TRUE(game->IsConnected());
    auto out = std::make_unique<IsaacRandom>();
    out->Seed(11, 22, 33, 44);
    auto in = std::make_unique<IsaacRandom>();
    in->Seed(61, 72, 83, 94);
    game->SetCiphers(std::move(out), std::move(in));
    ops.context.requests = &requests;
  }
  ~KeyedGamePeer() { game->Reset(); }
  // Flushes, then the packets the peer received once it has `count` of them.
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> Received(size_t count) {
    EXPECT_TRUE(game->Flush());
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> received;
    peer.WaitForRecord([&](const Json::Value&) {
      received = ReceivedPackets(peer);
      return received.size() >= count;
    });
    return received;
  }

  test::TestPeer peer;
  std::unique_ptr<Connection> game = std::make_unique<Connection>();
  std::unique_ptr<Connection> lobby;
  test::OpsMachine ops;
  ApplicationScriptRequests application{game, lobby};
  TeeRequests requests{application};
};

TEST(ScriptRequestsPeer, ChatSocialAndGroupRequestsReachTheGameServer) {
  KeyedGamePeer f;
  ASSERT_NO_FATAL_FAILURE(f.Start());
  test::OpsMachine& ops = f.ops;
  HuffmanCodec codec;
  const std::vector<uint8_t> lengths(256, 8);
  ASSERT_TRUE(codec.Build(lengths.data(), lengths.size()));
  ops.game.huffman = &codec;
  auto channel = std::make_shared<GroupChannel>();
  ChannelMember member;
  member.name = String("Cy");
  member.rank = -1;
  channel->members.push_back(std::move(member));
  ops.game.groups.channels[0] = channel;

  ASSERT_EQ(ops.Run("JoinChatChannel", {}, {"Hall"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendPublicChatMessage", {}, {"hello all"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendPrivateChatMessage", {}, {"Bob", "hi there"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("AddFriend", {}, {"Ann"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("AddIgnoredName", {}, {"Eve"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SelectFirstGroupChannel", {}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendGroupMemberRequest", {0}), ScriptStatus::Continue);
  ASSERT_EQ(f.requests.sent.size(), 6u);
  EXPECT_EQ(f.Received(f.requests.sent.size()), f.requests.sent);
}

TEST(ScriptRequestsPeer, ALongTextOrAMisframedPayloadNeverBreaksTheStream) {
  KeyedGamePeer f;
  ASSERT_NO_FATAL_FAILURE(f.Start());
  // A text whose game string would need a length byte of 257.
  ASSERT_EQ(f.ops.Run("SendTextRequest91", {}, {std::string(256, 'x')}), ScriptStatus::Continue);
  // A length byte that names fewer bytes than follow it is not sent at all.
  std::vector<uint8_t> misframed(257, 'y');
  misframed[0] = 0;
  misframed.back() = 0;
  f.application.SendRequest(ScriptConnection::Active, 96, -1, misframed.data(),
                            static_cast<uint32_t>(misframed.size()));
  ASSERT_EQ(f.ops.Run("SendRequest4", {}), ScriptStatus::Continue);
  ASSERT_EQ(f.requests.sent.size(), 2u);
  EXPECT_EQ(f.requests.sent[0].second.size(), 256u);
  EXPECT_EQ(f.Received(f.requests.sent.size()), f.requests.sent);
}

}  // namespace
}  // namespace hlx
