// The game view in the whole client (tests/app/InWorldClient.h: the local
// servers, the fake launcher, the test world): once the world is loaded the
// game frame's game view is the active view that draws the world and the
// loading bar is gone from the window; a right click over an NPC standing
// in the 3-D view (the test world's goblin shows the cube) opens the option menu with the NPC's options, and the
// chosen one reaches the game server, and so do the options of the test
// world's ground item and of its crate; a left click on the ground sends the
// walk order and marks its destination, whose sprite is drawn; a hint at a
// tile shows its icon; the goblin's head icon is drawn above it, and so is
// the bar the server's update gives it; the server's tint block tints the
// player's model for its ticks. The ground
// of the tiles whose underlay names a material shows that material's
// texture, a checker of two earth tones (tools/defgen/groundtextures.py);
// the other tiles keep their plain colours. The pointer finds an NPC and
// the crate through the scene's picking: the frame that draws it offers it,
// and its options are under the pointer over its model, not over the ground
// beside it. Every text of the game frame and of the option menu finds its glyphs
// in its font. The world's drawables show in the window where they stand
// (a box of the window round each differs from the same frame without it):
// a merged location, a pile of ground items, an NPC's body, a spot effect
// and a projectile the server sends, the light of the square's lamp on
// the ground, the pond's water, the particles of the emitter a location
// carries, a location standing on its own, a hint's arrow and the tile of a
// path the server lays.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "definitions/DefinitionManager.h"
#include "tests/app/GameViewProjection.h"
#include "app/client/ClientObject.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "app/init/renderer/GameViewWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/init/definitions/DefinitionWiring.h"
#include "app/init/ClientServiceWiring.h"
#include "app/init/ClientInit.h"
#include "world/update/EnvironmentOverride.h"
#include "model/RenderModel.h"
#include "model/mesh/MeshRenderable.h"
#include "scene/locations/Location.h"
#include "scene/locations/LocationBatch.h"
#include "scene/mapsquare/SceneWalks.h"
#include "world/mapsquare/SceneBuildRequest.h"
#include "renderer/views/SceneView.h"
#include "renderer/batches/ParticleBatchSet.h"
#include "renderer/objects/MapSquareWaterSet.h"
#include "renderer/objects/WaterRenderObject.h"
#include "lighting/state/SkyPass.h"
#include "model/draw/SkyBoxRenderObject.h"
#include "anim/ParticleSystem.h"
#include "app/tick/ParticleFrame.h"
#include "world/update/World.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
#include "world/update/LocationBlock.h"
#include "app/tick/Interface2D.h"
#include "app/tick/LoadingFrame.h"
#include "app/FrameClock.h"
#include "camera/CameraSystem.h"
#include "core/buffer/ByteBuffer.h"
#include "core/image/NoiseTable.h"
#include "interface/ComponentClasses.h"
#include "interface/menu/EntityOverlay.h"
#include "model/node/TransformNode.h"
#include "protocol/LocalPlayer.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "render/atlas/AtlasPage.h"
#include "render/atlas/MaterialTextureAtlas.h"
#include "render/atlas/SpriteAtlas.h"
#include "definitions/types/OverheadDefinitions.h"
#include "render/gl/GlFunctions.h"
#include "render/texman/TextureManager.h"
#include "render/gl/RenderContext.h"
#include "render/textures/RenderTarget.h"
#include "scene/actors/HighlightStyleTable.h"
#include "scene/actors/NpcOperations.h"
#include "scene/ground/MultiModelNode.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "scene/canopy/CanopyCutout.h"
#include "scene/effects/EntityHitDisplay.h"
#include "scene/effects/ProjectileList.h"
#include "scene/markers/DestinationMarker.h"
#include "scene/markers/HintMarker.h"
#include "scene/markers/PathMarker.h"
#include "scene/node/SceneDrawPass.h"
#include "scene/picking/PointerPicking.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/InWorldClient.h"
#include "text/Font.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

constexpr int32_t kGoblinDefinition = 6;  // "Goblin": "Talk-to" and "Examine" (tools/defgen)
constexpr int32_t kGoblinIndex = 0x0105;
// "Acrobat": the cube whose top its standing and walking frames move
// (tools/defgen/worldkinds.py, modelgen.py model 14, animgen.py).
constexpr int32_t kAcrobatDefinition = 10;
constexpr int32_t kAcrobatIndex = 0x0106;
constexpr int32_t kCubeItem = 8;  // "Cube": the default ground options "Take" and "Examine" (tools/defgen)

// How many pixels of the box differ clearly between two frames (below).
int32_t ChangedPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t width, int32_t height,
                      int32_t cx, int32_t cy, int32_t half);

class GameViewWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") == nullptr) return;
    client_ = new test::InWorldClient();
    started_ = client_->Start(why_);
    // The world loaded: the map there, the loading screen over.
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
    ASSERT_TRUE(loaded_) << "the world never finished loading";
  }

  static ClientApplication& App() { return *client_->app; }
  static ClientMembers& Members() { return *Inside(*client_->app).clientMembers; }
  static InterfaceRuntime& Runtime() { return *Inside(App()).subsystems.interfaces.get(); }
  static ClientGameView& GameView() { return *static_cast<ClientGameView*>(Runtime().GameView()); }
  static MiniMenu& Menu() { return Runtime().Menu().Menu(); }
  static const SharedRef<PlayerActor>& Player() {
    return Members().entities->players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  }

  // A goblin (dx, dz) world units from the player, added the way the entity
  // decoder adds one; null when the player or the NPC table cannot take it.
  static SharedRef<NpcActor> AddGoblinBesideThePlayer(float dx, float dz) {
    return AddNpcBesideThePlayer(kGoblinDefinition, kGoblinIndex, dx, dz);
  }
  // The same for an NPC of any character at any index.
  static SharedRef<NpcActor> AddNpcBesideThePlayer(int32_t definition, int32_t index, float dx, float dz) {
    const SharedRef<PlayerActor>& player = Player();
    if (!player) return {};
    ClientEntities& entities = *Members().entities;
    SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), index);
    if (!npc) return {};
    npc->SetDefinitionId(definition);
    npc->level = player->level;
    const Vector3 at = player->GetPosition();
    npc->MoveTo(Step{npc->level, at.x + dx, 0.0f, at.z + dz, nullptr}, true);
    npc->AttachToScene(entities.world->RootTransform());
    entities.npcs.Insert(index, npc);
    entities.npcs.AddLocal(index);
    return npc;
  }

  // The crate of the test world's square (50, 50) at (43, 29) (tools/defgen/mapgen.py):
  // a location entity showing the cube, which the pointer finds through the
  // scene's picking. Null when no frame offered it within a minute.
  static constexpr int32_t kCrateTileX = 50 * 64 + 43, kCrateTileZ = 50 * 64 + 29;
  static SharedRef<LocationEntity> OfferedCrate() {
    SharedRef<LocationEntity> crate;
    client_->RunUntil(
        [&] {
          World* world = Members().world ? Members().world->Get() : nullptr;
          const MapCell* cell = world != nullptr ? &world->Cells().GetCell(50, 50) : nullptr;
          if (cell == nullptr || !cell->node) return false;
          for (const SharedRef<LocationBlock>& block : cell->node->blocks) {
            if (!block) continue;
            for (const SharedRef<LocationEntity>& e : block->standaloneEntities) {
              if (e && e->id == 104 && e->x == kCrateTileX && e->y == kCrateTileZ) crate = e;
            }
          }
          return crate && Offered(*crate);
        },
        60);
    return crate && Offered(*crate) ? crate : SharedRef<LocationEntity>();
  }

  // Whether the main camera's focus has reached the point it follows. After
  // the world loads the focus still glides up to the player's ground height
  // (it follows with a limited speed), so a window point worked out before
  // that no longer shows the same place once it has.
  static bool CameraAtRest() {
    CameraSystem* cameras = Members().cameraSystem.get();
    const std::shared_ptr<CameraFocus> focus = cameras != nullptr ? cameras->mainCamera.GetFocusSlot() : nullptr;
    FocusMotionState s;
    if (!focus || !focus->GetMotionState(s)) return false;
    return s.current->x == s.target->x && s.current->y == s.target->y && s.current->z == s.target->z;
  }

  // A goblin (dx, dz) world units from the player, once its definition has
  // loaded and a frame that drew its model has offered it to the pointer;
  // null (the failure told, the goblin taken out again) otherwise.
  static SharedRef<NpcActor> OfferedGoblin(float dx, float dz) {
    SharedRef<NpcActor> npc = AddGoblinBesideThePlayer(dx, dz);
    if (!npc) {
      ADD_FAILURE() << "the goblin could not be added";
      return {};
    }
    ClientEntities& entities = *Members().entities;
    if (!client_->RunUntil(
            [&] { return entities.npcDefinitions && entities.npcDefinitions->DefinitionOf(*npc) != nullptr; }, 30)) {
      ADD_FAILURE() << "the goblin's definition never loaded";
      RemoveGoblin();
      return {};
    }
    if (!client_->RunUntil([&] { return Offered(*npc); }, 30)) {
      ADD_FAILURE() << "no frame offered the goblin to the pointer (model " << static_cast<bool>(npc->model.model)
                    << ")";
      RemoveGoblin();
      return {};
    }
    return npc;
  }
  static void RemoveGoblin() {
    ClientEntities& entities = *Members().entities;
    entities.npcs.Remove(kGoblinIndex);
    entities.npcs.ClearLocal();
    client_->RunFor(200);
  }

  // The window point a world position is seen at through the last frame's camera.
  static bool ScreenPoint(const Vector3& p, int32_t& x, int32_t& y) {
    return test::GameViewWindowPoint(GameView().Scene(), p.x, p.y, p.z, x, y);
  }
  // The same once the view stands still: the camera at rest and the point
  // unchanged over three world frames. A camera put back by the test before
  // turns for a while after its focus is at rest, and on a loaded machine a
  // point taken during the turn is off the object by the time the pointer
  // gets there.
  // The window rectangle the corners of a world box are seen in.
  static bool ScreenRect(const Aabb& box, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    left = top = std::numeric_limits<int32_t>::max();
    right = bottom = std::numeric_limits<int32_t>::min();
    for (int32_t corner = 0; corner < 8; ++corner) {
      const Vector3 p{(corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                      (corner & 4) ? box.max.z : box.min.z};
      int32_t x = 0, y = 0;
      if (!ScreenPoint(p, x, y)) return false;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    return true;
  }
  // A point that may still be coming into view (a model whose bounds are
  // arriving) is waited for up to a minute. A fixed point of the ground that
  // stays out of view for `outOfViewFrames` frames of a camera at rest is out
  // of view: a search over candidate points passes it then instead of
  // waiting the minute out for each.
  static bool SteadyScreenPoint(const Vector3& p, int32_t& x, int32_t& y, int32_t outOfViewFrames = 0) {
    const bool atRest = client_->RunUntil(CameraAtRest, 30);
    auto* holder = ClientSceneEntry(App());
    if (holder == nullptr) return false;
    uint32_t frame = holder->frameNumber;
    int32_t same = 0;
    int32_t unseen = 0;
    bool seen = false;
    bool outOfView = false;
    const bool steady = client_->RunUntil(
        [&] {
          if (holder->frameNumber == frame) return false;
          frame = holder->frameNumber;
          int32_t nx = 0, ny = 0;
          if (!ScreenPoint(p, nx, ny)) {
            seen = false;
            same = 0;
            outOfView = atRest && outOfViewFrames > 0 && ++unseen >= outOfViewFrames && CameraAtRest();
            return outOfView;
          }
          unseen = 0;
          same = seen && nx == x && ny == y ? same + 1 : 0;
          seen = true;
          x = nx;
          y = ny;
          return same >= 2;
        },
        60);
    if (outOfView) return false;
    return steady || (seen && ScreenPoint(p, x, y));
  }

  // Whether the last drawn frame offered the node to the pointer.
  static bool Offered(const SceneNode& node) {
    for (const SharedRef<SceneNode>& c : GameView().Scene().Picks().candidates) {
      if (c.get() == &node) return true;
    }
    return false;
  }

  static void Push(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  // The textured post the location of variants shows at world entry
  // (tools/defgen/mapgen.py): square (50, 50), tile (36, 35).
  static constexpr int32_t kPostTileX = 50 * 64 + 36, kPostTileZ = 50 * 64 + 35;
  static bool PostStands() {
    World* world = Members().world->Get();
    const MapCell* cell = world != nullptr ? &world->Cells().GetCell(50, 50) : nullptr;
    if (cell == nullptr || !cell->node) return false;
    for (const SharedRef<LocationBlock>& block : cell->node->blocks) {
      if (!block) continue;
      for (const SharedRef<LocationEntity>& e : block->standaloneEntities) {
        if (e && e->id == 108 && e->x == kPostTileX && e->y == kPostTileZ && e->variantId == 109 && e->model.model &&
            e->model.model->buildStage == 4) {
          return true;
        }
      }
    }
    return false;
  }
  // The scene target's pixels (RGBA) in a 48-pixel square around a point
  // given from -1 to 1, as the last world frame left them.
  static std::vector<uint8_t> SceneAroundCutout(float x, float y) {
    auto* holder = ClientSceneEntry(App());
    if (holder == nullptr || holder->renderer == nullptr || holder->renderer->forwardTarget == nullptr) return {};
    const RenderTarget& target = *holder->renderer->forwardTarget;
    const int32_t cx = static_cast<int32_t>((x + 1.0f) * 0.5f * static_cast<float>(target.width));
    const int32_t cy = static_cast<int32_t>((y + 1.0f) * 0.5f * static_cast<float>(target.height));
    if (cx < 24 || cy < 24 || cx + 24 > target.width || cy + 24 > target.height) return {};
    App().MainContext()->MakeCurrent();
    std::vector<uint8_t> pixels(48u * 48u * 4u);
    GLint bound = 0;
    Gl().GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    Gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, target.framebuffer.load());
    Gl().ReadPixels(cx - 24, cy - 24, 48, 48, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(bound));
    return pixels;
  }
  // Runs until the world has been drawn `frames` more times (30 s at most):
  // on a loaded machine one frame can take longer than any fixed wait, and
  // what lies under the pointer is found by the frames that draw the world.
  static void RunWorldFrames(uint32_t frames) {
    auto* holder = ClientSceneEntry(App());
    if (holder == nullptr) return;
    const uint32_t until = holder->frameNumber + frames;
    client_->RunUntil([&] { return holder->frameNumber >= until; }, 30);
  }
  // One frame of the client drawn into the window and read back (RGBA rows
  // from the bottom); empty when the window's context could not begin it.
  static std::vector<uint8_t> DrawnWindow(int32_t& width, int32_t& height) {
    return client_->DrawnWindow(width, height);
  }
  // How many pixels of one drawn frame `match` (given R, G, B) picks.
  template <typename Match>
  static int32_t CountDrawnPixels(Match match) {
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = DrawnWindow(width, height);
    EXPECT_FALSE(pixels.empty()) << "the window's frame could not begin";
    int32_t count = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) count += match(pixels[i], pixels[i + 1], pixels[i + 2]) ? 1 : 0;
    return count;
  }
  // The pointer moves to (x, y) and rests there while the world is drawn.
  static void PointAt(int32_t x, int32_t y) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = x;
    motion.motion.y = y;
    Push(motion);
    client_->RunFor(300);
    RunWorldFrames(2);
  }
  // The same at the window point a world position is seen at once the view
  // stands still; false when it is not in the 3-D view.
  static bool PointAt(const Vector3& p) {
    int32_t x = 0, y = 0;
    if (!SteadyScreenPoint(p, x, y)) return false;
    PointAt(x, y);
    return true;
  }
  // The pointer moves to (x, y), rests, and the button goes down and up.
  // The client object's mouse record takes the press, which is how it
  // reaches the interfaces and the option menu.
  static void Click(int32_t x, int32_t y, uint8_t button) {
    PointAt(x, y);
    Press(x, y, button);
  }
  // A press and release where the pointer already is.
  static void Press(int32_t x, int32_t y, uint8_t button) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    Push(e);
    client_->RunFor(100);
    e.type = SDL_MOUSEBUTTONUP;
    Push(e);
    client_->RunFor(300);
    RunWorldFrames(2);
    const ClientMouseState& mouse = Members().clientObject->mouse;
    EXPECT_EQ(mouse.lastPressX, static_cast<float>(x)) << "the press never reached the client's mouse record";
    EXPECT_EQ(mouse.lastPressY, static_cast<float>(y));
    EXPECT_TRUE(mouse.clickRing.IsEmpty()) << "the frames hand every click on";
  }

  // Whether the option menu's list for the pointer holds an entry whose
  // label contains `fragment`.
  static bool Offers(const char* fragment) {
    for (size_t i = 0; i < Menu().MainList().size(); ++i) {
      if (Menu().GetEntryLabel(*Menu().MainList()[i]).find(fragment) != std::string::npos) return true;
    }
    return false;
  }
  // A right click over what offers `fragment`: the button goes down once the
  // frames have picked it under the pointer, which on a loaded machine takes
  // more frames after the pointer moved than a resting pointer gives, so that
  // the menu the press opens holds its options.
  // The press goes where the pointer rests, so that the frames between the
  // wait and the press pick what the wait saw. On a loaded machine a press
  // now and again opened no menu at all although the list had offered the
  // target just before (the list the tick took it with held at most one
  // entry): the click is tried again, pointing away first, a few times at
  // most, and the lists each missed try saw before and after its press are
  // told, so that a failure shows what the tick had.
  static void RightClickOver(int32_t x, int32_t y, const char* fragment) {
    std::string missed;
    for (int32_t attempt = 0; attempt < 3; ++attempt) {
      PointAt(x, y);
      const bool offered = client_->RunUntil([&] { return Offers(fragment); }, 30);
      std::string seen = MainListLabels();
      Press(x, y, SDL_BUTTON_RIGHT);
      if (Menu().IsOpen()) return;
      missed += " [offered " + std::to_string(offered) + ", before the press: " + seen + "; after it: " +
                MainListLabels() + "]";
      PointAt(x + 200, y);
    }
    ADD_FAILURE() << "no right click over " << fragment << " at " << x << "," << y << " opened the menu:" << missed;
  }
  static std::string MainListLabels() {
    std::string labels;
    for (size_t i = 0; i < Menu().MainList().size(); ++i) {
      labels += (i == 0 ? "" : " | ") + Menu().GetEntryLabel(*Menu().MainList()[i]);
    }
    return labels.empty() ? "(empty)" : labels;
  }

  // The game server's record of a client packet of the opcode, after `after` records.
  static bool ServerHeard(int32_t opcode, size_t after, std::string& bytes) {
    const std::vector<Json::Value> records =
        test::TestPeer::ReadRecords(client_->logs.Path() + "/loginpeer.jsonl");
    for (size_t i = after; i < records.size(); ++i) {
      if (records[i]["event"] == "client_packet" && records[i]["opcode"].asInt() == opcode) {
        bytes = records[i]["bytes"].asString();
        return true;
      }
    }
    return false;
  }
  // How many packet lines of the test the game world has sent (tools/loginpeer --control).
  static size_t ControlPacketsSent() {
    size_t sent = 0;
    for (const Json::Value& r : test::TestPeer::ReadRecords(client_->logs.Path() + "/loginpeer.jsonl")) {
      if (r["event"] == "control_packets") ++sent;
    }
    return sent;
  }
  static size_t ServerRecords() {
    return test::TestPeer::ReadRecords(client_->logs.Path() + "/loginpeer.jsonl").size();
  }
  // The opcodes of the client packets the game server logged after `after`
  // records, for a failure's message.
  static std::string ServerOpcodesAfter(size_t after) {
    const std::vector<Json::Value> records =
        test::TestPeer::ReadRecords(client_->logs.Path() + "/loginpeer.jsonl");
    std::string opcodes;
    for (size_t i = after; i < records.size(); ++i) {
      if (records[i]["event"] == "client_packet") opcodes += " " + std::to_string(records[i]["opcode"].asInt());
    }
    return opcodes.empty() ? " none" : opcodes;
  }

  // The row of the open menu's entry at `index` of the main list: a point inside it.
  static bool RowPoint(size_t index, int32_t& x, int32_t& y) {
    const MenuRect r = Menu().Rect();
    const int32_t count = static_cast<int32_t>(Menu().MainList().size());
    for (int32_t row = r.y; row < r.y + r.height; ++row) {
      if (Menu().HitTestEntry(count, r.y, static_cast<float>(r.x + 4), static_cast<float>(row)) ==
          static_cast<int32_t>(index)) {
        x = r.x + 4;
        y = row + 1;
        return true;
      }
    }
    return false;
  }

  // Both labels are in the open menu; the first is chosen.
  static bool ChooseOffered(const std::string& chosen, const std::string& other) {
    size_t index = Menu().MainList().size();
    bool seen = false;
    std::string labels;
    for (size_t i = 0; i < Menu().MainList().size(); ++i) {
      const std::string label = Menu().GetEntryLabel(*Menu().MainList()[i]);
      labels += "[" + label + "]";
      if (label == chosen) index = i;
      seen = seen || label == other;
    }
    EXPECT_TRUE(seen) << other << " is not offered: " << labels;
    if (index == Menu().MainList().size()) {
      ADD_FAILURE() << chosen << " is not offered: " << labels;
      return false;
    }
    int32_t x = 0, y = 0;
    if (!RowPoint(index, x, y)) return false;
    Click(x, y, SDL_BUTTON_LEFT);
    return !Menu().IsOpen();
  }
  // How many pixels of the window's box round (x, y) differ between frames
  // drawn with a drawable shown and hidden (`show` does either); the
  // frames are read again until they differ (models come over a few
  // frames), up to ten times.
  static int32_t ShownPixelsAt(int32_t x, int32_t y, const std::function<void(bool)>& show, int32_t half = 10) {
    int32_t width = 0, height = 0, changed = 0;
    for (int32_t attempt = 0; attempt < 10 && changed < 20; ++attempt) {
      RunWorldFrames(3);
      const std::vector<uint8_t> with = DrawnWindow(width, height);
      show(false);
      client_->RunFor(200);
      RunWorldFrames(3);
      const std::vector<uint8_t> without = DrawnWindow(width, height);
      show(true);
      if (with.empty() || without.empty()) {
        ADD_FAILURE() << "the window's frame could not begin";
        return 0;
      }
      changed = ChangedPixels(with, without, width, height, x, y, half);
      if (changed < 20) client_->RunFor(500);
    }
    return changed;
  }
  static std::string Hex(std::initializer_list<int32_t> bytes) {
    std::string out;
    char digits[3];
    for (int32_t b : bytes) {
      std::snprintf(digits, sizeof digits, "%02x", b & 0xFF);
      out += digits;
    }
    return out;
  }

  static inline test::InWorldClient* client_ = nullptr;
  static inline bool started_ = false, loaded_ = false;
  static inline std::string why_;
};

