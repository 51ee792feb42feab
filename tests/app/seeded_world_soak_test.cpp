// Two minutes of a crowded generated world in play, then a shutdown that
// ends: the whole client in this process against the local game with the
// game world's features on (walks, the visitor's arrivals, drops and takes,
// region changes, the camera sequence, the environment changes), in a
// seed's world (tools/defgen/seededworld.py) whose NPCs and piles of items
// come in by the game world's packets. The test walks the local player
// round the world, far enough east for region changes, drops the frame's
// cube and takes it again, and brings the seed's crowd back after each
// region change; the client must stay in the world all along, and its
// shutdown at the end must be over within two seconds.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/world/EntityWiring.h"
#include "interface/ComponentClasses.h"
#include "interface/InterfaceManager.h"
#include "core/memory/SanitizerBuild.h"
#include "interface/menu/MiniMenu.h"
#include "interface/menu/MiniMenuEntry.h"
#include "protocol/LocalPlayer.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/SeededWorldCache.h"
#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

constexpr int kSoakSeed = 11;
constexpr int kSoakSeconds = 120;
// The goal is two seconds; a sanitized build runs every destructor several
// times slower, so there the bound only tells a shutdown from a hang.
constexpr double kShutdownSeconds = HLX_ASAN ? 10.0 : 2.0;

TEST(SeededWorldSoak, TwoMinutesOfACrowdedWorldInPlayThenTheClientShutsDownWithinTwoSeconds) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  test::ScratchFolder root;
  Json::Value worlds;
  const std::string cache = test::SeededWorldCache(root, {kSoakSeed}, worlds);
  ASSERT_FALSE(cache.empty()) << "the seeded world's cache could not be generated";
  const Json::Value& seed = worlds["seeds"][0];
  test::InWorldClient client;
  client.window = test::kSmallTestWindow;
  std::string why;
  ASSERT_TRUE(client.StartOn(cache, why, "walk,visitor,items,region,camera,environment")) << why;
  ClientApplication& app = *client.app;  // until the shutdown at the end
  const auto inWorld = [&] { return Inside(app).clientState.Get() == ClientState::kInGame && client.InWorld(); };
  ASSERT_TRUE(client.RunUntil(
      [&] {
        const LoadingOverlay* overlay = ClientLoadingOverlay(app);
        return Inside(app).gameProtocol.protocolClient->entities.mapLoaded && overlay != nullptr && !overlay->loading;
      },
      180))
      << "the test world never finished loading";
  // The seed's world and its crowd of NPCs and piles.
  const auto bringTheSeed = [&] {
    return client.ServerSends(seed["packets"]["region"].asString()) &&
           client.ServerSends(seed["packets"]["npcs_and_piles"].asString());
  };
  ASSERT_TRUE(bringTheSeed());
  InterfaceRuntime& runtime = *Inside(app).subsystems.interfaces;
  const auto walkTo = [&](int32_t x, int32_t z) {
    MiniMenu& menu = runtime.Menu().Menu();
    menu.AddWalkHere(x, z, 0);
    for (const SharedRef<MiniMenuEntry>& e : menu.MainList()) {
      if (e && e->Code() == 23) {
        menu.RunAction(e);
        return true;
      }
    }
    return false;
  };
  const auto drop = [&] {
    InterfaceManager& manager = runtime.Manager();
    if (!manager.TopLevel()) return false;
    for (const ChildEntry& entry : manager.TopLevel()->components) {
      if (entry.component && entry.component->componentIndex == 7) {
        const std::string option = "Drop";
        manager.RunComponentOption(entry.component, 12 << 16 | 7, -1, 1, &option);
        return true;
      }
    }
    return false;
  };
  // The walks: round the entry tile, onto the lookout tile, and far east
  // into the other square, where the region changes (and back).
  // Each with the time the walk is given (the steps go one a game tick):
  // the long walks east reach the region's edge, where the region changes.
  const int32_t targets[][3] = {{3236, 3240, 5000}, {3236, 3236, 5000}, {3282, 3240, 32000},
                                {3228, 3244, 32000}, {3240, 3240, 8000}, {3232, 3248, 8000}};
  // What the game world did, as its log says.
  struct Played {
    int32_t steps = 0, arrivals = 0, drops = 0, regions = 0;
    bool Enough() const { return steps >= 20 && arrivals >= 2 && drops >= 2 && regions >= 1; }
  };
  const auto played = [&] {
    Played p;
    for (const Json::Value& r : test::TestPeer::ReadRecords(client.logs.Path() + "/loginpeer.jsonl")) {
      p.steps += r["event"] == "walk_step" ? 1 : 0;
      p.arrivals += r["event"] == "visitor" && r["phase"] == "arrive" ? 1 : 0;
      p.drops += r["event"] == "item_drop" ? 1 : 0;
      p.regions += r["event"] == "region_change" ? 1 : 0;
    }
    return p;
  };
  // Two minutes in play; a loaded machine, whose frames and so the walks'
  // steps come slower, plays on until the world has done each thing often
  // enough, for at most three times as long.
  const auto start = std::chrono::steady_clock::now();
  const auto playOn = [&] {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed < std::chrono::seconds(kSoakSeconds)) return true;
    return elapsed < std::chrono::seconds(3 * kSoakSeconds) && !played().Enough();
  };
  int round = 0;
  bool stayed = true;
  int32_t lastBase = Inside(app).gameProtocol.protocolClient->entities.mapBaseX;
  while (playOn()) {
    const int32_t* target = targets[round % (sizeof targets / sizeof targets[0])];
    if (!inWorld()) {
      stayed = false;
      break;
    }
    walkTo(target[0], target[1]);
    if (round % 2 == 1) drop();
    client.RunFor(target[2]);
    const int32_t base = Inside(app).gameProtocol.protocolClient->entities.mapBaseX;
    if (base != lastBase) {
      // A region change of the game world: the seed's world and crowd again.
      bringTheSeed();
      lastBase = base;
    }
    ++round;
  }
  EXPECT_TRUE(stayed && inWorld()) << "the client left the world after " << round << " rounds (state "
                                   << Inside(app).clientState.Get() << ")";
  EXPECT_GE(round, 6) << "the session played too little";
  const Played p = played();
  const int32_t steps = p.steps, arrivals = p.arrivals, drops = p.drops, regions = p.regions;
  EXPECT_GE(steps, 20) << "walk steps";
  EXPECT_GE(arrivals, 2) << "visitor arrivals";
  EXPECT_GE(drops, 2) << "drops";
  EXPECT_GE(regions, 1) << "region changes";
  std::printf("soak: %d rounds, %d walk steps, %d arrivals, %d drops, %d region changes\n", round, steps, arrivals,
              drops, regions);
  const auto down = std::chrono::steady_clock::now();
  client.Stop();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - down).count();
  EXPECT_LE(seconds, kShutdownSeconds) << "the shutdown took " << seconds << " s";
  std::printf("soak: the shutdown took %.2f s\n", seconds);
}

}  // namespace
}  // namespace hlx
