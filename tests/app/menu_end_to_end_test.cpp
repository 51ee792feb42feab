// The option menu in the client: the test world's interface (tools/defgen)
// loaded by the interface runtime, real SDL mouse events through the event
// loop, the game tick's menu steps (clear, tree pass and world, update), and
// a game connection keyed with session words to the local lobby peer
// (tools/lobbypeer) on 127.0.0.1, whose log shows the packet the chosen
// entry sent. A right click on an interface component and one on an NPC of
// the entity tables open the menu; a left click on a row sends its packet.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/EventLoop.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/world/EntityWiring.h"
#include "core/threads/ThreadPool.h"
#include "interface/ComponentClasses.h"
#include "interface/ComponentScriptOperations.h"
#include "net/Connection.h"
#include "net/IsaacRandom.h"
#include "protocol/LocalPlayer.h"
#include "protocol/PacketTables.h"
#include "protocol/ProtocolClient.h"
#include "render/gl/RenderContext.h"
#include "scene/actors/Actor.h"
#include "scene/picking/PointerPicking.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ClientInputSupport.h"
#include "tests/app/ManualClock.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/interface/MenuTestSupport.h"
#include "tests/model/ModelFileWriter.h"
#include "tests/model/ModelSpriteFixture.h"
#include "tests/net/TestPeer.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/StoreTestSupport.h"
#include "tests/text/FontFixture.h"
#include "text/Font.h"

namespace hlx {
namespace {

constexpr int32_t kLogin = 10;
constexpr int32_t kButton = 7;

class MenuEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR +
                                "/tools/defgen/defgen.py login-screen --out " + folder.Path();
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto& files = interfaces->files[kLogin];
    for (int32_t i = 0; i < 10; ++i) files.push_back(test::ReadBytes(folder / ("interface/" + std::to_string(i))));
    for (uint32_t id : {2000u, 2001u, 2002u, 2003u, 2005u}) {
      scriptFiles.Add(id, test::ReadBytes(folder / ("script/" + std::to_string(id))));
    }
    interfaces->firstInterface = kLogin;
    RegisterMachineOperations(table);
    RegisterComponentScriptOperations(table);
    context.scriptCache = &cache;

    ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py", {"--session", "11,22,33,44"}));
    ASSERT_EQ(SDL_Init(0), 0);
    pool.Start(1);
    app = std::make_unique<ClientApplication>(clock);
    app->SetThreadPool(pool);
    InitParams params;
    params.arguments = {"hlxclient"};
    ASSERT_TRUE(app->Init(params));
    ASSERT_NE(app->MainContext(), nullptr);
    auto made = std::make_unique<InterfaceRuntime>(app->InterfaceParts(), std::move(interfaces),
                                                   std::make_unique<CacheHookScripts>(cache), runner);
    runtime = made.get();
    Inside(*app).clientState.AddObserver(*runtime);
    Inside(*app).subsystems.interfaces = std::move(made);
    test::AttachClientObject(*app);
    runtime->Menu().RegisterFont(&font);
    runtime->Menu().Menu().pool = &pool;

    ASSERT_TRUE(Inside(*app).signInSession.gameConnection);
    Inside(*app).signInSession.gameConnection->Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
    ASSERT_TRUE(Inside(*app).signInSession.gameConnection->IsConnected());
    auto out = std::make_unique<IsaacRandom>();
    out->Seed(11, 22, 33, 44);
    auto in = std::make_unique<IsaacRandom>();
    in->Seed(61, 72, 83, 94);
    Inside(*app).signInSession.gameConnection->SetCiphers(std::move(out), std::move(in));

    app->SetClientState(ClientState::kInGame);
    runtime->Manager().SetTopLevelInterface(kLogin);
    Tick();
    ASSERT_TRUE(runtime->Manager().TopLevel());
  }
  void TearDown() override {
    if (app) {
      Inside(*app).subsystems.interfaces.reset();
      app->Shutdown();
      app->DestroyWindow();
      app.reset();
    }
    pool.Stop();
  }

