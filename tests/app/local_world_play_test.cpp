// The local test world played from the client's side: the whole client in
// this process against tools/localgame with the world's walking, its
// visitor, its region changes and its environments on (--play). A left
// click on the ground sends the client's walk order; the game world answers
// with the local player's steps, tile by tile, and the client's local player
// ends on the tile the server moved it to. The visitor comes, says its line
// and goes; the frame's "Drop" lays a cube at the player's feet and "Take"
// takes it again; an NPC's "Talk-to" opens the world's dialogue; a long
// walk east crosses into the other map square.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/init/EntityWiring.h"
#include "app/init/GameViewWiring.h"
#include "app/init/InterfaceRuntime.h"
#include "app/init/LoadingOverlayWiring.h"
#include "app/init/SceneRendererWiring.h"
#include "app/init/WorldWiring.h"
#include "app/init/GroundItemWiring.h"
#include "interface/InterfaceManager.h"
#include "interface/menu/MiniMenu.h"
#include "scene/ground/MultiModelNode.h"
#include "interface/menu/MiniMenuAction.h"
#include "interface/menu/MiniMenuEntry.h"
#include "lighting/state/SceneEnvironment.h"
#include "protocol/LocalPlayer.h"
#include "renderer/views/SceneView.h"
#include "tests/app/InWorldClient.h"
#include "world/update/EnvironmentOverride.h"
#include "world/update/World.h"

namespace hlx {
namespace {

class LocalWorldPlay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") == nullptr) return;
    client_ = new test::InWorldClient();
    started_ = client_->Start(why_, "walk,visitor,items,dialogue,region,environment");
    if (started_) {
      loaded_ = client_->RunUntil(
          [] {
            ClientApplication& app = *client_->app;
            const LoadingOverlay* overlay = ClientLoadingOverlay(app);
            return app.protocolClient->entities.mapLoaded && overlay != nullptr && !overlay->loading &&
                   app.clientMembers->world->Get() != nullptr;
          },
          180);
    }
  }
  static void TearDownTestSuite() {
    if (client_ != nullptr) client_->Stop();
    delete client_;
    client_ = nullptr;
  }
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    ASSERT_TRUE(started_) << why_;
    ASSERT_TRUE(loaded_) << "the world around the player never finished loading";
  }

  static ClientApplication& App() { return *client_->app; }
  static ClientMembers& Members() { return *client_->app->clientMembers; }
  static InterfaceRuntime& Runtime() { return *App().subsystems.interfaces.get(); }
  static ClientGameView& GameView() { return *static_cast<ClientGameView*>(Runtime().GameView()); }
  static SharedRef<PlayerActor> Player() {
    return Members().entities->players.Find(App().protocolClient->localPlayer->playerIndex);
  }

  // The window point at which a world position is seen; false outside the 3-D view.
  static bool ScreenPoint(const Vector3& p, int32_t& x, int32_t& y) {
    ClientGameSceneView& scene = GameView().Scene();
    if (!scene.RefreshView()) return false;
    const float in[4] = {p.x, p.y, p.z, 1.0f};
    float out[4];
    scene.viewProjection.TransformVector4(in, out);
    if (out[3] <= 0.0f) return false;
    const float nx = out[0] / out[3], ny = out[1] / out[3];
    if (nx < -0.9f || nx > 0.9f || ny < -0.9f || ny > 0.9f) return false;
    x = scene.viewX + static_cast<int32_t>((nx + 1.0f) * 0.5f * static_cast<float>(scene.viewWidth));
    y = scene.viewY + scene.viewHeight - static_cast<int32_t>((ny + 1.0f) * 0.5f * static_cast<float>(scene.viewHeight));
    return true;
  }
  static void Push(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  // The pointer moves to (x, y), rests while the world is drawn, and the
  // left button goes down and up there.
  static void LeftClick(int32_t x, int32_t y) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = x;
    motion.motion.y = y;
    Push(motion);
    client_->RunFor(600);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    Push(e);
    client_->RunFor(100);
    e.type = SDL_MOUSEBUTTONUP;
    Push(e);
    client_->RunFor(100);
  }

  static std::vector<Json::Value> ServerLog() {
    return test::TestPeer::ReadRecords(client_->logs.Path() + "/loginpeer.jsonl");
  }
  // The first record of the event after `after` records; null when none.
  static Json::Value FirstRecord(const char* event, size_t after) {
    const std::vector<Json::Value> records = ServerLog();
    for (size_t i = after; i < records.size(); ++i) {
      if (records[i]["event"] == event) return records[i];
    }
    return Json::Value();
  }

  static inline test::InWorldClient* client_ = nullptr;
  static inline bool started_ = false;
  static inline bool loaded_ = false;
  static inline std::string why_;
};