TEST_F(GameViewWorld, TheGameViewDrawsTheWorldAndTheLoadingBarIsGone) {
  const int32_t frames = Members().cameraSystem->frame.framesDrawn;
  client_->RunFor(500);
  // The game frame's game view is the view the runtime knows, and it ran the world's frames.
  ASSERT_TRUE(Runtime().Manager().activeGameView);
  EXPECT_NE(dynamic_cast<GameViewComponent*>(Runtime().Manager().activeGameView.get()), nullptr);
  EXPECT_GT(Members().cameraSystem->frame.framesDrawn, frames);
  EXPECT_TRUE(Members().cameraSystem->frame.hasLastView);

  // One frame drawn and read back: no bar track or fill where the bar was.
  RenderContext& main = *App().MainContext();
  ASSERT_TRUE(main.BeginFrame());
  App().Draw(0.02f);
  Gl().Finish();
  EXPECT_TRUE(Runtime().Manager().WorldViewDrawn());
  const LoadingBar bar = LoadingBarRect(main.Width(), main.Height(), 100.0f);
  std::vector<uint8_t> row(static_cast<size_t>(bar.width) * 4);
  Gl().ReadPixels(bar.x, bar.y + bar.height / 2, bar.width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
  main.EndFrame();
  auto near = [](uint8_t a, float b) { return std::abs(static_cast<int>(a) - static_cast<int>(b * 255.0f)) <= 3; };
  int32_t barPixels = 0;
  for (int32_t i = 0; i < bar.width; ++i) {
    const uint8_t* p = &row[static_cast<size_t>(i) * 4];
    const bool fill = near(p[0], kLoadingFill.r) && near(p[1], kLoadingFill.g) && near(p[2], kLoadingFill.b);
    const bool track = near(p[0], kLoadingTrack.r) && near(p[1], kLoadingTrack.g) && near(p[2], kLoadingTrack.b);
    barPixels += fill || track ? 1 : 0;
  }
  EXPECT_LT(barPixels, bar.width / 10) << "the loading bar is still drawn under the game frame";
}

// The spread of a window box's colours along the ground texture's own
// axis: its two colours differ most in green to red (0.36 against 0.86),
// and the tint, the light and the fog scale both alike, so a box over the
// texture holds both ratios far apart while a plain tile holds one.
float GreenToRedSpread(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, int32_t cx, int32_t cy) {
  std::vector<float> ratios;
  for (int32_t y = cy - 7; y <= cy + 7; ++y) {
    for (int32_t x = cx - 7; x <= cx + 7; ++x) {
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      const uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];  // rows bottom-up
      if (p[0] < 24) continue;
      ratios.push_back(static_cast<float>(p[1]) / static_cast<float>(p[0]));
    }
  }
  if (ratios.size() < 100) return 0.0f;
  std::sort(ratios.begin(), ratios.end());
  const float low = ratios[ratios.size() / 10], high = ratios[ratios.size() * 9 / 10];
  return low > 0.0f ? high / low : 0.0f;
}

TEST_F(GameViewWorld, TheTilesWhoseUnderlayNamesAMaterialShowItsTexture) {
  const SharedRef<PlayerActor>& player = Player();
  ASSERT_TRUE(player);
  const Vector3 at = player->GetPosition();
  const int32_t px = static_cast<int32_t>(at.x) / 512, pz = static_cast<int32_t>(at.z) / 512;
  // Tiles two or three tiles from the player's, off the road (local x 8)
  // and the pond (20 to 26): the test world gives local (x + z) odd the
  // textured underlay 1, even the plain underlay 0.
  struct GroundSpot {
    int32_t x, y;
    bool textured;
  };
  std::vector<GroundSpot> spots;
  for (int32_t dz = -3; dz <= 3; ++dz) {
    for (int32_t dx = -3; dx <= 3; ++dx) {
      if (std::abs(dx) < 2 && std::abs(dz) < 2) continue;
      const int32_t tx = px + dx, tz = pz + dz, lx = tx % 64, lz = tz % 64;
      if (lx == 8 || (lx >= 20 && lx <= 26 && lz >= 20 && lz <= 26)) continue;
      Vector3 centre{static_cast<float>(tx * 512 + 256), 0.0f, static_cast<float>(tz * 512 + 256)};
      if (!GameView().Scene().GroundHeight(player->level, centre.x, centre.z, centre.y)) continue;
      int32_t x = 0, y = 0;
      if (ScreenPoint(centre, x, y)) spots.push_back({x, y, (lx + lz) % 2 == 1});
    }
  }
  ASSERT_GE(spots.size(), 8u) << "too few ground tiles in the 3-D view";
  int32_t texturedSpots = 0, plainSpots = 0;
  for (const GroundSpot& s : spots) (s.textured ? texturedSpots : plainSpots) += 1;
  // The atlas fills its tiles over a few frames: frames are drawn and read
  // back until the textured tiles show their checker (30 s at most).
  int32_t patterned = 0, plainPatterned = 0;
  std::string spreads;
  for (int32_t attempt = 0; attempt < 30; ++attempt) {
    RunWorldFrames(3);
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = DrawnWindow(width, height);
    ASSERT_FALSE(pixels.empty()) << "the window's frame could not begin";
    patterned = plainPatterned = 0;
    spreads.clear();
    for (const GroundSpot& s : spots) {
      const float spread = GreenToRedSpread(pixels, width, height, s.x, s.y);
      const bool checker = spread > 1.3f;
      (s.textured ? patterned : plainPatterned) += checker ? 1 : 0;
      spreads += (s.textured ? " T" : " p") + std::to_string(spread);
    }
    if (patterned * 4 >= texturedSpots * 3) break;
    client_->RunFor(500);
  }
  EXPECT_GE(patterned * 4, texturedSpots * 3) << "the textured tiles do not show the checker:" << spreads;
  // Anything standing on a plain tile (an NPC, the crate) may mix colours there, but not on most.
  EXPECT_LE(plainPatterned * 4, plainSpots) << "plain tiles show a pattern:" << spreads;
}

// The ground's materials go up the staged way: after some frames every
// settings slot in the texture holds what the atlas wrote, and every
// textured ground material's tile holds its image.
TEST_F(GameViewWorld, TheGroundMaterialsReachTheAtlasTexturesTheStagedWay) {
  ASSERT_NE(Inside(App()).rendering.materialContext, nullptr);
  TextureManager& textures = Inside(App()).rendering.materialContext->Textures();
  auto settled = [&](std::string& why) {
    bool anyTile = false;
    for (const TextureManager::AtlasEntry& entry : textures.MaterialAtlases()) {
      if (!entry.second || &entry.second->Group() != &kAtlasGroupStandard) continue;
      MaterialTextureAtlas& atlas = *entry.second;
      if (!atlas.slotTable.empty() || !atlas.pendingTileLoads.empty()) {
        why = "slots or tiles still waiting";
        return false;
      }
      std::vector<uint32_t> settings(128 * 128);
      Gl().BindTexture(GL_TEXTURE_2D, atlas.SettingsTexture().name);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, settings.data());
      for (int32_t slot = 0; slot < atlas.UsedSlots(); ++slot) {
        for (int32_t k = 0; k < 12; ++k) {
          const int32_t x = MaterialSettingsSlot::SlotX(slot) + k % 3, y = MaterialSettingsSlot::SlotY(slot) + k / 3;
          if (settings[static_cast<size_t>(y) * 128 + x] != atlas.SlotWords(slot)[k]) {
            why = "slot " + std::to_string(slot) + " differs in the settings texture";
            return false;
          }
        }
      }
      const auto side = static_cast<int32_t>(atlas.AtlasSize());
      std::vector<uint8_t> texels(static_cast<size_t>(side) * side * 4);
      Gl().BindTexture(GL_TEXTURE_2D, atlas.AtlasTexture().name);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      Gl().BindTexture(GL_TEXTURE_2D, 0);
      const int32_t cell = side / atlas.M();
      for (int32_t id = 0; id < 256; ++id) {
        const MaterialTextureAtlas::Material* material = atlas.FindMaterial(id);
        if (material == nullptr || material->textureIds[0] < 0) continue;
        const MaterialTextureAtlas::Tile* tile = atlas.FindTile(material->textureIds[0]);
        if (tile == nullptr) continue;
        const int32_t x0 = (tile->column + atlas.ActiveBorder()) * cell, y0 = (tile->row + atlas.ActiveBorder()) * cell;
        bool any = false;
        for (int32_t y = y0; y < y0 + tile->size && !any; ++y) {
          for (int32_t x = x0; x < x0 + tile->size && !any; ++x) {
            any = std::memcmp(&texels[(static_cast<size_t>(y) * side + x) * 4], "\0\0\0\0", 4) != 0;
          }
        }
        if (!any) {
          why = "material " + std::to_string(id) + "'s tile is empty";
          return false;
        }
        anyTile = true;
      }
    }
    if (!anyTile) why = "no textured ground material";
    return anyTile;
  };
  std::string why;
  bool done = false;
  for (int32_t attempt = 0; attempt < 30 && !done; ++attempt) {
    RunWorldFrames(3);
    done = settled(why);
  }
  EXPECT_TRUE(done) << why;
}

// The pixels of a window box (half-width `half` round (cx, cy), window rows
// from the top) out of a frame read back bottom-up, as RGB triples.
std::vector<std::array<int32_t, 3>> BoxPixels(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                                              int32_t cx, int32_t cy, int32_t half) {
  std::vector<std::array<int32_t, 3>> out;
  for (int32_t y = cy - half; y <= cy + half; ++y) {
    for (int32_t x = cx - half; x <= cx + half; ++x) {
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      const uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
      out.push_back({p[0], p[1], p[2]});
    }
  }
  return out;
}

// How many pixels of the box differ clearly between two frames.
int32_t ChangedPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t width, int32_t height,
                      int32_t cx, int32_t cy, int32_t half) {
  const auto pa = BoxPixels(a, width, height, cx, cy, half), pb = BoxPixels(b, width, height, cx, cy, half);
  int32_t changed = 0;
  for (size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    const int32_t d = std::abs(pa[i][0] - pb[i][0]) + std::abs(pa[i][1] - pb[i][1]) + std::abs(pa[i][2] - pb[i][2]);
    changed += d > 40 ? 1 : 0;
  }
  return changed;
}

// The sum of the box's channels: how bright it is.
int64_t BoxBrightness(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, int32_t cx, int32_t cy,
                      int32_t half) {
  int64_t sum = 0;
  for (const auto& p : BoxPixels(rgba, width, height, cx, cy, half)) sum += p[0] + p[1] + p[2];
  return sum;
}