  // The interface and menu steps of one in-world game tick, in its order;
  // with a scene, the world under the pointer joins as a game view filling
  // the window adds it in the tree pass.
  void Tick() {
    if (runtime->MenuNeedsRebuild()) runtime->ClearTextLayouts(true);
    runtime->ProcessTree(true);
    if (worldScene != nullptr) {
      const InterfaceInput& input = runtime->Manager().Input();
      runtime->Menu().AddWorldOptions(*worldScene, static_cast<int32_t>(input.pointerX),
                                      static_cast<int32_t>(input.pointerY), worldScene->viewWidth,
                                      worldScene->viewHeight);
    }
    runtime->UpdateMenu();
    runtime->RunHooks();
  }
  // The pointer moves to (x, y), then the button goes down and up.
  void Button(int32_t x, int32_t y, uint8_t button) {
    ASSERT_TRUE(test::MovePointerTo(*app, x, y));
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    test::PollFrameInput(*app);
    Tick();
    e.type = SDL_MOUSEBUTTONUP;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    test::PollFrameInput(*app);
    Tick();
  }
  // The packets the peer received, deciphered with the session's stream
  // and cut by the client packet sizes, until one of the opcode arrives.
  void ExpectReceived(int32_t opcode, const std::vector<uint8_t>& payload) {
    ASSERT_TRUE(Inside(*app).signInSession.gameConnection->Flush());
    std::vector<uint8_t> found;
    bool seen = false;
    peer.WaitForRecord([&](const Json::Value& r) {
      if (r["event"] != "recv") return false;
      std::vector<uint8_t> bytes;
      for (const Json::Value& record : peer.Records()) {
        if (record["event"] != "recv") continue;
        const std::string hex = record["bytes"].asString();
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
      }
      IsaacRandom stream;
      stream.Seed(11, 22, 33, 44);
      size_t i = 0;
      while (i < bytes.size()) {
        const int32_t op = static_cast<int32_t>((bytes[i++] - stream.Next()) & 0xFF);
        const ClientPacketDescriptor* d = FindClientPacket(op);
        if (d == nullptr) return false;
        size_t n = static_cast<size_t>(d->size);
        if (d->size == -1) n = i < bytes.size() ? bytes[i++] : 0;
        if (d->size == -2) {
          n = i + 1 < bytes.size() ? static_cast<size_t>(bytes[i] << 8 | bytes[i + 1]) : 0;
          i += 2;
        }
        if (i + n > bytes.size()) return false;
        if (op == opcode) {
          found.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.begin() + static_cast<std::ptrdiff_t>(i + n));
          seen = true;
          return true;
        }
        i += n;
      }
      return false;
    });
    ASSERT_TRUE(seen) << "no packet " << opcode << " reached the peer";
    EXPECT_EQ(found, payload);
  }

  test::TempHome home;  // the client object's settings nodes
  test::ScratchFolder folder;
  std::unique_ptr<test::MemoryInterfaces> interfaces = std::make_unique<test::MemoryInterfaces>();
  test::MemoryScriptSource scriptFiles;
  ScriptOpcodeTable table;
  ScriptContext context;
  ScriptCache cache{scriptFiles};
  ScriptRunner runner{context, table};
  ManualClock clock;
  ThreadPool pool;
  test::TestPeer peer;
  text::Font font{nullptr, test::MakeMetrics(2)};  // header 14, rows 10
  std::unique_ptr<ClientApplication> app;
  InterfaceRuntime* runtime = nullptr;
  MenuSceneView* worldScene = nullptr;
};

TEST_F(MenuEndToEndTest, RightClickOnAComponentOpensTheMenuAndItsOptionIsSent) {
  Component& button = *runtime->Manager().TopLevel()->components[kButton].component;
  // The server grants option 1 of the button, which a script named "Press".
  button.ops = {"Press"};
  runtime->Manager().SetComponentEventFlags(button.Uid(), -1, ComponentEventFlags{1 << 1, -1});
  const int32_t x = button.x + 5, y = button.y + 5;
  Button(x, y, SDL_BUTTON_RIGHT);
  MiniMenu& menu = runtime->Menu().Menu();
  ASSERT_TRUE(menu.IsOpen());
  ASSERT_EQ(menu.MainList().size(), 2u);
  EXPECT_EQ(menu.GetEntryLabel(*menu.MainList()[1]), "Press Log in");
  // Drawn over the interfaces without fault.
  RenderContext& main = *app->MainContext();
  ASSERT_TRUE(main.BeginFrame());
  app->Draw(0.0f);
  main.EndFrame();
  // The top row is the option.
  const MenuRect r = menu.Rect();
  Button(r.x + 5, r.y + 14 + 3, SDL_BUTTON_LEFT);
  EXPECT_FALSE(menu.IsOpen());
  const uint32_t u = static_cast<uint32_t>(button.Uid());
  ExpectReceived(102, {0xFF, 0x7F, 0x7F, 0xFF, static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u),
                       static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16)});
}

