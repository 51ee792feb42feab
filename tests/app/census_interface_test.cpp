// The interface side of the running client: the interface runtime is the
// script machine's interface host and its interface set's component
// services; the option menu the mouse-over text reads, the component
// instructions' lookups and the minimap's services, world and marker source
// are the client's own classes, and a sample of each answers the client's
// data in the test world.
#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/boot/FrameRenderer.h"
#include "app/client/ClientObject.h"
#include "app/init/interfaces/ComponentClientLookups.h"
#include "app/init/definitions/DefinitionWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/tick/LoadingOverlay.h"
#include "app/init/world/LocationWiring.h"
#include "app/init/renderer/MapViewWiring.h"
#include "app/init/renderer/MinimapRuntime.h"
#include "app/input/KeyCodes.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldLocationWiring.h"
#include "app/init/world/WorldWiring.h"
#include "definitions/DefinitionManager.h"
#include "definitions/stores/DefinitionProvider.h"
#include "app/tick/Interface2D.h"
#include "render/texman/KeyedGpuObjectCache.h"
#include "interface/ComponentClasses.h"
#include "interface/ComponentOperationAdapter.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/minimap/MinimapView.h"
#include "renderer/objects/MapSquareWaterSet.h"
#include "protocol/ProtocolClient.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "render/gl/RenderContext.h"
#include "render/textures/RenderTarget.h"
#include "scene/actors/EntityTables.h"
#include "scene/locations/LocationCell.h"
#include "scene/locations/SpawnedLocation.h"
#include "scene/mapsquare/SceneWalks.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/InWorldClient.h"
#include "tests/core/ThreadAllocationWatch.h"
#include "text/DefaultGraphicsSet.h"
#include "text/TextMarkup.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"
#include "render/gl/RenderDevice.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

InterfaceRuntime* RuntimeOf(ClientApplication& app) { return Inside(app).subsystems.interfaces.get(); }

// A key at the window: SDL's event goes through the client object's keyboard
// record, whose ring the frames empty into the interfaces' input.
TEST_F(HostCensus, AKeyAtTheWindowReachesTheInterfacesThroughTheClientsKeyboardRecord) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  ASSERT_TRUE(Members().clientObject);
  ClientKeyboardState& keyboard = Members().clientObject->keyboard;
  constexpr int32_t kGameKeyA = 48;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.state = SDL_PRESSED;
  key.key.keysym.scancode = SDL_SCANCODE_A;
  key.key.keysym.sym = SDLK_a;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  ASSERT_TRUE(Client().RunUntil([&] { return keyboard.IsHeld(kGameKeyA); }, 10)) << "the record never took the key";
  Client().RunFor(100);
  EXPECT_TRUE(keyboard.keyRing.IsEmpty()) << "the frames empty the key ring";
  EXPECT_EQ(runtime->Manager().Input().keyDown[kGameKeyA], 1) << "the interfaces see the key held";
  EXPECT_EQ(runtime->Manager().Input().heldKeyCount, keyboard.keysHeld);

  key.type = SDL_KEYUP;
  key.key.state = SDL_RELEASED;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  ASSERT_TRUE(Client().RunUntil([&] { return runtime->Manager().Input().keyDown[kGameKeyA] == 0; }, 10))
      << "the interfaces still see the key held";
  EXPECT_FALSE(keyboard.IsHeld(kGameKeyA));
}

TEST_F(HostCensus, InterfaceRuntimeIsTheInterfaceHostAndTheComponentServices) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(Inside(App()).interfaceTree, runtime);
  EXPECT_EQ(Members().scriptContext.interfaces, static_cast<ScriptInterfaceHost*>(runtime));
  EXPECT_EQ(runtime->Manager().Set().services, static_cast<ComponentClientServices*>(runtime));
  // The game frame is the top-level interface.
  EXPECT_EQ(runtime->Manager().TopLevelId(), 12);
  // The option menu the mouse-over text reads is the menu the client runs.
  EXPECT_EQ(runtime->OptionMenu(), static_cast<MouseOverMenu*>(&runtime->Menu()));
  EXPECT_EQ(runtime->OptionMenu()->SeparatorText(), runtime->Menu().Menu().Texts().separator);
  EXPECT_NE(runtime->EntityIds(), nullptr);
  // The default media: the test world's graphics defaults as the 2-D
  // drawing's graphics set holds them (the markup image sheet is sprite 1).
  ASSERT_TRUE(Inside(App()).rendering.interface2D && Inside(App()).rendering.interface2D->Graphics());
  for (int32_t slot = 0; slot < DefaultGraphicsSet::kSlotCount; ++slot) {
    EXPECT_EQ(runtime->DefaultMediaId(slot), Inside(App()).rendering.interface2D->Graphics()->SlotAt(slot).id) << slot;
  }
  EXPECT_EQ(runtime->DefaultMediaId(DefaultGraphicsSet::kMarkupImageSlot), 1);
  // The camera's yaw, as the compass and the minimap turn by it.
  float yaw = 7.0f;
  ASSERT_TRUE(runtime->GetCameraYaw(yaw));
  EXPECT_TRUE(std::isfinite(yaw));
}

