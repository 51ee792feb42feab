// The server's deferred component changes, destination, tile texts and
// targeted sub-interfaces in the running client: each packet goes through
// the client's own packet decoders (into the game state's property registry
// for the changes), the client's ticks apply it, and the test reads the game
// frame's components, the minimap's flag, the world's destination markers,
// the drawn frame and the hook scripts' trigger list afterwards.
//
// The game frame is the top-level interface of the test world
// (tools/defgen/interfaces.py): component 15 shows a model, component 7 is
// the first inventory slot's text. The components are put back as they were
// at the end, since the suite's other tests read the same client.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/GameViewWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "app/init/world/SceneObjectsWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/tick/Interface2D.h"
#include "camera/CameraSystem.h"
#include "core/buffer/ByteBuffer.h"
#include "interface/ComponentClasses.h"
#include "interface/ComponentPropertyRegistry.h"
#include "interface/HookScripts.h"
#include "interface/InterfaceSet.h"
#include "interface/minimap/MinimapMarkers.h"
#include "interface/minimap/MinimapServices.h"
#include "protocol/EntityWorld.h"
#include "protocol/GameState.h"
#include "protocol/InterfacePacketHost.h"
#include "protocol/LocalPlayer.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "protocol/SubInterfacePackets.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "scene/actors/EntityTables.h"
#include "scene/markers/DestinationMarker.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"
#include "tests/protocol/GameStateTestSupport.h"
#include "text/DefaultGraphicsSet.h"
#include "world/mapsquare/EntityModelSet.h"

