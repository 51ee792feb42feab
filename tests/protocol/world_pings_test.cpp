/*
 * Drives UpdateWorldPings over a hand-filled WorldList and checks which entries take a measured
 * ping and which keep the one they had. Host lookups and measurements finish in the background, so
 * the rounds are repeated with short sleeps until the answers show up in the list. StopPings then
 * drops the resolver and the service, and a further round has to build new ones. The second test
 * needs no network: it follows how the current world record is made from given values or from the
 * selected world.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/HostResolver.h"
#include "net/PingService.h"
#include "protocol/WorldList.h"
#include "protocol/WorldPings.h"

namespace hlx {
namespace {

WorldEntry Entry(int32_t id, const char* host, int32_t ping) {
  WorldEntry entry;
  entry.id = id;
  entry.host = String::InitCString(host);
  entry.ping = ping;
  return entry;
}

TEST(WorldPings, ResolvedWorldsShowTheirPingAndUnresolvableOnesKeepTheirs) {
  WorldList list;
  list.worlds[1] = Entry(1, "localhost", -1);
  list.worlds[2] = Entry(2, "127.0.0.1", -1);
  list.worlds[3] = Entry(3, "no-such-host.invalid", 77);
  // A port cannot exceed 65535, so this entry fails although its host name alone would resolve.
  list.worlds[4] = Entry(4, "localhost:70000", 88);
  list.worlds[5] = Entry(5, "localhost", -1);  // shares the record and the measurement of world 1
  int32_t measured = 0;
  list.pingService = PingService::Create(1000, [&](const IpAddress&, int32_t) {
    ++measured;
    return 1500;  // shown capped at 1000
  });
  // The deadline turns an answer that does not come into failed expectations instead of an endless
  // loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((list.worlds[1].ping != 1000 || list.worlds[2].ping != 1000 || list.worlds[5].ping != 1000) &&
         std::chrono::steady_clock::now() < deadline) {
    UpdateWorldPings(list);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(list.worlds[1].ping, 1000);
  EXPECT_EQ(list.worlds[2].ping, 1000);
  EXPECT_EQ(list.worlds[5].ping, 1000);
  // Give the resolver time to fail the other two: their pings stay.
  for (int i = 0; i < 200; ++i) {
    UpdateWorldPings(list);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(list.worlds[3].ping, 77);
  EXPECT_EQ(list.worlds[4].ping, 88);
  ASSERT_NE(list.hostResolver, nullptr);
  HostRecord record;
  // A failed lookup is still a finished answer: Lookup returns true and the failure stands in the
  // record.
  EXPECT_TRUE(list.hostResolver->Lookup("no-such-host.invalid", record));
  EXPECT_TRUE(record.failed);

  // Clearing the flag lets both go (their threads joined); the next round
  // starts with a new resolver and a new ping service.
  const std::shared_ptr<HostResolver> oldResolver = list.hostResolver;
  // Holding both objects past StopPings lets Running be asked afterwards, and keeps a new object
  // from landing at an old address and comparing equal.
  const std::shared_ptr<PingService> oldService = list.pingService;
  list.StopPings();
  EXPECT_EQ(list.hostResolver, nullptr);
  EXPECT_EQ(list.pingService, nullptr);
  EXPECT_EQ(oldResolver->Running(), 0);
  EXPECT_EQ(oldService->Running(), 0);
  UpdateWorldPings(list);
  ASSERT_NE(list.hostResolver, nullptr);
  EXPECT_NE(list.hostResolver, oldResolver);
  EXPECT_NE(list.pingService, oldService);
  list.StopPings();
}

TEST(WorldPings, CurrentWorldSettersMakeARecordThatUsesTheSecondPortFirst) {
  WorldList list;
  list.SetCurrentFromSelected();
  EXPECT_EQ(list.currentWorld, nullptr) << "no selected world: nothing changes";
  list.selectedWorld = std::make_shared<WorldRecord>();
  list.SetCurrentFromSelected();
  EXPECT_EQ(list.currentWorld, nullptr) << "a selected record of id -1 changes nothing";
  // No current record exists at this point, so the call has to create one; of the ports 43594 and
  // 443 it starts with the latter.
  EXPECT_TRUE(list.SetCurrentWorld(12, String::InitCString("w12.local"), 43594, 443));
  ASSERT_NE(list.currentWorld, nullptr);
  EXPECT_TRUE(list.currentWorld->useSecondPort);
  EXPECT_EQ(list.currentWorld->CurrentPort(), 443);
  list.selectedWorld->worldId = 7;
  list.selectedWorld->host = String::InitCString("w7.local");
  list.selectedWorld->portA = 1;
  list.selectedWorld->portB = 2;
  list.SetCurrentFromSelected();
  EXPECT_EQ(list.currentWorld->worldId, 7);
  EXPECT_EQ(std::string(list.currentWorld->host.View()), "w7.local");
  EXPECT_EQ(list.currentWorld->portA, 1);
}

}  // namespace
}  // namespace hlx