// The interfaces' state observer shows its reconnect and world-login texts
// in the client's one loading message slot, in the display language, and
// takes them away when the state moves on.
TEST_F(HostCensus, TheInterfacesStatusTextsAreTheLoadingMessage) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  LoadingOverlay* overlay = ClientLoadingOverlay(App());
  ASSERT_NE(overlay, nullptr);
  // A map rebuilt by an earlier test ends with the shader preload list being
  // loaded again; its progress message is another source's, so let it finish.
  ASSERT_TRUE(Client().RunUntil([&] { return overlay->MessageCode() == LoadingOverlay::kNoMessage; }, 120))
      << overlay->Message();
  struct Case {
    int32_t state;
    int32_t language;
    const char* text;
  };
  const Case cases[] = {
      {35, 0, "Please wait - attempting to reestablish."},
      {37, 0, "Please wait..."},
      {40, 0, "Loading - please wait."},
      {37, 1, "Bitte warte..."},
  };
  const int32_t language = Inside(App()).runOptions.displayLanguageId;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << ", language " << c.language);
    Inside(App()).runOptions.displayLanguageId = c.language;
    runtime->OnStateChange(30, c.state);
    EXPECT_EQ(overlay->MessageCode(), LoadingOverlay::kCodeInterfaces);
    EXPECT_EQ(overlay->Message(), c.text);
    // Reconnecting (36) keeps the interfaces open; leaving the state takes the text away.
    runtime->OnStateChange(c.state, 36);
    EXPECT_EQ(overlay->MessageCode(), LoadingOverlay::kNoMessage);
    EXPECT_EQ(overlay->Message(), "");
  }
  Inside(App()).runOptions.displayLanguageId = language;
  // A message of a lower code holds the slot: the status text waits.
  overlay->SetMessage(LoadingOverlay::kCodeEnterGame, "held");
  runtime->OnStateChange(30, 35);
  runtime->OnStateChange(35, 36);
  EXPECT_EQ(overlay->MessageCode(), LoadingOverlay::kCodeEnterGame);
  EXPECT_EQ(overlay->Message(), "held");
  overlay->ClearMessage(LoadingOverlay::kCodeEnterGame);
  EXPECT_EQ(runtime->Manager().TopLevelId(), 12) << "the game frame is still open";
}