namespace hlx {
namespace {

constexpr int32_t kGameFrame = 12;
constexpr int32_t kFrameModel = kGameFrame << 16 | 15;
constexpr int32_t kFirstSlotText = kGameFrame << 16 | 7;
constexpr int32_t kWornItem = 9;  // an item of the test world with a model

std::vector<uint8_t> U32Order2301(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 24),
          static_cast<uint8_t>(u >> 16)};
}
std::vector<uint8_t> U32Order1032(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u),
          static_cast<uint8_t>(u >> 8)};
}
std::vector<uint8_t> U32BE(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
          static_cast<uint8_t>(u)};
}
std::vector<uint8_t> U32LE(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class DeferredChanges {
 public:
  explicit DeferredChanges(ClientApplication& app) : app_(app) {}
  int32_t Deliver(int32_t opcode, const std::vector<uint8_t>& bytes) {
    ByteBuffer payload;
    payload.Resize(bytes.size());
    if (!bytes.empty()) std::memcpy(payload.Data(), bytes.data(), bytes.size());
    payload.SetPosition(0);
    const PacketStatus& status =
        Inside(app_).gameProtocol.packetDecoders->Handler(opcode)(payload, static_cast<int32_t>(bytes.size()), nullptr);
    return payload.Failed() ? PacketStatus::Failed.code : status.code;
  }
  template <typename T>
  T* Find(int32_t uid) {
    auto* runtime = Inside(app_).subsystems.interfaces.get();
    if (runtime == nullptr) return nullptr;
    SharedRef<Component> found;
    if (runtime->Manager().Set().GetComponent(uid, found) != InterfaceStatus::Ready || !found) return nullptr;
    held_.push_back(found);
    return static_cast<T*>(found.get());
  }

 private:
  ClientApplication& app_;
  std::vector<SharedRef<Component>> held_;
};

// The model view, the item with its view, the recolour and retexture pairs
// and the text flag the server sets reach the game frame's components.
TEST_F(HostCensus, TheServersComponentChangesReachTheGameFramesComponents) {
  ASSERT_TRUE(Inside(App()).gameProtocol.packetDecoders);
  DeferredChanges changes(App());
  auto* model = changes.Find<ModelComponent>(kFrameModel);
  auto* text = changes.Find<TextComponent>(kFirstSlotText);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->type, 6);
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->type, 4);
  struct Saved {
    int32_t rotationX, rotationY, rotationZ, zoom, offsetX, offsetY, objectId, objectCount;
    std::vector<uint16_t> recolourFind, recolourReplace, retextureSources, retextureDestinations;
  };
  const Saved before{model->rotationX,     model->rotationY,       model->rotationZ,        model->zoom,
                     model->offsetX,       model->offsetY,         model->objectId,         model->objectCount,
                     model->recolourFind,  model->recolourReplace, model->retextureSources, model->retextureDestinations};
  const bool textFlag = text->extraFlag;
  ComponentPropertyRegistry& registry = Inside(App()).gameProtocol.protocolClient->gameState.properties;

  // 32: the model view (c first on the wire, c 16-bit LE+).
  ASSERT_EQ(model->GetObject(), -1);
  ASSERT_EQ(changes.Deliver(32, Join({{static_cast<uint8_t>(0x2C + 128), 0x01}, {0x00, 0x40}, {0x00, 0x30},
                                      U32Order2301(kFrameModel)})),
            test::kHandled);
  EXPECT_NE(registry.Find(8, kFrameModel), nullptr) << "waits for the tick";
  Client().RunFor(100);
  EXPECT_EQ(registry.Find(8, kFrameModel), nullptr);
  EXPECT_EQ(model->rotationX, 0x30);
  EXPECT_EQ(model->rotationY, 0x40);
  EXPECT_EQ(model->zoom, 0x12C) << "no item shown: the zoom as given";

  // 137 / 186: a recolour pair in slot 2 and a retexture pair in slot 3
  // (its slot byte negated); each entry is keyed by slot * 5 | uid.
  ASSERT_EQ(changes.Deliver(137, Join({{2}, {0x34, 0x12}, U32BE(kFrameModel), {static_cast<uint8_t>(0x78 + 128), 0x56}})),
            test::kHandled);
  ASSERT_EQ(changes.Deliver(186, Join({{5, 0}, {7, 0}, {static_cast<uint8_t>(-3)}, U32Order1032(kFrameModel)})),
            test::kHandled);
  Client().RunFor(100);
  ASSERT_EQ(model->recolourFind.size(), 16u);
  EXPECT_EQ(model->recolourFind[2], 0x5678);
  EXPECT_EQ(model->recolourReplace[2], 0x1234);
  ASSERT_EQ(model->retextureSources.size(), 16u);
  EXPECT_EQ(model->retextureSources[3], 5);
  EXPECT_EQ(model->retextureDestinations[3], 7);

  // 99: the text component's flag that its record does not carry.
  ASSERT_EQ(changes.Deliver(99, Join({{127}, U32LE(kFirstSlotText)})), test::kHandled);
  Client().RunFor(100);
  EXPECT_TRUE(text->extraFlag);

  // 25: an item with its amount; its definition's view angles, zoom and
  // offsets follow, the zoom for the component's width.
  InterfacePacketHost* host = Inside(App()).gameProtocol.protocolClient->gameState.interfaceHost;
  ASSERT_NE(host, nullptr);
  ItemViewValues view;
  ASSERT_TRUE(host->ItemView(kWornItem, view));
  ASSERT_EQ(changes.Deliver(25, Join({{0x00, static_cast<uint8_t>(kWornItem + 128)}, U32Order2301(3),
                                      U32Order1032(kFrameModel)})),
            test::kHandled);
  Client().RunFor(100);
  EXPECT_EQ(model->GetObject(), kWornItem);
  EXPECT_EQ(model->GetObjectCount(), 3);
  EXPECT_EQ(model->rotationX, static_cast<int16_t>(view.angles[0]));
  EXPECT_EQ(model->rotationY, static_cast<int16_t>(view.angles[1]));
  EXPECT_EQ(model->rotationZ, static_cast<int16_t>(view.angles[2]));
  EXPECT_EQ(model->offsetX, view.offsets[0]);
  EXPECT_EQ(model->offsetY, view.offsets[1]);
  const int32_t width = model->designWidth >= 1 ? model->designWidth : model->baseWidth;
  ASSERT_GE(width, 1);
  EXPECT_EQ(model->zoom, view.zoom * 32 / width);

  model->rotationX = before.rotationX, model->rotationY = before.rotationY, model->rotationZ = before.rotationZ;
  model->zoom = before.zoom, model->offsetX = before.offsetX, model->offsetY = before.offsetY;
  model->SetObject(before.objectId);
  model->SetObjectCount(before.objectCount);
  model->recolourFind = before.recolourFind, model->recolourReplace = before.recolourReplace;
  model->retextureSources = before.retextureSources;
  model->retextureDestinations = before.retextureDestinations;
  model->ReleaseModelHandles();
  text->extraFlag = textFlag;
}

