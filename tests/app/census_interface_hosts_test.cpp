// The interface hosts that have no default answers, in the running client:
// each row asks one host method of the client's own implementation and
// compares its answer with the client data it stands for -- the minimap's
// services and marker source (MinimapRuntime), the interface manager's host
// and data source and the components' overlay anchor (InterfaceRuntime),
// the interface canvas (the 2-D renderer's), the world map's services
// (MapViewWiring) and the script operations' world-map elements, graphics
// queries and table rows.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/init/world/WorldWiring.h"
#include "app/ClientApplication.h"
#include "app/ClientConsole.h"
#include "app/FrameClock.h"
#include "app/Window.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/interfaces/MenuRuntime.h"
#include "app/init/renderer/MapViewWiring.h"
#include "app/init/renderer/MinimapRuntime.h"
#include "app/tick/InputReport.h"
#include "app/tick/Interface2D.h"
#include "console/DebugOverlay.h"
#include "definitions/DefinitionManager.h"
#include "definitions/stores/DefinitionProvider.h"
#include "interface/ComponentPropertyRegistry.h"
#include "interface/InterfaceManager.h"
#include "interface/Renderer2DCanvas.h"
#include "interface/menu/MiniMenu.h"
#include "net/Connection.h"
#include "net/OutgoingPacketPool.h"
#include "ops/ClientStateOperations.h"
#include "ops/DefinitionOperations.h"
#include "protocol/ProtocolClient.h"
#include "render/gl/RenderDevice.h"
#include "scene/actors/EntityTables.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"
#include "text/Renderer2DOwner.h"
#include "world/update/World.h"