TEST_F(HostCensus, ComponentInstructionsReadTheClientsLookups) {
  auto* lookups = dynamic_cast<ComponentClientLookups*>(ComponentServices().source);
  ASSERT_NE(lookups, nullptr);
  // Sprite 1 of the test world: loading at first, then its pixel size.
  int32_t width = 0, height = 0;
  using Answer = ComponentOperationSource::SpriteAnswer;
  EXPECT_TRUE(Client().RunUntil([&] { return lookups->SpriteSize(1, width, height) == Answer::Ready; }, 30));
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  EXPECT_EQ(lookups->LocalPlayerIndex(), Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
}

TEST_F(HostCensus, TheMinimapReadsTheClientsWorldAndMarkers) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  auto* minimap = dynamic_cast<MinimapRuntime*>(runtime->Minimap());
  ASSERT_NE(minimap, nullptr);
  EXPECT_EQ(minimap->World(), static_cast<MinimapWorld*>(minimap));
  EXPECT_EQ(minimap->MarkerSource(), static_cast<MinimapMarkerSource*>(minimap));
  ASSERT_TRUE(Client().RunUntil([&] { return minimap->HasWorld(); }, 60));
  // The map-element definitions are the client's: there once its definitions are loaded.
  EXPECT_TRUE(Client().RunUntil([&] { return minimap->MapElementsLoaded(); }, 60));
  ASSERT_NE(App().DefinitionManagerOrNull(), nullptr);
  EXPECT_TRUE(App().DefinitionManagerOrNull()->Ready());
  MinimapPlayerPlace player;
  ASSERT_TRUE(minimap->LocalPlayer(player));
  const int32_t cellX = static_cast<int32_t>(player.x) >> 15, cellY = static_cast<int32_t>(player.z) >> 15;
  // The local player's square: in the grid, and its placements those of the
  // world's square once its locations are there.
  EXPECT_TRUE(Client().RunUntil([&] { return minimap->Square(cellX, cellY).loaded; }, 120));
  const MinimapSquareInfo info = minimap->Square(cellX, cellY);
  EXPECT_TRUE(info.inGrid && info.hasData);
  std::vector<MinimapPlacement> placements;
  minimap->Placements(cellX, cellY, placements);
  const MapSquareNode* node = Members().world->Get()->Cells().GetCell(cellX, cellY).node.get();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(placements.size(), node->placements.size());
  // The minimap asks for a square it has not finished at every try, and
  // holds the definitions it found for the square: however often the
  // definitions' sweep runs between two asks (each run looks at a few places
  // of every page: enough runs reach them all), the next ask finds them and
  // takes nothing from the heap, also where a lookup misses (an id whose
  // file the store does not keep is looked up in the archive's table at
  // every ask).
  if (test::ThreadAllocationWatch::Supported()) {
    DefinitionProvider* locationProvider = App().DefinitionManagerOrNull()->Provider(kLocationDefinitionSlot);
    ASSERT_NE(locationProvider, nullptr);
    for (int sweep = 0; sweep < 65536 / 16; ++sweep) locationProvider->ReleaseUnused(DefinitionManager::kReleaseAge);
    test::ThreadAllocationWatch watch;
    watch.PrintStacks(8);
    watch.Start();
    minimap->Placements(cellX, cellY, placements);
    EXPECT_EQ(watch.Stop(), 0u) << "the square's placements asked again after the sweeps";
    EXPECT_EQ(placements.size(), node->placements.size());
  }
  // The world update gives the location cells of the player's square their
  // stage targets: the player's own cell is near, the one in the square's
  // far corner from the player farther.
  ASSERT_NE(Members().locations, nullptr);
  SquareLocationCells* cells = Members().locations->SquareCells(cellX, cellY);
  ASSERT_NE(cells, nullptr);
  const int32_t tileX = (static_cast<int32_t>(player.x) >> 9) & 63, tileY = (static_cast<int32_t>(player.z) >> 9) & 63;
  LocationCell* own = *cells->GetLocationCell(tileX, tileY);
  LocationCell* far = *cells->GetLocationCell(tileX < 32 ? 63 : 0, tileY < 32 ? 63 : 0);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(far, nullptr);
  const int32_t farDistance = CellDistance(TransformNode::GetWorldBounds(far->transform), {player.x, player.y, player.z});
  // Beyond the nearest preset with room for the focus to lie off the player.
  const bool farIsFar = farDistance > 16384 + 4096;
  EXPECT_TRUE(Client().RunUntil([&] { return own->stageTarget == 0 && (!farIsFar || far->stageTarget != 0); }, 30))
      << "own " << int{own->stageTarget} << ", far " << int{far->stageTarget} << " at " << farDistance;
  // The location of variants at (36, 35) of the test world (tools/defgen/mapgen.py)
  // shows the icon of the variant player variable 12 selects: the state
  // sequence sets 5, which selects the textured post and its map icon 3.
  const auto variantIcon = [&] {
    minimap->Placements(cellX, cellY, placements);
    for (const MinimapPlacement& p : placements) {
      if (p.localX == 36 && p.localY == 35 && p.plane == 0) return p.mapIconId;
    }
    return -2;
  };
  EXPECT_TRUE(Client().RunUntil([&] { return variantIcon() == 3; }, 30)) << "icon " << variantIcon();
  // Map element 3 draws its sprite only while variable 12 lies in [5, 5]:
  // the server's change to 4 hides it, its change back shows it again.
  // The world map's element walk tests the same condition through the
  // client's map view services.
  const std::vector<int32_t> elementThree{3};
  const auto worldMapWalksThree = [&] {
    MapElementIterator walk(elementThree, runtime->MapView().ElementConditions());
    return walk.Next(nullptr) == 0;
  };
  MinimapSprite sprite;
  EXPECT_TRUE(Client().RunUntil([&] { return minimap->ElementSprite(3, sprite); }, 30));
  EXPECT_TRUE(worldMapWalksThree());
  ASSERT_TRUE(Client().ServerSends("19:000c00000400"));
  EXPECT_TRUE(Client().RunUntil([&] { return !minimap->ElementSprite(3, sprite); }, 30))
      << "shown while variable 12 is " << Members().playerState->VariableValue(12);
  EXPECT_FALSE(worldMapWalksThree()) << "the world map leaves it out too";
  EXPECT_EQ(variantIcon(), 3) << "4 selects the post too";
  ASSERT_TRUE(Client().ServerSends("19:000c00000500"));
  EXPECT_TRUE(Client().RunUntil([&] { return minimap->ElementSprite(3, sprite); }, 30));
  EXPECT_TRUE(worldMapWalksThree());
  // The players on the minimap are the player table's: the local one among them.
  std::vector<MinimapPlayerEntry> players;
  minimap->Players(players);
  bool local = false;
  for (const MinimapPlayerEntry& p : players) local = local || p.isLocal;
  EXPECT_TRUE(local);
}

// The game frame's minimap component, or null.
MinimapComponent* FrameMinimap(InterfaceRuntime& runtime) {
  if (!runtime.Manager().TopLevel()) return nullptr;
  for (const ChildEntry& entry : runtime.Manager().TopLevel()->components) {
    if (auto* minimap = dynamic_cast<MinimapComponent*>(entry.component.get())) return minimap;
  }
  return nullptr;
}