// The test world's drawables near where the player enters, each seen in
// the window where it stands and gone from there when it is hidden the way
// the client hides it: the scenery cube is merged into its square's model
// (a record the flag map hides is left out of the merged draw), and the
// cube lying on the ground is a pile of the ground items (a tile whose
// items are all taken loses its pile).
TEST_F(GameViewWorld, TheWorldsLocationsAndGroundItemsShowWhereTheyStand) {
  const SharedRef<PlayerActor>& player = Player();
  ASSERT_TRUE(player);
  // The pointer rests in a corner: what it hovers over shows its text beside it.
  PointAt(1270, 710);
  ASSERT_TRUE(client_->RunUntil(CameraAtRest, 30)) << "the camera never came to rest";
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr);
  auto groundPoint = [&](int32_t tileX, int32_t tileZ, float lift) {
    Vector3 p{static_cast<float>(tileX * 512 + 256), 0.0f, static_cast<float>(tileZ * 512 + 256)};
    GameView().Scene().GroundHeight(0, p.x, p.z, p.y);
    p.y -= lift;
    return p;
  };

  // The scenery cube (106 at (26, 38)): a record of a merged batch the main view draws.
  constexpr int32_t kCubeTileX = 50 * 64 + 26, kCubeTileZ = 50 * 64 + 38;
  LocationBatch* merged = nullptr;
  BatchedLocation* cubeRecord = nullptr;
  ASSERT_TRUE(client_->RunUntil(
      [&] {
        Scene* scene = holder->CurrentSceneView() != nullptr ? holder->CurrentSceneView()->scene : nullptr;
        if (scene == nullptr) return false;
        for (const VisibleEntry& entry : scene->viewState.visible) {
          auto* batch = dynamic_cast<MergedLocationObject*>(entry.component);
          if (batch == nullptr || !batch->mergedModel || batch->mergedModel->buildStage != 4) continue;
          for (BatchedLocation& r : batch->records) {
            if (r.id == 106 && r.x == kCubeTileX && r.y == kCubeTileZ) {
              merged = batch;
              cubeRecord = &r;
            }
          }
        }
        return cubeRecord != nullptr;
      },
      120))
      << "no drawn merged batch holds the scenery cube";
  // The tile of the cube item's pile.
  TileKey pileTile{};
  bool pileFound = false;
  ASSERT_TRUE(client_->RunUntil(
      [&] {
        Members().groundItems->ForEachPile([&](const TileKey& tile, MultiModelNode& node) {
          for (const PileItem& e : node.entries) {
            if (e.definitionId != kCubeItem) continue;
            pileTile = tile;
            pileFound = true;
          }
        });
        return pileFound;
      },
      30))
      << "the test world's ground item never arrived";

  struct Case {
    const char* kind;
    Vector3 at;
    std::function<void(bool shown)> show;
  };
  EntityWorld& packets = Inside(App()).gameProtocol.protocolClient->entities;
  std::vector<GroundItem> pileItems;
  const std::vector<Case> cases = {
      {"merged location (the scenery cube)", groundPoint(kCubeTileX, kCubeTileZ, 64.0f),
       [&](bool shown) {
         if (shown) {
           merged->ClearRecordFlags(merged->maps[0], *cubeRecord, LocationFlagMap::kHidden);
         } else {
           merged->SetRecordFlags(merged->maps[0], *cubeRecord, LocationFlagMap::kHidden);
         }
       }},
      {"ground item pile (the cube)", groundPoint(pileTile.x, pileTile.y, 32.0f),
       [&](bool shown) {
         GroundItemPiles& piles = packets.objects.groundItems;
         if (shown) {
           for (const GroundItem& item : pileItems) piles.Add(pileTile, item.id, item.quantity);
         } else {
           auto pile = piles.piles.find(pileTile);
           pileItems = pile != piles.piles.end() ? pile->second.Items() : std::vector<GroundItem>{};
           piles.piles.erase(pileTile);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(ScreenPoint(c.at, x, y)) << "not in the 3-D view";
    int32_t width = 0, height = 0, changed = 0;
    // Models come back over a few frames: frames are read until the box holds the drawable again.
    for (int32_t attempt = 0; attempt < 10 && changed < 20; ++attempt) {
      RunWorldFrames(3);
      const std::vector<uint8_t> with = DrawnWindow(width, height);
      c.show(false);
      client_->RunFor(200);
      RunWorldFrames(3);
      const std::vector<uint8_t> without = DrawnWindow(width, height);
      c.show(true);
      ASSERT_FALSE(with.empty() || without.empty()) << "the window's frame could not begin";
      changed = ChangedPixels(with, without, width, height, x, y, 10);
      if (changed < 20) client_->RunFor(500);
    }
    EXPECT_GE(changed, 20) << "the window does not show it at " << x << "," << y;
  }
  client_->RunFor(300);

  // An NPC (the goblin of the test world's definitions) two tiles beside the
  // player: its body shows where it stands, and goes while the actor hides
  // itself (its hide value keeps it from being drawn).
  {
    SCOPED_TRACE("NPC (the goblin)");
    SharedRef<NpcActor> npc = OfferedGoblin(-1024.0f, 0.0f);
    ASSERT_TRUE(npc);
    struct Leave {
      ~Leave() { RemoveGoblin(); }
    } leave;
    const Aabb bounds = TransformNode::GetWorldBounds(npc->transform);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(ScreenPoint((bounds.min + bounds.max) * 0.5f, x, y)) << "not in the 3-D view";
    EXPECT_GE(ShownPixelsAt(x, y, [&](bool shown) { npc->hideValue = shown ? 0 : 1; }), 20)
        << "the window does not show the goblin's body at " << x << "," << y;
  }
}

// A projectile and a spot effect the game server sends show the test
// world's cube effect (graphic effect 3, model 1) in the window: the box
// round each differs from the frame drawn before it came, and the spot
// effect is gone from there once the server names no effect at its tile.
TEST_F(GameViewWorld, AProjectileAndASpotEffectTheServerSendsShowInTheWindow) {
  constexpr int32_t kCubeEffect = 3;
  ASSERT_TRUE(client_->RunUntil(CameraAtRest, 30)) << "the camera never came to rest";
  PointAt(1270, 710);  // out of the boxes read
  auto send = [&](int32_t opcode, const std::vector<uint8_t>& bytes) {
    ByteBuffer payload;
    payload.Resize(bytes.size());
    std::memcpy(payload.Data(), bytes.data(), bytes.size());
    EXPECT_EQ(Inside(App())
                  .gameProtocol.packetDecoders->Handler(opcode)(payload, static_cast<int32_t>(bytes.size()), nullptr)
                  .code,
              0)
        << "opcode " << opcode;
  };
  auto groundPoint = [&](int32_t tileX, int32_t tileZ) {
    Vector3 p{static_cast<float>(tileX * 512 + 256), 0.0f, static_cast<float>(tileZ * 512 + 256)};
    GameView().Scene().GroundHeight(0, p.x, p.z, p.y);
    return p;
  };
  // Two tiles round the player whose centres the window shows in the open
  // ground of the game view (right of the panels, below the horizon).
  std::vector<std::pair<int32_t, int32_t>> open;
  for (int32_t tz = 3220; tz <= 3260; ++tz) {
    for (int32_t tx = 3215; tx <= 3250; ++tx) {
      int32_t x = 0, y = 0;
      if (!ScreenPoint(groundPoint(tx, tz), x, y) || x < 720 || x > 1180 || y < 420 || y > 660) continue;
      if (open.empty() || std::abs(open[0].first - tx) + std::abs(open[0].second - tz) >= 5) open.emplace_back(tx, tz);
    }
  }
  ASSERT_GE(open.size(), 2u) << "no open ground in the 3-D view";
  // A tile's zone (the base packet, from the map base (3184, 3184)) and its place in it.
  auto zone = [&](int32_t tileX, int32_t tileZ) {
    const int32_t zx = tileX & ~7, zz = tileZ & ~7;
    send(28, {0, static_cast<uint8_t>(128 + (zz - 3184) / 8), static_cast<uint8_t>(256 - (zx - 3184) / 8)});
    return std::pair<int32_t, int32_t>(tileX - zx, tileZ - zz);
  };
  const Vector3 spot = groundPoint(open[0].first, open[0].second);
  int32_t sx = 0, sy = 0;
  ASSERT_TRUE(ScreenPoint(spot, sx, sy));
  // The frame before: once the ground there has settled (its textures fill
  // over the first frames), two frames in a row show the box alike.
  int32_t width = 0, height = 0;
  std::vector<uint8_t> before = DrawnWindow(width, height);
  for (int32_t attempt = 0; attempt < 30; ++attempt) {
    RunWorldFrames(3);
    std::vector<uint8_t> next = DrawnWindow(width, height);
    ASSERT_FALSE(next.empty()) << "the window's frame could not begin";
    const bool settled = ChangedPixels(before, next, width, height, sx, sy, 10) == 0;
    before = std::move(next);
    if (settled) break;
    client_->RunFor(500);
  }

  // The spot effect on the ground of the first tile, at once.
  const auto [spotX, spotZ] = zone(open[0].first, open[0].second);
  const auto spotPlace = static_cast<uint8_t>((spotX << 4) | spotZ);
  send(114, {spotPlace, 0, kCubeEffect, 0, 0, 0, 0, 0, 0, 0, 0});
  int32_t shown = 0;
  for (int32_t attempt = 0; attempt < 20 && shown < 20; ++attempt) {
    RunWorldFrames(3);
    shown = ChangedPixels(before, DrawnWindow(width, height), width, height, sx, sy, 10);
  }
  EXPECT_GE(shown, 20) << "the spot effect is not in the window at " << sx << "," << sy;
  zone(open[0].first, open[0].second);
  send(114, {spotPlace, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0});
  RunWorldFrames(3);
  EXPECT_LT(ChangedPixels(before, DrawnWindow(width, height), width, height, sx, sy, 10), 10)
      << "the spot effect stays after its removal";

  // The projectile from the second tile one tile west, 64 units above the
  // ground, starting a tick after its start and flying for 3000 ticks (the
  // ticks count from when its model and sequence are there).
  ProjectileList& projectiles = Members().entities->sceneObjects.projectiles;
  const size_t already = projectiles.entries.size();
  const int32_t first = 1, last = 3000;
  const auto [fromX, fromZ] = zone(open[1].first, open[1].second);
  send(17, {static_cast<uint8_t>((fromX << 3) | fromZ), 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, kCubeEffect, 4, 4,
            static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(first), static_cast<uint8_t>(last >> 8),
            static_cast<uint8_t>(last), 255, 0, 0, 0, 0, 0});
  ASSERT_EQ(projectiles.entries.size(), already + 1) << "the projectile list took no projectile";
  const SharedRef<ProjectileNode> projectile = projectiles.entries.back();
  ASSERT_TRUE(client_->RunUntil([&] { return projectile->started != 0 && projectile->IsDrawable(); }, 30))
      << "the projectile never started";
  // The box is round the cube's middle (model 1 stands 128 units up from its
  // origin): round the ground under it, the cube's colour and the ground's
  // were near enough at the lowest lighting that only its shadow told them
  // apart.
  int32_t flown = 0, px = 0, py = 0;
  for (int32_t attempt = 0; attempt < 20 && flown < 20; ++attempt) {
    RunWorldFrames(2);
    const Matrix& world = projectile->transform->world;
    if (!ScreenPoint(Vector3{world.m[12], world.m[13] + 64.0f, world.m[14]}, px, py)) continue;
    flown = ChangedPixels(before, DrawnWindow(width, height), width, height, px, py, 10);
  }
  EXPECT_GE(flown, 20) << "the projectile is not in the window at " << px << "," << py;
}

// Under a scripted camera (the server's look-at and move-to commands) over
// the lamp of square (50, 50) (tools/defgen/mapgen.py: local (10, 20), 300
// units up, two tiles round), away from the player's view, the lamp
// lights the ground under it while "LightingQuality" lets the point lights
// in, and the ground is darker there at 0.
TEST_F(GameViewWorld, TheSquaresLampLightsTheGroundUnderIt) {
  ASSERT_NE(Members().cameraSystem, nullptr);
  CameraSystem& cameras = *Members().cameraSystem;
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const int lighting = settings.Value(GraphicsSettingId::LightingQuality);
  const int32_t lookX = (50 * 64 + 10) * 512 + 256, lookZ = (50 * 64 + 20) * 512 + 256;
  ASSERT_TRUE(cameras.LookAt(lookX, lookZ, 0, 100, 100, 1));
  ASSERT_TRUE(cameras.MoveTo(lookX, lookZ + 6 * 512, 1500, 100, 100));
  Vector3 at{static_cast<float>(lookX), 0.0f, static_cast<float>(lookZ)};
  ASSERT_TRUE(GameView().Scene().GroundHeight(0, at.x, at.z, at.y));
  // The camera glides there: frames until the point stays where the window shows it.
  int32_t x = -1, y = -1;
  bool still = false;
  for (int32_t attempt = 0; attempt < 60 && !still; ++attempt) {
    RunWorldFrames(2);
    int32_t nx = 0, ny = 0;
    if (!ScreenPoint(at, nx, ny)) continue;
    still = nx == x && ny == y;
    x = nx;
    y = ny;
  }
  ASSERT_TRUE(still) << "the camera never came to rest over the lamp";
  int32_t width = 0, height = 0;
  settings.Set(GraphicsSettingId::LightingQuality, 2);
  RunWorldFrames(3);
  const std::vector<uint8_t> lit = DrawnWindow(width, height);
  settings.Set(GraphicsSettingId::LightingQuality, 0);
  RunWorldFrames(3);
  const std::vector<uint8_t> unlit = DrawnWindow(width, height);
  ASSERT_FALSE(lit.empty() || unlit.empty()) << "the window's frame could not begin";
  EXPECT_GE(ChangedPixels(lit, unlit, width, height, x, y, 24), 200) << "no light on the ground at " << x << "," << y;
  EXPECT_GT(BoxBrightness(lit, width, height, x, y, 24), BoxBrightness(unlit, width, height, x, y, 24) * 11 / 10)
      << "the lamp's ground is not brighter";

  settings.Set(GraphicsSettingId::LightingQuality, lighting);
  cameras.Reset(false);
  client_->RunUntil(CameraAtRest, 30);
}

// The environment records' sky (model 11, a blue box round the camera)
// shows above the horizon: with the camera low and looking up past the
// squares, the window's upper part changes when the sky box is held back
// and is bluer than red while it shows.
TEST_F(GameViewWorld, TheSkyShowsAboveTheHorizon) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(client_->RunUntil([holder] { return holder->skyPass != nullptr && holder->skyPass->Object() != nullptr; },
                                120))
      << "the sky pass never built its sky";
  ASSERT_NE(Members().cameraSystem, nullptr);
  CameraSystem& cameras = *Members().cameraSystem;
  const int32_t lookX = (50 * 64 + 10) * 512 + 256, lookZ = (50 * 64 + 40) * 512 + 256;
  ASSERT_TRUE(cameras.LookAt(lookX, lookZ + 40 * 512, 6000, 100, 100, 1));
  ASSERT_TRUE(cameras.MoveTo(lookX, lookZ, 400, 100, 100));
  // A point high above the far ground, where the view shows sky.
  const Vector3 high{static_cast<float>(lookX), 5000.0f, static_cast<float>(lookZ + 40 * 512)};
  int32_t x = -1, y = -1;
  bool still = false;
  for (int32_t attempt = 0; attempt < 60 && !still; ++attempt) {
    RunWorldFrames(2);
    int32_t nx = 0, ny = 0;
    if (!ScreenPoint(high, nx, ny)) continue;
    still = nx == x && ny == y;
    x = nx;
    y = ny;
  }
  ASSERT_TRUE(still) << "the camera never came to rest looking at the sky";
  SkyBoxRenderObject& sky = *holder->skyPass->Object();
  int32_t width = 0, height = 0;
  RunWorldFrames(3);
  const std::vector<uint8_t> shown = DrawnWindow(width, height);
  const uint32_t passes = sky.drawState.passMask;
  sky.drawState.passMask = 0;
  RunWorldFrames(3);
  const std::vector<uint8_t> hidden = DrawnWindow(width, height);
  sky.drawState.passMask = passes;
  ASSERT_FALSE(shown.empty() || hidden.empty()) << "the window's frame could not begin";
  EXPECT_GE(ChangedPixels(shown, hidden, width, height, x, y, 20), 300) << "no sky at " << x << "," << y;
  int32_t blue = 0;
  for (const auto& p : BoxPixels(shown, width, height, x, y, 20)) blue += p[2] > p[0] + 20 ? 1 : 0;
  EXPECT_GE(blue, 300) << "the sky at " << x << "," << y << " is not blue";

  cameras.Reset(false);
  client_->RunUntil(CameraAtRest, 30);
}

// An environment that names another sky (sky model 12, the red box of the
// test world's models; the server's override names it here) cross-fades
// the sky: above the horizon the window shows the old blue sky at the
// fade's start, a mix of both half way and the new red sky at its end. The
// fade's window is set round the frame clock's time, so what each frame
// shows does not depend on how fast the frames come.
TEST_F(GameViewWorld, AnotherSkyCrossFadesAboveTheHorizon) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(client_->RunUntil(
      [holder] { return holder->skyPass != nullptr && holder->skyPass->Model() != nullptr; }, 120))
      << "the sky pass never built its sky";
  ASSERT_TRUE(Members().clientServices != nullptr);
  ASSERT_NE(Members().cameraSystem, nullptr);
  CameraSystem& cameras = *Members().cameraSystem;
  const int32_t lookX = (50 * 64 + 10) * 512 + 256, lookZ = (50 * 64 + 40) * 512 + 256;
  ASSERT_TRUE(cameras.LookAt(lookX, lookZ + 40 * 512, 6000, 100, 100, 1));
  ASSERT_TRUE(cameras.MoveTo(lookX, lookZ, 400, 100, 100));
  const Vector3 high{static_cast<float>(lookX), 5000.0f, static_cast<float>(lookZ + 40 * 512)};
  int32_t x = -1, y = -1;
  bool still = false;
  for (int32_t attempt = 0; attempt < 60 && !still; ++attempt) {
    RunWorldFrames(2);
    int32_t nx = 0, ny = 0;
    if (!ScreenPoint(high, nx, ny)) continue;
    still = nx == x && ny == y;
    x = nx;
    y = ny;
  }
  ASSERT_TRUE(still) << "the camera never came to rest looking at the sky";
  SkyPass& pass = *holder->skyPass;
  SkyState& sky = pass.Sky();
  RenderModel* blue = pass.Model();
  ASSERT_EQ(pass.SkyId(), 11);

  // The server names sky 12 for the environment, over 5000 ms.
  auto record = std::make_unique<EnvironmentOverride>();
  record->present[15] = 1;
  record->referenceD1 = 12;
  record->transitionDuration = 5000;
  record->nonEmpty = 1;
  ASSERT_TRUE(Members().clientServices->SetEnvironmentOverride(std::move(record)));
  ASSERT_TRUE(client_->RunUntil(
      [&] { return pass.SkyId() == 12 && sky.next != nullptr && sky.previous.get() == blue; }, 120))
      << "the sky never began to fade to sky 12 (sky id " << pass.SkyId() << ", last status "
      << static_cast<int>(pass.LastStatus()) << ")";
  EXPECT_EQ(sky.end - sky.start, 5000u) << "over the override's time";
  RenderModel* red = sky.next.get();

  // Each stage: the fade's window placed round the frame clock, frames
  // drawn, then the window read above the horizon.
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  // Far more than the few frames of a reading last (the frame clock counts
  // from the machine's start, which lies long enough before this test).
  const uint64_t kLong = renderer->FrameTime() / 2;
  ASSERT_GT(kLong, 60000u);
  struct Reading {
    int32_t red = 0, blue = 0, count = 0;
  };
  auto read = [&](uint64_t startBack, uint64_t endAhead, bool ended) {
    const uint64_t now = renderer->FrameTime();
    sky.start = now - startBack;
    sky.end = ended ? now - 1 : now + endAhead;
    RunWorldFrames(3);
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = DrawnWindow(width, height);
    Reading out;
    for (const auto& p : BoxPixels(pixels, width, height, x, y, 20)) {
      out.red += p[0];
      out.blue += p[2];
      out.count += 1;
    }
    return out;
  };
  const Reading start = read(1, kLong, false);
  const Reading middle = read(kLong, kLong, false);
  const Reading end = read(2, 0, true);
  ASSERT_GT(start.count, 300) << "the box at " << x << "," << y << " is not in the window";
  EXPECT_EQ(sky.previous.get(), blue) << "the frames never restarted the fade";
  EXPECT_EQ(sky.next.get(), red);
  EXPECT_GT(start.blue, start.red + 20 * start.count) << "the fade's start shows the old blue sky";
  EXPECT_GT(end.red, end.blue + 20 * end.count) << "the fade's end shows the new red sky";
  EXPECT_GT(middle.red, start.red + 10 * middle.count) << "half way is redder than the start";
  EXPECT_LT(middle.red, end.red - 10 * middle.count) << "and less red than the end";
  EXPECT_GT(middle.blue, end.blue + 10 * middle.count) << "half way is bluer than the end";
  EXPECT_LT(middle.blue, start.blue - 10 * middle.count) << "and less blue than the start";

  // The override ends (an empty one, at once): the area's own sky comes
  // back whole for the checks that follow.
  ASSERT_TRUE(Members().clientServices->SetEnvironmentOverride(std::make_unique<EnvironmentOverride>()));
  ASSERT_TRUE(client_->RunUntil([&] { return pass.SkyId() == 11 && sky.pendingId == -1 && pass.Model() == blue; }, 60))
      << "the area's sky never came back (sky id " << pass.SkyId() << ", last status "
      << static_cast<int>(pass.LastStatus()) << ", pending " << sky.pendingId << ")";
  EXPECT_EQ(sky.start, sky.end) << "an empty override applies at once";
  RunWorldFrames(2);
  cameras.Reset(false);
  client_->RunUntil(CameraAtRest, 30);
}