TEST_F(LocalWorldPlay, AClickOnTheGroundWalksTheLocalPlayerToTheTileTheServerMovedItTo) {
  const SharedRef<PlayerActor> player = Player();
  ASSERT_TRUE(player);
  const Vector3 at = player->GetPosition();
  const int32_t startX = static_cast<int32_t>(at.x) / 512, startZ = static_cast<int32_t>(at.z) / 512;
  // A tile three west of the player's, at its centre on the ground.
  const int32_t tileX = startX - 3, tileZ = startZ;
  Vector3 target{static_cast<float>(tileX * 512 + 256), 0.0f, static_cast<float>(tileZ * 512 + 256)};
  ASSERT_TRUE(GameView().Scene().GroundHeight(player->level, target.x, target.z, target.y))
      << "no ground under the target tile";
  int32_t x = 0, y = 0;
  ASSERT_TRUE(ScreenPoint(target, x, y)) << "the target tile is not in the 3-D view";
  const size_t before = ServerLog().size();
  LeftClick(x, y);

  // The game server heard the client's walk order and set the path to its tile.
  Json::Value request;
  ASSERT_TRUE(client_->RunUntil([&] { return !(request = FirstRecord("walk_request", before)).isNull(); }, 30))
      << "the game world never heard a walk order";
  const int32_t orderX = request["x"].asInt(), orderZ = request["y"].asInt();
  EXPECT_LE(std::abs(orderX - tileX), 1) << "the order names the clicked tile (the pick walks the ray in steps)";
  EXPECT_LE(std::abs(orderZ - tileZ), 1);
  ASSERT_GT(request["path"].asInt(), 0) << "the order's tile is not the player's own";
  Json::Value order;
  for (const Json::Value& r : ServerLog()) {
    if (r["event"] == "client_packet" && r["opcode"] == 14) order = r;
  }
  ASSERT_FALSE(order.isNull());
  // The walk order as sent: the flag, x with 128 added to its low byte (big-endian), y little-endian.
  char expected[16];
  std::snprintf(expected, sizeof expected, "00%02x%02x%02x%02x", (orderX >> 8) & 0xFF, (orderX + 128) & 0xFF,
                orderZ & 0xFF, (orderZ >> 8) & 0xFF);
  EXPECT_EQ(order["bytes"].asString(), expected);

  // The server sends the steps one a tick; the last names the order's tile.
  const auto steps = [&] {
    std::vector<Json::Value> out;
    for (const Json::Value& r : ServerLog()) {
      if (r["event"] == "walk_step") out.push_back(r);
    }
    return out;
  };
  ASSERT_TRUE(client_->RunUntil([&] { return steps().size() >= request["path"].asUInt(); }, 30))
      << "the server never finished the path";
  const std::vector<Json::Value> sent = steps();
  EXPECT_EQ(sent.back()["x"].asInt(), orderX);
  EXPECT_EQ(sent.back()["y"].asInt(), orderZ);

  // The client's local player walks there and stops on that tile.
  const auto onTile = [&] {
    const Vector3 now = player->GetPosition();
    return static_cast<int32_t>(now.x) / 512 == orderX && static_cast<int32_t>(now.z) / 512 == orderZ;
  };
  ASSERT_TRUE(client_->RunUntil(onTile, 30)) << "the local player stands at (" << player->GetPosition().x / 512
                                             << ", " << player->GetPosition().z / 512 << "), not on the order's tile ("
                                             << orderX << ", " << orderZ << ")";
  client_->RunFor(1500);
  EXPECT_TRUE(onTile()) << "the local player did not stay on the order's tile";
  EXPECT_TRUE(FirstRecord("unknown_client_packet", 0).isNull()) << "the game world lost the client's packets";
}

// The visiting player of the game world (tools/gamepeer/gameworld.py:
// VISITOR_INDEX, VISITOR_CHAT).
constexpr int32_t kVisitorIndex = 12;
constexpr const char* kVisitorChat = "Hello there!";