// The minimap's composed picture, read back from its texture.
std::vector<uint8_t> CompositeTexels(const MinimapView& view) {
  const GlTexture* texture = view.CompositeTexture();
  std::vector<uint8_t> texels(static_cast<size_t>(view.compositeSize) * view.compositeSize * 4, 0);
  if (texture == nullptr) return texels;
  glFinish();
  glBindTexture(GL_TEXTURE_2D, texture->name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

// The minimap's area picture "mb", read back from its texture.
std::vector<uint8_t> BaseTexels(const MinimapView& view) {
  std::vector<uint8_t> texels(static_cast<size_t>(view.baseSize) * view.baseSize * 4, 0);
  const RenderTarget* base = view.Base();
  if (base == nullptr) return texels;
  const std::vector<GlTexture*>& list = GetThreadSide(*const_cast<RenderTarget*>(base));
  if (list.empty() || list[0] == nullptr) return texels;
  glFinish();
  glBindTexture(GL_TEXTURE_2D, list[0]->name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

// Calls `visit` with each texel of "mb" over one tile (8 x 8 pixels, 64
// world units each): the tile's place follows the area's centre as drawn,
// north up, with the texture's rows bottom first.
template <typename Visit>
void ForTileTexels(const MinimapView& view, const std::vector<uint8_t>& texels, int32_t tileX, int32_t tileY,
                   Visit visit) {
  const float half = static_cast<float>(view.baseSize) * 32.0f;
  const int32_t left = static_cast<int32_t>((static_cast<float>(tileX) * 512.0f - (view.regionX - half)) / 64.0f);
  const int32_t top = static_cast<int32_t>(((view.regionZ + half) - static_cast<float>(tileY + 1) * 512.0f) / 64.0f);
  for (int32_t y = top; y < top + 8; ++y) {
    for (int32_t x = left; x < left + 8; ++x) {
      if (x < 0 || y < 0 || x >= view.baseSize || y >= view.baseSize) continue;
      const size_t row = static_cast<size_t>(view.baseSize - 1 - y);
      visit(&texels[(row * static_cast<size_t>(view.baseSize) + static_cast<size_t>(x)) * 4]);
    }
  }
}

int32_t TileTexels(const MinimapView& view, const std::vector<uint8_t>& texels, int32_t tileX, int32_t tileY,
                   bool (*match)(const uint8_t*)) {
  int32_t n = 0;
  ForTileTexels(view, texels, tileX, tileY, [&](const uint8_t* p) { n += match(p) ? 1 : 0; });
  return n;
}

int32_t CountTexels(const std::vector<uint8_t>& texels, bool (*match)(const uint8_t*)) {
  int32_t n = 0;
  for (size_t i = 0; i + 3 < texels.size(); i += 4) n += match(&texels[i]) ? 1 : 0;
  return n;
}

// On screen the minimap shows the ground around the local player in its
// colours (the squares' scenes drawn through the minimap pass), and a
// pile of ground items the server lists becomes a dot in the dot sheet's
// first image (the test world's sprite 1, whose first image holds an orange
// texel).
TEST_F(HostCensus, TheMinimapShowsTheGroundAndAGroundItemDot) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  auto* services = dynamic_cast<MinimapRuntime*>(runtime->Minimap());
  ASSERT_NE(services, nullptr);
  MinimapComponent* minimap = FrameMinimap(*runtime);
  ASSERT_NE(minimap, nullptr) << "the game frame has a minimap";
  static auto ground = [](const uint8_t* p) { return p[0] != 0 || p[1] != 0 || p[2] != 0; };
  static auto orange = [](const uint8_t* p) { return p[0] > 230 && p[1] > 100 && p[1] < 156 && p[2] < 30; };
  std::vector<uint8_t> texels;
  const bool drawn = Client().RunUntil(
      [&] {
        if (!minimap->view) return false;
        texels = CompositeTexels(*minimap->view);
        return CountTexels(texels, ground) > minimap->view->compositeSize * minimap->view->compositeSize / 4;
      },
      120);
  ASSERT_TRUE(drawn) << "the minimap's ground: " << CountTexels(texels, ground) << " drawn texels";
  // The ground is the test world's: its tiles' colour (0x1235: a hue near
  // orange) lit by the minimap's warm light, red over green over blue, drawn
  // by the scene renderer's minimap pass from the squares' scenes.
  static auto earth = [](const uint8_t* p) { return p[0] > p[2] + 8 && p[0] >= p[1] && p[1] >= p[2]; };
  EXPECT_GT(CountTexels(texels, earth), minimap->view->compositeSize * minimap->view->compositeSize / 4)
      << "the ground's colours: " << CountTexels(texels, earth) << " texels";
  // Any pass counts: the last one may have drawn a cell of no ground (a
  // square whose region gives it none of its own chunks), which has no record.
  EXPECT_GT(minimap->view->pass.drawnInAll, 0u) << "the squares went through the minimap pass";
  // A changed view distance rebuilds the world's near squares where they
  // stand (their levels already agree); the minimap draws every cell again.
  // The squares' placements complete the cells' overlay pass (their walls
  // and map icons drawn): cells leave the pending list once the rebuilt
  // squares are done.
  Members().world->Get()->MarkViewDistanceChanged();
  minimap->view->Refresh();
  ASSERT_TRUE(minimap->view->finished.empty());
  EXPECT_TRUE(Client().RunUntil([&] { return !minimap->view->finished.empty(); }, 60))
      << minimap->view->pending.size() << " cells pending" << [&] {
           std::string why;
           MinimapWorld* world = minimap->view ? services->World() : nullptr;
           for (const auto& cell : minimap->view->pending) {
             if (world == nullptr) break;
             const MinimapSquareInfo info = world->Square(cell->cellX, cell->cellY);
             why += "\n cell " + std::to_string(cell->cellX) + "," + std::to_string(cell->cellY) + ": grid " +
                    std::to_string(info.inGrid) + " data " + std::to_string(info.hasData) + " loaded " +
                    std::to_string(info.loaded) + " level " + std::to_string(info.currentLevel) + "/" +
                    std::to_string(info.targetLevel) + " busy " + std::to_string(info.busy) + " textures " +
                    std::to_string(info.texturesReady) + " wait " + std::to_string(cell->waitsForNeighbour) +
                    " drawn " + std::to_string(cell->drawnLevel);
             if (MapSquareSceneNode* scene = world->SquareScene(cell->cellX, cell->cellY)) {
               why += " scene " + std::to_string(scene->stage) + "/" + std::to_string(scene->stageTarget) +
                      (scene->request ? " loading" : "") + (scene->HasLevelMeshes() ? " meshes" : " no meshes");
             } else {
               why += " no scene";
             }
           }
           return why;
         }();
  // The dot sheet is the test world's sprite 1.
  MinimapSprite dot;
  ASSERT_TRUE(Client().RunUntil([&] { return services->MarkerSprite(0, 0, dot); }, 30));
  EXPECT_NE(dot.texture, nullptr);
  EXPECT_GT(dot.width, 0);
  const int32_t orangeBefore = CountTexels(texels, orange);

  // Three tiles east of the local player, the server lists a pile.
  MinimapPlayerPlace player;
  ASSERT_TRUE(services->LocalPlayer(player));
  TileKey tile;
  tile.level = player.level;
  tile.x = static_cast<int32_t>(player.x) / 512 + 3;
  tile.y = static_cast<int32_t>(player.z) / 512;
  Inside(App()).gameProtocol.protocolClient->entities.objects.groundItems.Add(tile, 4, 1);
  // (The test world has a pile of its own elsewhere.)
  std::vector<MinimapObjectEntry> objects;
  auto atTile = [&](const MinimapObjectEntry& o) {
    return o.level == tile.level && static_cast<int32_t>(o.x) / 512 == tile.x &&
           static_cast<int32_t>(o.z) / 512 == tile.y;
  };
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        services->Objects(objects);
        return std::any_of(objects.begin(), objects.end(), atTile);
      },
      30))
      << "the pile is not among the minimap's objects";
  int32_t orangeAfter = orangeBefore;
  Client().RunUntil(
      [&] {
        orangeAfter = CountTexels(CompositeTexels(*minimap->view), orange);
        return orangeAfter > orangeBefore;
      },
      30);
  EXPECT_GT(orangeAfter, orangeBefore) << "the pile's dot";
  Inside(App()).gameProtocol.protocolClient->entities.objects.groundItems.piles.erase(tile);
}