TEST_F(MenuEndToEndTest, RightClickOnAnNpcOpensTheMenuAndTheChosenOptionIsSent) {
  // An NPC of the entity tables standing in the game view, seen from above.
  ClientEntities entities;
  SharedRef<NpcActor> npc = NpcActor::Create(entities.world, 0x0102);
  ASSERT_TRUE(npc);
  npc->SetPosition(Vector3{5376.0f, 0.0f, 5376.0f});
  test::NoGroundScene scene;
  const RenderContext& main = *app->MainContext();
  scene.viewWidth = main.Width();
  scene.viewHeight = main.Height();
  // Orthographic, 1024 world units either side of (5376, 5376).
  scene.view.At(3, 0) = -5376.0f;
  scene.view.At(3, 2) = -5376.0f;
  scene.projection.At(0, 0) = 1.0f / 1024.0f;
  scene.projection.At(1, 1) = 0.0f;
  scene.projection.At(2, 1) = 1.0f / 1024.0f;
  scene.projection.At(1, 2) = -1.0f / 10000.0f;
  scene.projection.At(2, 2) = 0.0f;
  Matrix::Multiply(scene.viewProjection, scene.view, scene.projection);
  scene.cameraX = 5376.0f;
  scene.cameraZ = 5376.0f;
  // It shows the test world's cube (tools/defgen/modelgen.py model 1), and
  // the frame's pick step shapes it with the scene's camera.
  ByteBuffer modelBytes;
  test::ModelFileWriter::Fill(modelBytes, test::GeneratedModelBytes(1));
  npc->model.model = MakeShared<RenderModel>();
  ASSERT_TRUE(npc->model.model->Decode(modelBytes));
  npc->model.model->ComputeBounds();
  npc->UpdateBounds(true);
  npc->PlaceForScene();
  PickFrame picks;
  picks.view = scene.view;
  picks.projection = scene.projection;
  picks.viewProjection = scene.viewProjection;
  picks.width = scene.viewWidth;
  picks.height = scene.viewHeight;
  ASSERT_TRUE(npc->CollectPick(picks));
  MenuNpcDefinition definition;
  definition.ops = {"Talk-to", "", "", "", "Examine", ""};
  auto entity = MakeShared<ActorMenuEntity>(SharedRef<Actor>(npc));
  entity->name = "Goblin";
  entity->definition = &definition;
  scene.pickables = {entity};
  worldScene = &scene;
  MiniMenu& menu = runtime->Menu().Menu();
  menu.playerContext.hasLocalPlayer = true;

  // The NPC projects to the centre of the view; the interface's background
  // there has no options.
  Button(main.Width() / 2, main.Height() / 2, SDL_BUTTON_RIGHT);
  ASSERT_TRUE(menu.IsOpen());
  ASSERT_EQ(menu.MainList().size(), 3u);
  EXPECT_EQ(menu.GetEntryLabel(*menu.MainList()[2]), "Talk-to <col=ffff00>Goblin");
  const MenuRect r = menu.Rect();
  Button(r.x + 5, r.y + 14 + 3, SDL_BUTTON_LEFT);
  EXPECT_FALSE(menu.IsOpen());
  ExpectReceived(11, {0x01, 0x82, 0x00});
  worldScene = nullptr;
}