namespace hlx {
namespace {

struct HostRow {
  const char* host;
  const char* method;
  std::function<void()> check;  // asks the client's host and expects its data
};

void RunRows(const std::vector<HostRow>& rows) {
  for (const HostRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.host << "::" << row.method);
    row.check();
  }
}

InterfaceRuntime* RuntimeOf(ClientApplication& app) { return Inside(app).subsystems.interfaces.get(); }

TEST_F(HostCensus, TheMinimapsServicesAndMarkerSourceAnswerTheClientsData) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  auto* minimap = dynamic_cast<MinimapRuntime*>(runtime->Minimap());
  ASSERT_NE(minimap, nullptr);
  MinimapServices& services = *minimap;
  MinimapMarkerSource& source = *minimap;
  ASSERT_TRUE(Client().RunUntil([&] { return services.HasWorld(); }, 60));
  MinimapPlayerPlace place;
  ASSERT_TRUE(services.LocalPlayer(place));
  InterfaceManager& manager = runtime->Manager();
  const std::vector<HostRow> rows = {
      {"MinimapServices", "MarkerSource",
       [&] { EXPECT_EQ(services.MarkerSource(), static_cast<MinimapMarkerSource*>(minimap)); }},
      {"MinimapServices", "World", [&] { EXPECT_EQ(services.World(), static_cast<MinimapWorld*>(minimap)); }},
      {"MinimapServices", "CapabilityLevel",
       [&] {
         ASSERT_NE(RenderDevice::Get(), nullptr);
         EXPECT_EQ(services.CapabilityLevel(), RenderDevice::Get()->capabilities.shaderLevel);
       }},
      {"MinimapServices", "GroundHeight",
       [&] {
         // The world's ground under the local player, as the world answers it.
         const World* world = Members().world->Get();
         ASSERT_NE(world, nullptr);
         const int32_t x = static_cast<int32_t>(place.x), z = static_cast<int32_t>(place.z);
         ASSERT_TRUE(Client().RunUntil(
             [&] {
               int32_t h = 0;
               return world->GroundHeightAt(place.level, x, z, h);
             },
             60));
         int32_t height = 0;
         ASSERT_TRUE(world->GroundHeightAt(place.level, x, z, height));
         EXPECT_EQ(services.GroundHeight(place.level, x, z), static_cast<float>(height));
         EXPECT_EQ(services.GroundHeight(place.level, -1000000, -1000000), 0.0f) << "outside the world";
       }},
      {"MinimapServices", "Menu", [&] { EXPECT_EQ(services.Menu(), &runtime->Menu().Menu()); }},
      {"MinimapServices", "PointerPosition",
       [&] {
         float x = -5.0f, y = -5.0f;
         services.PointerPosition(x, y);
         EXPECT_EQ(x, manager.Input().pointerX);
         EXPECT_EQ(y, manager.Input().pointerY);
       }},
      {"MinimapServices", "WheelSteps", [&] { EXPECT_EQ(services.WheelSteps(), manager.WheelSteps()); }},
      {"MinimapServices", "Selection",
       [&] {
         const MenuSelection mine = services.Selection();
         const MenuSelection menus = runtime->Menu().Menu().Host().Selection();
         EXPECT_EQ(mine.active, menus.active);
         EXPECT_EQ(mine.targetMask, menus.targetMask);
         EXPECT_EQ(mine.targetVerb, menus.targetVerb);
       }},
      {"MinimapServices", "SelectedComponentObject",
       [&] {
         int32_t object = -7;
         const bool exists = runtime->Menu().Menu().Host().SelectedComponentExists();
         EXPECT_EQ(services.SelectedComponentObject(object), exists);
         if (exists) { EXPECT_EQ(object, manager.SelectedObject()); }
       }},
      {"MinimapServices", "CancelSelection",
       [&] {
         services.CancelSelection();
         EXPECT_FALSE(runtime->Menu().Menu().Host().Selection().active);
         EXPECT_FALSE(manager.SelectionActive());
       }},
      {"MinimapMarkerSource", "IsFriend",
       [&] {
         // Friends are the other players shown with their contact flag: the
         // local player is never one, nor a name no player has.
         std::vector<MinimapPlayerEntry> players;
         source.Players(players);
         for (const MinimapPlayerEntry& p : players) {
           if (p.isLocal) { EXPECT_FALSE(source.IsFriend(p.displayName)) << p.displayName; }
         }
         EXPECT_FALSE(source.IsFriend("no player has this name"));
       }},
      {"MinimapMarkerSource", "Tick",
       [&] {
         EXPECT_EQ(source.Tick(), static_cast<uint32_t>(runtime->TickCount()));
         Client().RunFor(100);
         EXPECT_EQ(source.Tick(), static_cast<uint32_t>(runtime->TickCount())) << "it follows the interface ticks";
       }},
      {"MinimapMarkerSource", "FlagOffsets",
       [&] {
         // No minimap configuration this client can read: the flag's own anchor.
         int32_t first = -1, second = -1;
         source.FlagOffsets(first, second);
         EXPECT_EQ(first, 0);
         EXPECT_EQ(second, 0);
       }},
      {"MinimapMarkerSource", "OnFlagReached",
       [&] {
         // The walk's destination entry (kind 14) stops, due half a second on.
         ComponentPropertyRegistry& properties = Inside(App()).gameProtocol.protocolClient->gameState.properties;
         source.OnFlagReached();
         const ComponentPropertyEntry& entry = properties.GetOrCreate(14, 0);
         EXPECT_EQ(entry.dueTime, GetFrameClock().frameTimeMs + ComponentPropertyRegistry::kStopDelayMs);
         EXPECT_EQ(entry.inTimedSet, 1);
       }},
  };
  RunRows(rows);
}

