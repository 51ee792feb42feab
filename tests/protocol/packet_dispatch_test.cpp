/*
 * Checks how server packets are framed, deciphered, handed to their handlers and counted, along
 * with the size tables and packet pools behind that. The usual path is that a LoopbackServer
 * connects to the fixture's game or lobby connection and sends raw bytes, WaitAvailable waits for
 * them, and ReadPackets works through them. A test that replaces a handler does so before the read
 * that needs it. Only the split-opcode test sets ciphers, so the opcodes in the other streams are
 * plain bytes. The pools and the spare buffer list are reached through static calls, so whatever
 * one test leaves there is visible to the next.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

#include "net/Connection.h"
#include "net/IsaacRandom.h"
#include "net/OutgoingPacketPool.h"
#include "protocol/IncomingPacket.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/PacketTables.h"
#include "tests/protocol/ProtocolTestSupport.h"

namespace hlx {
namespace {

using test::DecoderFixture;
using test::LoopbackServer;
using test::WaitAvailable;

// The name means opcode 44, not a count of forty-four: of the opcodes 0 to 194 that one alone has
// no handler, which gives 194.
TEST(PacketTables, EveryServerOpcodeHasItsSizeAndAllButFortyFourAHandler) {
  ASSERT_EQ(GetServerPacketTable().size(), 195u);
  struct Case {
    int32_t opcode;
    int32_t size;
  };
  // Sizes of zero or more are fixed payload lengths. A negative size is a code for a length sent
  // with the packet; opcode 1 with -2, for example, carries two length bytes, high byte first, in
  // the streams further down.
  for (const Case& c : std::vector<Case>{{0, 1}, {1, -2}, {3, 0}, {44, -2}, {158, 2}, {161, 2}, {170, -1}, {194, -2}}) {
    ASSERT_NE(FindServerPacket(c.opcode), nullptr);
    EXPECT_EQ(FindServerPacket(c.opcode)->size, c.size) << c.opcode;
    EXPECT_EQ(FindServerPacket(c.opcode)->opcode, c.opcode);
  }
  // 195 is one past the last opcode, and -1 is the value a connection holds while its opcode is
  // incomplete. Both must give null and not index the table.
  EXPECT_EQ(FindServerPacket(195), nullptr);
  EXPECT_EQ(FindServerPacket(-1), nullptr);
  EXPECT_EQ(GetZonePacketTable().size(), 15u);
  EXPECT_EQ(FindZonePacket(11)->size, 11);
  EXPECT_EQ(FindZonePacket(15), nullptr);
  EXPECT_EQ(GetClientPacketTable().size(), 124u);
  EXPECT_EQ(FindClientPacket(15)->size, 0);
  EXPECT_EQ(FindClientPacket(59)->size, 4);
  EXPECT_EQ(FindClientPacket(124), nullptr);
  EXPECT_EQ(FindLoginPacket(17), nullptr);
  EXPECT_EQ(FindLoginPacket(28)->size, -2);
  EXPECT_EQ(FindLoginPacket(31)->size, 4);

  DecoderFixture f;
  int32_t withHandler = 0;
  for (int32_t opcode = 0; opcode < kServerPacketCount; ++opcode) {
    if (f.decoders.Handler(opcode)) ++withHandler;
  }
  EXPECT_EQ(withHandler, 194);
  EXPECT_FALSE(f.decoders.Handler(44));
  EXPECT_FALSE(f.decoders.IsSkipped(129));
  EXPECT_FALSE(f.decoders.IsSkipped(0));
  // The counting stand-in of a decoder not built yet.
  f.decoders.SetSkipped(0);
  EXPECT_TRUE(f.decoders.IsSkipped(0));
}

TEST(ClientPackets, BufferCapacityFollowsTheSizeCode) {
  struct Case {
    int32_t size;
    uint64_t capacity;
  };
  // The pairs 18 and 19, and 98 and 99, sit on either side of the steps between the capacities 20,
  // 98 and 260. The negative codes get a fixed capacity because the length is not known when the
  // packet is acquired.
  for (const Case& c : std::vector<Case>{{-1, 260}, {-2, 10000}, {0, 20}, {18, 20}, {19, 98}, {98, 98}, {99, 260}}) {
    EXPECT_EQ(OutgoingPacket::CapacityFor(c.size), c.capacity) << c.size;
    PacketHandle packet = OutgoingPacketPool::Acquire({1, c.size}, nullptr);
    EXPECT_EQ(packet->buffer.Capacity(), c.capacity);
  }
}

TEST(ClientPackets, SeventeenthLivePacketComesFromTheHeapAndTheSpareListKeepsFifty) {
  // Buffers left over from earlier tests would distort the count below, so the list starts empty.
  SpareBufferList::Clear();
  std::vector<PacketHandle> live;
  for (int i = 0; i < 17; ++i) live.push_back(OutgoingPacketPool::Acquire(ClientPacket(15), nullptr));
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(OutgoingPacketPool::IsPooled(live[i].get()));
  EXPECT_FALSE(OutgoingPacketPool::IsPooled(live[16].get()));
  for (int i = 0; i < 40; ++i) live.push_back(OutgoingPacketPool::Acquire(ClientPacket(15), nullptr));
  live.clear();
  // 17 + 40 = 57 packets are released and 50 buffers stay. Only 41 of them came from the heap, so
  // reaching 50 also needs buffers given back by pooled packets.
  EXPECT_EQ(SpareBufferList::Count(), 50);
  SpareBufferList::Clear();
}

// The server side of an enciphered stream: opcode bytes as a server writes them.
std::vector<uint8_t> EncipherOpcode(IsaacRandom& server, int32_t opcode) {
  // A short opcode uses up one cipher value, a long one two. The cast keeps the low byte of the
  // sum, so the addition wraps at 256.
  if (opcode < 128) return {static_cast<uint8_t>(opcode + server.Next())};
  // The high byte carries a bias of 128, which marks the two-byte form. Opcode 193 is 0x80, 0xC1
  // before the cipher values are added. This byte is computed in its own statement, so it takes
  // the earlier cipher value.
  const uint8_t high = static_cast<uint8_t>((opcode >> 8) + 128 + server.Next());
  return {high, static_cast<uint8_t>((opcode & 0xFF) + server.Next())};
}

TEST(PacketDispatch, SplitEncipheredOpcodeIsDispatchedOnce) {
  DecoderFixture f;
  f.host.state = 20;
  LoopbackServer server;
  ASSERT_TRUE(server.Connect(f.lobby));
  auto in = std::make_unique<IsaacRandom>();
  in->Seed(51, 52, 53, 54);
  // The incoming cipher has the same seed as serverStream, so both yield the same values as long
  // as each side takes one per opcode byte. The outgoing one is left unseeded, as this test sends
  // nothing from the client.
  f.lobby.SetCiphers(std::make_unique<IsaacRandom>(), std::move(in));
  IsaacRandom serverStream;
  serverStream.Seed(51, 52, 53, 54);

  const std::vector<uint8_t> opcode = EncipherOpcode(serverStream, 193);
  ASSERT_EQ(opcode.size(), 2u);
  server.Send({opcode[0]});
  ASSERT_TRUE(WaitAvailable(f.lobby, 1));
  f.decoders.ReadPackets(f.lobby);
  // The first byte has been consumed and its cipher value spent, but no opcode is known yet. The
  // connection has to remember this between calls, or the second byte would be taken for a new
  // first byte.
  EXPECT_EQ(f.decoders.Counters(193).completed, 0u);
  EXPECT_FALSE(f.lobby.needFirstByte);
  EXPECT_EQ(f.lobby.opcode, -1);

  server.Send({opcode[1], 4});
  ASSERT_TRUE(WaitAvailable(f.lobby, 2));
  f.decoders.ReadPackets(f.lobby);
  EXPECT_EQ(f.decoders.Counters(193).completed, 1u);
  EXPECT_EQ(f.client.lobbyStatus.values[3], 4);
  // The stream stays in step: the next opcode deciphers too (its handler
  // here the counting stand-in).
  f.decoders.SetSkipped(0);
  // Opcode 193 used two cipher values, so this byte is enciphered with the third. Had the split
  // made the reader decipher a byte twice, the opcode would come out wrong here.
  const std::vector<uint8_t> next = EncipherOpcode(serverStream, 0);
  server.Send({next[0], 9});
  ASSERT_TRUE(WaitAvailable(f.lobby, 2));
  f.decoders.ReadPackets(f.lobby);
  EXPECT_EQ(f.decoders.Counters(0).completed, 1u);
  // A skipped packet counts as completed as well, so the two counters overlap.
  EXPECT_EQ(f.decoders.Counters(0).skipped, 1u);
}

TEST(PacketDispatch, AHundredPacketsPerCall) {
  DecoderFixture f;
  LoopbackServer server;
  ASSERT_TRUE(server.Connect(f.game));
  std::vector<uint8_t> stream;
  for (int i = 0; i < 150; ++i) {
    stream.push_back(0);  // opcode 0, one payload byte
    stream.push_back(static_cast<uint8_t>(i));
  }
  server.Send(stream);
  // With all 300 bytes available, the stop at 100 below can only come from the limit per call and
  // not from missing input.
  ASSERT_TRUE(WaitAvailable(f.game, stream.size()));
  f.decoders.ReadPackets(f.game);
  EXPECT_EQ(f.decoders.Counters(0).completed, 100u);
  f.decoders.ReadPackets(f.game);
  EXPECT_EQ(f.decoders.Counters(0).completed, 150u);
  EXPECT_EQ(f.game.lastOpcode, 0);
}

TEST(PacketDispatch, RetryStallsTheLoopAndOffersTheSamePacketAgain) {
  DecoderFixture f;
  LoopbackServer server;
  ASSERT_TRUE(server.Connect(f.game));
  std::vector<int> seen;
  int answersLeft = 3;
  f.decoders.SetHandler(13, [&](ByteBuffer& payload, int32_t, IsaacRandom*) -> const PacketStatus& {
    seen.push_back(payload.ReadUInt8());
    // The answers left are 3, 2 and 1 on the first three offers, so those are retried, and the
    // fourth offer finds 0 and is handled.
    if (answersLeft-- > 0) return PacketStatus::Retry;
    return PacketStatus::Handled;
  });
  server.Send({13, 0x42, 0, 7});
  ASSERT_TRUE(WaitAvailable(f.game, 4));
  for (int call = 1; call <= 3; ++call) {
    f.decoders.ReadPackets(f.game);
    EXPECT_EQ(f.game.retryCount, call);
    EXPECT_TRUE(f.decoders.retryPending);
    EXPECT_EQ(f.decoders.Counters(0).completed, 0u) << "nothing after a waiting packet";
  }
  // This one call finishes the waiting packet and goes on to opcode 0 behind it.
  f.decoders.ReadPackets(f.game);
  // The handler reads the same byte on all four offers, so the payload has to be back at its start
  // each time, although the handler had already read from it.
  EXPECT_EQ(seen, (std::vector<int>{0x42, 0x42, 0x42, 0x42}));
  EXPECT_FALSE(f.decoders.retryPending);
  EXPECT_EQ(f.game.retryCount, 0);
  EXPECT_EQ(f.decoders.Counters(0).completed, 1u);
}

TEST(PacketDispatch, EachDispatchHoldsAPooledRecordUntilItsAnswer) {
  DecoderFixture f;
  LoopbackServer server;
  ASSERT_TRUE(server.Connect(f.game));
  // The slot counts below are absolute, so no record may be live when the test begins.
  ASSERT_EQ(IncomingPacketPool::SlotsInUse(), 0);
  std::vector<int> slotsDuringDispatch;
  int answersLeft = 1;
  f.decoders.SetHandler(13, [&](ByteBuffer&, int32_t, IsaacRandom*) -> const PacketStatus& {
    slotsDuringDispatch.push_back(IncomingPacketPool::SlotsInUse());
    if (answersLeft-- > 0) return PacketStatus::Retry;
    return PacketStatus::Handled;
  });
  server.Send({13, 0x42, 0, 7});
  ASSERT_TRUE(WaitAvailable(f.game, 4));
  f.decoders.ReadPackets(f.game);
  EXPECT_EQ(IncomingPacketPool::SlotsInUse(), 0) << "a retried packet gives its record back";
  f.decoders.ReadPackets(f.game);
  EXPECT_EQ(slotsDuringDispatch, (std::vector<int>{1, 1})) << "the retry and the second offer";
  EXPECT_EQ(IncomingPacketPool::SlotsInUse(), 0);
  EXPECT_EQ(f.decoders.Counters(0).completed, 1u);

  // The record: the plain opcode byte alone, the payload length and the
  // descriptor; the seventeenth live record comes from the heap.
  std::vector<IncomingPacketHandle> live;
  const PacketDescriptor& descriptor = *FindServerPacket(13);
  for (int i = 0; i < 17; ++i) live.push_back(IncomingPacketPool::Acquire(descriptor, 1));
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(IncomingPacketPool::IsPooled(live[i].get()));
  EXPECT_FALSE(IncomingPacketPool::IsPooled(live[16].get()));
  // The position is past the opcode byte, ready for whatever is written next.
  EXPECT_EQ(live[0]->buffer.Position(), 1u);
  EXPECT_EQ(live[0]->buffer.Data()[0], 13);
  EXPECT_EQ(live[0]->length, 1);
  EXPECT_EQ(live[0]->descriptor, &descriptor);
  EXPECT_EQ(live[0]->sendLength, 0);
  // 17 records are live but 16 slots are in use, since the heap record takes no slot.
  EXPECT_EQ(IncomingPacketPool::SlotsInUse(), 16);
  live.clear();
  EXPECT_EQ(IncomingPacketPool::SlotsInUse(), 0);
}

TEST(PacketDispatch, FiveHundredRetriesStall) {
  DecoderFixture f;
  LoopbackServer server;
  ASSERT_TRUE(server.Connect(f.game));
  f.decoders.SetHandler(13, [](ByteBuffer&, int32_t, IsaacRandom*) -> const PacketStatus& { return PacketStatus::Retry; });
  server.Send({13, 1});
  ASSERT_TRUE(WaitAvailable(f.game, 2));
  // Each call offers the packet once, so 499 calls stay just below the limit and the next one
  // reaches it.
  for (int i = 0; i < 499; ++i) f.decoders.ReadPackets(f.game);
  EXPECT_FALSE(f.game.stalled);
  f.decoders.ReadPackets(f.game);
  EXPECT_TRUE(f.game.stalled);
  EXPECT_EQ(f.decoders.Counters(13).retried, 500u);
}

TEST(PacketDispatch, UnframeableStreamsDropTheConnection) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t lastOpcode;
  };
  const std::vector<Case> cases = {
      {"opcode 200", {0x80, 0xC8, 1, 2, 3}, 200},
      {"length above the incoming buffer", {1, 0xEA, 0x60, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    DecoderFixture f;
    LoopbackServer server;
    ASSERT_TRUE(server.Connect(f.game));
    // 0x80, 0xC8 decodes to (0x80 - 128) * 256 + 200 = 200, beyond the last opcode 194. In the
    // other case opcode 1 is valid, but its length 0xEA60 is 60000. Neither leaves a known place
    // where the next packet starts, so the connection is dropped.
    server.Send(c.bytes);
    ASSERT_TRUE(WaitAvailable(f.game, c.bytes.size()));
    f.decoders.ReadPackets(f.game);
    EXPECT_FALSE(f.game.IsConnected()) << c.name;
    EXPECT_EQ(f.decoders.framingErrors, 1u) << c.name;
    EXPECT_EQ(f.game.lastOpcode, c.lastOpcode) << c.name;
    EXPECT_EQ(f.decoders.TotalCompleted(), 0u) << c.name;
    // The drop reaches the host through Update, with the same state 35 and reason 100 as when the
    // peer closes the game connection.
    f.decoders.Update(true);
    EXPECT_EQ(f.host.state, 35) << c.name;
    EXPECT_EQ(f.decoders.disconnectReason, 100) << c.name;
  }
}

TEST(PacketDispatch, AReadPastThePayloadDropsThePacketWhole) {
  DecoderFixture f;
  LoopbackServer server;
  ASSERT_TRUE(server.Connect(f.game));
  int applied = 0;
  f.decoders.SetHandler(13, [&](ByteBuffer& payload, int32_t, IsaacRandom*) -> const PacketStatus& {
    payload.ReadUInt16();  // one byte more than the payload holds
    if (!payload.Failed()) ++applied;
    // The handler reports success even after the failed read. The failure is still counted, so the
    // read loop has to look at the buffer's failed flag as well as the answer.
    return PacketStatus::Handled;
  });
  // Opcode 13 (one byte), then opcode 44 (no handler) with an empty two-byte-length payload, then opcode 0.
  server.Send({13, 0x11, 44, 0, 2, 0xAA, 0xBB, 0, 5});
  ASSERT_TRUE(WaitAvailable(f.game, 9));
  f.decoders.ReadPackets(f.game);
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(f.decoders.Counters(13).failed, 1u);
  EXPECT_EQ(f.decoders.Counters(44).completed, 1u);
  // The next packet's start follows from the framed length, not from how far a handler read, so a
  // handler that reads too far does not shift the packets behind it.
  EXPECT_EQ(f.decoders.Counters(0).completed, 1u);
  EXPECT_TRUE(f.game.IsConnected());
}

// Packets of many sizes, the largest first: the buffer keeps its storage,
// and each handler still sees exactly its packet, its bytes and no byte of
// the larger packet before it.
TEST(PacketDispatch, EachHandlerSeesExactlyItsPacketWhileTheBufferKeepsTheLargestStorage) {
  DecoderFixture f;
  LoopbackServer server;
  ASSERT_TRUE(server.Connect(f.game));
  // The sizes fall and rise again and include 0, so bytes left by a larger packet lie behind most
  // of the smaller ones.
  const int32_t sizes[] = {300, 5, 120, 1, 0, 299, 300, 7};
  struct Seen {
    uint64_t capacity = 0;
    bool bytesRight = false;
    bool pastFails = false;
    const uint8_t* storage = nullptr;
  };
  std::vector<Seen> seen;
  f.decoders.SetHandler(1, [&](ByteBuffer& payload, int32_t size, IsaacRandom*) -> const PacketStatus& {
    Seen s;
    s.capacity = payload.Capacity();
    s.storage = payload.Data();
    s.bytesRight = static_cast<int32_t>(payload.Remaining()) == size;
    for (int32_t i = 0; i < size; ++i) s.bytesRight &= payload.ReadUInt8() == static_cast<uint8_t>(size + i);
    s.bytesRight &= !payload.Failed();
    // This extra read must come after bytesRight is settled, because it sets the failed flag on
    // purpose.
    payload.ReadUInt8();
    s.pastFails = payload.Failed();
    seen.push_back(s);
    return PacketStatus::Handled;
  });
  std::vector<uint8_t> stream;
  for (int32_t size : sizes) {
    stream.push_back(1);
    stream.push_back(static_cast<uint8_t>(size >> 8));
    stream.push_back(static_cast<uint8_t>(size));
    // The first payload byte is the low byte of the size: a packet of 5 holds 5 to 9, while the
    // packet of 300 before it starts with 0x2C. A handler that saw old bytes would therefore
    // notice.
    for (int32_t i = 0; i < size; ++i) stream.push_back(static_cast<uint8_t>(size + i));
  }
  server.Send(stream);
  ASSERT_TRUE(WaitAvailable(f.game, stream.size()));
  f.decoders.ReadPackets(f.game);
  ASSERT_EQ(seen.size(), std::size(sizes));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    EXPECT_EQ(seen[i].capacity, static_cast<uint64_t>(sizes[i])) << "the buffer's capacity is the packet's size";
    EXPECT_TRUE(seen[i].bytesRight) << "the handler reads its own bytes";
    EXPECT_TRUE(seen[i].pastFails) << "a read past the packet fails, though the storage holds more";
    if (i > 0) {
      EXPECT_EQ(seen[i].storage, seen[0].storage) << "no packet outgrew the first one's storage";
    }
  }
  // Every packet read past its end, so each was dropped as failed.
  EXPECT_EQ(f.decoders.Counters(1).failed, std::size(sizes));
  // Failed packets are included in the completed count.
  EXPECT_EQ(f.decoders.Counters(1).completed, std::size(sizes));
}

TEST(PacketDispatch, APeerCloseBecomesAStateChange) {
  struct Case {
    int32_t state;
    bool lobby;
    int32_t newState;
    int32_t reason;
  };
  for (const Case& c : std::vector<Case>{{30, false, 35, 100}, {20, true, 10, 101}}) {
    DecoderFixture f;
    f.host.state = c.state;
    Connection& connection = c.lobby ? f.lobby : f.game;
    LoopbackServer server;
    ASSERT_TRUE(server.Connect(connection));
    server.CloseClient();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The close arrives at some later moment, so Update is repeated until the state changes. The
    // deadline turns a missing change into a failed expectation instead of an endless loop.
    while (f.host.state == c.state && std::chrono::steady_clock::now() < deadline) {
      f.decoders.Update(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(f.host.state, c.newState);
    EXPECT_EQ(f.decoders.disconnectReason, c.reason);
    EXPECT_FALSE(connection.IsConnected());
  }
}

TEST(PacketDispatch, OneKeepAlivePerFiftyOneUpdates) {
  struct Case {
    int32_t state;
    bool lobby;
  };
  for (const Case& c : std::vector<Case>{{30, false}, {20, true}}) {
    DecoderFixture f;
    f.host.state = c.state;
    Connection& connection = c.lobby ? f.lobby : f.game;
    LoopbackServer server;
    ASSERT_TRUE(server.Connect(connection));
    std::vector<uint8_t> received;
    for (int i = 0; i < 50; ++i) f.decoders.Update(false);
    received = server.Received();
    EXPECT_TRUE(received.empty());
    // This is update 51, which sends the first keep-alive; the 51 that follow send the second, 102
    // updates in all.
    f.decoders.Update(false);
    for (int i = 0; i < 51; ++i) f.decoders.Update(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received.size() < 2 && std::chrono::steady_clock::now() < deadline) {
      const std::vector<uint8_t> more = server.Received();
      received.insert(received.end(), more.begin(), more.end());
    }
    // Client opcode 15 has size 0, so each keep-alive is a single byte on the wire.
    EXPECT_EQ(received, (std::vector<uint8_t>{15, 15}));
  }
}

TEST(PacketDispatch, StateChangesResetTheConnectionsAndMarkTheWorldEntry) {
  DecoderFixture f;
  f.decoders.OnStateChange(35, 30);
  EXPECT_FALSE(f.decoders.enteredGame);
  // The second argument is 30 in both calls, so it is the first one, 20 instead of 35, that sets
  // enteredGame.
  f.decoders.OnStateChange(20, 30);
  EXPECT_TRUE(f.decoders.enteredGame);
  LoopbackServer server;
  ASSERT_TRUE(server.Connect(f.lobby));
  f.decoders.OnStateChange(20, 30);
  EXPECT_FALSE(f.lobby.IsConnected());
}

TEST(PacketDispatch, DebugDumpListsSkippedOpcodes) {
  DecoderFixture f;
  LoopbackServer server;
  ASSERT_TRUE(server.Connect(f.game));
  f.decoders.SetSkipped(3);  // the counting stand-in of a decoder not built yet
  server.Send({3, 3});       // two size-0 packets of opcode 3
  ASSERT_TRUE(WaitAvailable(f.game, 2));
  f.decoders.ReadPackets(f.game);
  // The line starts with the opcode. Opcodes without traffic add no line, so a single one is
  // expected.
  EXPECT_EQ(f.decoders.DebugDump(), "3 2 2 0 0\n");
}

}  // namespace
}  // namespace hlx
