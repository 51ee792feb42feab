#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/client/SyncedVariables.h"
#include "net/Connection.h"

namespace hlx {
namespace {

TypedValue Int(int32_t value) {
  TypedValue typed;
  typed.SetInt(value);
  return typed;
}

// A packet of 'bytes' bytes already waiting on the connection.
void Backlog(Connection& connection, int32_t bytes) {
  PacketHandle filler = OutgoingPacketPool::Acquire({1, -2}, nullptr);
  filler->buffer.SetPosition(static_cast<uint64_t>(bytes));
  connection.QueuePacket(filler);
}

// Length byte, last byte and records of one upload packet (records of 16-bit id + 32-bit value).
struct Upload {
  uint8_t length;
  uint8_t last;
  std::vector<std::pair<uint16_t, int32_t>> records;
};

Upload Decode(const PacketHandle& packet) {
  const uint8_t* d = packet->buffer.Data();
  Upload upload{d[1], d[2], {}};
  for (int32_t at = 3; at + 6 <= packet->sendLength; at += 6) {
    const uint16_t id = static_cast<uint16_t>((d[at] << 8) | d[at + 1]);
    const int32_t value = static_cast<int32_t>((uint32_t{d[at + 2]} << 24) | (uint32_t{d[at + 3]} << 16) |
                                               (uint32_t{d[at + 4]} << 8) | d[at + 5]);
    upload.records.emplace_back(id, value);
  }
  return upload;
}

TEST(SyncedVariables, SmallChangesGoInOnePacketThenNothingForASecond) {
  Connection game;
  SyncedVariables synced;
  synced.Set(5, Int(50));
  synced.Set(6, Int(60));
  synced.Set(7, Int(70));
  synced.Set(5, Int(55));  // changed twice: sent once, with the latest value
  synced.SendChanges(10000, &game);
  ASSERT_EQ(game.Queue().size(), 1u);
  const PacketHandle& packet = game.Queue().front();
  // Client type 86 announces its payload's length in one byte.
  EXPECT_EQ(SyncedVariables::kUploadPacket.opcode, 86);
  EXPECT_EQ(SyncedVariables::kUploadPacket.size, -1);
  EXPECT_EQ(packet->buffer.Data()[0], SyncedVariables::kUploadPacket.opcode);
  const Upload upload = Decode(packet);
  EXPECT_EQ(upload.length, packet->sendLength - 2);
  EXPECT_EQ(upload.last, 1);
  ASSERT_EQ(upload.records.size(), 3u);
  int32_t fives = 0;
  for (const auto& [id, value] : upload.records) {
    if (id == 5) {
      ++fives;
      EXPECT_EQ(value, 55);
    }
  }
  EXPECT_EQ(fives, 1);

  synced.Set(8, Int(80));
  synced.SendChanges(10999, &game);
  EXPECT_EQ(game.Queue().size(), 1u);
  synced.SendChanges(11000, &game);  // the snapshot still waits for its acknowledgement
  EXPECT_EQ(game.Queue().size(), 1u);
  synced.Acknowledge();
  synced.SendChanges(11000, &game);
  ASSERT_EQ(game.Queue().size(), 2u);
  EXPECT_EQ(Decode(game.Queue().back()).records.size(), 1u);
}

TEST(SyncedVariables, WaitsWhileTheConnectionIsBackedUp) {
  Connection game;
  SyncedVariables synced;
  synced.Set(1, Int(1));
  Backlog(game, 1300);
  synced.SendChanges(0, &game);
  EXPECT_EQ(game.Queue().size(), 1u);
  synced.SendChanges(0, nullptr);  // no connection: nothing lost either
  EXPECT_EQ(synced.SentCount(), 0);

  game.DiscardQueue();
  Backlog(game, 1201);
  synced.SendChanges(20, &game);
  EXPECT_EQ(game.Queue().size(), 1u);
  game.DiscardQueue();
  Backlog(game, 1200);
  synced.SendChanges(40, &game);
  ASSERT_EQ(game.Queue().size(), 2u);
  EXPECT_EQ(Decode(game.Queue().back()).last, 1);
}

TEST(SyncedVariables, ManyChangesAreSplitWhereTheOneByteLengthEnds) {
  Connection game;
  SyncedVariables synced;
  for (int32_t id = 0; id < 300; ++id) synced.Set(id, Int(id * 3));
  std::vector<Upload> uploads;
  std::vector<int32_t> lengths;
  int64_t now = 0;
  for (int round = 0; round < 50 && synced.SentCount() < 300; ++round, now += 1000) {
    game.DiscardQueue();
    Backlog(game, 1000);
    synced.SendChanges(now, &game);
    ASSERT_EQ(game.Queue().size(), 2u);
    const PacketHandle& packet = game.Queue().back();
    lengths.push_back(packet->sendLength);
    uploads.push_back(Decode(packet));
    synced.SendChanges(now + 999, &game);  // one packet per second
    EXPECT_EQ(game.Queue().size(), 2u);
  }
  ASSERT_GT(uploads.size(), 1u);
  size_t records = 0;
  for (size_t i = 0; i < uploads.size(); ++i) {
    EXPECT_EQ(uploads[i].last, i + 1 == uploads.size() ? 1 : 0) << i;
    EXPECT_EQ(uploads[i].length, lengths[i] - 2) << i;
    if (i + 1 < uploads.size()) {
      // Records stop where the next one would pass the 255 bytes a length byte announces.
      EXPECT_LE(uploads[i].length, 255) << i;
      EXPECT_GT(uploads[i].length + 6, 255) << i;
    }
    records += uploads[i].records.size();
  }
  EXPECT_EQ(records, 300u);

  // A lost connection sends the whole snapshot again.
  synced.OnStateChange(30, 31);
  EXPECT_EQ(synced.SentCount(), 300);
  synced.OnStateChange(30, 35);
  EXPECT_EQ(synced.SentCount(), 0);
}

TEST(SyncedVariables, AValueTooLargeForAnyPacketIsSkippedAndTheRestGoesOut) {
  Connection game;
  SyncedVariables synced;
  TypedValue huge;
  const std::string big(400, 'x');
  huge.SetString(HeapString(std::string_view(big)));
  synced.Set(1, huge);
  synced.Set(2, Int(20));
  synced.SendChanges(0, &game);
  int64_t now = 0;
  while (synced.SentCount() < 2 && now < 10000) synced.SendChanges(now += 1000, &game);
  EXPECT_EQ(synced.SentCount(), 2);
  std::vector<std::pair<uint16_t, int32_t>> sent;
  for (const PacketHandle& packet : game.Queue()) {
    const Upload upload = Decode(packet);
    EXPECT_EQ(upload.length, packet->sendLength - 2);
    EXPECT_LE(packet->sendLength, 2 + 255);
    for (const auto& record : upload.records) sent.push_back(record);
  }
  EXPECT_EQ(sent, (std::vector<std::pair<uint16_t, int32_t>>{{2, 20}}));
  EXPECT_EQ(Decode(game.Queue().back()).last, 1);
}

}  // namespace
}  // namespace hlx