// The pond of square (50, 50) (tools/defgen/mapgen.py: tiles 20 to 26, its
// bed 512 units under the surface, water overlay 2 in blue) shows its
// water over the bed in the game view: the box round its middle differs
// from the same frame with the square's water bodies left out and is bluer
// than red. Under a scripted camera over the location that carries
// particle emitter 9 (105 at (44, 32)) its particles show round the
// emitter and go from there when the world's batch sets are held back; the crate
// beside it (104 at (43, 29)), a location standing on its own, shows where
// it stands and goes when it is hidden.
TEST_F(GameViewWorld, ThePondsWaterTheEmittersParticlesAndTheCrateShowWhereTheyStand) {
  ASSERT_TRUE(client_->RunUntil(CameraAtRest, 30)) << "the camera never came to rest";
  PointAt(1270, 710);  // out of the boxes read
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr);
  // Frames are read with the drawable shown and hidden until the box
  // differs (models and textures come over a few frames); the frame with
  // it shown is kept.
  auto showsAt = [&](int32_t x, int32_t y, const std::function<void(bool)>& show, std::vector<uint8_t>& with,
                     int32_t& width, int32_t& height, int32_t half = 10) {
    int32_t changed = 0;
    for (int32_t attempt = 0; attempt < 10 && changed < 20; ++attempt) {
      RunWorldFrames(2);
      with = DrawnWindow(width, height);
      show(false);
      RunWorldFrames(2);
      const std::vector<uint8_t> without = DrawnWindow(width, height);
      show(true);
      if (with.empty() || without.empty()) return 0;
      changed = ChangedPixels(with, without, width, height, x, y, half);
    }
    return changed;
  };
  int32_t width = 0, height = 0;
  std::vector<uint8_t> with;

  // The pond's water.
  MapSquareWaterSets* water = Members().world->WaterSets();
  ASSERT_NE(water, nullptr);
  ASSERT_TRUE(client_->RunUntil(
      [&] {
        const MapSquareWaterSet* set = water->Find(50, 50);
        return set != nullptr && set->ready != 0 && !set->entries.empty();
      },
      60))
      << "the pond's square never made its water";
  const MapSquareWaterSet& pond = *water->Find(50, 50);
  Vector3 middle{(50 * 64 + 23) * 512.0f + 256.0f, 0.0f, (50 * 64 + 23) * 512.0f + 256.0f};
  ASSERT_TRUE(GameView().Scene().GroundHeight(0, middle.x, middle.z, middle.y));
  middle.y = pond.Body(0).boundsMax[1];  // on the surface
  int32_t x = 0, y = 0;
  ASSERT_TRUE(ScreenPoint(middle, x, y)) << "the pond is not in the 3-D view";
  const int32_t waterChanged = showsAt(
      x, y,
      [&](bool shown) {
        for (size_t i = 0; i < pond.entries.size(); ++i) pond.Body(i).enabled = shown ? 1 : 0;
      },
      with, width, height);
  EXPECT_GE(waterChanged, 200) << "the pond's water is not in the window at " << x << "," << y;
  int64_t red = 0, blue = 0;
  for (const auto& p : BoxPixels(with, width, height, x, y, 10)) {
    red += p[0];
    blue += p[2];
  }
  EXPECT_GT(blue, red) << "the pond's water is not blue at " << x << "," << y;
  // The view reached the water through the bodies' nodes its walk kept.
  {
    Scene* scene = holder->CurrentSceneView() != nullptr ? holder->CurrentSceneView()->scene : nullptr;
    ASSERT_NE(scene, nullptr);
    size_t kept = 0;
    for (const VisibleEntry& entry : scene->viewState.visible) {
      for (const SharedRef<RenderObjectNode>& body : pond.entries) {
        if (entry.component == body.get()) ++kept;
      }
    }
    EXPECT_EQ(kept, pond.entries.size()) << "a body's node the main view's walk did not keep";
  }

  // The camera over the emitter's location.
  CameraSystem& cameras = *Members().cameraSystem;
  const int32_t lookX = (50 * 64 + 44) * 512 + 256, lookZ = (50 * 64 + 32) * 512 + 256;
  ASSERT_TRUE(cameras.LookAt(lookX, lookZ, 0, 100, 100, 1));
  ASSERT_TRUE(cameras.MoveTo(lookX, lookZ + 6 * 512, 1500, 100, 100));
  Vector3 at{static_cast<float>(lookX), 0.0f, static_cast<float>(lookZ)};
  ASSERT_TRUE(GameView().Scene().GroundHeight(0, at.x, at.z, at.y));
  int32_t px = -1, py = -1;
  bool still = false;
  for (int32_t attempt = 0; attempt < 60 && !still; ++attempt) {
    RunWorldFrames(2);
    int32_t nx = 0, ny = 0;
    if (!ScreenPoint(at, nx, ny)) continue;
    still = nx == px && ny == py;
    px = nx;
    py = ny;
  }
  ASSERT_TRUE(still) << "the camera never came to rest over the emitter";

  // The batch sets of the world's views holding emitter 9's particles
  // (those the last frame filed draw records for), and the middle of
  // their particles.
  ParticleSystem& system = ClientParticleSystem();
  std::vector<ParticleBatchSet*> worldSets;
  Vector3 cloud{};
  ASSERT_TRUE(client_->RunUntil(
      [&] {
        worldSets.clear();
        Vector3 sum{};
        size_t count = 0;
        for (ParticleBatchSet* set : holder->renderer->particleContext.liveSets) {
          if (set == nullptr || set->ownView) continue;
          worldSets.push_back(set);
          if (set->recordsFiled == 0) continue;
          for (const ParticleEmitter& emitter : set->emitters) {
            if (emitter.type != &system.particleTypes[9]) continue;
            for (const Particle& p : emitter.particles) sum = sum + Vector3{p.position[0], p.position[1], p.position[2]};
            count += emitter.particles.size();
          }
        }
        if (count < 10) return false;
        cloud = sum * (1.0f / static_cast<float>(count));
        return true;
      },
      30))
      << "no drawn batch set holds the particles of emitter 9";
  EXPECT_NEAR(cloud.x, static_cast<float>(lookX), 512.0f) << "the particles are not round their location";
  EXPECT_NEAR(cloud.z, static_cast<float>(lookZ), 512.0f);
  ASSERT_TRUE(ScreenPoint(cloud, x, y)) << "the particles are not in the 3-D view";
  // The frame left them ordered far to near from the main camera, and
  // the box read spans where they stand on the screen: the cloud is a
  // column of scattered quads, and the game frame's panels cover part of
  // it, so a small box at its centre may see none of them.
  const float* v = holder->renderer->mainCamera.view.m;
  const auto viewDepth = [v](const Particle& p) {
    return std::fabs(p.position[0] * v[2] + p.position[1] * v[6] + p.position[2] * v[10] + v[14]);
  };
  size_t ordered = 0;
  int32_t left = x, right = x, top = y, bottom = y;
  for (ParticleBatchSet* set : worldSets) {
    for (const ParticleEmitter& emitter : set->emitters) {
      if (emitter.type != &system.particleTypes[9]) continue;
      for (size_t i = 0; i < emitter.particles.size(); ++i) {
        const Particle& p = emitter.particles[i];
        if (i > 0) {
          EXPECT_GE(viewDepth(emitter.particles[i - 1]), viewDepth(p)) << "particle " << i;
          ordered += 1;
        }
        int32_t px = 0, py = 0;
        if (!ScreenPoint(Vector3{p.position[0], p.position[1], p.position[2]}, px, py)) continue;
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
      }
    }
  }
  EXPECT_GE(ordered, 9u) << "no emitter of the drawn sets holds its particles";
  x = (left + right) / 2;
  y = (top + bottom) / 2;
  // A quad's half size round the outermost particles, at most a quarter of the window's height.
  const int32_t half = std::min(std::max(right - left, bottom - top) / 2 + 20, 180);
  EXPECT_GE(showsAt(x, y,
                    [&](bool shown) {
                      // The sets live now: a rebuilt square gives its locations new ones.
                      for (ParticleBatchSet* set : holder->renderer->particleContext.liveSets) {
                        if (!set->ownView) set->suppressed = shown ? 0 : 1;
                      }
                    },
                    with, width, height, half),
            20)
      << "the emitter's particles are not in the window within " << half << " of " << x << "," << y;

  // The crate, standing on its own beside the emitter.
  const SharedRef<LocationEntity> crate = OfferedCrate();
  ASSERT_TRUE(crate) << "no frame drew the crate";
  const Aabb& bounds = TransformNode::GetWorldBounds(crate->transform);
  ASSERT_TRUE(ScreenPoint((bounds.min + bounds.max) * 0.5f, x, y)) << "the crate is not in the 3-D view";
  EXPECT_GE(showsAt(x, y, [&](bool shown) { crate->hidden = shown ? 0 : 1; }, with, width, height), 20)
      << "the crate is not in the window at " << x << "," << y;

  cameras.Reset(false);
  client_->RunUntil(CameraAtRest, 30);
}

TEST_F(GameViewWorld, ARightClickOverAnNpcOffersItsOptionsAndTheChosenOneIsSent) {
  const SharedRef<PlayerActor>& player = Player();
  ASSERT_TRUE(player);
  // A goblin two tiles from the player; the pointer finds it once a frame
  // has drawn its model.
  SharedRef<NpcActor> npc = OfferedGoblin(1024.0f, 0.0f);
  ASSERT_TRUE(npc);
  // The middle of its model, as the pointer tests aim: its ground position
  // lies at its feet, at the edge of what its animated model covers, where
  // the frame a press meets may have picked only the ground.
  const Aabb bounds = TransformNode::GetWorldBounds(npc->transform);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(SteadyScreenPoint((bounds.min + bounds.max) * 0.5f, x, y)) << "the goblin is not in the 3-D view";
  // Its definition lists one head icon (image 0 of sprite set 1), drawn
  // above it by the overlays as the player's is.
  EXPECT_EQ(npc->headIcons.size(), static_cast<size_t>(NpcActor::kHeadIcons));
  int32_t index = -1, set = -1;
  npc->HeadIconAt(0, index, set);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(set, 1);
  EXPECT_TRUE(client_->RunUntil([] { return Members().entityOverlay->headIconsDrawn >= 2; }, 10))
      << "the goblin's head icon was never drawn";

  const size_t before = ServerRecords();
  RightClickOver(x, y, "Goblin");
  ASSERT_TRUE(Menu().IsOpen()) << "no menu opened over the goblin at " << x << "," << y;
  // The picking's workers found the goblin's shape under the pointer; its
  // quick test left it to the precise test against its triangles.
  EXPECT_GE(GameView().Scene().pickTested, 1);
  EXPECT_GE(GameView().Scene().pickMissed, 1);
  size_t talk = Menu().MainList().size();
  bool examine = false;
  for (size_t i = 0; i < Menu().MainList().size(); ++i) {
    const std::string label = Menu().GetEntryLabel(*Menu().MainList()[i]);
    if (label == "Talk-to <col=ffff00>Goblin") talk = i;
    examine = examine || label == "Examine <col=ffff00>Goblin";
  }
  ASSERT_LT(talk, Menu().MainList().size()) << "the goblin's first option is not offered";
  EXPECT_TRUE(examine);
  int32_t rx = 0, ry = 0;
  ASSERT_TRUE(RowPoint(talk, rx, ry));
  Click(rx, ry, SDL_BUTTON_LEFT);
  EXPECT_FALSE(Menu().IsOpen());
  std::string bytes;
  ASSERT_TRUE(client_->RunUntil([&] { return ServerHeard(11, before, bytes); }, 20))
      << "the game server never heard the goblin's first option (client packets since the click:"
      << ServerOpcodesAfter(before) << "; menu row " << rx << "," << ry << ")";
  // The NPC's index: high byte, then the low byte plus 128; then the run flag.
  EXPECT_EQ(bytes, "018500");

  RemoveGoblin();
}