// Packet 95 sets the local player's destination: the minimap shows its flag
// and the world a marker on its tile; the same destination again keeps that
// marker; none (x byte 255) takes the flag away and fades the markers.
TEST_F(HostCensus, TheServersDestinationShowsOnTheMinimapAndInTheWorld) {
  ASSERT_TRUE(Inside(App()).gameProtocol.packetDecoders && Inside(App()).gameProtocol.protocolClient->localPlayer);
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  MinimapMarkers* flag = runtime->Minimap()->Markers();
  ASSERT_NE(flag, nullptr);
  ClientEntities& entities = *Members().entities;
  DestinationMarkerList& markers = entities.sceneObjects.destinationMarkers;
  ASSERT_TRUE(Client().RunUntil([&] { return markers.spriteId >= 0 || markers.modelId >= 0; }, 30))
      << "the game frame's load script gives the markers their look";
  const SharedRef<PlayerActor>& self =
      entities.players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  ASSERT_TRUE(self);
  const EntityWorld& world = Inside(App()).gameProtocol.protocolClient->entities;
  const Vector3 at = self->GetPosition();
  // Five tiles on from the player on both axes, as tile offsets from the map base.
  const int32_t tileX = static_cast<int32_t>(at.x) / 512 + 5, tileZ = static_cast<int32_t>(at.z) / 512 + 5;
  const int32_t ax = tileX - world.mapBaseX, az = tileZ - world.mapBaseY;
  ASSERT_TRUE(ax >= 0 && ax < 255 && az >= 0 && az < 128) << ax << "," << az;
  const std::vector<uint8_t> destination = {static_cast<uint8_t>(ax), 128, 128, static_cast<uint8_t>(az + 128),
                                            0, 0, 0, 0, 128, 0};
  DeferredChanges changes(App());
  ComponentPropertyRegistry& registry = Inside(App()).gameProtocol.protocolClient->gameState.properties;

  ASSERT_EQ(changes.Deliver(95, destination), test::kHandled);
  EXPECT_NE(registry.Find(14, 0), nullptr) << "waits for the tick";
  Client().RunFor(100);
  EXPECT_EQ(flag->flagX, tileX * 512);
  EXPECT_EQ(flag->flagZ, tileZ * 512);
  EXPECT_EQ(flag->flagStyle, 1);
  ASSERT_FALSE(markers.markers.empty());
  DestinationMarker* placed = markers.markers.back().get();
  EXPECT_EQ(placed->fade.fadingOut, 0);
  EXPECT_EQ(placed->level, self->level);
  const Vector3 p = placed->GetPosition();
  EXPECT_EQ(p.x, static_cast<float>(tileX * 512 + 256));
  EXPECT_EQ(p.z, static_cast<float>(tileZ * 512 + 256));

  // The same destination: the marker on its tile stays, none is added.
  const size_t count = markers.markers.size();
  ASSERT_EQ(changes.Deliver(95, destination), test::kHandled);
  Client().RunFor(100);
  ASSERT_EQ(markers.markers.size(), count);
  EXPECT_EQ(markers.markers.back().get(), placed);
  EXPECT_EQ(placed->fade.fadingOut, 0);

  // None: the flag goes and every shown marker fades.
  ASSERT_EQ(changes.Deliver(95, {255, 128, 128, 128, 0, 0, 0, 0, 128, 0}), test::kHandled);
  Client().RunFor(60);
  EXPECT_EQ(flag->flagX, -1);
  EXPECT_EQ(flag->flagZ, -1);
  for (const auto& m : markers.markers) EXPECT_NE(m->fade.fadingOut, 0);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// Magenta pixels (the tile text's colour below) in the box around (x, y) of
// one frame drawn and read back (window coordinates, y down).
int32_t MagentaPixelsAround(ClientApplication& app, int32_t x, int32_t y, int32_t half) {
  RenderContext& main = *app.MainContext();
  if (!main.BeginFrame()) return -1;
  app.Draw(0.02f);
  Gl().Finish();
  const int32_t width = main.Width(), height = main.Height();
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  Gl().ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  main.EndFrame();
  int32_t count = 0;
  for (int32_t row = std::max(0, y - half); row < std::min(height, y + half); ++row) {
    const int32_t glRow = height - 1 - row;
    for (int32_t column = std::max(0, x - half); column < std::min(width, x + half); ++column) {
      const uint8_t* p = &pixels[(static_cast<size_t>(glRow) * static_cast<size_t>(width) + column) * 4];
      if (p[0] > 200 && p[1] < 60 && p[2] > 200) ++count;
    }
  }
  return count;
}

// Packet 130 puts a text on a tile of the current zone: the game view draws
// it in its colour and the label font (the style record's, which names the
// test world's drawable font) where the tile's corner, raised by the text's
// height, projects, until the tick passes its expiry; without a label font
// it is not drawn.
TEST_F(HostCensus, TheServersTileTextIsDrawnOverItsTile) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  ASSERT_TRUE(Inside(App()).gameProtocol.packetDecoders && Inside(App()).gameProtocol.protocolClient->localPlayer);
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  auto* view = static_cast<ClientGameView*>(runtime->GameView());
  const SharedRef<PlayerActor>& self =
      Members().entities->players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  ASSERT_TRUE(self);
  EntityWorld& world = Inside(App()).gameProtocol.protocolClient->entities;
  world.objects.tileTexts.clear();
  // The zone the server last named: the eight tiles' block of the player's tile.
  const Vector3 at = self->GetPosition();
  const int32_t tileX = static_cast<int32_t>(at.x) / 512, tileZ = static_cast<int32_t>(at.z) / 512;
  const ZoneContext zone = world.zone;
  world.zone = ZoneContext{self->level, tileX & ~7, tileZ & ~7};
  constexpr uint8_t kHeight = 200;
  const uint8_t position = static_cast<uint8_t>((tileX & 7) << 4 | (tileZ & 7));
  DeferredChanges changes(App());
  ASSERT_EQ(changes.Deliver(130, {0, position, 0xFF, 0xFF, kHeight, 0xFF, 0x00, 0xFF, 'T', 'i', 'l', 'e', 0}),
            test::kHandled);
  world.zone = zone;
  ASSERT_EQ(world.objects.tileTexts.size(), 1u);
  const TileText& text = world.objects.tileTexts.front();
  EXPECT_EQ(text.text, "Tile");
  EXPECT_EQ(text.colour, 0xFF00FFFFu);
  EXPECT_EQ(text.x, static_cast<float>(tileX * 512));
  EXPECT_EQ(text.y, static_cast<float>(tileZ * 512));
  EXPECT_EQ(text.height, static_cast<float>(kHeight));

  Client().RunFor(200);
  ClientGameSceneView& scene = view->Scene();
  ASSERT_TRUE(scene.RefreshView());
  const float in[4] = {text.x, text.height, text.y, 1.0f};
  float clip[4];
  scene.viewProjection.TransformVector4(in, clip);
  ASSERT_GT(clip[3], 0.0f) << "the tile is in front of the camera";
  const int32_t x = scene.viewX + static_cast<int32_t>((clip[0] / clip[3] + 1.0f) * 0.5f * scene.viewWidth);
  const int32_t y = scene.viewY + static_cast<int32_t>((-clip[1] / clip[3] + 1.0f) * 0.5f * scene.viewHeight);
  EXPECT_GT(MagentaPixelsAround(App(), x + 12, y + 8, 24), 0) << "the text at " << x << "," << y;
  EXPECT_EQ(view->tileTextsDrawn, 1);

  // The style record names no label font: no text.
  DefaultGraphicsSet* graphics = Inside(App()).rendering.interface2D->Graphics();
  ASSERT_NE(graphics, nullptr);
  std::array<int32_t, DefaultGraphicsSet::kDefaultCount> defaults{};
  for (int32_t slot = 0; slot < DefaultGraphicsSet::kDefaultCount; ++slot) defaults[slot] = graphics->SlotAt(slot).id;
  ASSERT_EQ(defaults[DefaultGraphicsSet::kDefaultFontSlot], 5) << "the test world's label font";
  std::array<int32_t, DefaultGraphicsSet::kDefaultCount> unnamed = defaults;
  unnamed[DefaultGraphicsSet::kDefaultFontSlot] = -1;
  graphics->Refresh(unnamed);
  EXPECT_EQ(MagentaPixelsAround(App(), x + 12, y + 8, 24), 0);
  EXPECT_EQ(view->tileTextsDrawn, 0);
  graphics->Refresh(defaults);
  Client().RunFor(5);

  // Expired: the next tick removes it, and nothing is drawn.
  world.objects.tileTexts.front().expiry = 0;
  Client().RunFor(100);
  EXPECT_TRUE(world.objects.tileTexts.empty());
  EXPECT_EQ(MagentaPixelsAround(App(), x + 12, y + 8, 24), 0);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// A sub-interface opened for a world target starts its target's trigger
// script as a deferred trigger operation: the hook scripts' per-tick list
// keeps it until the target is in the client's tables, then drops it (the
// test world has no trigger scripts of these kinds: nothing runs).
TEST_F(HostCensus, TheTriggerOperationsOfTargetedSubInterfacesWaitForTheirTargets) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  InterfacePacketHost* host = Inside(App()).gameProtocol.protocolClient->gameState.interfaceHost;
  ASSERT_NE(host, nullptr);
  ClientEntities& entities = *Members().entities;
  // An NPC of the client's table, as the NPC packets put one there.
  constexpr int32_t npcIndex = 31031;
  SharedRef<NpcActor> shown = NpcActor::Create(SharedRef<SceneOwner>(entities.world), npcIndex);
  ASSERT_TRUE(shown);
  entities.npcs.Insert(npcIndex, shown);
  HookScripts& scripts = runtime->Scripts();
  const size_t waiting = scripts.TriggerOperationCount();
  SubInterfaceTarget npc;
  npc.kind = SubInterfaceTarget::kNpc;
  npc.index = npcIndex;
  SubInterfaceTarget player;
  player.kind = SubInterfaceTarget::kPlayer;
  player.index = Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex;
  SharedRef<SubInterface> opened = MakeShared<SubInterface>();
  opened->state = SubInterface::kOpen;
  host->StartTargetTrigger(opened, npc, kGameFrame);
  host->StartTargetTrigger(opened, player, kGameFrame);
  EXPECT_EQ(scripts.TriggerOperationCount(), waiting + 2);
  Client().RunFor(100);
  EXPECT_EQ(scripts.TriggerOperationCount(), waiting) << "both targets found: finished";
  entities.npcs.Remove(npcIndex);
}