TEST_F(LocalWorldPlay, TheVisitorComesIntoViewSaysItsLineInPublicChatAndLeaves) {
  PlayerActorTable& players = Members().entities->players;
  // A visit that starts from now on (one may be under way: its line may be said already).
  const size_t before = ServerLog().size();
  const auto arrived = [&] {
    const std::vector<Json::Value> records = ServerLog();
    for (size_t i = before; i < records.size(); ++i) {
      if (records[i]["event"] == "visitor" && records[i]["phase"] == "arrive") return true;
    }
    return false;
  };
  ASSERT_TRUE(client_->RunUntil([&] { return arrived() && static_cast<bool>(players.Find(kVisitorIndex)); }, 60))
      << "the visitor never came into view";
  const SharedRef<PlayerActor> visitor = players.Find(kVisitorIndex);
  const SharedRef<PlayerActor> self = Player();
  ASSERT_TRUE(self);
  // It arrives two tiles from the local player (west and north), give or take the steps since.
  const Vector3 at = visitor->GetPosition(), own = self->GetPosition();
  EXPECT_LE(std::abs(static_cast<int32_t>(at.x) / 512 - static_cast<int32_t>(own.x) / 512), 6);
  EXPECT_LE(std::abs(static_cast<int32_t>(at.z) / 512 - static_cast<int32_t>(own.z) / 512), 6);
  ASSERT_TRUE(client_->RunUntil([&] { return visitor->overheadText == kVisitorChat; }, 30))
      << "the visitor's public chat never showed above it";
  ASSERT_TRUE(client_->RunUntil([&] { return !players.Find(kVisitorIndex); }, 30)) << "the visitor never left";
  std::vector<std::string> phases;
  for (const Json::Value& r : ServerLog()) {
    if (r["event"] == "visitor") phases.push_back(r["phase"].asString());
  }
  ASSERT_GE(phases.size(), 6u);
  EXPECT_EQ(phases.front(), "arrive");
  EXPECT_NE(std::find(phases.begin(), phases.end(), "chat"), phases.end());
  EXPECT_NE(std::find(phases.begin(), phases.end(), "leave"), phases.end());
}

TEST_F(LocalWorldPlay, AWalkEastCrossesIntoTheOtherSquareWithItsEnvironmentAndANewRegion) {
  const SharedRef<PlayerActor> player = Player();
  ASSERT_TRUE(player);
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr);
  const int32_t tileZ = static_cast<int32_t>(player->GetPosition().z) / 512;
  // Square (51, 50) starts at tile x 3264; the region around the entry ends at 3287.
  const int32_t tileX = 3280;
  const size_t before = ServerLog().size();
  // The client's own walk order, as the menu's walk entry sends it.
  MiniMenu& menu = Runtime().Menu().Menu();
  menu.AddWalkHere(tileX, tileZ, 0);
  SharedRef<MiniMenuEntry> walk;
  for (const SharedRef<MiniMenuEntry>& e : menu.MainList()) {
    if (e && e->Code() == 23) walk = e;
  }
  ASSERT_TRUE(walk) << "the menu took no walk entry";
  menu.RunAction(walk);
  const auto onTile = [&] {
    const Vector3 now = player->GetPosition();
    return static_cast<int32_t>(now.x) / 512 == tileX && static_cast<int32_t>(now.z) / 512 == tileZ;
  };
  ASSERT_TRUE(client_->RunUntil(onTile, 90)) << "the local player stands at (" << player->GetPosition().x / 512 << ", "
                                             << player->GetPosition().z / 512 << ")";
  // The server rebuilt the region around the player near the old one's edge...
  const Json::Value region = FirstRecord("region_change", before);
  ASSERT_FALSE(region.isNull()) << "the world sent no region change";
  EXPECT_EQ(region["base_x"].asInt(), (3272 / 8 - 6) * 8);
  const EntityWorld& world = App().protocolClient->entities;
  EXPECT_TRUE(client_->RunUntil([&] { return world.mapBaseX == region["base_x"].asInt(); }, 30))
      << "the client's map base is " << world.mapBaseX;
  EXPECT_EQ(world.mapBaseY, region["base_y"].asInt());
  EXPECT_TRUE(client_->RunUntil([] { return App().protocolClient->entities.mapLoaded; }, 60))
      << "the new region never loaded";
  // ...and the square entered brought its environment (colour A 0xC0C8FF).
  ASSERT_FALSE(FirstRecord("environment", before).isNull()) << "the world sent no environment change";
  ASSERT_TRUE(client_->RunUntil(
      [&] {
        const SceneView* view = holder->sceneView.get();
        return view != nullptr && view->environment.serverOverride != nullptr &&
               view->environment.serverOverride->colourA == 0xC0C8FFFFu;
      },
      30))
      << "no world frame took the square's environment";
  EXPECT_TRUE(client_->RunUntil(onTile, 5)) << "the player left the tile after the region change";
  EXPECT_TRUE(FirstRecord("unknown_client_packet", 0).isNull()) << "the game world lost the client's packets";
}