TEST_F(GameViewWorld, ThePointerOverAnNpcPicksItAndOverEmptyGroundNothing) {
  const SharedRef<PlayerActor>& player = Player();
  ASSERT_TRUE(player);
  // A goblin two tiles from the player, on the other side from the NPC above.
  SharedRef<NpcActor> npc = OfferedGoblin(0.0f, 1024.0f);
  ASSERT_TRUE(npc);
  const Vector3 at = player->GetPosition();
  EXPECT_TRUE(npc->HasPreciseHitTest());
  EXPECT_EQ(npc->pickShape.circle.visible, 1);

  const auto goblinOptions = [] {
    int32_t count = 0;
    for (size_t i = 0; i < Menu().MainList().size(); ++i) {
      if (Menu().GetEntryLabel(*Menu().MainList()[i]).find("Goblin") != std::string::npos) ++count;
    }
    return count;
  };
  // The middle of its model: its options are what the menu holds.
  const Aabb& bounds = TransformNode::GetWorldBounds(npc->transform);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(SteadyScreenPoint((bounds.min + bounds.max) * 0.5f, x, y)) << "the goblin is not in the 3-D view";
  // On a loaded machine the frames pick it more frames after the pointer
  // moved than a resting pointer gives (as for a right click, above).
  PointAt(x, y);
  client_->RunUntil([&] { return goblinOptions() == 2; }, 30);
  EXPECT_FALSE(Menu().IsOpen());
  EXPECT_EQ(goblinOptions(), 2) << "the goblin's options are not under the pointer at " << x << "," << y;

  // Empty ground beside it, clear of where the view sees the goblin's box
  // and of the circle its pick shape draws round it (the camera's angle is
  // whatever the tests before left): of the ground points in view, the one
  // farthest from the goblin on the screen. Nothing of the goblin there.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_TRUE(ScreenRect(bounds, left, top, right, bottom)) << "the goblin's box is not in the 3-D view";
  constexpr int32_t kMargin = 40;
  const int32_t goblinX = x, goblinY = y;
  const int32_t reach = npc->pickShape.circle.radius + 64;
  int64_t farthest = -1;
  int32_t groundX = 0, groundY = 0;
  for (const auto& side : {std::pair{1024.0f, 1024.0f}, std::pair{-1024.0f, 1024.0f}, std::pair{0.0f, 3072.0f},
                           std::pair{1024.0f, 0.0f}, std::pair{-1024.0f, 0.0f}, std::pair{2048.0f, 1024.0f},
                           std::pair{-2048.0f, 1024.0f}}) {
    Vector3 ground{at.x + side.first, 0.0f, at.z + side.second};
    ASSERT_TRUE(GameView().Scene().GroundHeight(player->level, ground.x, ground.z, ground.y));
    int32_t gx = 0, gy = 0;
    if (!SteadyScreenPoint(ground, gx, gy, /*outOfViewFrames=*/8)) continue;
    if (gx >= left - kMargin && gx <= right + kMargin && gy >= top - kMargin && gy <= bottom + kMargin) continue;
    const int64_t dx = gx - goblinX, dy = gy - goblinY;
    const int64_t distance = dx * dx + dy * dy;
    if (distance <= int64_t{reach} * reach || distance <= farthest) continue;
    farthest = distance;
    groundX = gx;
    groundY = gy;
  }
  ASSERT_GE(farthest, 0) << "no ground beside the goblin is in the 3-D view clear of its box and pick circle (goblin at "
                         << goblinX << "," << goblinY << ", circle " << npc->pickShape.circle.radius << ")";
  x = groundX;
  y = groundY;
  PointAt(x, y);
  client_->RunUntil([&] { return goblinOptions() == 0; }, 30);
  EXPECT_EQ(goblinOptions(), 0) << "the goblin is picked over the empty ground at " << x << "," << y << " (goblin at "
                                 << goblinX << "," << goblinY << ", pick circle " << npc->pickShape.circle.radius << ")";

  RemoveGoblin();
}

// The pointer's candidates come from one walk over the scene: the frame's
// main view marks what it sees, and only marked nodes are shaped and
// offered. The local player and the crate carry the frame's mark and are
// offered; a goblin standing behind the camera is neither marked nor even
// shaped (its pick shape stays as it was left), although it is in the NPC
// table with its model and bounds.
TEST_F(GameViewWorld, ThePointersCandidatesAreTheNodesTheFramesMainViewMarked) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr);
  const SharedRef<LocationEntity> crate = OfferedCrate();
  ASSERT_TRUE(crate) << "no frame offered the crate to the pointer";
  ASSERT_TRUE(client_->RunUntil(CameraAtRest, 30)) << "the camera never came to rest on the player";
  RunWorldFrames(2);
  ASSERT_NE(holder->pickMark, -1) << "the last world frame drew no main view";
  EXPECT_EQ(holder->pickMark, static_cast<int32_t>(holder->frameNumber)) << "the mark is the frame's own";
  const std::vector<SharedRef<SceneNode>>& candidates = GameView().Scene().Picks().candidates;
  ASSERT_FALSE(candidates.empty());
  for (const SharedRef<SceneNode>& c : candidates) {
    ASSERT_TRUE(c && c->transform != nullptr);
    EXPECT_EQ(c->transform->viewStamps[kPickMarkIndex], holder->pickMark) << "a candidate the main view did not see";
  }
  EXPECT_TRUE(Offered(*Player())) << "the local player in the middle of the view";
  EXPECT_TRUE(Offered(*crate));

  // Behind the camera: three times as far beyond the eye as the eye is from
  // the player, out of the view however steeply the camera looks down.
  ClientGameSceneView& scene = GameView().Scene();
  ASSERT_TRUE(scene.RefreshView());
  const Vector3 at = Player()->GetPosition();
  SharedRef<NpcActor> npc = AddGoblinBesideThePlayer(4.0f * (scene.cameraX - at.x), 4.0f * (scene.cameraZ - at.z));
  ASSERT_TRUE(npc);
  ClientEntities& entities = *Members().entities;
  ASSERT_TRUE(client_->RunUntil(
      [&] {
        return entities.npcDefinitions && entities.npcDefinitions->DefinitionOf(*npc) != nullptr && npc->model.model &&
               (npc->transform->Flags() & TransformNode::kHasBounds) != 0;
      },
      30))
      << "the goblin's definition and model never arrived";
  int32_t x = 0, y = 0;
  const Aabb& bounds = TransformNode::GetWorldBounds(npc->transform);
  EXPECT_FALSE(ScreenPoint((bounds.min + bounds.max) * 0.5f, x, y)) << "the goblin is in the view at " << x << "," << y;
  npc->pickShape.capsule.size = 4321;
  RunWorldFrames(3);
  EXPECT_NE(npc->transform->viewStamps[kPickMarkIndex], holder->pickMark) << "the goblin behind the camera is marked";
  EXPECT_FALSE(Offered(*npc)) << "the goblin behind the camera is offered";
  EXPECT_EQ(npc->pickShape.capsule.size, 4321) << "a node the main view did not see was shaped for the pointer";
  EXPECT_TRUE(Offered(*Player()));
  RemoveGoblin();
}

TEST_F(GameViewWorld, ThePicksStampTheNpcsHighlightWhileItsCategorysModeAllows) {
  const SharedRef<PlayerActor>& player = Player();
  ASSERT_TRUE(player);
  ClientEntities& entities = *Members().entities;
  // Every mode off before the goblin shows: no frame may stamp it early.
  HighlightStyleTable& styles = ProcessHighlightStyles();
  const HighlightStyleTable defaults = styles;
  for (HighlightStyle& style : styles.styles) style.mode = 0;
  SharedRef<NpcActor> npc = OfferedGoblin(0.0f, 1024.0f);
  if (!npc) styles = defaults;
  ASSERT_TRUE(npc);
  const Vector3 at = player->GetPosition();

  const Aabb& bounds = TransformNode::GetWorldBounds(npc->transform);
  ASSERT_TRUE(PointAt((bounds.min + bounds.max) * 0.5f)) << "the goblin is not in the 3-D view";
  // Every mode off: the picks give it a category but record nothing.
  const int32_t category = npc->highlight.category;
  ASSERT_NE(category, HighlightSettings::kNone);
  ASSERT_GE(category, 0);
  ASSERT_LT(category, HighlightSettings::kCategories);
  EXPECT_EQ(npc->highlight.lastHighlightCycle, 0);
  EXPECT_EQ(npc->highlight.highlightIntensity, 0.0f);

  // Its category always outlined: each pick stamps its tick and the squared
  // distance from the camera.
  styles.styles[category].mode = 2;
  ASSERT_TRUE(PointAt((bounds.min + bounds.max) * 0.5f));
  const int32_t first = npc->highlight.lastHighlightCycle;
  EXPECT_GT(first, 0);
  const float dx = GameView().Scene().cameraX - npc->GetPosition().x;
  const float dz = GameView().Scene().cameraZ - npc->GetPosition().z;
  EXPECT_NEAR(npc->highlight.highlightIntensity, dx * dx + dz * dz, 0.01f * (dx * dx + dz * dz) + 1.0f);
  // The stamp marks what is in reach of the pick, not only what the pointer
  // is on: over the empty ground beside it, it goes on.
  Vector3 ground{at.x + 1024.0f, 0.0f, at.z + 1024.0f};
  ASSERT_TRUE(GameView().Scene().GroundHeight(player->level, ground.x, ground.z, ground.y));
  ASSERT_TRUE(PointAt(ground));
  const int32_t second = npc->highlight.lastHighlightCycle;
  EXPECT_GT(second, first);

  // Only while the world asks for outlines: with the entity highlights
  // setting off it does not, and the stamp stays where it was; back on, it
  // moves again.
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const int highlights = settings.Value(GraphicsSettingId::EntityHighlights);
  settings.Set(GraphicsSettingId::EntityHighlights, 0);
  styles.styles[category].mode = 1;
  ASSERT_TRUE(PointAt((bounds.min + bounds.max) * 0.5f));
  EXPECT_EQ(entities.HighlightState(), 0);
  EXPECT_EQ(npc->highlight.lastHighlightCycle, second);
  settings.Set(GraphicsSettingId::EntityHighlights, 1);
  ASSERT_TRUE(PointAt((bounds.min + bounds.max) * 0.5f));
  EXPECT_EQ(entities.HighlightState(), 1);
  EXPECT_GT(npc->highlight.lastHighlightCycle, second);

  settings.Set(GraphicsSettingId::EntityHighlights, highlights);
  styles = defaults;
  RemoveGoblin();
}