// A targeted sub-interface replaced again and again on one parent, or
// closed, takes its trigger operation with it: of 2,000 opens on a target
// that never appears one operation waits, and none once it is closed.
TEST_F(HostCensus, ATriggerOperationGoesWithItsSubInterface) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  InterfaceManager& manager = runtime->Manager();
  ASSERT_TRUE(manager.TopLevel());
  InterfacePacketHost* host = Inside(App()).gameProtocol.protocolClient->gameState.interfaceHost;
  ASSERT_NE(host, nullptr);
  int32_t parent = -1;
  for (const ChildEntry& entry : manager.TopLevel()->components) {
    if (entry.component && !manager.FindSubInterface(entry.component->Uid())) {
      parent = entry.component->Uid();
      break;
    }
  }
  ASSERT_NE(parent, -1) << "the game frame has a free component";
  HookScripts& scripts = runtime->Scripts();
  const size_t waiting = scripts.TriggerOperationCount();
  SubInterfaceTarget absent;
  absent.kind = SubInterfaceTarget::kNpc;
  absent.index = 32001;  // no NPC of the test world
  SharedRef<TargetedSubInterface> last;
  for (int32_t i = 0; i < 2000; ++i) {
    SharedRef<TargetedSubInterface> record = MakeShared<TargetedSubInterface>();
    ASSERT_TRUE(record);
    record->interfaceId = kGameFrame;
    record->parentUid = parent;
    record->kind = 1;
    record->target = absent;
    manager.OpenSubInterface(SharedRef<SubInterface>(record), true);
    host->StartTargetTrigger(SharedRef<SubInterface>(record), absent, kGameFrame);
    last = record;
  }
  scripts.ProcessQueues();
  EXPECT_EQ(scripts.TriggerOperationCount(), waiting + 1) << "only the open one waits";
  manager.RemoveSubInterface(SharedRef<SubInterface>(last), false, true);
  scripts.ProcessQueues();
  EXPECT_EQ(scripts.TriggerOperationCount(), waiting) << "closed: dropped";
}