TEST_F(HostCensus, TheInterfaceManagersHostSourceAndCanvasAreTheClients) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  InterfaceManagerHost& host = runtime->Manager().Host();
  const std::vector<HostRow> rows = {
      {"InterfaceManagerHost", "ShowGameWindow",
       [&] {
         // The 20 ms ticks and the window, as the login screen has them.
         const bool ticksOnly = App().ticksOnly;
         App().ticksOnly = true;
         host.ShowGameWindow();
         EXPECT_FALSE(App().ticksOnly);
         EXPECT_EQ(App().tickLengthMs, ClientApplication::kTickLengthMs);
         App().ticksOnly = ticksOnly;
       }},
      {"InterfaceManagerHost", "SendClientPacket",
       [&] {
         // A packet goes to the game connection (a keep-alive: the server's
         // peer stops reading at a packet it does not know).
         ASSERT_TRUE(Inside(App()).signInSession.gameConnection);
         const int32_t queued = Inside(App()).signInSession.gameConnection->QueuedBytes();
         EXPECT_TRUE(host.SendClientPacket(kKeepAlivePacket.opcode, {}));
         EXPECT_GT(Inside(App()).signInSession.gameConnection->QueuedBytes(), queued);
       }},
      {"InterfaceManagerHost", "ViewMargins",
       [&] {
         // The scripts' view rectangle inside the window: the client's view
         // fills the window, so a component laid out to the window's edges
         // has no margins to cover.
         int32_t margins[4] = {-1, -1, -1, -1};
         host.ViewMargins(margins[0], margins[1], margins[2], margins[3]);
         int32_t expected[4] = {};
         runtime->View().Margins(expected[0], expected[1], expected[2], expected[3]);
         for (int32_t i = 0; i < 4; ++i) {
           EXPECT_EQ(margins[i], expected[i]) << i;
           EXPECT_EQ(margins[i], 0) << i;
         }
       }},
      {"InterfaceDataSource", "StartConfiguration",
       [&] {
         // The test world's login screen and lobby, which the interface table holds.
         const InterfaceDataSource* source = runtime->Manager().Set().Source();
         ASSERT_NE(source, nullptr);
         int32_t first = -1, second = -1;
         ASSERT_TRUE(source->StartConfiguration(first, second));
         EXPECT_EQ(first, kLoginInterface);
         EXPECT_EQ(second, kLobbyInterface);
         const auto* files = source->InterfaceFiles(first);
         ASSERT_NE(files, nullptr);
         EXPECT_FALSE(files->empty());
       }},
      {"ComponentClientServices", "SetOverlayAnchor",
       [&] {
         // The overlay anchor component's mark places the console's overlay
         // column, which the frame then leaves where the interfaces put it.
         ASSERT_TRUE(Inside(App()).developerConsole);
         DebugOverlayManager* overlays = Inside(App()).developerConsole->Overlays();
         ASSERT_NE(overlays, nullptr);
         const int32_t x = overlays->anchorX, y = overlays->anchorY;
         const uint8_t marked = overlays->anchorMarked;
         runtime->SetOverlayAnchor(321, 45);
         EXPECT_EQ(overlays->anchorX, 321);
         EXPECT_EQ(overlays->anchorY, 45);
         Client().RunFor(100);
         EXPECT_EQ(overlays->anchorX, 321) << "a drawn frame keeps the marked column";
         overlays->SetAnchor(x, y);
         overlays->anchorMarked = marked;
       }},
      {"ComponentClientServices", "OverlaysShown",
       [&] {
         DebugOverlayManager* overlays = Inside(App()).developerConsole->Overlays();
         const uint8_t visible = overlays->visible;
         overlays->visible = 1;
         EXPECT_TRUE(runtime->OverlaysShown());
         overlays->visible = 0;
         EXPECT_FALSE(runtime->OverlaysShown());
         overlays->visible = visible;
       }},
      {"InterfaceCanvas", "OnClipChanged",
       [&] {
         // The client's canvas hands every clip change to the 2-D renderer
         // it draws with, and gives the renderer's own clip back at the end.
         ASSERT_TRUE(Inside(App()).rendering.interface2D && Inside(App()).rendering.interface2D->Renderer());
         Interface2D& drawing = *Inside(App()).rendering.interface2D;
         Renderer2D& renderer = *drawing.Renderer();
         const ClipRect before = renderer.Owner().clip;
         Renderer2DCanvas canvas(renderer, &drawing, &drawing);
         canvas.Begin();
         EXPECT_FALSE(renderer.Owner().clip.IsSet());
         canvas.SetClip(CanvasClip{10, 20, 110, 220});
         EXPECT_TRUE(renderer.Owner().clip.IsSet());
         const ClipRect set = renderer.Owner().clip;
         canvas.IntersectClip(30, 40, 20, 10, false);
         EXPECT_TRUE(renderer.Owner().clip.IsSet());
         EXPECT_NE(renderer.Owner().clip.width, set.width) << "the narrowed clip reached the renderer";
         canvas.SetClip(CanvasClip{});
         EXPECT_FALSE(renderer.Owner().clip.IsSet());
         canvas.End();
         EXPECT_EQ(renderer.Owner().clip.left, before.left);
         EXPECT_EQ(renderer.Owner().clip.width, before.width);
       }},
  };
  RunRows(rows);
}