// The picks' stamp drives the NPC's outline in the running client: while
// its category is outlined always, each pick stamps it, its fade rises and
// its model carries the category's colour and width to the renderer's
// highlight pass; with the category off the stamp is not recorded, the fade
// falls and the model's outline is cleared.
// The server's tint block over the local player (a player update the
// client's own decoders read) becomes the tint the player's shown model
// draws with, for its ticks, and the player's pixels in the window take its
// colour; a later block whose ticks are over takes it away again.
TEST_F(GameViewWorld, TheServersTintBlockTintsThePlayersModelForItsTicks) {
  const SharedRef<PlayerActor>& player = Player();
  ASSERT_TRUE(player);
  const PlayerActorTable& players = Members().entities->players;
  ASSERT_EQ(players.inView.size(), 1u) << "the packets below are for a view of the local player alone";
  ASSERT_EQ(players.inView[0], Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  ASSERT_TRUE(client_->RunUntil([&] { return player->model.model && !player->model.model->meshes.empty(); }, 30))
      << "the player's model was never shown";
  // A saturated magenta at three quarters of full strength.
  constexpr int32_t kHue = 53, kSaturation = 7, kLightness = 64, kStrength = 96;
  const uint32_t rgb = NoiseTable::Get((kHue << 10) | (kSaturation << 7) | kLightness);
  // Packet 1: the one player in view (the local player) with a block and no
  // movement, the 2046 others skipped; the block's mask 0x20000 (announced
  // by 0x02 and 0x200) is the tint: hue, saturation, lightness and strength
  // bytes, then the start and end ticks from now as little-endian words
  // with 128 added to the low byte.
  auto sendTint = [&](int32_t ticks) {
    const std::vector<uint8_t> bytes = {
        0xC0, 0x7F, 0xF4, 0x00, 0x00, 0x02, 0x02, 0x02, kHue, kSaturation, kLightness, kStrength, 128, 0,
        static_cast<uint8_t>((ticks & 0xFF) + 128), static_cast<uint8_t>(ticks >> 8)};
    ByteBuffer payload;
    payload.Resize(bytes.size());
    std::memcpy(payload.Data(), bytes.data(), bytes.size());
    const int32_t tick = Inside(App()).gameProtocol.protocolClient->entities.tick;
    EXPECT_EQ(Inside(App())
                  .gameProtocol.packetDecoders->Handler(1)(payload, static_cast<int32_t>(bytes.size()), nullptr)
                  .code,
              0);
    EXPECT_EQ(player->tintStartCycle, tick);
    EXPECT_EQ(player->tintEndCycle, tick + ticks);
    client_->RunUntil([&] { return Members().entities->lastTick > tick + 1; }, 10);
    RunWorldFrames(2);
  };
  EXPECT_EQ(player->model.model->drawFields.tint[3], 0.0f);
  sendTint(30000);  // ten minutes: longer than any wait here
  const float* tint = player->model.model->drawFields.tint;
  EXPECT_FLOAT_EQ(tint[0], static_cast<float>((rgb >> 16) & 0xFF) / 255.0f);
  EXPECT_FLOAT_EQ(tint[1], static_cast<float>((rgb >> 8) & 0xFF) / 255.0f);
  EXPECT_FLOAT_EQ(tint[2], static_cast<float>(rgb & 0xFF) / 255.0f);
  EXPECT_FLOAT_EQ(tint[3], 0.75f);
  // The tint reaches the window: the player's pixels turn magenta.
  auto magentaPixels = [] {
    return CountDrawnPixels([](int32_t r, int32_t g, int32_t b) { return r > g + 50 && b > g + 50; });
  };
  const int32_t tinted = magentaPixels();
  // A block whose ticks are already over: the model shows its own colours.
  sendTint(0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(player->model.model->drawFields.tint[k], 0.0f) << k;
  const int32_t plain = magentaPixels();
  EXPECT_GE(tinted, plain + 20) << "the player's tint is not in the window (" << tinted << " vs " << plain
                                << " magenta pixels)";
}

TEST_F(GameViewWorld, TheNpcThePicksStampCarriesItsOutlineToTheModel) {
  const SharedRef<PlayerActor>& player = Player();
  ASSERT_TRUE(player);
  ClientEntities& entities = *Members().entities;
  SharedRef<NpcActor> npc = AddGoblinBesideThePlayer(-1024.0f, 0.0f);
  ASSERT_TRUE(npc);
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const int highlights = settings.Value(GraphicsSettingId::EntityHighlights);
  settings.Set(GraphicsSettingId::EntityHighlights, 1);
  HighlightStyleTable& styles = ProcessHighlightStyles();
  const HighlightStyleTable defaults = styles;
  for (HighlightStyle& style : styles.styles) style.mode = 0;
  ASSERT_TRUE(client_->RunUntil([&] { return Offered(*npc); }, 30)) << "no frame offered the goblin to the pointer";
  const Aabb bounds = TransformNode::GetWorldBounds(npc->transform);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(SteadyScreenPoint((bounds.min + bounds.max) * 0.5f, x, y)) << "the goblin is not in the 3-D view";
  PointAt(x, y);
  const int32_t category = npc->highlight.category;
  ASSERT_GE(category, 0);
  ASSERT_LT(category, HighlightSettings::kCategories);
  // The setting on and the renderer's highlight pass there: the world asks.
  ASSERT_EQ(entities.HighlightState(), 1) << "the world does not ask for outlines";
  const RenderModel& shown = *npc->model.model;
  EXPECT_EQ(shown.highlightColour[3], 0.0f) << "outlined while its category is off";
  // A magenta outline four pixels wide, always.
  HighlightStyle& style = styles.styles[category];
  style.width = 4.0f;
  style.colour[0] = 1.0f;
  style.colour[1] = 0.0f;
  style.colour[2] = 1.0f;
  style.mode = 2;
  client_->RunFor(300);
  RunWorldFrames(3);
  EXPECT_GE(npc->highlight.fadeLength, 0.9f);
  EXPECT_NEAR(shown.highlightColour[3], 0.83f * npc->highlight.fadeLength, 1e-4f);
  EXPECT_EQ(shown.highlightColour[0], 1.0f);
  EXPECT_EQ(shown.highlightColour[1], 0.0f);
  EXPECT_EQ(shown.highlightColour[2], 1.0f);
  EXPECT_EQ(shown.highlightMode, 4.0f);
  // The outline reaches the window: magenta pixels in the drawn frame.
  auto magentaPixels = [] {
    return CountDrawnPixels([](int32_t r, int32_t g, int32_t b) { return r > 150 && g < 80 && b > 150; });
  };
  const int32_t outlined = magentaPixels();
  // Off again: no stamp, the fade falls and the outline is cleared.
  style.mode = 0;
  client_->RunFor(500);
  RunWorldFrames(3);
  EXPECT_EQ(npc->highlight.fadeLength, 0.0f);
  EXPECT_EQ(shown.highlightColour[3], 0.0f);
  const int32_t plain = magentaPixels();
  EXPECT_GE(outlined, plain + 10) << "the goblin's magenta outline is not in the window (" << outlined << " vs "
                                  << plain << " magenta pixels)";

  styles = defaults;
  settings.Set(GraphicsSettingId::EntityHighlights, highlights);
  RemoveGoblin();
}

// The option of `label` in the open menu is chosen; false when it is not offered.
TEST_F(GameViewWorld, ARightClickOverTheGroundItemOffersItsOptionsAndTheChosenOneIsSent) {
  // The test world's cube lies on the ground near the player (tools/gamepeer).
  Vector3 at;
  bool found = false;
  ASSERT_TRUE(client_->RunUntil(
      [&] {
        Members().groundItems->ForEachPile([&](const TileKey& tile, MultiModelNode& node) {
          for (const PileItem& e : node.entries) {
            if (e.definitionId != kCubeItem) continue;
            found = true;
            at = {static_cast<float>(tile.x * 512 + 256), 0.0f, static_cast<float>(tile.y * 512 + 256)};
          }
        });
        return found;
      },
      30))
      << "the test world's ground item never arrived";
  ASSERT_TRUE(GameView().Scene().GroundHeight(Player()->level, at.x, at.z, at.y));
  // Taken once the view stands still: a point taken while the camera still
  // moves can be off the item by the time the pointer gets there.
  int32_t x = 0, y = 0;
  ASSERT_TRUE(SteadyScreenPoint(at, x, y)) << "the ground item is not in the 3-D view";
  const size_t before = ServerRecords();
  RightClickOver(x, y, "Cube");
  ASSERT_TRUE(Menu().IsOpen()) << "no menu opened over the ground item at " << x << "," << y;
  // The item's default ground options, in the second default item colour.
  ASSERT_TRUE(ChooseOffered("Take <col=ff9040>Cube", "Examine <col=ff9040>Cube"));
  std::string bytes;
  ASSERT_TRUE(client_->RunUntil([&] { return ServerHeard(61, before, bytes); }, 20))
      << "the game server never heard the item's third option (it heard" << ServerOpcodesAfter(before) << ")";
  // The item id (high byte, low byte plus 128), the flags, the tile's y
  // (low byte first) and x (low byte plus 128 first).
  ASSERT_EQ(bytes.size(), 14u);
  const int32_t tileX = static_cast<int32_t>(at.x) / 512, tileZ = static_cast<int32_t>(at.z) / 512;
  EXPECT_EQ(bytes.substr(0, 4), "0088");
  EXPECT_EQ(bytes.substr(6), Hex({tileZ & 0xFF, tileZ >> 8, (tileX + 128) & 0xFF, tileX >> 8}));
}

TEST_F(GameViewWorld, ARightClickOverTheCrateOffersItsOptionsAndTheChosenOneIsSent) {
  const int32_t tileX = kCrateTileX, tileZ = kCrateTileZ;
  const SharedRef<LocationEntity> crate = OfferedCrate();
  ASSERT_TRUE(crate) << "no frame offered the crate to the pointer";
  EXPECT_TRUE(crate->HasPreciseHitTest());
  // The window points are worked out through the camera where it stays.
  ASSERT_TRUE(client_->RunUntil(CameraAtRest, 30)) << "the camera never came to rest on the player";
  const auto crateOptions = [] {
    int32_t count = 0;
    for (size_t i = 0; i < Menu().MainList().size(); ++i) {
      if (Menu().GetEntryLabel(*Menu().MainList()[i]).find("Crate") != std::string::npos) ++count;
    }
    return count;
  };
  // Over the middle of its model: its option and the locations' default sixth.
  const Aabb& bounds = TransformNode::GetWorldBounds(crate->transform);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(SteadyScreenPoint((bounds.min + bounds.max) * 0.5f, x, y)) << "the crate is not in the 3-D view";
  PointAt(x, y);
  EXPECT_EQ(crateOptions(), 2) << "the crate's options are not under the pointer at " << x << "," << y;
  // Over the ground two tiles beside it: nothing of the crate.
  Vector3 ground{static_cast<float>(tileX * 512 + 256 - 1024), 0.0f, static_cast<float>(tileZ * 512 + 256)};
  ASSERT_TRUE(GameView().Scene().GroundHeight(Player()->level, ground.x, ground.z, ground.y));
  int32_t bx = 0, by = 0;
  ASSERT_TRUE(SteadyScreenPoint(ground, bx, by)) << "the ground beside the crate is not in the 3-D view";
  PointAt(bx, by);
  EXPECT_EQ(crateOptions(), 0) << "the crate is picked over the ground beside it at " << bx << "," << by;

  const size_t before = ServerRecords();
  RightClickOver(x, y, "Crate");
  ASSERT_TRUE(Menu().IsOpen()) << "no menu opened over the crate at " << x << "," << y;
  EXPECT_GE(GameView().Scene().pickTested, 1);
  EXPECT_GE(GameView().Scene().pickMissed, 1);
  ASSERT_TRUE(ChooseOffered("Search <col=00ffff>Crate", "Examine <col=00ffff>Crate"));
  std::string bytes;
  ASSERT_TRUE(client_->RunUntil([&] { return ServerHeard(92, before, bytes); }, 20))
      << "the game server never heard the crate's first option";
  // The location id (big-endian), the run flag (128 minus it), the tile's y
  // and x (each low byte plus 128 first).
  EXPECT_EQ(bytes, "00000068" "80" + Hex({(tileZ + 128) & 0xFF, tileZ >> 8, (tileX + 128) & 0xFF, tileX >> 8}));
}

TEST_F(GameViewWorld, ALeftClickOnTheGroundSendsTheWalkOrderAndMarksTheDestination) {
  const SharedRef<PlayerActor>& player = Player();
  ASSERT_TRUE(player);
  // A tile three tiles from the player's, at its centre on the ground.
  const Vector3 at = player->GetPosition();
  const int32_t tileX = static_cast<int32_t>(at.x) / 512 - 3, tileZ = static_cast<int32_t>(at.z) / 512;
  Vector3 target{static_cast<float>(tileX * 512 + 256), 0.0f, static_cast<float>(tileZ * 512 + 256)};
  ASSERT_TRUE(GameView().Scene().GroundHeight(player->level, target.x, target.z, target.y))
      << "no ground under the target tile";
  int32_t x = 0, y = 0;
  ASSERT_TRUE(ScreenPoint(target, x, y)) << "the target tile is not in the 3-D view";
  DestinationMarkerList& markers = Members().entities->sceneObjects.destinationMarkers;
  EXPECT_EQ(markers.spriteId, 1) << "the game frame's script gives the markers their look";
  EXPECT_EQ(markers.modelId, 1);
  ASSERT_TRUE(client_->RunUntil([&] { return static_cast<bool>(markers.modelTemplate); }, 30))
      << "the markers' model (the test world's cube) was never built";
  const size_t before = ServerRecords();
  // The suite's tests share one world: the marker this order lays (a cube
  // on a tile three west of the player) must not stay on the ground where
  // later tests read the window (the server's path lays its own cubes on
  // those tiles). It fades out the way a newer destination fades it and
  // goes with the list's tick.
  struct FadeMarkers {
    DestinationMarkerList& markers;
    ~FadeMarkers() {
      markers.FadeOutAll(GetFrameClock().frameTimeMs);
      EXPECT_TRUE(client_->RunUntil([&] { return markers.markers.empty(); }, 10))
          << "the destination markers never faded out";
    }
  } fade{markers};
  // Taken once the view stands still, as the other pointing tests take
  // theirs: a point taken while the view moves may be off the tile by the
  // time the click lands.
  ASSERT_TRUE(SteadyScreenPoint(target, x, y)) << "the target tile left the 3-D view";
  Click(x, y, SDL_BUTTON_LEFT);
  std::string bytes;
  ASSERT_TRUE(client_->RunUntil([&] { return ServerHeard(14, before, bytes); }, 20))
      << "the game server never heard a walk order";
  ASSERT_EQ(bytes.size(), 10u);
  // The order's tile lies within a tile of the clicked one (the ground pick
  // walks the pointer's ray in steps).
  // The newest marker stands on the tile (not on an entity) and shows; the
  // ones before it fade out.
  ASSERT_FALSE(markers.markers.empty()) << "no destination marker";
  EXPECT_FALSE(markers.markers.back()->target);
  EXPECT_EQ(markers.markers.back()->fade.fadingOut, 0);
  for (size_t i = 0; i + 1 < markers.markers.size(); ++i) EXPECT_NE(markers.markers[i]->fade.fadingOut, 0);
  const DestinationRecord& record = Members().entities->sceneObjects.destination;
  EXPECT_LE(std::abs(record.x / 512 - tileX), 1);
  EXPECT_LE(std::abs(record.z / 512 - tileZ), 1);
  // The newest marker's sprite is drawn over the game view.
  ASSERT_TRUE(markers.markers.back()->showSprite);
  EXPECT_TRUE(client_->RunUntil([] { return GameView().destinationSpritesDrawn >= 1; }, 10))
      << "the destination marker's sprite was never drawn";
  // On the destination stands the marker's own copy of the cube, tinted
  // pale gold (a tile marker has no entity): drawn with and without it, the
  // window around the destination differs in the cube's own pixels, and
  // those are warm (red above blue), not the white of an untinted cube.
  // The cube stands in the square's light (the sun, the lamp and the sky's
  // ambient light), which may take it to the top of the range; its blue
  // channel stays below its red either way.
  DestinationMarker& newest = *markers.markers.back();
  ASSERT_TRUE(newest.HasModel()) << "the newest marker shows no model";
  EXPECT_FLOAT_EQ(newest.model->drawFields.tint[0], 240.0f / 255.0f);
  EXPECT_FLOAT_EQ(newest.model->drawFields.tint[2], 133.0f / 255.0f);
  EXPECT_NEAR(newest.placement.m[12], static_cast<float>(record.x), 1.0f);
  EXPECT_NEAR(newest.placement.m[14], static_cast<float>(record.z), 1.0f);
  Vector3 destination{static_cast<float>(record.x), 0.0f, static_cast<float>(record.z)};
  ASSERT_TRUE(GameView().Scene().GroundHeight(player->level, destination.x, destination.z, destination.y));
  ASSERT_TRUE(ScreenPoint(destination, x, y)) << "the destination is not in the 3-D view";
  const auto window = [&](int32_t& width, int32_t& height) {
    std::vector<uint8_t> pixels = DrawnWindow(width, height);
    EXPECT_FALSE(pixels.empty()) << "the window's frame could not begin";
    return pixels;
  };
  RunWorldFrames(2);
  ASSERT_FLOAT_EQ(newest.modelFade, 1.0f) << "the marker has not faded in";
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> shown = window(width, height);
  const SharedRef<RenderModel> model = newest.model;
  newest.model.Reset();
  const std::vector<uint8_t> hidden = window(width, height);
  newest.model = model;
  ASSERT_EQ(shown.size(), hidden.size());
  int32_t changed = 0, gold = 0;
  for (int32_t py = std::max(0, y - 40); py < std::min(height, y + 20); ++py) {
    for (int32_t px = std::max(0, x - 40); px < std::min(width, x + 40); ++px) {
      const size_t at = (static_cast<size_t>(height - 1 - py) * width + px) * 4;  // rows bottom-up
      const uint8_t* p = &shown[at];
      const uint8_t* q = &hidden[at];
      if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 60) continue;
      ++changed;
      gold += p[0] > 200 && p[1] > 180 && p[2] + 12 < p[0] ? 1 : 0;
    }
  }
  EXPECT_GE(changed, 30) << "the marker's model is not in the window";
  EXPECT_GE(gold * 2, changed) << "the marker's model is not pale gold (" << gold << " of " << changed
                               << " changed pixels)";
}

// The canopy cutout of the world frames: the renderer's block carries the
// local player's screen point (its upper body, moved towards the camera) and
// distance from the eye with the radii that shrink with it, and the
// visibility the occlusion queries measure. With the setting
// "CanopyCutout" on, the renderer counts the samples of the character's
// bounds that pass the scene's depth: in the open every sample reads the
// character as fully visible and the visibility rises towards 1.
TEST_F(GameViewWorld, TheCanopyCutoutFollowsTheLocalPlayer) {
  const SharedRef<PlayerActor>& player = Player();
  ASSERT_TRUE(player);
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr);
  ClientCanopyCutout& canopy = holder->canopy;
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const int32_t setting = settings.Value(GraphicsSettingId::CanopyCutout);
  settings.Set(GraphicsSettingId::CanopyCutout, 0);
  RunWorldFrames(2);
  const StippleCutoutBlock* block =
      holder->renderer->effectDefines.BlockAs<StippleCutoutBlock>(kStippleTransparencyCutout);
  ASSERT_NE(block, nullptr);
  const std::array<float, 8>& out = canopy.output;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(block->posDepthVisibility[i], out[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(block->startRangeMinAlpha[i], out[static_cast<size_t>(i) + 4]) << i;
  }
  EXPECT_EQ(canopy.measured, static_cast<const Actor*>(player.get()));
  EXPECT_FALSE(canopy.querySet) << "no query set while the setting is off";
  EXPECT_FLOAT_EQ(out[3], 1.0f);
  EXPECT_FLOAT_EQ(out[6], 0.1f);
  EXPECT_FLOAT_EQ(out[7], 0.0f);
  // The radii follow the distance from the eye.
  ASSERT_GT(out[2], 0.0f);
  const float scale = CanopyScale(out[2]);
  EXPECT_FLOAT_EQ(out[4], scale * 0.2f);
  EXPECT_FLOAT_EQ(out[5], scale * 1.25f);
  // The probe is on the player's upper body: its screen point lies near the
  // projection of the player's position raised by most of its height.
  ClientGameSceneView& scene = GameView().Scene();
  ASSERT_TRUE(scene.RefreshView());
  const Aabb& bounds = TransformNode::GetWorldBounds(player->transform);
  const float in[4] = {(bounds.min.x + bounds.max.x) * 0.5f, bounds.min.y + (bounds.max.y - bounds.min.y) * 0.75f,
                       (bounds.min.z + bounds.max.z) * 0.5f, 1.0f};
  float clip[4];
  scene.viewProjection.TransformVector4(in, clip);
  ASSERT_GT(clip[3], 0.0f);
  EXPECT_NEAR(out[0], clip[0] / clip[3], 0.15f);
  EXPECT_NEAR(out[1], clip[1] / clip[3], 0.15f);

  // Measuring: the frames take a query set and its counts arrive.
  settings.Set(GraphicsSettingId::CanopyCutout, 1);
  // Ten samples taken after a few more queries went out (their counts, a
  // frame or more later, are of where the player stands now).
  const auto freshSamples = [&](int32_t count) {
    const int32_t until = canopy.queriesIssued + count;
    if (!client_->RunUntil([&] { return canopy.queriesIssued >= until; }, 60)) return false;
    for (float& sample : canopy.stats.samples) sample = -1.0f;
    return client_->RunUntil(
        [&] {
          for (float sample : canopy.stats.samples) {
            if (sample < 0.0f) return false;
          }
          return true;
        },
        60);
  };
  ASSERT_TRUE(freshSamples(4)) << "the world frames never measured the player (" << canopy.queriesIssued
                                << " queries)";
  ASSERT_TRUE(canopy.querySet);
  SharedObjectPool& pool = holder->renderer->sharedObjects;
  EXPECT_TRUE(pool.Holds(canopy.querySet.get())) << "the set is one of the renderer's shared objects";
  ASSERT_FALSE(canopy.querySet->records.empty());
  EXPECT_GT(canopy.querySet->VisibleSamples(), 0) << "the player in the open passes the scene's depth";
  EXPECT_FLOAT_EQ(canopy.stats.minimum, 1.0f) << "in the open every sample is fully visible";
  EXPECT_FLOAT_EQ(canopy.stats.average, 1.0f);
  // The visibility handed to the renderer follows the average up.
  const float visibility = out[3];
  RunWorldFrames(4);
  EXPECT_GE(out[3], visibility);
  EXPECT_LE(out[3], 1.0f);
  // The samples cleared above pulled the average down for a moment; the
  // player walks into the post only once the cut has closed again, so that
  // the first counts there are of a character fully hidden (in a fast build
  // the recovery outlasts the frames above).
  ASSERT_TRUE(client_->RunUntil([&] { return out[3] >= 0.99f; }, 30))
      << "the visibility never rose back to 1 in the open (" << out[3] << ")";

  // Inside the textured post (a 256-unit cube on its tile, the player's
  // cube half its size) the player is hidden: the samples drop to 0, the
  // visibility follows, and the post's pixels around the player's screen
  // point are cut (the player shows through) while the setting is on.
  const Vector3 home = player->GetPosition();
  WorldLocationWiring* wiring = Members().world ? Members().world->Locations() : nullptr;
  ASSERT_NE(wiring, nullptr);
  ASSERT_TRUE(client_->RunUntil([&] { return PostStands(); }, 60)) << "the textured post never stood in the world";
  player->MoveTo(Step{player->level, kPostTileX * 512.0f + 256.0f, 0.0f, kPostTileZ * 512.0f + 256.0f, nullptr}, true);
  // The cut opens as the visibility falls, and the player seen through it
  // raises the samples again: the visibility settles below 1.
  // The zeros may have left the ring of ten by the time the visibility is
  // low, since the opened cut lets the samples rise.
  float lowest = 1.0f;
  float lowestSample = 1.0f;
  ASSERT_TRUE(client_->RunUntil(
      [&] {
        lowest = std::min(lowest, out[3]);
        lowestSample = std::min(lowestSample, canopy.stats.minimum);
        return lowestSample == 0.0f && out[3] < 0.8f;
      },
      30))
      << "visibility only fell to " << lowest << " (lowest sample " << lowestSample << ")";
  const std::vector<uint8_t> cut = SceneAroundCutout(out[0], out[1]);
  settings.Set(GraphicsSettingId::CanopyCutout, 0);
  RunWorldFrames(3);
  EXPECT_FLOAT_EQ(out[3], 1.0f);
  const std::vector<uint8_t> whole = SceneAroundCutout(out[0], out[1]);
  ASSERT_EQ(cut.size(), whole.size());
  ASSERT_FALSE(cut.empty());
  size_t changed = 0;
  for (size_t i = 0; i + 3 < cut.size(); i += 4) {
    if (std::abs(cut[i] - whole[i]) + std::abs(cut[i + 1] - whole[i + 1]) + std::abs(cut[i + 2] - whole[i + 2]) > 24) {
      changed += 1;
    }
  }
  EXPECT_GT(changed, 48u) << "the post is not cut around the player";
  player->MoveTo(Step{player->level, home.x, 0.0f, home.z, nullptr}, true);
  RunWorldFrames(2);

  // The setting off: visibility 1 and the set goes back to the pool.
  EXPECT_FALSE(canopy.querySet);
  ASSERT_EQ(pool.Entries().size(), 1u) << "one set measured the character";
  EXPECT_EQ(pool.Entries()[0].use_count(), 1) << "the set is back in the renderer's pool";
  settings.Set(GraphicsSettingId::CanopyCutout, setting);
}

TEST_F(GameViewWorld, AHintAtATileShowsItsIconOverTheGameViewAndItsArrowAtThePlayersFeet) {
  const SharedRef<PlayerActor>& player = Player();
  ASSERT_TRUE(player);
  ClientEntities& entities = *Members().entities;
  HintSlots& hints = entities.sceneObjects.hints;
  // The server's marker record points at the tile two tiles east of the
  // player, within ten tiles, with the test world's cube (model 1) as the
  // arrow.
  const Vector3 at = player->GetPosition();
  MarkerSlot& marker = Inside(App()).gameProtocol.protocolClient->entities.objects.markers[3];
  marker = MarkerSlot{2, 0, 1, -1, -1, player->level, at.x + 1024.0f, 0.0f, at.z, 10};
  EXPECT_TRUE(client_->RunUntil(
      [&] { return GameView().hintIconsDrawn >= 1 && hints.arrows[3] && hints.arrows[3]->itemsFiled >= 1; }, 30))
      << "the hint's icon or its arrow was never drawn";
  ASSERT_TRUE(hints.icons[3] && hints.arrows[3]);
  EXPECT_TRUE(hints.icons[3]->hintPlaced);
  HintArrowModel& arrow = *hints.arrows[3];
  EXPECT_EQ(arrow.request.arrowModelId, 1);
  ASSERT_TRUE(arrow.HasModel()) << "the arrow's model was never built";
  EXPECT_EQ(arrow.model->buildStage, 4);
  EXPECT_EQ(arrow.transform->Parent(), player->transform) << "the arrow stands under the player";
  EXPECT_TRUE(arrow.shown);
  // The slot's icon lifts the players' draw priority.
  EXPECT_EQ(entities.world->OccupiedHintIcons(), 1);
  // The arrow's model shows in the window where it stands, and goes while
  // the hint's range no longer reaches the player (range 0: only a player
  // on the hinted point would see it).
  {
    PointAt(1270, 710);  // out of the box read
    // The middle of the model where the frame's step placed it.
    const Matrix& placed = arrow.model->matrices[0];
    const Vector3 centre = (arrow.model->bounds.min + arrow.model->bounds.max) * 0.5f;
    const float local[4] = {centre.x, centre.y, centre.z, 1.0f};
    float world[4];
    placed.TransformVector4(local, world);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(ScreenPoint(Vector3{world[0], world[1], world[2]}, x, y)) << "the arrow is not in the 3-D view";
    // The player stands over the arrow: it hides itself meanwhile.
    player->hideValue = 1;
    const int32_t range = arrow.request.range;
    EXPECT_GE(ShownPixelsAt(x, y, [&](bool shown) { arrow.request.range = shown ? range : 0; }), 20)
        << "the window does not show the arrow at " << x << "," << y;
    player->hideValue = 0;
  }
  // The server takes the marker back: icon and arrow go.
  marker = MarkerSlot{};
  EXPECT_TRUE(client_->RunUntil([&] { return !hints.icons[3] && !hints.arrows[3] && GameView().hintIconsDrawn == 0; }, 10));
  EXPECT_EQ(entities.world->OccupiedHintIcons(), 0);
}

// The server's path (packet 79) lays the model it names on the tiles of its
// waypoints: every tile's own copy of the model shows in the window on the
// ground where the tile is, lit (not black), and goes while that tile has
// no model; the server's removal takes the path out of the scene and its
// tiles out of the window.
TEST_F(GameViewWorld, TheServersPathShowsItsTileModelOnEveryTileItNames) {
  const SharedRef<PlayerActor>& player = Player();
  ASSERT_TRUE(player);
  ASSERT_TRUE(client_->RunUntil(CameraAtRest, 30)) << "the camera never came to rest";
  PointAt(1270, 710);  // out of the boxes read
  // Packet 79 (its 12 bytes after the two-byte length): slot 3, the test
  // world's cube (model 1), two waypoints: from the tile west of the
  // player's (the side of the view the chat box leaves open) three tiles
  // further west, the three tiles the steps reach.
  constexpr int32_t kTiles = 3;
  const Vector3 at = player->GetPosition();
  const int32_t tileX = static_cast<int32_t>(at.x) / 512 - 1, tileZ = static_cast<int32_t>(at.z) / 512;
  ASSERT_TRUE(client_->ServerSends(
      "79:" + Hex({0, 12, 3, 0x00, 0x01, 64 + 2, tileX >> 8, tileX, tileZ >> 8, tileZ, 0, 0, -kTiles, 0})));
  PointSetMarkerSlots& paths = Members().entities->sceneObjects.paths;
  auto tilesBuilt = [&] {
    const PointSetMarker* marker = paths.markers[3].get();
    if (marker == nullptr || !marker->HasModel() || marker->points.empty()) return false;
    for (const PointSetPoint& p : marker->points) {
      if (!p.tile || !p.tile->model || p.tile->model->buildStage != 4 || p.tile->itemsFiled == 0) return false;
    }
    return true;
  };
  ASSERT_TRUE(client_->RunUntil(tilesBuilt, 60))
      << "the path's tiles never stood with their models (marker " << static_cast<bool>(paths.markers[3])
      << ", model " << (paths.markers[3] && paths.markers[3]->HasModel()) << ", missing "
      << (paths.markers[3] && paths.markers[3]->modelMissing) << ", packets sent " << ControlPacketsSent() << ")";
  PointSetMarker& marker = *paths.markers[3];
  ASSERT_EQ(marker.points.size(), static_cast<size_t>(kTiles)) << "one point per tile stepped onto";
  // Nothing else of the world stands on the path's tiles: the window's box
  // over a tile tells its cube by the pixels that go with it, and a cube of
  // another drawable on the same tile (a destination marker laid on the
  // ground by a walk order) would leave those pixels as they are.
  EXPECT_TRUE(Members().entities->sceneObjects.destinationMarkers.markers.empty())
      << "a destination marker stands on the ground";
  EXPECT_EQ(marker.modelId, 1);
  std::vector<std::pair<int32_t, int32_t>> places;  // each tile's window point
  for (int32_t i = 0; i < kTiles; ++i) {
    SCOPED_TRACE("tile " + std::to_string(i));
    PointSetPoint& tile = marker.points[static_cast<size_t>(i)];
    EXPECT_FLOAT_EQ(tile.x, static_cast<float>((tileX - 1 - i) * 512 + 256));
    EXPECT_FLOAT_EQ(tile.z, static_cast<float>(tileZ * 512 + 256));
    // Each tile draws a copy of its own, sharing the marker's geometry.
    ASSERT_NE(tile.tile->model.get(), marker.model.get());
    ASSERT_FALSE(tile.tile->model->meshes.empty());
    EXPECT_EQ(tile.tile->model->meshes[0]->geometry, marker.model->meshes[0]->geometry);
    // The middle of the cube where the tile's node stands.
    const Vector3 centre = (tile.tile->model->bounds.min + tile.tile->model->bounds.max) * 0.5f;
    const float local[4] = {centre.x, centre.y, centre.z, 1.0f};
    float world[4];
    TransformNode::UpdateWorldTransform(tile.tile->transform)->world.TransformVector4(local, world);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(ScreenPoint(Vector3{world[0], world[1], world[2]}, x, y)) << "the tile is not in the 3-D view";
    places.emplace_back(x, y);
    // The frames with the tile's model and without it; the other tiles stay.
    const SharedRef<RenderModel> model = tile.tile->model;
    int32_t width = 0, height = 0, changed = 0;
    int64_t litSum = 0;
    for (int32_t attempt = 0; attempt < 10 && changed < 20; ++attempt) {
      RunWorldFrames(3);
      const std::vector<uint8_t> with = DrawnWindow(width, height);
      tile.tile->model = SharedRef<RenderModel>();
      client_->RunFor(200);
      RunWorldFrames(3);
      const std::vector<uint8_t> without = DrawnWindow(width, height);
      tile.tile->model = model;
      ASSERT_FALSE(with.empty() || without.empty()) << "the window's frame could not begin";
      const auto pw = BoxPixels(with, width, height, x, y, 10), po = BoxPixels(without, width, height, x, y, 10);
      changed = 0;
      litSum = 0;
      for (size_t k = 0; k < pw.size() && k < po.size(); ++k) {
        const int32_t d = std::abs(pw[k][0] - po[k][0]) + std::abs(pw[k][1] - po[k][1]) + std::abs(pw[k][2] - po[k][2]);
        if (d <= 40) continue;
        ++changed;
        litSum += pw[k][0] + pw[k][1] + pw[k][2];
      }
      if (changed < 20) client_->RunFor(500);
    }
    // Every tile shows, lit: a copy drawn without its normals and colours
    // shows black.
    EXPECT_GE(changed, 20) << "the window does not show the path's tile at " << x << "," << y;
    if (changed > 0) {
      EXPECT_GE(litSum / changed, 300) << "the tile's model is drawn unlit at " << x << "," << y;
    }
  }
  // The server takes the path back: its tiles go from the window.
  RunWorldFrames(3);
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> with = DrawnWindow(width, height);
  ASSERT_TRUE(client_->ServerSends("79:" + Hex({0, 3, 3, 0x7F, 0xFF})));
  EXPECT_TRUE(client_->RunUntil([&] { return paths.markers[3] == nullptr; }, 30)) << "the path stayed";
  RunWorldFrames(3);
  const std::vector<uint8_t> without = DrawnWindow(width, height);
  ASSERT_FALSE(with.empty() || without.empty()) << "the window's frame could not begin";
  for (const auto& [x, y] : places) {
    EXPECT_GE(ChangedPixels(with, without, width, height, x, y, 10), 20)
        << "the path's tile at " << x << "," << y << " stays after the path's removal";
  }
}

// An NPC's standing animation moves a part of its model: the acrobat's
// frames raise the top of its cube (vertex group 0 of its model) and lower
// it again while its base (group 1) stays. While it stands on its tile, the
// window's box round its top differs between a frame drawn with the pose
// holding the top (nearly) where the model has it and one drawn with the
// pose raising it.
TEST_F(GameViewWorld, AStandingNpcsAnimationFramesMoveItsModelInTheWindow) {
  ASSERT_TRUE(client_->RunUntil(CameraAtRest, 30)) << "the camera never came to rest";
  PointAt(1270, 710);  // out of the box read
  ClientEntities& entities = *Members().entities;
  SharedRef<NpcActor> npc = AddNpcBesideThePlayer(kAcrobatDefinition, kAcrobatIndex, -1024.0f, 0.0f);
  ASSERT_TRUE(npc) << "the acrobat could not be added";
  struct Leave {
    ClientEntities& entities;
    ~Leave() {
      entities.npcs.Remove(kAcrobatIndex);
      entities.npcs.ClearLocal();
      client_->RunFor(200);
    }
  } leave{entities};
  ASSERT_TRUE(client_->RunUntil(
      [&] { return npc->model.model && npc->model.model->buildStage == 4 && !npc->model.model->meshes.empty(); }, 60))
      << "the acrobat's model was never built";
  // The largest lift of the posed bones of its model (the translation the
  // animation's sample wrote into its meshes' poses), -1 before a pose.
  auto lift = [&]() -> float {
    const SharedRef<RenderModel>& model = npc->model.model;
    float most = -1.0f;
    if (!model) return most;
    for (const MeshHandle& mesh : model->meshes) {
      for (const BoneMatrix& bone : mesh->pose.boneMatrices) most = std::max(most, std::fabs(bone.m[10]));
    }
    return most;
  };
  // A window frame drawn while the pose's lift is in [low, high]. A window
  // frame draws the world first and only then runs the entities' frame,
  // which poses the models from their animations' latest samples for the
  // next frame: the pose a frame draws is the one its model holds as the
  // frame starts. So the lift is looked at before the frame; the one after
  // it is the next frame's, a frame's length further on in the cycle (on
  // a loaded machine as long as a quarter of it, or more).
  auto frameAt = [&](float low, float high, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) {
    const auto inRange = [&] { return lift() >= low && lift() <= high; };
    for (int32_t attempt = 0; attempt < 5; ++attempt) {
      if (!client_->RunUntil(inRange, 30)) return false;
      pixels = DrawnWindow(width, height);
      if (!pixels.empty()) return true;
    }
    return false;
  };
  int32_t width = 0, height = 0;
  std::vector<uint8_t> resting, raised;
  // The frames are tweened: the pose passes through every lift between
  // them (0 and 64 model units), and each quarter of the way is held long
  // enough for a window frame drawn on a loaded machine.
  ASSERT_TRUE(frameAt(-1.0f, 16.0f, resting, width, height)) << "no frame showed the acrobat's top at rest";
  const Vector3 stands = npc->GetPosition();
  // The top of the cube at rest: of the two ends of its box, the one higher in the window.
  const Aabb bounds = TransformNode::GetWorldBounds(npc->transform);
  const Vector3 centre = (bounds.min + bounds.max) * 0.5f;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_TRUE(ScreenPoint(Vector3{centre.x, bounds.min.y, centre.z}, x0, y0)) << "not in the 3-D view";
  ASSERT_TRUE(ScreenPoint(Vector3{centre.x, bounds.max.y, centre.z}, x1, y1)) << "not in the 3-D view";
  const int32_t x = y0 < y1 ? x0 : x1, y = std::min(y0, y1);
  ASSERT_TRUE(frameAt(48.0f, 1000.0f, raised, width, height))
      << "no frame raised the acrobat's top (its pose's lift " << lift() << ")";
  EXPECT_EQ(npc->GetPosition().x, stands.x) << "the acrobat left its tile";
  EXPECT_EQ(npc->GetPosition().z, stands.z) << "the acrobat left its tile";
  EXPECT_GE(ChangedPixels(resting, raised, width, height, x, y, 12), 20)
      << "the acrobat's top looks the same at both frames at " << x << "," << y;
}

// The glyphs of every text the game frame's components and the option menu
// show are in the font they are drawn with (the character set's printable
// codes all have rows; a missing one is drawn as nothing or a box).
TEST_F(GameViewWorld, EveryShownTextFindsItsGlyphs) {
  Interface2D& drawing = *Inside(App()).rendering.interface2D;
  ASSERT_NE(drawing.Font(), nullptr);
  auto missing = [](const text::Font& font, const std::string& text) {
    std::string absent;
    bool inTag = false;
    for (char c : text) {
      const uint8_t code = static_cast<uint8_t>(c);
      if (c == '<') inTag = true;
      if (!inTag && code > 32 && code != 160 && font.Metrics().rows[code] == 0) absent += c;
      if (c == '>') inTag = false;
    }
    return absent;
  };
  int32_t texts = 0;
  for (const ChildEntry& entry : Runtime().Manager().TopLevel()->components) {
    auto* text = dynamic_cast<TextComponent*>(entry.component.get());
    if (text == nullptr || text->text.empty()) continue;
    const std::shared_ptr<text::Font> font = drawing.FindFont(text->fontId);
    ASSERT_NE(font, nullptr) << "font " << text->fontId;
    EXPECT_EQ(missing(*font, text->text), "") << text->text;
    ++texts;
  }
  EXPECT_GT(texts, 0);
  // The menu's texts in the 2-D font.
  for (const char* label : {"Walk here", "Cancel", "Talk-to Goblin", "Examine", "Item 4 x100000", "Please wait.",
                            "100%"}) {
    EXPECT_EQ(missing(*drawing.Font(), label), "") << label << " in font " << drawing.FontId();
  }
}


// A right click on an inventory slot offers the slot's own options and no
// walk to the ground behind the panel, and the open menu draws every row
// inside its frame: the last row's text stands above the outline's bottom
// edge, which stays whole, and the frame's last line is the frame's colour.
TEST_F(GameViewWorld, ARightClickOnAnInventorySlotOffersItsOptionsAndNoWalkWithEveryRowInsideTheFrame) {
  constexpr size_t kFirstSlot = 7;  // the game frame's first slot text (tools/defgen/interfaces.py)
  const ChildList& frame = Runtime().Manager().TopLevel()->components;
  ASSERT_GT(frame.size(), kFirstSlot);
  ASSERT_TRUE(frame[kFirstSlot].component);
  const Component& slot = *frame[kFirstSlot].component;
  const int32_t x = slot.x + slot.width / 2, y = slot.y + slot.height / 2;
  RightClickOver(x, y, "Drop");
  ASSERT_TRUE(Menu().IsOpen()) << "no menu opened over the first slot at " << x << "," << y;
  EXPECT_TRUE(Offers("Drop slot 0")) << MainListLabels();
  EXPECT_FALSE(Offers("Walk here")) << "the panel takes the pointer from the world beneath: " << MainListLabels();

  // The simple style (no script configured the full one) frames its rows.
  ASSERT_NE(dynamic_cast<SimpleMiniMenuStyle*>(&Menu().CurrentStyle()), nullptr);
  const MenuRect r = Menu().Rect();
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> window = DrawnWindow(width, height);
  ASSERT_FALSE(window.empty()) << "the window's frame could not begin";
  ASSERT_LE(r.x + r.width, width);
  ASSERT_LE(r.y + r.height, height);
  auto at = [&](int32_t px, int32_t py) { return &window[(static_cast<size_t>(height - 1 - py) * width + px) * 4]; };
  auto near = [](const uint8_t* p, uint32_t rgb) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(static_cast<int>(p[c]) - static_cast<int>((rgb >> (16 - 8 * c)) & 0xFF)) > 8) return false;
    }
    return true;
  };
  auto text = [&](const uint8_t* p) { return near(p, 0xFFFFFF) || near(p, 0xFFFF00); };
  const int32_t outlineBottom = r.y + r.height - 2;
  const int32_t lastRowTop = outlineBottom - Menu().CurrentStyle().RowHeight() - 1;
  int32_t edge = 0, frameLine = 0, lastRowInk = 0;
  for (int32_t px = r.x + 2; px < r.x + r.width - 2; ++px) {
    edge += near(at(px, outlineBottom), 0x000000) ? 1 : 0;
    frameLine += near(at(px, r.y + r.height - 1), 0x5D5447) ? 1 : 0;
    for (int32_t py = lastRowTop; py < outlineBottom; ++py) lastRowInk += text(at(px, py)) ? 1 : 0;
  }
  EXPECT_EQ(edge, r.width - 4) << "the outline's bottom edge is crossed by the last row";
  EXPECT_EQ(frameLine, r.width - 4) << "the last row reaches the frame's last line";
  EXPECT_GT(lastRowInk, 10) << "the last row (Cancel) is drawn above the edge";
  // The pointer leaves the menu: it closes, and nothing was chosen.
  PointAt(r.x + r.width + 40, r.y + r.height / 2);
  EXPECT_FALSE(Menu().IsOpen());
}

