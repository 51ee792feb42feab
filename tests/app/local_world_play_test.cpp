// A whole session in the local test world, played from the client's side:
// the whole client in this process against tools/localgame with everything
// the world does switched on (--play all, the session a new user gets). The
// tests run in order as one scripted session: the name and password typed
// on the login screen sign in, the lobby's play button enters the world; a
// left click on the ground walks the local player there, tile by tile as
// the server moves it, and back; the arrow keys turn the camera; the
// lookout tile plays the server's camera packets; the visitor comes, says
// its line and goes; an NPC's "Talk-to" opens the world's dialogue, whose
// pages the "Continue" clicks turn; the frame's "Drop" lays a cube at the
// player's feet and "Take" takes it again; the pacing NPC walks between two
// screenshots; a long walk east crosses into the other map square with its
// environment; the developer console runs a command. Each step checks the
// client's state, the window's pixels where they matter and the requests
// the game server logged.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/ClientConsole.h"
#include "app/tick/Interface2D.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/GameViewWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldTickWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "camera/CameraEye.h"
#include "camera/CameraFocus.h"
#include "camera/CameraSystem.h"
#include "console/GameDeveloperConsole.h"
#include "interface/ComponentClasses.h"
#include "interface/InterfaceManager.h"
#include "interface/menu/MiniMenu.h"
#include "scene/ground/MultiModelNode.h"
#include "interface/menu/MiniMenuAction.h"
#include "interface/menu/MiniMenuEntry.h"
#include "lighting/state/SceneEnvironment.h"
#include "protocol/LocalPlayer.h"
#include "renderer/views/SceneView.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/CameraProjection.h"
#include "tests/app/GameViewProjection.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/RoofRemovalSetting.h"
#include "tests/app/SeededWorldView.h"
#include "world/update/EnvironmentOverride.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