// The dialogue of the game world: pages of interface 14 opened into the
// frame's first layer (12:1). The test world's data holds no interface 14
// yet, so the client can neither show the page nor send its continue; what
// is checked here is that the client's NPC option reaches the world, which
// opens the dialogue (tools/gamepeer/gameworld.py selfcheck plays the pages).
TEST_F(LocalWorldPlay, AnNpcsTalkToReachesTheWorldWhichOpensItsDialogue) {
  MiniMenu& menu = Runtime().Menu().Menu();
  // The client's NPC option 1 ("Talk-to") of the pacing NPC, as the menu's entry sends it.
  SharedRef<MiniMenuEntry> talk = NewMiniMenuEntry();
  talk->action = FindMiniMenuAction(9);
  talk->args[0] = -1;
  talk->args[1] = 0x0107;
  const size_t before = ServerLog().size();
  menu.RunAction(talk);
  Json::Value opened;
  ASSERT_TRUE(client_->RunUntil([&] { return !(opened = FirstRecord("dialogue_open", before)).isNull(); }, 30))
      << "the game world never heard the NPC option";
  EXPECT_EQ(opened["npc"].asInt(), 0x0107);
  client_->RunFor(1000);
  EXPECT_TRUE(FirstRecord("unknown_client_packet", 0).isNull()) << "the game world lost the client's packets";
}

// The cube the world drops and takes (item 8 of tools/defgen).
constexpr int32_t kWorldCube = 8;

TEST_F(LocalWorldPlay, TheFramesDropLaysACubeAtThePlayersFeetAndItsTakeTakesItAway) {
  const SharedRef<PlayerActor> player = Player();
  ASSERT_TRUE(player);
  const Vector3 at = player->GetPosition();
  const int32_t tileX = static_cast<int32_t>(at.x) / 512, tileZ = static_cast<int32_t>(at.z) / 512;
  const auto cubesAt = [&](int32_t x, int32_t z) {
    int32_t count = 0;
    Members().groundItems->ForEachPile([&](const TileKey& tile, MultiModelNode& node) {
      if (tile.x != x || tile.y != z) return;
      for (const MultiModelEntry& e : node.entries) count += e.definitionId == kWorldCube ? 1 : 0;
    });
    return count;
  };
  ASSERT_EQ(cubesAt(tileX, tileZ), 0) << "a cube lies under the player before the drop";
  // The frame's inventory option 1 ("Drop") of component 12:7, as the client runs it.
  InterfaceManager& manager = Runtime().Manager();
  ASSERT_TRUE(manager.TopLevel());
  SharedRef<Component> inventory;
  for (const ChildEntry& entry : manager.TopLevel()->components) {
    if (entry.component && entry.component->componentIndex == 7) inventory = entry.component;
  }
  ASSERT_TRUE(inventory) << "the game frame has no component 7";
  const size_t before = ServerLog().size();
  const std::string drop = "Drop";
  manager.RunComponentOption(inventory, 12 << 16 | 7, -1, 1, &drop);
  Json::Value dropped;
  ASSERT_TRUE(client_->RunUntil([&] { return !(dropped = FirstRecord("item_drop", before)).isNull(); }, 30))
      << "the game world never heard the drop";
  EXPECT_EQ(dropped["x"].asInt(), tileX);
  EXPECT_EQ(dropped["y"].asInt(), tileZ);
  ASSERT_TRUE(client_->RunUntil([&] { return cubesAt(tileX, tileZ) == 1; }, 30))
      << "no cube came to lie at the player's feet";
  // The ground item's third option ("Take"), as the menu's entry sends it.
  SharedRef<MiniMenuEntry> take = NewMiniMenuEntry();
  take->action = FindMiniMenuAction(20);
  take->args[0] = -1;
  take->args[1] = kWorldCube;
  take->args[2] = tileX;
  take->args[3] = tileZ;
  Runtime().Menu().Menu().RunAction(take);
  ASSERT_TRUE(client_->RunUntil([&] { return !FirstRecord("item_take", before).isNull(); }, 30))
      << "the game world never heard the take";
  EXPECT_TRUE(client_->RunUntil([&] { return cubesAt(tileX, tileZ) == 0; }, 30)) << "the cube is still on the ground";
  EXPECT_TRUE(FirstRecord("item_take_missed", before).isNull());
}

}  // namespace
}  // namespace hlx