TEST_F(GameViewWorld, ThePicksStampTheCratesHighlightUnderTheLocationsStyle) {
  HighlightStyleTable& styles = ProcessHighlightStyles();
  const HighlightStyleTable defaults = styles;
  for (HighlightStyle& style : styles.styles) style.mode = 0;
  const SharedRef<LocationEntity> crate = OfferedCrate();
  if (!crate) styles = defaults;
  ASSERT_TRUE(crate) << "no frame offered the crate to the pointer";
  const Aabb& bounds = TransformNode::GetWorldBounds(crate->transform);
  const Vector3 centre = (bounds.min + bounds.max) * 0.5f;
  // Only the locations' entry of the highlight styles (the fifth) lets the
  // picks stamp it; the piles' entry (the sixth) does not.
  struct Case {
    int32_t style;
    bool stamped;
  };
  for (const Case& c : {Case{-1, false}, Case{6, false}, Case{5, true}}) {
    for (HighlightStyle& style : styles.styles) style.mode = 0;
    if (c.style >= 0) styles.styles[c.style].mode = 2;
    const int32_t before = crate->frame;
    crate->frameTime = -1.0f;
    const bool pointed = PointAt(centre);
    if (!pointed) styles = defaults;
    ASSERT_TRUE(pointed) << "the crate is not in the 3-D view";
    if (!c.stamped) {
      EXPECT_EQ(crate->frame, before) << "style " << c.style;
      EXPECT_EQ(crate->frameTime, -1.0f) << "style " << c.style;
      continue;
    }
    EXPECT_GT(crate->frame, before) << "style " << c.style;
    // The squared distance from the camera to the crate's tile centre.
    const float dx = GameView().Scene().cameraX - static_cast<float>(kCrateTileX * 512 + 256);
    const float dz = GameView().Scene().cameraZ - static_cast<float>(kCrateTileZ * 512 + 256);
    EXPECT_NEAR(crate->frameTime, dx * dx + dz * dz, 0.01f * (dx * dx + dz * dz) + 1.0f);
  }
  styles = defaults;
}