TEST_F(HostCensus, TheWorldMapsServicesAndTheScriptHostsAnswerTheClientsData) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  MapViewWiring& wiring = runtime->MapView();
  MapViewServices& services = wiring;
  MapViewHost& mapHost = wiring.Host();
  // The map components share the host's state; a map view makes one.
  const bool madeState = !mapHost.state;
  if (madeState) mapHost.Create();
  ASSERT_TRUE(mapHost.state);
  ClientStateHosts& hosts = BoundClientStateHosts();
  const std::vector<HostRow> rows = {
      {"MapViewServices", "ReferenceAreaId",
       [&] {
         // What the compared integer denotes is not known here: no area matches.
         EXPECT_EQ(services.ReferenceAreaId(), -1);
         mapHost.state->SelectArea(0, -1, -1, false);
         EXPECT_EQ(mapHost.state->isReferenceArea, 0);
       }},
      {"MapViewServices", "ElementDefinitionCount",
       [&] {
         // The map-element kind's ids, which hold element 3 (the textured post's icon).
         DefinitionManager* definitions = App().DefinitionManagerOrNull();
         ASSERT_NE(definitions, nullptr);
         const DefinitionProvider* elements = definitions->Provider(MapViewWiring::kMapElementSlot);
         ASSERT_NE(elements, nullptr);
         const int32_t count = services.ElementDefinitionCount();
         EXPECT_EQ(count, static_cast<int32_t>(std::min<uint32_t>(elements->IdCount(), MapViewWiring::kElementIdLimit)));
         EXPECT_GT(count, 3);
       }},
      {"MapViewServices", "not available: map sprites, map scenes, restricted elements",
       [&] {
         for (int32_t i = 0; i < MapViewState::kMapSpriteCount; ++i) EXPECT_TRUE(services.MapSpriteReady(i)) << i;
         MapSceneInfo scene;
         EXPECT_EQ(services.LookupMapScene(0, scene), MapLookup::Missing);
         EXPECT_FALSE(services.RestrictedElementsAllowed());
       }},
      {"MapViewServices", "RevealAll",
       [&] {
         const uint8_t held = Inside(App()).runOptions.revealAll;
         Inside(App()).runOptions.revealAll = 1;
         EXPECT_TRUE(services.RevealAll());
         Inside(App()).runOptions.revealAll = 0;
         EXPECT_FALSE(services.RevealAll());
         Inside(App()).runOptions.revealAll = held;
       }},
      {"MapViewServices", "ApplyScriptChanges",
       [&] {
         // A script's switch reaches the shown state when the map applies it.
         WorldMapState& scripts = wiring.Scripts().State();
         const bool hidden = mapHost.state->hideUnrevealed;
         scripts.generalSwitch = hidden ? 0 : 1;
         services.ApplyScriptChanges();
         EXPECT_EQ(mapHost.state->hideUnrevealed, !hidden);
         wiring.Scripts().State().generalSwitch = hidden ? 1 : 0;
         services.ApplyScriptChanges();
         EXPECT_EQ(mapHost.state->hideUnrevealed, hidden);
       }},
      {"MapViewServices", "LabelFont",
       [&] {
         ASSERT_TRUE(Inside(App()).rendering.interface2D);
         const int32_t font = Inside(App()).rendering.interface2D->Font() != nullptr
                                  ? Inside(App()).rendering.interface2D->FontId()
                                  : -1;
         for (int32_t sizeClass = 0; sizeClass < 3; ++sizeClass) {
           for (int32_t zoom = 0; zoom < 5; ++zoom) EXPECT_EQ(services.LabelFont(sizeClass, zoom), font);
         }
       }},
      {"MapViewServices", "MapColour",
       [&] {
         // No world-map colour table: black fog, dark grey border and shadow.
         EXPECT_EQ(services.MapColour(1), 0x000000FFu);
         EXPECT_EQ(services.MapColour(2), 0x202020FFu);
         EXPECT_EQ(services.MapColour(6), 0x202020FFu);
       }},
      {"WorldMapElementSource", "Walk",
       [&] {
         ASSERT_EQ(hosts.worldMap, static_cast<WorldMapElementSource*>(&wiring.Scripts()));
         mapHost.state->AddMarker(3, 0, 12, 34, false);
         WorldMapElementWalk* walk = hosts.worldMap->Walk();
         ASSERT_NE(walk, nullptr);
         EXPECT_EQ(walk->originFirst, mapHost.state->originX);
         ASSERT_EQ(walk->elements.size(), mapHost.state->elements.size());
         const WorldMapWalkElement& last = walk->elements.back();
         EXPECT_EQ(last.element, 3);
         EXPECT_EQ(last.first, 12);
         EXPECT_EQ(last.second, 34);
       }},
      {"WorldMapElementSource", "IsElementVisible",
       [&] {
         // Element 3 shows while player variable 12 lies in [5, 5]; the test
         // world sets 5. An id without a definition is never visible.
         ASSERT_TRUE(Client().RunUntil([&] { return hosts.worldMap->IsElementVisible(3); }, 30))
             << "variable 12 is " << Members().playerState->VariableValue(12);
         EXPECT_FALSE(hosts.worldMap->IsElementVisible(MapViewWiring::kElementIdLimit + 1));
       }},
      {"GraphicsQueryHost", "IsFullScreen",
       [&] {
         ASSERT_NE(hosts.graphicsHost, nullptr);
         const Window* window = App().GetWindow();
         SDL_Window* sdl = window != nullptr && window->handle ? window->handle->GetSdlWindow() : nullptr;
         ASSERT_NE(sdl, nullptr);
         EXPECT_EQ(hosts.graphicsHost->IsFullScreen(), (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) != 0);
       }},
      {"GraphicsQueryHost", "ClearReportFlag",
       [&] {
         ASSERT_TRUE(Inside(App()).gameProtocol.inputReport);
         bool& sent = Inside(App()).gameProtocol.inputReport->reporter.settingsSent;
         const bool held = sent;
         sent = true;
         hosts.graphicsHost->ClearReportFlag();
         EXPECT_FALSE(sent) << "the settings go with the next report";
         sent = held;
       }},
      {"TableRowSource", "RowHeaderValue",
       [&] {
         // The test world's table 5 and its rows 1 and 2 (tools/defgen/scriptkinds.py).
         ASSERT_NE(dynamic_cast<DefinitionTableRows*>(hosts.tableRows), nullptr);
         ASSERT_TRUE(Client().RunUntil([&] { return hosts.tableRows->RowHeaderValue(1) == 5; }, 30));
         EXPECT_EQ(hosts.tableRows->RowHeaderValue(2), 5);
         EXPECT_EQ(hosts.tableRows->RowHeaderValue(999), 0) << "no such row";
       }},
      {"TableRowSource", "ColumnTypeCount",
       [&] {
         EXPECT_EQ(hosts.tableRows->ColumnTypeCount(5, 0), 2u);
         EXPECT_EQ(hosts.tableRows->ColumnTypeCount(5, 2), 1u);
         EXPECT_EQ(hosts.tableRows->ColumnTypeCount(5, 9), 0u) << "a column the table does not declare";
       }},
      {"TableRowSource", "RowValueCount",
       [&] {
         EXPECT_EQ(hosts.tableRows->RowValueCount(1, 0), 4u) << "two (int, text) tuples";
         EXPECT_EQ(hosts.tableRows->RowValueCount(2, 0), 0u) << "no values of its own";
       }},
      {"TableRowSource", "DefaultValueCount",
       [&] {
         EXPECT_EQ(hosts.tableRows->DefaultValueCount(5, 0), 2u);
         EXPECT_EQ(hosts.tableRows->DefaultValueCount(5, 1), 0u);
         EXPECT_EQ(hosts.tableRows->DefaultValueCount(5, 2), 2u);
       }},
  };
  RunRows(rows);
  if (madeState) mapHost.Destroy();
}

}  // namespace
}  // namespace hlx