// The mouse-over text of the client's interfaces shows what a left click
// would do: with the pointer over the button the runtime's option menu holds
// its option, and a mouse-over text component of the runtime's interfaces
// reads it (the top entry; no count for two entries).
TEST_F(MenuEndToEndTest, TheMouseOverTextShowsTheOptionUnderThePointer) {
  Component& button = *runtime->Manager().TopLevel()->components[kButton].component;
  button.ops = {"Press"};
  runtime->Manager().SetComponentEventFlags(button.Uid(), -1, ComponentEventFlags{1 << 1, -1});
  ASSERT_EQ(runtime->OptionMenu(), static_cast<MouseOverMenu*>(&runtime->Menu()));
  MouseOverTextComponent text(&runtime->Manager().Set(), 1406);
  // The pointer rests where the input hub put it.
  InterfaceInput& input = runtime->Manager().Input();
  input.pointerX = static_cast<float>(button.x + 5);
  input.pointerY = static_cast<float>(button.y + 5);
  Tick();
  MiniMenu& menu = runtime->Menu().Menu();
  ASSERT_EQ(menu.MainList().size(), 2u);
  text.Update(0, 0, false, false, false, false);
  EXPECT_EQ(text.text, "Press Log in");
  // Away from the button only the cancel entry remains: nothing to show.
  input.pointerX = input.pointerY = 1.0f;
  Tick();
  ASSERT_LE(menu.MainList().size(), 1u);
  text.Update(0, 0, false, false, false, false);
  EXPECT_EQ(text.text, "");
}