// Packet 118 opens a sub-interface on a tile with an item id: its trigger
// operation waits for a drawn item of that id on the tile's ground-item
// pile (the ground object), and finishes once packet 12 has put one there
// and the pile has been drawn.
TEST_F(HostCensus, ASubInterfaceOnAPositionWaitsForItsGroundObject) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  constexpr int32_t kGroundItem = 8;  // the test world's cube item, which has a ground model
  ASSERT_TRUE(Inside(App()).gameProtocol.packetDecoders && Inside(App()).gameProtocol.protocolClient->localPlayer &&
              Members().groundItems);
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  InterfaceManager& manager = runtime->Manager();
  ASSERT_TRUE(manager.TopLevel());
  int32_t host = -1;
  for (const ChildEntry& entry : manager.TopLevel()->components) {
    if (entry.component && !manager.FindSubInterface(entry.component->Uid())) {
      host = entry.component->Uid();
      break;
    }
  }
  ASSERT_NE(host, -1) << "the game frame has a free component";
  const SharedRef<PlayerActor>& self =
      Members().entities->players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  ASSERT_TRUE(self);
  const Vector3 at = self->GetPosition();
  const int32_t level = self->level;
  const int32_t tileX = static_cast<int32_t>(at.x) / 512 + 2, tileZ = static_cast<int32_t>(at.z) / 512;
  ASSERT_EQ(Members().groundItems->NodeAt(level, tileX, tileZ), nullptr) << "the tile starts empty";
  HookScripts& scripts = runtime->Scripts();
  const size_t waiting = scripts.TriggerOperationCount();

  DeferredChanges changes(App());
  const int32_t packed = level << 28 | tileX << 14 | tileZ;
  const std::vector<uint8_t> open = Join({U32BE(0),
                                          {static_cast<uint8_t>(kGroundItem >> 8), static_cast<uint8_t>(kGroundItem + 128)},
                                          U32Order2301(0),
                                          {static_cast<uint8_t>(128 - SubInterface::kModal)},
                                          U32Order2301(0),
                                          {static_cast<uint8_t>(kLoginInterface + 128), 0},
                                          U32LE(host),
                                          U32Order2301(packed),
                                          U32Order2301(0)});
  ASSERT_EQ(open.size(), 29u);
  ASSERT_EQ(changes.Deliver(118, open), test::kHandled);
  const SharedRef<SubInterface> opened = manager.FindSubInterface(host);
  ASSERT_TRUE(opened);
  EXPECT_EQ(scripts.TriggerOperationCount(), waiting + 1) << "the ground object's trigger operation";
  Client().RunFor(50);
  EXPECT_EQ(scripts.TriggerOperationCount(), waiting + 1) << "no pile on the tile yet: it waits";

  // The server puts the item on the tile through the current zone.
  EntityWorld& world = Inside(App()).gameProtocol.protocolClient->entities;
  const ZoneContext zone = world.zone;
  world.zone = ZoneContext{level, tileX & ~7, tileZ & ~7};
  const uint8_t position = static_cast<uint8_t>((tileX & 7) << 4 | (tileZ & 7));
  ASSERT_EQ(changes.Deliver(12, {position, 0, 1 + 128, static_cast<uint8_t>(kGroundItem), 0}), test::kHandled);
  world.zone = zone;
  const bool found = Client().RunUntil([&] { return scripts.TriggerOperationCount() == waiting; }, 60);
  MultiModelNode* pile = Members().groundItems->NodeAt(level, tileX, tileZ);
  manager.RemoveSubInterface(opened, true, true);
  world.objects.groundItems.piles.erase(TileKey{level, tileX, tileZ});
  Client().RunFor(5);
  ASSERT_NE(pile, nullptr) << "the pile never came";
  EXPECT_TRUE(found) << "the drawn item was not found as the ground object";
}