// The squares' locations and water reach the minimap with their ground.
// The scenery cube of the test world (location 106 of tools/defgen/mapgen.py,
// model 1: a cube of 128 units, merged with its square's other locations)
// stands at the centre of tile (26, 38) of square (50, 50): in "mb" it is
// two pixels square of its lit yellow top, the rest of its tile and the
// tile east of it the ground's earth tones. The pond's water (tiles 20 to
// 26) is drawn over its ground through the same pass (from above it shows
// in its ground's colour).
// The minimap's focus near the player stands on the client world's ground,
// and its targets take the format the render device's level allows.
TEST_F(HostCensus, TheMinimapsFocusHeightIsTheWorldsGroundAndItsTargetsFollowTheDevice) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  auto* services = dynamic_cast<MinimapRuntime*>(runtime->Minimap());
  ASSERT_NE(services, nullptr);
  MinimapPlayerPlace player;
  ASSERT_TRUE(Client().RunUntil([&] { return services->LocalPlayer(player); }, 60));
  const World* world = Members().world->Get();
  ASSERT_NE(world, nullptr);
  struct Point {
    const char* what;
    int32_t x, z;
  };
  const int32_t px = static_cast<int32_t>(player.x), pz = static_cast<int32_t>(player.z);
  for (const Point& p : {Point{"under the player", px, pz}, Point{"a tile and a half on", px + 768, pz - 768},
                         Point{"outside the world", -65536, -65536}}) {
    int32_t height = 0;
    const bool known = world->GroundHeightAt(player.level, p.x, p.z, height);
    EXPECT_EQ(services->GroundHeight(player.level, p.x, p.z), known ? static_cast<float>(height) : 0.0f) << p.what;
  }
  int32_t under = 0;
  ASSERT_TRUE(world->GroundHeightAt(player.level, px, pz, under)) << "the player's square has its ground";
  EXPECT_NEAR(services->GroundHeight(player.level, px, pz), player.y, 512.0f) << "the player stands on it";

  const RenderDevice* device = RenderDevice::Get();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(services->CapabilityLevel(), device->capabilities.shaderLevel);
  MinimapComponent* minimap = FrameMinimap(*runtime);
  ASSERT_NE(minimap, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return minimap->view && minimap->view->CompositeTexture() != nullptr; }, 60));
  EXPECT_EQ(minimap->view->capabilityLevel, device->capabilities.shaderLevel);
  const int32_t format = device->capabilities.shaderLevel <= 3 ? MinimapView::kBaseFormatLow : MinimapView::kBaseFormat;
  EXPECT_EQ(static_cast<int32_t>(minimap->view->CompositeTexture()->desc.format), format);
}