// The walk and use orders of the menu mark their destination in the client's
// scene: the tile's centre on the local player's level for walks and uses on
// a tile, the clicked entity (or its tile once the entry holds none) for
// location, NPC and ground-item options but "Attack" and "Examine", the
// other player a selection is used on; the click cross at the press.
TEST_F(MenuEndToEndTest, ChosenOrdersMarkTheirDestinationInTheScene) {
  // The client init's objects: the entity scene with its marker list.
  // The client init makes its own interface runtime in place of the
  // fixture's: the menu below is the one the client now runs.
  if (!Inside(*app).clientMembers || !Inside(*app).clientMembers->entities) app->InitClient();
  ASSERT_TRUE(Inside(*app).clientMembers && Inside(*app).clientMembers->entities &&
              Inside(*app).gameProtocol.protocolClient);
  runtime = static_cast<InterfaceRuntime*>(Inside(*app).subsystems.interfaces.get());
  ASSERT_NE(runtime, nullptr);
  runtime->Menu().RegisterFont(&font);
  runtime->Menu().Menu().pool = &pool;
  ClientEntities& entities = *Inside(*app).clientMembers->entities;
  DestinationMarkerList& markers = entities.sceneObjects.destinationMarkers;
  const DestinationRecord& record = entities.sceneObjects.destination;
  markers.spriteId = 3;  // the look a script gives the markers
  constexpr int32_t kLocalIndex = 5, kOtherIndex = 7;
  SharedRef<PlayerActor> self = PlayerActor::Create(entities.world, kLocalIndex);
  SharedRef<PlayerActor> other = PlayerActor::Create(entities.world, kOtherIndex);
  ASSERT_TRUE(self && other);
  self->level = 1;
  other->level = 2;
  other->SetPosition(Vector3{1000.0f, 0.0f, 2000.0f});
  entities.players.EnsureRecord(kLocalIndex)->actor = self;
  entities.players.EnsureRecord(kOtherIndex)->actor = other;
  Inside(*app).gameProtocol.protocolClient->localPlayer =
      std::make_unique<LocalPlayer>(Inside(*app).gameProtocol.protocolClient->players);
  Inside(*app).gameProtocol.protocolClient->localPlayer->playerIndex = kLocalIndex;
  SharedRef<NpcActor> npc = NpcActor::Create(entities.world, 0x0102);
  ASSERT_TRUE(npc);
  MiniMenu& menu = runtime->Menu().Menu();
  menu.playerContext.hasLocalPlayer = true;
  menu.playerContext.localIndex = kLocalIndex;

  auto choose = [&](int32_t code, int32_t category, const SharedRef<SceneNode>& node, int32_t subject, int32_t tileX,
                    int32_t tileY) {
    SharedRef<MiniMenuEntry> entry = NewMiniMenuEntry();
    entry->action = FindMiniMenuAction(code);
    entry->category = category;
    entry->targetNode = node;
    entry->args[1] = subject;
    entry->args[2] = tileX;
    entry->args[3] = tileY;
    menu.PerformEntry(entry, 40.0f, 30.0f);
  };

  // A walk: its packet goes out, the marker stands at the tile's centre on
  // the local player's level, the click cross at the press.
  choose(23, 2, {}, 0, 10, 20);
  ExpectReceived(14, {0x00, 0x00, 0x8A, 0x14, 0x00});
  ASSERT_EQ(markers.markers.size(), 1u);
  EXPECT_EQ(markers.markers[0]->level, 1);
  EXPECT_FALSE(markers.markers[0]->target);
  EXPECT_EQ(record.x, 10 * 512 + 256);
  EXPECT_EQ(record.z, 20 * 512 + 256);
  EXPECT_EQ(menu.ClickMarkerKind(), 1);
  int32_t cx = 0, cy = 0;
  menu.ClickMarkerPosition(cx, cy);
  EXPECT_EQ(cx, 40);
  EXPECT_EQ(cy, 30);

  struct Case {
    int32_t code, category;
    bool withNpc;
    int32_t subject, tileX, tileY;
    bool marks;            // a new marker
    bool onEntity;         // tied to the NPC
    int32_t recordX, recordZ, level;
  };
  const Case cases[] = {
      {59, 2, false, 0, 3, 4, true, false, 3 * 512 + 256, 4 * 512 + 256, 1},      // use on a tile
      {60, 2, false, 0, 6, 6, false, false, 0, 0, 0},                            // alternative tile option
      {9, 2, true, 0x0102, 0, 0, true, true, 0, 0, 1},                           // NPC option 1
      {2009, 2, true, 0x0102, 0, 0, true, true, 0, 0, 1},                        // its deprioritised twin
      {10, 0, true, 0x0102, 0, 0, false, false, 0, 0, 0},                        // "Attack"
      {13, 1, true, 0x0102, 0, 0, false, false, 0, 0, 0},                        // "Examine"
      {3, 2, false, 0x01020304, 7, 8, true, false, 7 * 512 + 256, 8 * 512 + 256, 1},  // location gone: its tile
      {18, 2, false, 995, 9, 11, true, false, 9 * 512 + 256, 11 * 512 + 256, 1},     // ground item gone: its tile
      {15, 2, false, kOtherIndex, 0, 0, true, false, 1000, 2000, 2},              // use on another player
      {16, 2, false, kLocalIndex, 0, 0, false, false, 0, 0, 0},                   // use on oneself
      {15, 2, false, 99, 0, 0, false, false, 0, 0, 0},                            // no player at the index
      {44, 2, false, kOtherIndex, 0, 0, false, false, 0, 0, 0},                   // player option
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const size_t before = markers.markers.size();
    const DestinationRecord was = record;
    choose(c.code, c.category, c.withNpc ? SharedRef<SceneNode>(npc) : SharedRef<SceneNode>(), c.subject, c.tileX,
           c.tileY);
    ASSERT_EQ(markers.markers.size(), before + (c.marks ? 1u : 0u));
    // The tile orders set the click cross, the entity options the other kind.
    EXPECT_EQ(menu.ClickMarkerKind(), c.code == 59 || c.code == 60 ? 1 : 2);
    if (!c.marks) {
      EXPECT_EQ(record.x, was.x);
      EXPECT_EQ(record.z, was.z);
      continue;
    }
    const DestinationMarker& made = *markers.markers.back();
    EXPECT_EQ(made.level, c.level);
    EXPECT_EQ(made.fade.fadingOut, 0);
    EXPECT_EQ(made.target.get(), c.onEntity ? static_cast<SceneNode*>(npc.get()) : nullptr);
    // A newer destination fades every older marker out.
    for (size_t i = 0; i + 1 < markers.markers.size(); ++i) EXPECT_NE(markers.markers[i]->fade.fadingOut, 0);
    if (!c.onEntity) {
      EXPECT_EQ(record.x, c.recordX);
      EXPECT_EQ(record.z, c.recordZ);
    }
  }
}

}  // namespace
}  // namespace hlx
