// The running client of the census suite: it stands in the test world with
// its local player, the map squares around it made. The other census files
// check the hosts it hands its subsystems.
#include "app/init/world/WorldWiring.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

TEST_F(HostCensus, TheClientStandsInTheWorldWithItsLocalPlayer) {
  EXPECT_EQ(Inside(App()).clientState.Get(), ClientState::kInGame);
  ASSERT_NE(Inside(App()).gameProtocol.protocolClient->localPlayer, nullptr);
  EXPECT_GE(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex, 0);
  ASSERT_NE(Members().world, nullptr);
  // The world is made on a tick once the asset workers are there.
  EXPECT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
}

}  // namespace
}  // namespace hlx
