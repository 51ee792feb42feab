/*
 * Exercises the packet pools: how slots are handed out and taken back, how buffers are recycled by
 * size class, and when the opcode byte is enciphered. Slot counts and the spare buffer list are
 * process-wide state reached through static calls, so leftovers from one test would be seen by the
 * next. The cipher test uses a Connection without a socket, because queuing alone is enough to
 * change the opcode in the buffer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "net/Connection.h"
#include "net/IsaacRandom.h"
#include "net/OutgoingPacketPool.h"

namespace hlx {
namespace {

TEST(OutgoingPacketPool, SeventeenthPacketComesFromTheHeapAndFreesNoSlot) {
  const int32_t before = OutgoingPacketPool::SlotsInUse();
  ASSERT_EQ(before, 0);
  std::vector<PacketHandle> packets;
  for (int i = 0; i < OutgoingPacketPool::kSlotCount; ++i) {
    packets.push_back(OutgoingPacketPool::Acquire(kKeepAlivePacket, nullptr));
    EXPECT_TRUE(OutgoingPacketPool::IsPooled(packets.back().get()));
  }
  EXPECT_EQ(OutgoingPacketPool::SlotsInUse(), 16);
  PacketHandle extra = OutgoingPacketPool::Acquire(kKeepAlivePacket, nullptr);
  ASSERT_TRUE(extra);
  EXPECT_FALSE(OutgoingPacketPool::IsPooled(extra.get()));
  // Were the heap packet counted as a slot, the count would drop to 15 here.
  extra.reset();
  EXPECT_EQ(OutgoingPacketPool::SlotsInUse(), 16);

  // Released slots in any order are exactly the ones handed out again.
  OutgoingPacket* third = packets[3].get();
  OutgoingPacket* eleventh = packets[11].get();
  // These two releases leave holes inside the range, 16 - 2 = 14. Which of the new packets gets
  // which hole is left open, so the check searches both pointers.
  packets[11].reset();
  packets[3].reset();
  EXPECT_EQ(OutgoingPacketPool::SlotsInUse(), 14);
  PacketHandle a = OutgoingPacketPool::Acquire(kKeepAlivePacket, nullptr);
  PacketHandle b = OutgoingPacketPool::Acquire(kKeepAlivePacket, nullptr);
  std::vector<OutgoingPacket*> reused = {a.get(), b.get()};
  EXPECT_NE(std::find(reused.begin(), reused.end(), third), reused.end());
  EXPECT_NE(std::find(reused.begin(), reused.end(), eleventh), reused.end());
  packets.clear();
  a.reset();
  b.reset();
  EXPECT_EQ(OutgoingPacketPool::SlotsInUse(), 0);
}

TEST(OutgoingPacketPool, BuffersFollowTheSizeClassAndAreReused) {
  SpareBufferList::Clear();
  // The sizes sit on both sides of the class edges: 18 and 19 part 20 from 98, and 98 and 99 part
  // 98 from 260. Negative sizes are markers rather than lengths, so -1 shares a class with 99.
  const struct {
    int32_t size;
    uint64_t capacity;
  } cases[] = {{-1, 260}, {-2, 10000}, {0, 20}, {18, 20}, {19, 98}, {98, 98}, {99, 260}};
  for (const auto& c : cases) {
    PacketHandle packet = OutgoingPacketPool::Acquire({3, c.size}, nullptr);
    EXPECT_EQ(packet->buffer.Capacity(), c.capacity) << c.size;
    // Acquire has already written the opcode, so the payload starts at position 1.
    EXPECT_EQ(packet->buffer.Position(), 1u);
    EXPECT_EQ(packet->buffer.Data()[0], 3);
  }
  SpareBufferList::Clear();
  PacketHandle first = OutgoingPacketPool::Acquire(kPingReportPacket, nullptr);
  const uint8_t* storage = first->buffer.Data();
  first.reset();
  PacketHandle second = OutgoingPacketPool::Acquire(kPingReportPacket, nullptr);
  EXPECT_EQ(second->buffer.Data(), storage);
  second.reset();

  SpareBufferList::Clear();
  std::vector<PacketHandle> many;
  // 51 packets are 35 more than the 16 slots hold. Releasing them must stop at kMaxEntries spare
  // buffers instead of adding one per packet.
  for (int i = 0; i < 51; ++i) many.push_back(OutgoingPacketPool::Acquire(kKeepAlivePacket, nullptr));
  many.clear();
  EXPECT_EQ(SpareBufferList::Count(), SpareBufferList::kMaxEntries);
  SpareBufferList::Clear();
}

TEST(OutgoingPacketPool, OpcodeIsEncipheredWithTheConnectionsStreamWhenQueued) {
  Connection connection;
  auto out = std::make_unique<IsaacRandom>();
  out->Seed(1, 2, 3, 4);
  connection.SetCiphers(std::move(out), std::make_unique<IsaacRandom>());
  // A twin generator with the same seed predicts the stream. It stays in step only if the
  // connection draws one value per queued packet.
  IsaacRandom same;
  same.Seed(1, 2, 3, 4);
  for (int i = 0; i < 300; ++i) {
    PacketHandle packet = OutgoingPacketPool::Acquire({i % 124, 0}, connection.CipherOut());
    EXPECT_EQ(packet->buffer.Data()[0], static_cast<uint8_t>(i % 124)) << "plain until queued";
    // A packet built and dropped unqueued takes no cipher value.
    OutgoingPacketPool::Acquire({i % 124, 0}, connection.CipherOut()).reset();
    connection.QueuePacket(packet);
    // The sum is cut to its low byte: opcode 100 with a low cipher byte of 200 gives 300 - 256 =
    // 44.
    EXPECT_EQ(packet->buffer.Data()[0], static_cast<uint8_t>(i % 124 + same.Next()));
    connection.DiscardQueue();
  }
}

TEST(LoginPacketPool, HasItsOwnSixteenSlots) {
  std::vector<PacketHandle> game;
  // With these slots taken first, a login packet that shared them would come from the heap and
  // fail IsPooled.
  for (int i = 0; i < OutgoingPacketPool::kSlotCount; ++i) game.push_back(OutgoingPacketPool::Acquire({15, 0}, nullptr));
  PacketHandle login = LoginPacketPool::Acquire({14, 0}, nullptr);
  EXPECT_TRUE(LoginPacketPool::IsPooled(login.get()));
  EXPECT_FALSE(OutgoingPacketPool::IsPooled(login.get()));
  EXPECT_EQ(LoginPacketPool::SlotsInUse(), 1);
  login.reset();
  EXPECT_EQ(LoginPacketPool::SlotsInUse(), 0);
}

}  // namespace
}  // namespace hlx