// The location of variants of the test world's square (50, 50) at (36, 35)
// (tools/defgen/mapgen.py) follows player variable 12, which the game world
// sets with its variable packet 19 (id, then the value's bytes in the order
// 1 0 3 2): value 0 shows the scenery cube (106, model 1), value 1 nothing,
// any other value the textured post (109, model 2); the state sequence at
// world entry sets 5. The location is a standalone entity that changes its
// model as the server changes the variable.
TEST_F(GameViewWorld, TheServersVariableChoosesTheVariantALocationShows) {
  constexpr int32_t kVariantTileX = 50 * 64 + 36, kVariantTileZ = 50 * 64 + 35;
  WorldLocationWiring* wiring = Members().world ? Members().world->Locations() : nullptr;
  ASSERT_NE(wiring, nullptr);
  SharedRef<LocationEntity> found;
  const auto current = [&] {
    World* world = Members().world->Get();
    const MapCell* cell = world != nullptr ? &world->Cells().GetCell(50, 50) : nullptr;
    if (cell == nullptr || !cell->node) return false;
    for (const SharedRef<LocationBlock>& block : cell->node->blocks) {
      if (!block) continue;
      for (const SharedRef<LocationEntity>& e : block->standaloneEntities) {
        if (e && e->id == 108 && e->x == kVariantTileX && e->y == kVariantTileZ) found = e;
      }
    }
    return found && found->levelBuilt == found->levelWanted;
  };
  ASSERT_TRUE(client_->RunUntil(current, 60)) << "the location of variants never stood in the world";
  LocationEntity& location = *found;
  struct Case {
    int32_t value;
    int32_t shown;  // the variant's definition, -1: nothing
    int32_t model;  // the model of the variant's definition
  };
  for (const Case& c : {Case{5, 109, 2}, Case{0, 106, 1}, Case{1, -1, -1}, Case{7, 109, 2}}) {
    SCOPED_TRACE("variable 12 = " + std::to_string(c.value));
    const RenderModel* before = location.model.model.get();
    char script[32];
    std::snprintf(script, sizeof script, "19:000c0000%02x00", c.value);
    ASSERT_TRUE(client_->ServerSends(script));
    const bool changed = client_->RunUntil(
        [&] {
          const LocationEntityModel* record = wiring->entities.ModelOf(location);
          return record != nullptr && record->shownId == c.shown && !record->swapping &&
                 Inside(App()).clientMembers->playerState->VariableValue(12) == c.value;
        },
        30);
    ASSERT_TRUE(changed) << "the location never took the variant (variable "
                         << Inside(App()).clientMembers->playerState->VariableValue(12) << ", shown "
                         << (wiring->entities.ModelOf(location) ? wiring->entities.ModelOf(location)->shownId : -2)
                         << ", control packets sent " << ControlPacketsSent() << ")";
    EXPECT_EQ(location.variantId, c.shown);
    EXPECT_EQ(location.GetLocationId(), 108) << "it keeps its own id (its options and the server's name for it)";
    const LocationEntityModel* record = wiring->entities.ModelOf(location);
    ASSERT_NE(record, nullptr);
    if (c.shown == -1) {
      EXPECT_FALSE(location.model.model) << "a variant of none shows nothing";
      EXPECT_FALSE(location.FillRenderItem(RenderItemQuery{})) << "and gives no render item";
      continue;
    }
    ASSERT_TRUE(location.model.model);
    ASSERT_TRUE(record->shown);
    ASSERT_FALSE(record->shown->modelIds.empty());
    EXPECT_EQ(record->shown->modelIds[0], std::vector<int32_t>{c.model});
    EXPECT_EQ(location.currentDefinition->id, c.shown);
    EXPECT_EQ(location.baseDefinition->id, 108);
    if (c.value != 5) { EXPECT_NE(location.model.model.get(), before) << "the variant's own model is drawn"; }
  }
}


// The server's bar update for an NPC reaches the NPC's own hit display and
// the overlays draw that store's bar above it: the test world's overhead
// bar 1 (tools/defgen: a 30 x 5 fill of pure green over a background of
// pure red, staying 60000 ticks) half full shows both colours, the fill on
// the left, over the goblin's column and above its feet, and neither once
// the overlays are switched off.
TEST_F(GameViewWorld, TheServersBarUpdateIsDrawnAboveTheNpc) {
  constexpr int32_t kBar = 1;
  SharedRef<NpcActor> npc = OfferedGoblin(1024.0f, 0.0f);
  ASSERT_TRUE(npc);
  ASSERT_EQ(Members().entities->npcs.localCount, 1) << "the goblin is the one NPC the client lists";
  // Packet 7 (14 bytes after its two-byte length): the one listed NPC stays
  // with an update block, no NPC is added; the block (mask 0x04) has no hit
  // mark and one bar update: bar 1, duration 1, no start delay, from 128 to
  // 128 (the start fill plus 128, the end fill negated).
  const std::string update = "7:000e" "019fffe0" "0000" "04" "80" "81" "01" "01" "00" "00" "80";
  // The bar's definition loads on the first update that names it; until it
  // is there the store ignores the bar, so the server says it again.
  const auto barShown = [&] {
    return npc->hitDisplay && !npc->hitDisplay->bars.empty() && !npc->hitDisplay->bars[0].empty();
  };
  for (int32_t attempt = 0; attempt < 10 && !barShown(); ++attempt) {
    ASSERT_TRUE(client_->ServerSends(update));
    client_->RunUntil(barShown, 5);
  }
  ASSERT_TRUE(barShown()) << "the bar update never reached the goblin's hit display (store "
                          << static_cast<bool>(npc->hitDisplay) << ", packets sent " << ControlPacketsSent()
                          << ", NPCs listed " << Members().entities->npcs.localCount << ")";
  const BarEntry& entry = npc->hitDisplay->bars[0][0];
  EXPECT_EQ(entry.definition.id, kBar);
  EXPECT_EQ(entry.byteA, 128);
  EXPECT_EQ(entry.byteB, 128);
  EXPECT_EQ(entry.definition.fillSprite[0], 60);
  EXPECT_EQ(entry.definition.backgroundSprite[0], 61);
  EntityOverlay& overlay = *Members().entityOverlay;
  ASSERT_TRUE(client_->RunUntil([&] { return overlay.barsDrawn >= 1; }, 30)) << "the overlays never drew the bar";
  // The bar's sprites are its definition's own sprite textures: the bar
  // provider's cache holds both, placed in the texture manager's atlas.
  {
    DefinitionManager* definitions = App().DefinitionManagerOrNull();
    ASSERT_NE(definitions, nullptr);
    DefinitionRef<OverheadBarDefinition> bar = definitions->LookupAs<OverheadBarDefinition>(72, kBar);
    ASSERT_TRUE(bar);
    auto* provider = dynamic_cast<OverheadBarProvider*>(bar->Provider());
    ASSERT_NE(provider, nullptr);
    for (int32_t sprite : {60, 61}) {
      const SharedRef<SpriteEntry>& texture = provider->frontCache.Get(static_cast<uint64_t>(sprite)).ref;
      EXPECT_TRUE(IsSpriteTextureValid(texture)) << "sprite " << sprite << " is not among the bar's textures";
      if (texture) {
        EXPECT_EQ(texture->page->owner, static_cast<void*>(&Inside(App()).rendering.materialContext->Textures()))
            << "the picture is in the texture manager's sprite atlas";
        // The drawn part is the whole 30 x 5 frame.
        const AtlasSlot& slot = texture->page->slots[static_cast<size_t>(texture->slot)];
        const float side = static_cast<float>(texture->page->textureSize);
        EXPECT_EQ(std::lround(slot.du * side), 30) << "sprite " << sprite;
        EXPECT_EQ(std::lround(slot.dv * side), 5) << "sprite " << sprite;
      }
    }
  }
  ASSERT_TRUE(client_->RunUntil(CameraAtRest, 30));

  // Where the pixels of pure green and of pure red lie in one drawn frame.
  struct Box {
    int32_t count = 0, left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    void Add(int32_t x, int32_t y) {
      ++count;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  };
  const auto colours = [](Box& green, Box& red) {
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = DrawnWindow(width, height);
    ASSERT_FALSE(pixels.empty()) << "the window's frame could not begin";
    for (int32_t y = 0; y < height; ++y) {
      const int32_t glRow = height - 1 - y;
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = &pixels[(static_cast<size_t>(glRow) * static_cast<size_t>(width) + x) * 4];
        if (p[0] < 40 && p[1] > 220 && p[2] < 40) green.Add(x, y);
        if (p[0] > 220 && p[1] < 40 && p[2] < 40) red.Add(x, y);
      }
    }
  };
  Box green, red;
  colours(green, red);
  int32_t feetX = 0, feetY = 0;
  ASSERT_TRUE(ScreenPoint(npc->GetPosition(), feetX, feetY)) << "the goblin is not in the 3-D view";
  ASSERT_GT(green.count, 0) << "no fill of the bar in the window";
  ASSERT_GT(red.count, 0) << "no background of the bar in the window";
  EXPECT_LT(green.left, red.left) << "the fill starts at the bar's left";
  EXPECT_LE(green.right, red.left + 1) << "half full: the background shows to the fill's right";
  EXPECT_LT(red.bottom, feetY) << "the bar is above the goblin's feet";
  EXPECT_LT(std::abs((green.left + red.right) / 2 - feetX), 40) << "the bar is centred over the goblin";
  EXPECT_LT(red.bottom - red.top, 20) << "one bar's height";

  overlay.enabled = false;
  Box hiddenGreen, hiddenRed;
  colours(hiddenGreen, hiddenRed);
  overlay.enabled = true;
  EXPECT_EQ(hiddenGreen.count, 0) << "the green was the bar's";
  EXPECT_EQ(hiddenRed.count, 0) << "the red was the bar's";

  RemoveGoblin();
}


}  // namespace
}  // namespace hlx