class LocalWorldPlay : public ::testing::Test {
 protected:
  // The test world's interfaces and what the local world does (tools/defgen
  // interfaces.py, tools/gamepeer/gameworld.py).
  static constexpr int32_t kLoginScreen = 10, kLobby = 11, kGameFrame = 12, kDialogue = 14;
  static constexpr int32_t kUserBox = 3, kPasswordBox = 5, kLoginButton = 7, kPlayButton = 3;
  static constexpr int32_t kDialogueText = kDialogue << 16 | 1, kDialogueLayer = kGameFrame << 16 | 19;
  static constexpr uint32_t kDialogueBoxRgb = 0x3E2723, kFieldRgb = 0x202020, kLobbyRgb = 0x3B2A4F,
                            kButtonRgb = 0x2E7D32;
  static constexpr const char* kDialoguePages[] = {"Welcome to the valley.", "The river runs east, past the house.",
                                                   "Safe travels!"};
  static constexpr int32_t kPacingNpc = 0x0107;
  static constexpr int32_t kLookoutX = 3236, kLookoutZ = 3236;
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") == nullptr) return;
    client_ = new test::InWorldClient();
    started_ = client_->Start(why_, "all", false) && SignInByTyping(why_) && client_->EnterWorld(why_);
    if (started_) {
      loaded_ = client_->RunUntil(
          [] {
            ClientApplication& app = *client_->app;
            const LoadingOverlay* overlay = ClientLoadingOverlay(app);
            return Inside(app).gameProtocol.protocolClient->entities.mapLoaded && overlay != nullptr &&
                   !overlay->loading && Inside(app).clientMembers->world->Get() != nullptr;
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
  static ClientMembers& Members() { return *Inside(*client_->app).clientMembers; }
  static InterfaceRuntime& Runtime() { return *Inside(App()).subsystems.interfaces; }
  static ClientGameView& GameView() { return *static_cast<ClientGameView*>(Runtime().GameView()); }
  static SharedRef<PlayerActor> Player() {
    return Members().entities->players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  }

  // The top-level interface `id` once it has its `components` laid out.
  static bool TopLevelShown(int32_t id, size_t components) {
    InterfaceRuntime* runtime = Inside(App()).subsystems.interfaces.get();
    if (runtime == nullptr) return false;
    const InterfaceManager& manager = runtime->Manager();
    return manager.TopLevelId() == id && manager.TopLevel() && manager.TopLevel()->components.size() >= components;
  }
  // A left click at the middle of a component of the top-level interface.
  static bool ClickTopLevelComponent(int32_t index) {
    const InterfaceManager& manager = Runtime().Manager();
    for (const ChildEntry& entry : manager.TopLevel()->components) {
      const SharedRef<Component>& c = entry.component;
      if (!c || c->componentIndex != index) continue;
      LeftClick(c->x + c->width / 2, c->y + c->height / 2);
      return true;
    }
    return false;
  }
  static void Type(const char* text) {
    for (const char* at = text; *at != '\0'; ++at) {
      SDL_Event e{};
      e.type = SDL_TEXTINPUT;
      e.text.text[0] = *at;
      SDL_PushEvent(&e);
      client_->RunFor(60);
    }
  }
  // The login screen's name and password typed into its fields, its button
  // pressed; then the lobby's play button. False (with `why`) when a screen
  // never came.
  static bool SignInByTyping(std::string& why) {
    if (!client_->RunUntil([] { return TopLevelShown(kLoginScreen, 10); }, test::kInWorldBootSeconds)) {
      why = "the login screen never showed";
      return false;
    }
    client_->RunFor(500);
    if (!ClickTopLevelComponent(kUserBox)) return why = "the login screen has no name box", false;
    Type("tester");
    if (!ClickTopLevelComponent(kPasswordBox)) return why = "the login screen has no password box", false;
    Type("secret");
    // What was typed is in the window: the name's glyphs in its box, a star a character in the other.
    // A loaded client may take a few frames to run the last typing scripts.
    for (int attempt = 0; attempt < 30 && !(loginNameInk_ > 6 * 10 && loginPasswordInk_ == 6 * 11); ++attempt) {
      if (attempt > 0) client_->RunFor(100);
      const Shot typed = Screenshot("login");
      loginNameInk_ = TopLevelInk(typed, kUserBox, kFieldRgb);
      loginPasswordInk_ = TopLevelInk(typed, kPasswordBox, kFieldRgb);
    }
    if (!ClickTopLevelComponent(kLoginButton)) return why = "the login screen has no button", false;
    if (!client_->RunUntil([] { return TopLevelShown(kLobby, 5); }, test::kInWorldBootSeconds)) {
      why = "the typed sign-in never reached the lobby (state " + std::to_string(Inside(App()).clientState.Get()) + ")";
      return false;
    }
    client_->RunFor(500);
    // The lobby in the window: its background over the window, its play button's green.
    for (int attempt = 0; attempt < 30 && !(lobbyBackground_ > 0 && lobbyButton_ > 0); ++attempt) {
      if (attempt > 0) client_->RunFor(100);
      const Shot lobby = Screenshot("lobby");
      const int32_t area = lobby.width * lobby.height;
      lobbyBackground_ = lobby.Count(0, 0, lobby.width, lobby.height, [](uint32_t p) { return p == kLobbyRgb; }) >
                         area / 2;
      lobbyButton_ = TopLevelInk(lobby, kPlayButton, kButtonRgb) * 2 > TopLevelArea(kPlayButton);
    }
    if (!ClickTopLevelComponent(kPlayButton)) return why = "the lobby has no play button", false;
    return true;
  }

  // The window point at which a world position is seen; false outside the 3-D view.
  static bool ScreenPoint(const Vector3& p, int32_t& x, int32_t& y) {
    return test::GameViewWindowPoint(App(), p.x, p.y, p.z, x, y);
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
  static void Key(SDL_Keycode sym, SDL_Scancode scancode, bool down) {
    SDL_Event key{};
    key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    key.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    key.key.keysym.scancode = scancode;
    key.key.keysym.sym = sym;
    Push(key);
    client_->RunFor(60);
  }

  // One drawn frame of the window, kept as a picture in the folder
  // HLX_SCREENSHOTS names, if any.
  struct Shot : test::SeededPicture {
    int32_t Count(int32_t x, int32_t y, int32_t w, int32_t h, const std::function<bool(uint32_t)>& test) const {
      int32_t n = 0;
      for (int32_t yy = std::max(y, 0); yy < std::min(y + h, height); ++yy) {
        for (int32_t xx = std::max(x, 0); xx < std::min(x + w, width); ++xx) n += test(At(xx, yy)) ? 1 : 0;
      }
      return n;
    }
  };
  static Shot Screenshot(const char* name) {
    Shot shot;
    static_cast<test::SeededPicture&>(shot) = test::KeptWindow(*client_, std::string("session-") + name);
    return shot;
  }

  // The pixels of colour `rgb` over a component of the top-level interface; -1 without the component.
  static int32_t TopLevelInk(const Shot& shot, int32_t index, uint32_t rgb) {
    for (const ChildEntry& entry : Runtime().Manager().TopLevel()->components) {
      const SharedRef<Component>& c = entry.component;
      if (c && c->componentIndex == index) {
        return shot.Count(c->x, c->y, c->width, c->height, [rgb](uint32_t p) { return p == rgb; });
      }
    }
    return -1;
  }
  static int32_t TopLevelArea(int32_t index) {
    for (const ChildEntry& entry : Runtime().Manager().TopLevel()->components) {
      const SharedRef<Component>& c = entry.component;
      if (c && c->componentIndex == index) return c->width * c->height;
    }
    return 0;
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
  static void ClickWalk(int32_t tileX, int32_t tileZ);
  // The window shows the local player drawn where its tile projects through
  // the camera, the sky at the top of the view and the ground at its
  // bottom (of the colours `isGround` takes), away from the frame's
  // interfaces; `name` names the screenshot.
  static void ExpectPlayerSkyAndGround(const char* name, bool (*isGround)(uint32_t));
  static int32_t TileOf(float fine) { return static_cast<int32_t>(fine) / 512; }

  // The client's own walk order to a tile, as the menu's walk entry sends it.
  static bool OrderWalk(int32_t tileX, int32_t tileZ) {
    MiniMenu& menu = Runtime().Menu().Menu();
    menu.AddWalkHere(tileX, tileZ, 0);
    SharedRef<MiniMenuEntry> walk;
    for (const SharedRef<MiniMenuEntry>& e : menu.MainList()) {
      if (e && e->Code() == 23) walk = e;
    }
    if (!walk) return false;
    menu.RunAction(walk);
    return true;
  }
  static bool PlayerOn(int32_t tileX, int32_t tileZ) {
    const SharedRef<PlayerActor> player = Player();
    if (!player) return false;
    const Vector3 now = player->GetPosition();
    return TileOf(now.x) == tileX && TileOf(now.z) == tileZ;
  }

  // Colours of the test world's view: the earth-toned ground (red over
  // green over blue) and the sky (blue at least red).
  static bool Earth(uint32_t p) {
    const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF), b = static_cast<int>(p & 0xFF);
    return r > g + 20 && g > b && r > 60;
  }
  static bool Sky(uint32_t p) {
    const int r = static_cast<int>(p >> 16 & 0xFF), b = static_cast<int>(p & 0xFF);
    return b >= r && b > 60;
  }

  // The pixels of something standing on a ground point seen at (px, py):
  // what is not ground in the box over it.
  static int32_t Standing(const Shot& shot, int32_t px, int32_t py) {
    return shot.Count(px - 35, py - 120, 70, 130, [](uint32_t p) { return !Earth(p); });
  }
  // The pixels that differ (by more than 32 in a channel) between two
  // shots in the box of half-size r round (x, y).
  static int32_t Changed(const Shot& a, const Shot& b, int32_t x, int32_t y, int32_t r) {
    int32_t n = 0;
    for (int32_t yy = y - r; yy <= y + r; ++yy) {
      for (int32_t xx = x - r; xx <= x + r; ++xx) {
        const uint32_t p = a.At(xx, yy), q = b.At(xx, yy);
        bool differs = false;
        for (int shift = 0; shift <= 16; shift += 8) {
          differs = differs || std::abs(static_cast<int32_t>(p >> shift & 0xFF) -
                                        static_cast<int32_t>(q >> shift & 0xFF)) > 32;
        }
        n += differs ? 1 : 0;
      }
    }
    return n;
  }
  // The window point of a ground point through the projection the test
  // computes from the camera's own report of its eye, focus and field of view.
  static bool SeenAt(float x, float z, int32_t level, int32_t& px, int32_t& py) {
    float y = 0.0f;
    test::CameraProjection projection;
    double sx = 0.0, sy = 0.0;
    if (!GameView().Scene().GroundHeight(level, x, z, y) ||
        !projection.From(Members().cameraSystem->Active(), GameView().Scene()) || !projection.Window(x, y, z, sx, sy)) {
      return false;
    }
    px = static_cast<int32_t>(sx);
    py = static_cast<int32_t>(sy);
    return true;
  }
  // What is not ground in a narrow box over a ground point seen at (px,
  // py): a model standing there, and not one standing a tile or two away.
  static constexpr int32_t kOwnHalfWidth = 12, kOwnAbove = 70, kOwnBelow = 6;
  static int32_t OwnPixels(const Shot& shot, int32_t px, int32_t py) {
    return shot.Count(px - kOwnHalfWidth, py - kOwnAbove, 2 * kOwnHalfWidth, kOwnAbove + kOwnBelow,
                      [](uint32_t p) { return !Earth(p); });
  }
  // The pixels of that box that differ between two shots.
  static int32_t OwnChanged(const Shot& a, const Shot& b, int32_t px, int32_t py) {
    int32_t n = 0;
    for (int32_t y = py - kOwnAbove; y < py + kOwnBelow; ++y) {
      for (int32_t x = px - kOwnHalfWidth; x < px + kOwnHalfWidth; ++x) n += Changed(a, b, x, y, 0);
    }
    return n;
  }
  // Whether that box lies under one of the game frame's components (a
  // panel drawn over the world), not counting one over most of the window.
  static bool UnderInterface(int32_t px, int32_t py, int32_t width, int32_t height) {
    for (const ChildEntry& entry : Runtime().Manager().TopLevel()->components) {
      const SharedRef<Component>& c = entry.component;
      if (!c || c->width * c->height * 4 > width * height) continue;
      if (px + kOwnHalfWidth > c->x && px - kOwnHalfWidth < c->x + c->width && py + kOwnBelow > c->y &&
          py - kOwnAbove < c->y + c->height) {
        return true;
      }
    }
    return false;
  }
  // The loop run for a while and then until at least `frames` more frames
  // were drawn: a loaded machine can run the loop without drawing.
  static void RunDrawing(int milliseconds, uint64_t frames) {
    const uint64_t start = client_->app->frameCount;
    client_->RunFor(milliseconds);
    client_->RunUntil([&] { return client_->app->frameCount >= start + frames; }, 10);
  }

  static inline test::InWorldClient* client_ = nullptr;
  static inline bool started_ = false;
  static inline bool loaded_ = false;
  static inline std::string why_;
  static inline int32_t loginNameInk_ = -1, loginPasswordInk_ = -1;
  static inline bool lobbyBackground_ = false, lobbyButton_ = false;
  static inline int32_t dialogueInk_ = -1;
};

TEST_F(LocalWorldPlay, TheTypedNameAndPasswordSignedInAndTheLobbysPlayButtonEnteredTheWorld) {
  // The world login carried what was typed, no token (the peer logs the password by its length only).
  Json::Value login;
  for (const Json::Value& r : ServerLog()) {
    if (r["event"] == "login" && r["opcode"].asInt() == 16) login = r;
  }
  ASSERT_FALSE(login.isNull()) << "the game server heard no world login";
  EXPECT_EQ(login["uses_token"].asInt(), 0);
  EXPECT_EQ(login["username"].asString(), "tester");
  EXPECT_EQ(login["password_length"].asInt(), 6);
  // The login screen showed the typed name and six stars (11 pixels to a star in the test font).
  EXPECT_GT(loginNameInk_, 6 * 10) << "the typed name's glyphs in its box";
  EXPECT_EQ(loginPasswordInk_, 6 * 11) << "one star for each typed character";
  // The lobby was drawn: its background over most of the window, its play button's green.
  EXPECT_TRUE(lobbyBackground_) << "the lobby's background is not over the window";
  EXPECT_TRUE(lobbyButton_) << "the lobby's play button is not in the window";
  EXPECT_TRUE(client_->RunUntil([] { return TopLevelShown(kGameFrame, 20); }, 60)) << "the game frame never showed";
}

// A left click on the ground at the middle of tile (tileX, tileZ): the
// game server hears the client's walk order and sends the steps one a
// tick; the client's local player walks to the order's tile and stays.
void LocalWorldPlay::ClickWalk(int32_t tileX, int32_t tileZ) {
  const SharedRef<PlayerActor> player = Player();
  ASSERT_TRUE(player);
  Vector3 target{static_cast<float>(tileX * 512 + 256), 0.0f, static_cast<float>(tileZ * 512 + 256)};
  ASSERT_TRUE(GameView().Scene().GroundHeight(player->level, target.x, target.z, target.y))
      << "no ground under the target tile";
  // The camera still easing after the last walk would move the tile from
  // under the pointer before the click lands: the point is taken once three
  // looks, each a few drawn frames apart, agree on it, and the button goes
  // down only if the point still agrees after the pointer's rest. Frames are
  // counted because a loaded machine can run the loop without drawing, and a
  // camera that was not drawn again has not been seen to stop.
  const auto afterFrames = [](int milliseconds) {
    const uint64_t frames = client_->app->frameCount;
    client_->RunFor(milliseconds);
    client_->RunUntil([&] { return client_->app->frameCount >= frames + 2; }, 10);
  };
  // The ground's height there is taken again at each look: the squares
  // round a target a walk brought into view may still be built at a coarser
  // detail, and a point projected from the coarse height lies over another
  // tile once the finer ground stands.
  const auto targetPoint = [&](int32_t& px, int32_t& py) {
    GameView().Scene().GroundHeight(player->level, target.x, target.z, target.y);
    return ScreenPoint(target, px, py);
  };
  int32_t x = 0, y = 0;
  bool clicked = false;
  size_t before = 0;
  for (int attempt = 0; attempt < 20 && !clicked; ++attempt) {
    int agreeing = 0;
    ASSERT_TRUE(targetPoint(x, y)) << "the target tile is not in the 3-D view";
    for (int look = 0; look < 60 && agreeing < 2; ++look) {
      afterFrames(300);
      int32_t nx = 0, ny = 0;
      ASSERT_TRUE(targetPoint(nx, ny)) << "the target tile is not in the 3-D view";
      agreeing = std::abs(nx - x) <= 1 && std::abs(ny - y) <= 1 ? agreeing + 1 : 0;
      x = nx;
      y = ny;
    }
    ASSERT_EQ(agreeing, 2) << "the camera never came to rest";
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = x;
    motion.motion.y = y;
    Push(motion);
    afterFrames(600);
    int32_t nx = 0, ny = 0;
    ASSERT_TRUE(targetPoint(nx, ny)) << "the target tile is not in the 3-D view";
    if (std::abs(nx - x) > 1 || std::abs(ny - y) > 1) continue;
    before = ServerLog().size();
    LeftClick(x, y);
    clicked = true;
  }
  ASSERT_TRUE(clicked) << "the target tile never stayed under the pointer";
  test::InWorldClient& client = *client_;

  // The game server heard the client's walk order and set the path to its tile.
  Json::Value request;
  ASSERT_TRUE(client.RunUntil([&] { return !(request = FirstRecord("walk_request", before)).isNull(); }, 30))
      << "the game world never heard a walk order";
  const int32_t orderX = request["x"].asInt(), orderZ = request["y"].asInt();
  EXPECT_LE(std::abs(orderX - tileX), 1) << "the order names the clicked tile (the pick walks the ray in steps)";
  EXPECT_LE(std::abs(orderZ - tileZ), 1);
  ASSERT_GT(request["path"].asInt(), 0) << "the order's tile is not the player's own";
  Json::Value order;
  const std::vector<Json::Value> records = ServerLog();
  for (size_t i = before; i < records.size(); ++i) {
    if (records[i]["event"] == "client_packet" && records[i]["opcode"] == 14) order = records[i];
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
    const std::vector<Json::Value> all = ServerLog();
    for (size_t i = before; i < all.size(); ++i) {
      if (all[i]["event"] == "walk_step") out.push_back(all[i]);
    }
    return out;
  };
  ASSERT_TRUE(client.RunUntil([&] { return steps().size() >= request["path"].asUInt(); }, 30))
      << "the server never finished the path";
  const std::vector<Json::Value> sent = steps();
  EXPECT_EQ(sent.back()["x"].asInt(), orderX);
  EXPECT_EQ(sent.back()["y"].asInt(), orderZ);

  // The client's local player walks there and stops on that tile.
  const auto onTile = [&] { return PlayerOn(orderX, orderZ); };
  ASSERT_TRUE(client.RunUntil(onTile, 30)) << "the local player stands at (" << player->GetPosition().x / 512
                                           << ", " << player->GetPosition().z / 512
                                           << "), not on the order's tile (" << orderX << ", " << orderZ << ")";
  client.RunFor(1500);
  EXPECT_TRUE(onTile()) << "the local player did not stay on the order's tile";
}

TEST_F(LocalWorldPlay, AClickOnTheGroundWalksTheLocalPlayerToTheTileTheServerMovedItToAndBack) {
  const SharedRef<PlayerActor> player = Player();
  ASSERT_TRUE(player);
  const int32_t startX = TileOf(player->GetPosition().x), startZ = TileOf(player->GetPosition().z);
  // Three tiles west, then back to where it stood.
  ASSERT_NO_FATAL_FAILURE(ClickWalk(startX - 3, startZ));
  ASSERT_NO_FATAL_FAILURE(ClickWalk(startX, startZ));
  EXPECT_TRUE(FirstRecord("unknown_client_packet", 0).isNull()) << "the game world lost the client's packets";
}

// The window as the player sees it: the local player drawn where its tile
// projects through the camera, the ground below the horizon and the sky
// above it, away from the frame's interfaces. The area's light fades in and
// the models load on their own threads, so the checks wait for them.
void LocalWorldPlay::ExpectPlayerSkyAndGround(const char* name, bool (*isGround)(uint32_t)) {
  const SharedRef<PlayerActor> player = Player();
  ASSERT_TRUE(player);
  ClientGameSceneView& scene = GameView().Scene();
  Vector3 foot = player->GetPosition();
  int32_t px = 0, py = 0;
  // The camera follows the player at the pace of the client's frames: after
  // a walk, a loaded machine may still be bringing it round.
  const auto inView = [&] {
    foot = player->GetPosition();
    return scene.RefreshView() && scene.GroundHeight(player->level, foot.x, foot.z, foot.y) &&
           ScreenPoint(foot, px, py);
  };
  ASSERT_TRUE(inView() || client_->RunUntil(inView, 120)) << "the local player is not in the 3-D view";
  // The frame's interfaces lie in the 640 x 480 corner at the top left; the
  // view beyond it shows the world alone.
  const int32_t right = scene.viewX + scene.viewWidth;
  const int32_t freeX = std::max(660, scene.viewX), freeWidth = right - 20 - freeX;
  ASSERT_GT(freeWidth, 100) << "the window leaves no view beside the frame";
  const auto standing = [&](const Shot& shot) { return Standing(shot, px, py); };
  const auto sky = [&](const Shot& shot) { return shot.Count(freeX, scene.viewY + 4, freeWidth, 40, Sky); };
  const auto ground = [&](const Shot& shot) {
    return shot.Count(freeX, scene.viewY + scene.viewHeight - 200, freeWidth, 150, isGround);
  };
  Shot shot = Screenshot(name);
  ASSERT_FALSE(shot.rgba.empty());
  for (int attempt = 0; attempt < 60 && !(standing(shot) >= 150 && sky(shot) > freeWidth * 40 * 3 / 4 &&
                                          ground(shot) > freeWidth * 150 * 3 / 4);
       ++attempt) {
    client_->RunFor(1000);
    ASSERT_TRUE(ScreenPoint(foot, px, py));
    shot = Screenshot(name);
  }
  EXPECT_GE(standing(shot), 150) << "the local player's pixels where its tile projects (" << px << ", " << py << ")";
  EXPECT_GT(sky(shot), freeWidth * 40 * 3 / 4) << "the sky above the horizon";
  EXPECT_GT(ground(shot), freeWidth * 150 * 3 / 4) << "the ground below the horizon";
}

TEST_F(LocalWorldPlay, TheWindowShowsThePlayerWhereTheCameraProjectsItWithGroundBelowAndSkyAbove) {
  ExpectPlayerSkyAndGround("player", Earth);
}

// The house of the test world (tiles 40-45 x 10-14 of square (50, 50)),
// with the camera scripted to look down at it from the south-west: the
// roof's slate blue lies where the middle of its roof projects, and goes
// when the levels above the player's are hidden (so it is the roof, not
// what lies under it). The player's camera comes back afterwards.
TEST_F(LocalWorldPlay, TheHousesRoofIsDrawnWhereTheHouseStands) {
  CameraSystem* cameras = Members().cameraSystem.get();
  ASSERT_NE(cameras, nullptr);
  ASSERT_NE(Inside(App()).clientSettings.graphicsSettings, nullptr);
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const int32_t removeRoof = settings.Get(GraphicsSettingId::RemoveRoof).GetValue();
  constexpr int32_t kSquareTile = 50 * 64;
  const auto centre = [](int32_t local) { return (kSquareTile + local) * 512 + 256; };
  const int32_t midX = (centre(40) + centre(45)) / 2, midZ = centre(12);
  int32_t ground = 0;
  ASSERT_TRUE(Members().world->Get()->GroundHeightAt(0, midX, midZ, ground));
  ASSERT_TRUE(cameras->LookAt(midX, midZ, 1600, 100, 100, 1));
  ASSERT_TRUE(cameras->MoveTo(midX - 1024, midZ - 3072, 5000, 100, 100));
  // The roof slab's top: a storey over the ground floor, 800 + 96 over the upper floor.
  const Vector3 roof{static_cast<float>(midX), static_cast<float>(ground + 960 + 800 + 96), static_cast<float>(midZ)};
  // The point is taken once the camera has come to rest: three looks, a few
  // drawn frames apart, agree on it.
  int32_t x = 0, y = 0;
  int agreeing = 0;
  for (int look = 0; look < 100 && agreeing < 2; ++look) {
    RunDrawing(200, 2);
    int32_t nx = -1, ny = -1;
    const bool seen = ScreenPoint(roof, nx, ny);
    agreeing = seen && std::abs(nx - x) <= 1 && std::abs(ny - y) <= 1 ? agreeing + 1 : 0;
    x = nx;
    y = ny;
  }
  ASSERT_EQ(agreeing, 2) << "the scripted camera never came to rest over the house";
  // Over the 11 x 11 pixels round the roof's point: how many differ between
  // two shots, and how much bluer than red a shot is.
  const auto changed = [&](const Shot& a, const Shot& b) {
    int32_t n = 0;
    for (int32_t yy = y - 5; yy <= y + 5; ++yy) {
      for (int32_t xx = x - 5; xx <= x + 5; ++xx) {
        const uint32_t p = a.At(xx, yy), q = b.At(xx, yy);
        int32_t d = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
          d = std::max(d, std::abs(static_cast<int32_t>(p >> shift & 0xFF) - static_cast<int32_t>(q >> shift & 0xFF)));
        }
        n += d > 24 ? 1 : 0;
      }
    }
    return n;
  };
  const auto blueOverRed = [&](const Shot& shot) {
    int32_t sum = 0;
    for (int32_t yy = y - 5; yy <= y + 5; ++yy) {
      for (int32_t xx = x - 5; xx <= x + 5; ++xx) {
        const uint32_t p = shot.At(xx, yy);
        sum += static_cast<int32_t>(p & 0xFF) - static_cast<int32_t>(p >> 16 & 0xFF);
      }
    }
    return sum / 121;
  };
  // Shown, then hidden; again while the two have not come apart (the
  // models and the area's light load on their own threads).
  Shot shown, hidden;
  for (int attempt = 0; attempt < 20; ++attempt) {
    ASSERT_TRUE(test::ChooseRemoveRoof(App(), 0));
    RunDrawing(300, 3);
    shown = Screenshot("roof");
    ASSERT_TRUE(test::ChooseRemoveRoof(App(), 1));
    RunDrawing(300, 3);
    hidden = Screenshot("roof-hidden");
    if (changed(shown, hidden) >= 121 * 3 / 4 && blueOverRed(shown) > blueOverRed(hidden) + 20) break;
  }
  EXPECT_TRUE(test::ChooseRemoveRoof(App(), removeRoof));
  cameras->Reset(false);
  EXPECT_GE(changed(shown, hidden), 121 * 3 / 4) << "the roof drawn at " << x << ", " << y;
  EXPECT_GT(blueOverRed(shown), blueOverRed(hidden) + 20) << "the roof's slate blue";
  EXPECT_TRUE(client_->RunUntil([&] { return cameras->mainCamera.GetMode() == 1; }, 30))
      << "the camera does not follow the player again";
  RunDrawing(1000, 3);
}

// The pacing NPC walks one tile east and back every second: between two
// screenshots it has moved, and each shows it where its tile projects.
TEST_F(LocalWorldPlay, ThePacingNpcWalksBetweenTwoScreenshots) {
  NpcTable& npcs = Members().entities->npcs;
  ASSERT_TRUE(client_->RunUntil([&] { return static_cast<bool>(npcs.Find(kPacingNpc)); }, 30)) << "no pacing NPC";
  const SharedRef<NpcActor> npc = npcs.Find(kPacingNpc);
  // Its model's pixels over its ground point, in a screenshot.
  const auto drawnAt = [&](const Shot& shot, Vector3 at, int32_t& px, int32_t& py) {
    if (!GameView().Scene().GroundHeight(0, at.x, at.z, at.y) || !ScreenPoint(at, px, py)) return -1;
    return shot.Count(px - 30, py - 110, 60, 120, [](uint32_t p) { return !Earth(p); });
  };
  Vector3 first{}, second{};
  int32_t firstX = 0, firstY = 0, firstPixels = -1, secondX = 0, secondY = 0, secondPixels = -1;
  // The second screenshot waits until the NPC has walked a good part of a
  // tile from where the first showed it and shows it at least 20 pixels
  // away. A loaded client may run fewer ticks than the server's pace asks
  // and turn the NPC back before it reaches the next tile, so the distance
  // asked for is less than a whole tile, and when the second screenshot does
  // not come within a few seconds the first is taken again.
  bool moved = false;
  Shot firstShot, secondShot;
  for (int round = 0; round < 12 && !moved; ++round) {
    ASSERT_TRUE(client_->RunUntil(
        [&] {
          first = npc->GetPosition();
          firstShot = Screenshot("npc-1");
          firstPixels = drawnAt(firstShot, first, firstX, firstY);
          return firstPixels >= 150;
        },
        60))
        << "the NPC is not drawn where its tile projects (" << firstX << ", " << firstY << "): " << firstPixels;
    moved = client_->RunUntil(
        [&] {
          second = npc->GetPosition();
          const float dx = second.x - first.x, dz = second.z - first.z;
          if (dx * dx + dz * dz < 200.0f * 200.0f) return false;
          secondShot = Screenshot("npc-2");
          secondPixels = drawnAt(secondShot, second, secondX, secondY);
          return secondPixels >= 150 && std::abs(secondX - firstX) + std::abs(secondY - firstY) >= 20;
        },
        10);
  }
  ASSERT_TRUE(moved) << "the NPC never showed on another tile";
  EXPECT_GE(std::abs(secondX - firstX) + std::abs(secondY - firstY), 20) << "it moved on the screen too";
  // The two pictures themselves differ where it stood and where it went
  // (its model drawn at each place in turn, not left at the first).
  EXPECT_GE(Changed(firstShot, secondShot, firstX, firstY - 30, 20), 80) << "where it stood";
  EXPECT_GE(Changed(firstShot, secondShot, secondX, secondY - 30, 20), 80) << "where it went";
}

TEST_F(LocalWorldPlay, TheLeftArrowKeyTurnsTheCamera) {
  CameraSystem* cameras = Members().cameraSystem.get();
  ASSERT_NE(cameras, nullptr);
  // The active camera's pitch and yaw (2048 units to a turn).
  const auto angles = [&](int32_t& pitch, int32_t& yaw) {
    Quaterniond orientation;
    return cameras->Active().GetViewAngles(orientation, pitch, yaw);
  };
  int32_t pitch0 = 0, yaw0 = 0;
  ASSERT_TRUE(angles(pitch0, yaw0)) << "the camera has a view";
  RunDrawing(300, 2);
  const Shot before = Screenshot("unturned");
  for (int i = 0; i < 6; ++i) {
    Key(SDLK_LEFT, SDL_SCANCODE_LEFT, true);
    Key(SDLK_LEFT, SDL_SCANCODE_LEFT, false);
  }
  int32_t pitch1 = 0, yaw1 = 0;
  const auto turned = [&] {
    return angles(pitch1, yaw1) && std::abs(((yaw1 - yaw0) % 2048 + 3072) % 2048 - 1024) >= 20;
  };
  EXPECT_TRUE(client_->RunUntil(turned, 30)) << "yaw " << yaw0 << " -> " << yaw1;
  // The turned view shows the local player where its tile projects through the turned camera.
  const SharedRef<PlayerActor> player = Player();
  ASSERT_TRUE(player);
  int32_t px = 0, py = 0, pixels = -1;
  for (int attempt = 0; attempt < 30 && pixels < 150; ++attempt) {
    RunDrawing(300, 2);
    Vector3 foot = player->GetPosition();
    ASSERT_TRUE(GameView().Scene().GroundHeight(player->level, foot.x, foot.z, foot.y));
    ASSERT_TRUE(ScreenPoint(foot, px, py)) << "the local player is not in the turned view";
    pixels = Standing(Screenshot("turned"), px, py);
  }
  EXPECT_GE(pixels, 150) << "the local player's pixels where its tile projects (" << px << ", " << py << ")";
  // The turned view is another picture of the same place: over the view
  // beside the frame's interfaces, much of it changed.
  const Shot after = Screenshot("turned");
  ClientGameSceneView& scene = GameView().Scene();
  const int32_t left = std::max(660, scene.viewX), right = scene.viewX + scene.viewWidth - 20;
  const int32_t r = std::min((right - left) / 2, scene.viewHeight / 2 - 20);
  ASSERT_GT(r, 50);
  const int32_t changed = Changed(before, after, (left + right) / 2, scene.viewY + scene.viewHeight / 2, r);
  EXPECT_GE(changed * 5, (2 * r + 1) * (2 * r + 1)) << "the turned picture is much the same as before";
}

// Walking onto the lookout tile plays the server's camera packets: the eye
// and the focus go to tiles the packets give as offsets from the map area
// the region packets set (four tiles south-west of the player and its own
// tile), then the camera follows the player again.
TEST_F(LocalWorldPlay, TheLookoutTilePlaysTheServersCameraFromTheTilesItNames) {
  CameraSystem* cameras = Members().cameraSystem.get();
  ASSERT_NE(cameras, nullptr);
  const size_t before = ServerLog().size();
  ASSERT_TRUE(OrderWalk(kLookoutX, kLookoutZ)) << "the menu took no walk entry";
  ASSERT_TRUE(client_->RunUntil([&] { return !FirstRecord("camera_sequence", before).isNull(); }, 60))
      << "the world never played its camera";
  const auto eyeAt = [&] {
    const auto* eye = dynamic_cast<const FixedCameraEye*>(cameras->mainCamera.eye.get());
    const auto* focus = dynamic_cast<const FixedCameraFocus*>(cameras->mainCamera.focus.get());
    return eye != nullptr && focus != nullptr && eye->target.x == (kLookoutX - 4) * 512 + 256 &&
           eye->target.z == (kLookoutZ - 4) * 512 + 256 && focus->target.x == kLookoutX * 512 + 256 &&
           focus->target.z == kLookoutZ * 512 + 256;
  };
  // Looked at after every tick too: a loaded client can take the server's
  // camera and its reset in one loop iteration's ticks.
  bool eyeSeen = false;
  client_->app->SetBetweenTicksCallback([&] {
    eyeSeen = eyeSeen || eyeAt();
    return true;
  });
  EXPECT_TRUE(client_->RunUntil([&] { return eyeSeen || (eyeSeen = eyeAt()); }, 30))
      << "the camera never went to the tiles the packets named";
  client_->app->SetBetweenTicksCallback(nullptr);
  Json::Value reset;
  const auto resetRecord = [&] {
    const std::vector<Json::Value> records = ServerLog();
    for (size_t i = before; i < records.size(); ++i) {
      if (records[i]["event"] == "camera_sequence" && records[i]["phase"] == "reset") return true;
    }
    return false;
  };
  ASSERT_TRUE(client_->RunUntil(resetRecord, 60)) << "the world never gave the camera back";
  EXPECT_TRUE(client_->RunUntil([&] { return cameras->mainCamera.GetMode() == 1; }, 30))
      << "the camera does not follow the player again";
  EXPECT_TRUE(PlayerOn(kLookoutX, kLookoutZ));
}

// The visiting player of the game world (tools/gamepeer/gameworld.py:
// VISITOR_INDEX, VISITOR_CHAT).
constexpr int32_t kVisitorIndex = 12;
constexpr const char* kVisitorChat = "Hello there!";

TEST_F(LocalWorldPlay, TheVisitorComesIntoViewSaysItsLineInPublicChatAndLeaves) {
  PlayerActorTable& players = Members().entities->players;
  // A visit that starts from now on (one may be under way: its line may be said already).
  ASSERT_TRUE(client_->RunUntil([&] { return !players.Find(kVisitorIndex); }, 30)) << "a visitor stays in view";
  RunDrawing(1000, 3);
  const Shot alone = Screenshot("before-visit");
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
  // While it is in view, the window shows both players, each at its own
  // place (two players of one look are two models): against the picture
  // before the visit, the visitor's place changed, and the local player's
  // did not (its model still stands there, it did not go to the visitor's).
  bool bothSeen = false;
  int32_t visitorPixels = -1, ownPixels = -1, vx = 0, vy = 0, ox = 0, oy = 0;
  const int32_t boxArea = 2 * kOwnHalfWidth * (kOwnAbove + kOwnBelow);
  for (int attempt = 0; attempt < 30 && !bothSeen && players.Find(kVisitorIndex); ++attempt) {
    RunDrawing(100, 1);
    const Vector3 v = visitor->GetPosition(), o = self->GetPosition();
    if (std::abs(TileOf(v.x) - TileOf(o.x)) + std::abs(TileOf(v.z) - TileOf(o.z)) < 2) continue;
    if (!SeenAt(v.x, v.z, visitor->level, vx, vy) || !SeenAt(o.x, o.z, self->level, ox, oy)) continue;
    if (std::abs(vx - ox) < 2 * kOwnHalfWidth && std::abs(vy - oy) < kOwnAbove + kOwnBelow) continue;
    const Shot shot = Screenshot("visitor");
    if (UnderInterface(vx, vy, shot.width, shot.height) || UnderInterface(ox, oy, shot.width, shot.height)) continue;
    visitorPixels = OwnChanged(alone, shot, vx, vy);
    ownPixels = OwnChanged(alone, shot, ox, oy);
    bothSeen = visitorPixels * 4 >= boxArea && OwnPixels(shot, vx, vy) >= 150 && ownPixels * 4 < boxArea &&
               OwnPixels(shot, ox, oy) >= 150;
  }
  std::printf("visitor seen at (%d, %d): %d changed, %d not ground; local player at (%d, %d): %d changed\n", vx, vy,
              visitorPixels, OwnPixels(Screenshot("visitor-seen"), vx, vy), ox, oy, ownPixels);
  EXPECT_TRUE(bothSeen) << "the visitor's place (" << vx << ", " << vy << ") changed at " << visitorPixels
                        << " of " << boxArea << " pixels and the local player's (" << ox << ", " << oy << ") at "
                        << ownPixels << "; what is not ground there: " << OwnPixels(Screenshot("visitor-end"), vx, vy)
                        << " and " << OwnPixels(Screenshot("visitor-end"), ox, oy);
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

// An NPC's "Talk-to" opens the world's dialogue (interface 14 in the
// frame's dialogue layer, 12:19) with its first page; a left click on the page's text
// is its "Continue", which the server answers with the next page's line,
// until the last page's continue closes the dialogue.
TEST_F(LocalWorldPlay, AnNpcsTalkToOpensTheDialogueWhosePagesTheContinueClicksTurn) {
  InterfaceManager& manager = Runtime().Manager();
  MiniMenu& menu = Runtime().Menu().Menu();
  // The client's NPC option 1 ("Talk-to") of the pacing NPC, as the menu's entry sends it.
  SharedRef<MiniMenuEntry> talk = NewMiniMenuEntry();
  talk->action = FindMiniMenuAction(9);
  talk->args[0] = -1;
  talk->args[1] = kPacingNpc;
  const size_t before = ServerLog().size();
  menu.RunAction(talk);
  Json::Value opened;
  ASSERT_TRUE(client_->RunUntil([&] { return !(opened = FirstRecord("dialogue_open", before)).isNull(); }, 30))
      << "the game world never heard the NPC option";
  EXPECT_EQ(opened["npc"].asInt(), kPacingNpc);
  const auto isOpen = [&] {
    const std::vector<int32_t> open = manager.OpenSubInterfaceIds();
    return std::find(open.begin(), open.end(), kDialogue) != open.end();
  };
  const auto pageText = [&] {
    SharedRef<Component> text;
    manager.Set().GetComponent(kDialogueText, text);
    return text ? static_cast<const TextComponent&>(*text).text : std::string();
  };
  for (int page = 0; page < 3; ++page) {
    ASSERT_TRUE(client_->RunUntil([&] { return isOpen() && pageText() == kDialoguePages[page]; }, 30))
        << "page " << page + 1 << " never showed; the text is \"" << pageText() << "\"";
    // The page's text in the window: the layer's place plus its own in the layer.
    SharedRef<Component> layer, text;
    ASSERT_EQ(manager.Set().GetComponent(kDialogueLayer, layer), InterfaceStatus::Ready);
    ASSERT_EQ(manager.Set().GetComponent(kDialogueText, text), InterfaceStatus::Ready);
    ASSERT_TRUE(layer && text);
    const int32_t left = layer->x + text->x, top = layer->y + text->y;
    const int32_t x = left + text->width / 2, y = top + text->height / 2;
    if (page == 0) {
      // The page is drawn: the dialogue's box round its text, the page's white glyphs on it.
      const auto box = [](uint32_t p) { return p == kDialogueBoxRgb; };
      const auto white = [](uint32_t p) { return (p & 0xF0F0F0) == 0xF0F0F0; };
      const auto boxPixels = [&](const Shot& shot) {
        return shot.Count(layer->x, layer->y, layer->width, layer->height, box);
      };
      const int32_t area = layer->width * layer->height;
      Shot shot = Screenshot("dialogue");
      for (int attempt = 0; attempt < 30 && boxPixels(shot) < area / 2; ++attempt) {
        client_->RunFor(500);
        shot = Screenshot("dialogue");
      }
      EXPECT_GT(boxPixels(shot), area / 2) << "the dialogue's box";
      dialogueInk_ = shot.Count(left, top, text->width, text->height, white);
      EXPECT_GT(dialogueInk_, 40) << "the page's text";
    }
    const size_t clicked = ServerLog().size();
    LeftClick(x, y);
    ASSERT_TRUE(client_->RunUntil(
        [&] { return !FirstRecord(page < 2 ? "dialogue_page" : "dialogue_close", clicked).isNull(); }, 30))
        << "the continue of page " << page + 1 << " never reached the world";
  }
  EXPECT_TRUE(client_->RunUntil([&] { return !isOpen(); }, 30)) << "the last page's continue left the dialogue open";
  int32_t continues = 0;
  const std::vector<Json::Value> records = ServerLog();
  for (size_t i = before; i < records.size(); ++i) {
    continues += records[i]["event"] == "client_packet" && records[i]["opcode"] == 110 ? 1 : 0;
  }
  EXPECT_EQ(continues, 3) << "one continue for each page";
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
      for (const PileItem& e : node.entries) count += e.definitionId == kWorldCube ? 1 : 0;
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
  int32_t fx = 0, fy = 0;
  ASSERT_TRUE(SeenAt(at.x, at.z, player->level, fx, fy)) << "the player's feet are not in the view";
  RunDrawing(300, 2);
  const Shot bare = Screenshot("before-drop");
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
  // The cube in the window: the picture at the player's feet changed.
  int32_t changedByDrop = 0;
  for (int attempt = 0; attempt < 20 && changedByDrop < 30; ++attempt) {
    RunDrawing(300, 2);
    changedByDrop = Changed(bare, Screenshot("dropped"), fx, fy, 30);
  }
  EXPECT_GE(changedByDrop, 30) << "no cube seen at the player's feet (" << fx << ", " << fy << ")";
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
  // ...and gone from the window again.
  int32_t changedAfterTake = changedByDrop;
  for (int attempt = 0; attempt < 20 && changedAfterTake * 2 > changedByDrop; ++attempt) {
    RunDrawing(300, 2);
    changedAfterTake = Changed(bare, Screenshot("taken"), fx, fy, 30);
  }
  EXPECT_LE(changedAfterTake * 2, changedByDrop) << "the cube is still seen at the player's feet";
  EXPECT_TRUE(FirstRecord("item_take_missed", before).isNull());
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
  // The server rebuilds the region around the player near the old one's
  // edge, and the game holds while the client loads the new area: on a
  // starved machine that load takes longer than the walk, so the walk's end
  // is awaited only once the area stands.
  ASSERT_TRUE(client_->RunUntil([&] { return !FirstRecord("region_change", before).isNull(); }, 120))
      << "the world sent no region change; the local player stands at (" << player->GetPosition().x / 512 << ", "
      << player->GetPosition().z / 512 << ")";
  const Json::Value region = FirstRecord("region_change", before);
  EXPECT_EQ(region["base_x"].asInt(), (3272 / 8 - 6) * 8);
  const EntityWorld& world = Inside(App()).gameProtocol.protocolClient->entities;
  EXPECT_TRUE(client_->RunUntil([&] { return world.mapBaseX == region["base_x"].asInt(); }, 30))
      << "the client's map base is " << world.mapBaseX;
  EXPECT_EQ(world.mapBaseY, region["base_y"].asInt());
  EXPECT_TRUE(client_->RunUntil(
      [] {
        return Inside(App()).gameProtocol.protocolClient->entities.mapLoaded &&
               !Inside(App()).subsystems.world->PreparingTargetArea();
      },
      240))
      << "the new region never loaded";
  ASSERT_TRUE(client_->RunUntil(onTile, 90)) << "the local player stands at (" << player->GetPosition().x / 512 << ", "
                                             << player->GetPosition().z / 512 << ")";
  // ...and the square entered brought its environment (colour A 0xC0C8FF).
  ASSERT_FALSE(FirstRecord("environment", before).isNull()) << "the world sent no environment change";
  ASSERT_TRUE(client_->RunUntil(
      [&] {
        const SceneView* view = holder->CurrentSceneView();
        return view != nullptr && view->environment.serverOverride != nullptr &&
               view->environment.serverOverride->colourA == 0xC0C8FFFFu;
      },
      30))
      << "no world frame took the square's environment";
  EXPECT_TRUE(client_->RunUntil(onTile, 5)) << "the player left the tile after the region change";
  // The new square's view in the window: its textured ground has pale tiles
  // among the earth-toned ones, so the ground is what is not sky there.
  ExpectPlayerSkyAndGround("crossed", [](uint32_t p) { return !Sky(p); });
  EXPECT_TRUE(FirstRecord("unknown_client_packet", 0).isNull()) << "the game world lost the client's packets";
}


// The console key (with Alt held) opens the developer console over the
// world; a typed command runs and prints its lines.
TEST_F(LocalWorldPlay, TheConsoleOpensOverTheWorldAndRunsATypedCommand) {
  ASSERT_TRUE(Inside(App()).developerConsole);
  GameDeveloperConsole& console = Inside(App()).developerConsole->console;
  ASSERT_FALSE(console.IsOpen());
  // Rows of the window white all across: the console's rule over its input line.
  const auto ruledRows = [](const Shot& shot) {
    int32_t rows = 0;
    for (int32_t y = 0; y < shot.height; ++y) {
      rows += shot.Count(0, y, shot.width, 1, [](uint32_t p) { return p == 0xFFFFFF; }) >= shot.width * 9 / 10;
    }
    return rows;
  };
  EXPECT_EQ(ruledRows(Screenshot("before-console")), 0) << "a white rule across the window before the console";
  Key(SDLK_LALT, SDL_SCANCODE_LALT, true);
  Key(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, true);
  Key(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, false);
  Key(SDLK_LALT, SDL_SCANCODE_LALT, false);
  ASSERT_TRUE(client_->RunUntil([&] { return console.IsOpen(); }, 30)) << "the console never opened";
  Type("getcamerapos");
  EXPECT_EQ(console.input.text, "getcamerapos");
  Key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
  Key(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
  const auto printed = [&] {
    for (const ConsoleOutputLine& line : console.Output()) {
      if (line.text.find("Pos: ") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(client_->RunUntil(printed, 30)) << "the command printed no camera position";
  EXPECT_TRUE(console.input.text.empty());
  int32_t ruled = 0;
  for (int attempt = 0; attempt < 20 && ruled == 0; ++attempt) {
    RunDrawing(200, 2);
    ruled = ruledRows(Screenshot("console"));
  }
  EXPECT_GE(ruled, 1) << "the open console's rule is not in the window";
  Key(SDLK_LALT, SDL_SCANCODE_LALT, true);
  Key(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, true);
  Key(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, false);
  Key(SDLK_LALT, SDL_SCANCODE_LALT, false);
  EXPECT_TRUE(client_->RunUntil([&] { return !console.IsOpen(); }, 30)) << "the console never closed";
}

// Last of the session: of all the text its steps drew (the typed login
// fields, the lobby, the frame, the dialogue's pages, the overhead chat, the
// console's lines), no character fell on a glyph its font lacks.
TEST_F(LocalWorldPlay, NoCharacterTheSessionDrewLackedAGlyphInItsFont) {
  ASSERT_NE(Inside(App()).rendering.interface2D, nullptr);
  ASSERT_NE(Inside(App()).rendering.interface2D->Font(), nullptr) << "the client never had a font to draw with";
  EXPECT_EQ(Inside(App()).rendering.interface2D->MissingGlyphsDrawn(), 0u);
  // ...and text was drawn: the typed name's glyphs and the dialogue page's
  // were found in the window where their components lie.
  EXPECT_GT(loginNameInk_, 6 * 10) << "no glyphs of the typed name were seen";
  EXPECT_GT(dialogueInk_, 40) << "no glyphs of the dialogue's page were seen";
}

}  // namespace
}  // namespace hlx