TEST_F(HostCensus, TheMinimapDrawsTheSquaresLocationsAndWaterFromAbove) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  MinimapComponent* minimap = FrameMinimap(*runtime);
  ASSERT_NE(minimap, nullptr);
  static auto cube = [](const uint8_t* p) {
    return p[0] > 200 && p[1] > 200 && std::abs(p[0] - p[1]) < 25 && p[2] + 20 < p[1];
  };
  static auto earth = [](const uint8_t* p) { return p[0] > p[2] + 8 && p[0] >= p[1] && p[1] >= p[2]; };
  constexpr int32_t kCubeX = 50 * 64 + 26, kCubeY = 50 * 64 + 38;
  std::vector<uint8_t> texels;
  const bool shown = Client().RunUntil(
      [&] {
        if (!minimap->view || minimap->view->regionLevel == -1) return false;
        texels = BaseTexels(*minimap->view);
        return TileTexels(*minimap->view, texels, kCubeX, kCubeY, cube) >= 2;
      },
      120);
  ASSERT_NE(minimap->view, nullptr);
  const MinimapView& view = *minimap->view;
  EXPECT_TRUE(shown) << "the cube's tile: " << TileTexels(view, texels, kCubeX, kCubeY, cube) << " cube texels";
  EXPECT_LE(TileTexels(view, texels, kCubeX, kCubeY, cube), 9) << "the cube is a quarter tile wide";
  EXPECT_GE(TileTexels(view, texels, kCubeX, kCubeY, earth), 48) << "the ground round it";
  EXPECT_EQ(TileTexels(view, texels, kCubeX + 1, kCubeY, cube), 0) << "the ground east of it";
  EXPECT_EQ(TileTexels(view, texels, kCubeX + 1, kCubeY, earth), 64);

  // The pond's water body went through the minimap pass with its square:
  // only that pass builds the body's minimap program.
  SceneRenderer* scene = ClientRenderer(App());
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->waterSets, nullptr);
  const MapSquareWaterSet* pond = scene->waterSets->Find(50, 50);
  ASSERT_NE(pond, nullptr);
  ASSERT_FALSE(pond->entries.empty()) << "the pond is one of the square's water bodies";
  for (size_t i = 0; i < pond->entries.size(); ++i) {
    EXPECT_TRUE(pond->Body(i).material.slots[kMinimapPassId].Ready()) << "drawn for the minimap";
  }
}

// The textured post's map icon (element 3, whose sprite is the test
// world's sprite 1 with an orange texel in its first image) stands at the
// location of variants, tile (36, 35) of square (50, 50): it is drawn over
// "mc" in the box its element's alignments and the zoom's growth give
// round its tile's corner, and nowhere just beside that box.
TEST_F(HostCensus, TheMinimapDrawsAMapIconInItsPlacedBox) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  auto* services = dynamic_cast<MinimapRuntime*>(runtime->Minimap());
  ASSERT_NE(services, nullptr);
  MinimapComponent* minimap = FrameMinimap(*runtime);
  ASSERT_NE(minimap, nullptr);
  MinimapElement element;
  ASSERT_TRUE(Client().RunUntil([&] { return services->MapElement(3, element); }, 60));
  ASSERT_NE(element.sprite.texture, nullptr);
  EXPECT_EQ(element.polygon, nullptr);
  constexpr int32_t kTileX = 50 * 64 + 36, kTileY = 50 * 64 + 35;
  static auto orange = [](const uint8_t* p) { return p[0] > 230 && p[1] > 100 && p[1] < 156 && p[2] < 30; };
  int32_t inside = 0, beside = 0;
  std::string where;
  const auto look = [&] {
    if (!minimap->view) return false;
    const MinimapView& view = *minimap->view;
    const std::vector<uint8_t> texels = CompositeTexels(view);
    float px = 0, py = 0;
    view.WorldToComposite(static_cast<float>(kTileX) * 512.0f, static_cast<float>(kTileY) * 512.0f, px, py);
    const MinimapView::ElementBox box =
        MinimapView::PlaceElement(element.sprite.width, element.sprite.height, element.horizontalAlign,
                                  element.verticalAlign, view.Scale(), MinimapView::kElementScale);
    const int32_t x0 = static_cast<int32_t>(std::lround(px)) - box.offsetX;
    const int32_t y0 = static_cast<int32_t>(std::lround(py)) - box.offsetY;
    const int32_t x1 = x0 + box.width, y1 = y0 + box.height;
    where = "box " + std::to_string(x0) + "," + std::to_string(y0) + " to " + std::to_string(x1) + "," +
            std::to_string(y1) + " at zoom " + std::to_string(view.Scale());
    inside = beside = 0;
    const int32_t size = view.compositeSize;
    for (int32_t y = y0 - 6; y < y1 + 6; ++y) {
      for (int32_t x = x0 - 6; x < x1 + 6; ++x) {
        if (x < 0 || y < 0 || x >= size || y >= size) continue;
        const size_t row = static_cast<size_t>(size - 1 - y);
        if (!orange(&texels[(row * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4])) continue;
        (x >= x0 && x < x1 && y >= y0 && y < y1 ? inside : beside) += 1;
      }
    }
    return inside > 0;
  };
  EXPECT_TRUE(Client().RunUntil(look, 60)) << where;
  EXPECT_EQ(beside, 0) << where << ": " << inside << " orange texels inside";
}