// The dialogue (interface 14) shows its speaker's head, a model playing an
// animation. Opened once more by the server while it is loaded, the head's
// animation starts again from its beginning with a new model set; the old
// one stays drawn until the new one is built.
TEST_F(HostCensus, OpeningASubInterfaceAgainRestartsItsModelsAnimations) {
  constexpr int32_t kDialogue = 14;
  constexpr int32_t kHead = kDialogue << 16 | 3;
  constexpr int32_t kDialogueLayer = kGameFrame << 16 | 19;
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  InterfaceManager& manager = runtime->Manager();
  ASSERT_TRUE(manager.TopLevel());
  ASSERT_FALSE(manager.FindSubInterface(kDialogueLayer)) << "the dialogue layer starts empty";
  int32_t second = -1;
  for (const ChildEntry& entry : manager.TopLevel()->components) {
    if (entry.component && entry.component->Uid() != kDialogueLayer && !manager.FindSubInterface(entry.component->Uid())) {
      second = entry.component->Uid();
      break;
    }
  }
  ASSERT_NE(second, -1) << "the game frame has a second free component";
  DeferredChanges changes(App());
  const auto open = [&](int32_t parent) {
    return changes.Deliver(55, Join({{static_cast<uint8_t>(kDialogue + 128), 0}, U32BE(0), {SubInterface::kModal},
                                     U32LE(parent), U32LE(0), U32Order2301(0), U32Order2301(0)}));
  };
  ASSERT_EQ(open(kDialogueLayer), test::kHandled);
  ASSERT_TRUE(manager.FindSubInterface(kDialogueLayer));
  auto* head = changes.Find<ModelComponent>(kHead);
  ASSERT_NE(head, nullptr);
  ASSERT_EQ(head->type, 6);
  EXPECT_EQ(head->animationId, 7);
  // The head plays: its drawn set steps through the animation's frames.
  ASSERT_TRUE(Client().RunUntil(
      [&] { return head->previousModelSet && head->previousModelSet->state && head->previousModelSet->CurrentFrame() >= 2; },
      120))
      << "the head never played its animation";
  const SharedRef<EntityModelSet> before = head->previousModelSet;
  const int32_t frameBefore = before->CurrentFrame();

  ASSERT_EQ(open(second), test::kHandled);
  int32_t frameAfter = -1;
  const bool restarted = Client().RunUntil(
      [&] {
        if (!head->previousModelSet || head->previousModelSet.get() == before.get()) return false;
        frameAfter = head->previousModelSet->CurrentFrame();
        return true;
      },
      120);
  for (const int32_t parent : {second, kDialogueLayer}) {
    if (const SharedRef<SubInterface> sub = manager.FindSubInterface(parent)) manager.RemoveSubInterface(sub, true, true);
  }
  Client().RunFor(5);
  ASSERT_TRUE(restarted) << "the head kept the set it played";
  EXPECT_LT(frameAfter, frameBefore) << "the new set starts from the animation's beginning";
}

}  // namespace
}  // namespace hlx