// The client's minimap is the minimap runtime: a location change the
// server sends reaches it in the world tick, before the world takes it, and
// waits in the markers for the minimap's next draw, which takes it (and
// queues the squares around it again). While the minimap is blacked out its
// draw takes nothing.
TEST_F(HostCensus, ALocationChangeFromTheServerReachesTheMinimap) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  auto* services = dynamic_cast<MinimapRuntime*>(runtime->Minimap());
  ASSERT_NE(services, nullptr);
  ASSERT_TRUE(Members().minimap);
  EXPECT_EQ(Members().minimap->view, static_cast<MinimapRefreshView*>(services));
  MinimapComponent* minimap = FrameMinimap(*runtime);
  ASSERT_NE(minimap, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return minimap->view != nullptr; }, 60));
  MinimapPlayerPlace player;
  ASSERT_TRUE(services->LocalPlayer(player));
  MinimapMarkers& markers = *services->Markers();
  markers.mode = 2;
  // A removal on the top level two tiles north of the player, where the test world has nothing.
  LocationPosition at;
  at.level = 3;
  at.x = static_cast<int32_t>(player.x) / 512;
  at.y = static_cast<int32_t>(player.z) / 512 + 2;
  SharedRef<SpawnedLocation> change;
  MakeSpawnedLocation(change, SpawnedLocation::kRemove, -1, -1, at, LocationShapePlacement{10, 0, {}}, 0);
  ASSERT_TRUE(change);
  LocationChangeList& list = Inside(App()).gameProtocol.protocolClient->entities.objects.locations;
  list.Add(change);
  const auto heard = [&] {
    return std::any_of(markers.changedTiles.begin(), markers.changedTiles.end(),
                       [&](const MinimapMarkers::ChangedTile& t) { return t.x == at.x && t.y == at.y; });
  };
  EXPECT_TRUE(Client().RunUntil(heard, 30)) << "the tick tells the minimap";
  EXPECT_TRUE(list.pending.empty()) << "and the packets' list moved on";
  markers.mode = 0;
  EXPECT_TRUE(Client().RunUntil([&] { return markers.changedTiles.empty(); }, 30)) << "the next draw takes it";
}

// The interface draw keeps the swap interval with the game view: on the
// frame after the world was last drawn it waits for vertical sync again,
// and frames that do not change whether the world is drawn leave it alone.
TEST_F(HostCensus, LeavingTheGameViewTurnsVerticalSyncBackOn) {
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer);
  FrameRenderer& frame = *Inside(App()).rendering.frameRenderer;
  Inside(App()).clientSettings.graphicsSettings->Set(GraphicsSettingId::VSync, 0);
  ASSERT_EQ(frame.SwapInterval(), 0) << "the setting reaches the main context";
  Client().RunFor(300);
  EXPECT_EQ(frame.SwapInterval(), 0) << "no game view came or went";

  // The game frame's game view draws the world every frame; scripts switch
  // it off with the game-view mode.
  ASSERT_TRUE(runtime->Manager().WorldViewDrawnLastFrame()) << "the game view draws the world";
  runtime->Manager().gameViewMode = 0;
  ASSERT_TRUE(Client().RunUntil([&] { return frame.SwapInterval() == 1; }, 10));
  EXPECT_FALSE(runtime->Manager().WorldViewDrawn());
  frame.SetSwapInterval(0);
  Client().RunFor(300);
  EXPECT_EQ(frame.SwapInterval(), 0) << "only the frame that left the game view changes it";
  // Back in the game view: the setting's interval again.
  frame.SetSwapInterval(1);
  runtime->Manager().gameViewMode = 1;
  EXPECT_TRUE(Client().RunUntil([&] { return frame.SwapInterval() == 0; }, 10));
  Inside(App()).clientSettings.graphicsSettings->Set(GraphicsSettingId::VSync, 0);
}

// The markup's "sprite=set,index" tags (menu entries, item keywords) draw
// the images of the client's sprite sets: sprite set 1 of the test world
// holds a 2 x 2 and a 2 x 3 image (tools/defgen/sprites.py).
TEST_F(HostCensus, MarkupSpriteTagsDrawTheImagesOfTheClientsSpriteSets) {
  ASSERT_NE(GetSpriteLookup(), nullptr) << "the boot binds the lookup";
  SpriteFrameSize size;
  ASSERT_TRUE(Client().RunUntil([&] { return ResolveSpriteTag("sprite=1,1", 100, size); }, 60))
      << "the second image of sprite set 1 never resolved";
  EXPECT_EQ(size.height, 3);
  EXPECT_EQ(size.width, 2);
  ASSERT_TRUE(size.frame);
  // The tag with one number names the first image; a line lower than the
  // image scales it down keeping its shape.
  ASSERT_TRUE(ResolveSpriteTag("sprite=1", 100, size));
  EXPECT_EQ(size.width, 2);
  EXPECT_EQ(size.height, 2);
  ASSERT_TRUE(ResolveSpriteTag("sprite=1,1", 2, size));
  EXPECT_EQ(size.height, 2);
  EXPECT_EQ(size.width, 1);
  // Past the set's last image, before its first, and a set the archive
  // does not hold: nothing.
  const char* const absent[] = {"sprite=1,2", "sprite=1,-1", "sprite=4000,0"};
  for (const char* tag : absent) EXPECT_FALSE(ResolveSpriteTag(tag, 100, size)) << tag;
  // The set's images are the textures of the keyed GPU-object cache's object.
  ASSERT_TRUE(ResolveSpriteTag("sprite=1,1", 100, size));
  KeyedGpuObjectCache* objects = Inside(App()).rendering.interface2D->Sprites().Objects();
  ASSERT_NE(objects, nullptr);
  const KeyedGpuObjectCache::ObjectRef& object = objects->Get(1, SharedRef<SpriteVariant>());
  ASSERT_TRUE(object && object->textures.size() == 2u);
  EXPECT_EQ(size.frame->record->texture, object->textures[1]);
}

// An interface sprite component draws its sprite through the client's keyed
// GPU-object cache: after a frame the cache holds the sprite's key, the next
// frames draw the same object, and the window shows the sprite's orange
// texel (sprite 1's first image: 2 x 2 in a 6 x 5 frame, orange bottom left).
TEST_F(HostCensus, AnInterfaceSpriteIsDrawnThroughTheKeyedGpuObjectCache) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  ASSERT_TRUE(runtime->Manager().TopLevel());
  SpriteComponent* icon = nullptr;
  for (const ChildEntry& entry : runtime->Manager().TopLevel()->components) {
    auto* sprite = dynamic_cast<SpriteComponent*>(entry.component.get());
    if (sprite != nullptr && typeid(*sprite) == typeid(SpriteComponent) && sprite->GetObject() == -1) icon = sprite;
  }
  ASSERT_NE(icon, nullptr) << "the game frame has an empty slot icon";
  InterfaceSprites& sprites = Inside(App()).rendering.interface2D->Sprites();
  KeyedGpuObjectCache* objects = sprites.Objects();
  ASSERT_NE(objects, nullptr) << "the boot made the cache";
  const int64_t key = KeyedGpuObjectCache::Key(1, nullptr);
  icon->spriteId = 1;
  ASSERT_TRUE(Client().RunUntil([&] { return icon->lastStatus == CanvasStatus::Ready; }, 30))
      << "the icon's sprite never drew";
  EXPECT_TRUE(objects->Contains(key));
  const KeyedGpuObjectCache::ObjectRef first = objects->Get(1, SharedRef<SpriteVariant>());
  ASSERT_TRUE(first && first->Uploaded());
  const uint64_t size = objects->Size();
  const uint32_t presented = App().framesPresented;
  ASSERT_TRUE(Client().RunUntil([&] { return App().framesPresented >= presented + 2; }, 30));
  EXPECT_EQ(icon->lastStatus, CanvasStatus::Ready);
  EXPECT_EQ(objects->Get(1, SharedRef<SpriteVariant>()).get(), first.get()) << "the later frames re-use the object";
  EXPECT_EQ(objects->Size(), size) << "no second object for the same key";

  // One frame drawn and read back over the icon's box.
  RenderContext& main = *App().MainContext();
  ASSERT_TRUE(main.BeginFrame());
  App().Draw(0.02f);
  glFinish();
  const int32_t boxX = std::max(0, icon->x), boxY = std::max(0, icon->y);
  const int32_t boxW = std::min(icon->width, main.Width() - boxX), boxH = std::min(icon->height, main.Height() - boxY);
  ASSERT_GT(boxW, 0);
  ASSERT_GT(boxH, 0);
  std::vector<uint8_t> pixels(static_cast<size_t>(boxW) * boxH * 4);
  glReadPixels(boxX, main.Height() - boxY - boxH, boxW, boxH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  main.EndFrame();
  static auto orange = [](const uint8_t* p) { return p[0] > 240 && p[1] > 110 && p[1] < 146 && p[2] < 16; };
  EXPECT_GT(CountTexels(pixels, orange), 0) << "the sprite's orange texel is not in the icon's box";
  icon->spriteId = -1;
}

// The world map reads the client object's held modifiers and the rights the
// login granted; a privileged player's teleport is the developer console's
// "tele" command, which goes to the server on the game connection.
TEST_F(HostCensus, TheMapViewReadsTheClientsModifiersAndRightsAndTeleportsThroughTheConsole) {
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  MapViewServices& services = runtime->MapView();
  ClientKeyboardState& keyboard = Members().clientObject->keyboard;
  const uint32_t held = keyboard.modifiers;
  const struct {
    uint32_t keys;
    int32_t bits;
  } cases[] = {{0, 0}, {kModifierShift, 1}, {kModifierCtrl, 2}, {kModifierAlt, 4},
               {kModifierShift | kModifierCtrl | kModifierAlt, 7}};
  for (const auto& c : cases) {
    keyboard.modifiers = c.keys;
    EXPECT_EQ(services.ModifierBits(), c.bits) << c.keys;
  }
  keyboard.modifiers = held;
  int32_t level = -1, x = -1, y = -1, rights = -5;
  ASSERT_TRUE(services.LocalPlayer(level, x, y, rights));
  EXPECT_EQ(rights, Inside(App()).gameProtocol.protocolClient->localPlayer->accessLevel);
  ASSERT_TRUE(Inside(App()).signInSession.gameConnection);
  const int32_t queued = Inside(App()).signInSession.gameConnection->QueuedBytes();
  services.Teleport(level, x, y);
  EXPECT_GT(Inside(App()).signInSession.gameConnection->QueuedBytes(), queued)
      << "the console's command is on its way to the server";
}

}  // namespace
}  // namespace hlx
