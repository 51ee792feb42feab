// Owns: ClientGameSceneView and ClientGameView (held by the interface runtime).
// Binds: the camera, the world's ground and the menu runtime to the game view services.
// Order: made when the interface runtime (client init step 11) is first asked for its game view.
//
// The game view's services over the running client.
//
// ClientGameSceneView is the game scene view: the box the game view gives
// it, the camera's view and projection of the last world frame, the ground
// of the client's world for the ground pick, and the pickable entities:
// the candidates of the last drawn frame's pick walk (CollectPicks: from
// the scene's root over the nodes that frame's main view saw, each actor's,
// ground-item pile's and location's pick shape projected with its camera,
// on the local player's level), each as an ActorMenuEntity, a
// PileMenuEntity or a LocationMenuEntity (locations whose definitions name
// options). The NPCs' and locations' options come from their loaded
// definitions.
//
// ClientGameView implements GameViewServices: the active game view and the
// game-view mode on the interface manager (the world update around the
// local player stays with the tick's world step), the scene run through the
// world view frame
// (DrawClientWorldView) between two 2-D passes, the entity overlays and
// the destination markers' sprites, and the world options under the
// pointer through the menu runtime.
//
// Owned by the InterfaceRuntime; it is given the parts of the application
// it reads (GameViewParts), the manager and the menu runtime, which outlive
// it, and hands those parts on to the world view's frame, the world menu's
// entities and the overlays' draws. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/init/world/WorldMenuEntities.h"
#include "core/containers/ReusedNodeMap.h"
#include "app/init/world/WorldViewWiring.h"
#include "interface/GameViewServices.h"
#include "interface/menu/MenuWorld.h"
#include "scene/picking/PointerPicking.h"

namespace hlx {

class InterfaceManager;
class MenuRuntime;
struct ClientRendering;

// What the game view reads of the client: what its world view's frame reads
// (the client init's objects, the sign-in session, the game protocol, the
// tick subsystems, the settings, the run options, the cache and the client
// state), and the rendering part (the 2-D layer, the frame renderer's
// highlight switches).
struct GameViewParts : WorldViewParts {
  const ClientRendering& rendering;
};

class ClientGameSceneView final : public MenuSceneView {
 public:
  explicit ClientGameSceneView(const GameViewParts& parts) : parts_(parts) { spare_.reserve(kSpareActors); }
  bool GroundHeight(int32_t level, float x, float z, float& height) const override;
  bool RaisesLevel(int32_t tileX, int32_t tileZ) const override;
  // Takes the last world frame's matrices and makes the pickables anew
  // from the entity tables; false while no frame has been built.
  bool Refresh();
  // Takes the last world frame's matrices only.
  bool RefreshView();
  // The frame's pick walk, after the world view drew into a view of the
  // size: the pick shapes of the nodes the frame's main view saw, anew,
  // and the frame's candidates (none when it drew no main view).
  void CollectPicks(int32_t width, int32_t height);
  // The candidates of the last frame's pick step.
  const PickFrame& Picks() const { return picks_; }
  // Forgets them (no frame drawn the world).
  void ClearPicks() { picks_.candidates.clear(); }
  // The world went (the client left it): every list of its entities is
  // emptied, so that none of its actors outlives the tables that own them
  // while the view is not refreshed (at the login screen it never is).
  void Forget();
  // How many actors' entities are kept from refresh to refresh.
  size_t KeptActors() const { return kept_.map.size(); }
  // How many entities of actors that left wait for the next that arrive.
  size_t SpareActors() const { return spare_.size(); }
  // The bound of those: well above the actors a crowd brings into view
  // between two refreshes (a tick's), so a crowd walking in and out of view
  // makes no entity, while a view emptied at once keeps no more than that.
  static constexpr size_t kSpareActors = 256;

 private:
  // An actor's entity, kept from one refresh to the next while the actor
  // stays in its table: the menu is made again every tick, and a crowd
  // would otherwise cost an entity, its options and its name per actor per
  // tick. What the entity shows (name, options, highlight stamp) is taken
  // again at each refresh.
  struct KeptActor {
    SharedRef<ActorMenuEntity> entity;
    SharedRef<MenuWorldEntity> shared;            // the same entity, as the lists hold it
    std::unique_ptr<MenuNpcDefinition> options;  // an NPC's options (null: none yet)
    uint32_t refresh = 0;                         // the last refresh that met the actor
  };
  // The entity of `actor` for this refresh, kept or made.
  KeptActor& KeepActor(const SharedRef<Actor>& actor, const ActorHighlightStamp& stamp);
  // An actor's own identity: its kind (NPC or player) and its server index.
  // A node's address is not one: a freed actor's block is handed to the
  // next node made, which could then be taken for the actor that left.
  static uint64_t ActorKey(const Actor& actor);

  const GameViewParts parts_;
  ReusedNodeMap<uint64_t, KeptActor, kSpareActors> kept_;  // by ActorKey
  // The entities (and options) of actors that left, which nothing else
  // held: the next actors that arrive take them, reset to show only their
  // own. They hold no actor.
  std::vector<KeptActor> spare_;
  // This refresh's kept entities by their actor's node, for the pick
  // candidates: every node in it is held by its entity until the next
  // refresh makes the index anew. A list sorted by node once filled, which
  // keeps its room from refresh to refresh (a crowd is hundreds a tick).
  std::vector<std::pair<const SceneNode*, const KeptActor*>> byNode_;
  // The kept entity of a node in this refresh's index, null if none.
  const KeptActor* KeptByNode(const SceneNode* node) const;
  uint32_t refresh_ = 0;  // counts the refreshes
  MenuLocationDefinitions locations_;                     // the location pickables' options
  PickFrame picks_;
};

class ClientGameView final : public GameViewServices {
 public:
  ClientGameView(const GameViewParts& parts, InterfaceManager& manager, MenuRuntime& menu)
      : parts_(parts), manager_(manager), menu_(menu), scene_(parts) {}

  void SetActiveGameView(const SharedRef<Component>& view) override;
  bool WorldUpdateHeld() override;
  void UpdateWorldAroundPlayer() override;
  void SetSceneBox(int32_t x, int32_t y, int32_t width, int32_t height) override;
  bool CameraViewSize(int32_t& width, int32_t& height) override;
  bool MenuOpen() override;
  void ResetMouseOver() override;
  bool PointerPosition(float& x, float& y) override;
  void AddWorldOptions(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void InsertPendingEntries() override;
  int32_t GameViewMode() override;
  bool HasScene() override;
  void ClearSceneDrawn() override;
  bool WorldLoaded() override;
  void DrawScene(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void FlushQuads() override;
  void DrawEntityOverlays(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void MarkDrawn() override;

  ClientGameSceneView& Scene() { return scene_; }
  // Whether the scene ran since the last call.
  bool TakeWorldDrawn() {
    const bool drawn = worldDrawn_;
    worldDrawn_ = false;
    return drawn;
  }
  // The client's override of the runtime's world-update hold.
  bool holdOverride = false;
  // How many destination-marker sprites the last overlay pass drew.
  int32_t destinationSpritesDrawn = 0;
  // How many hint icons it drew.
  int32_t hintIconsDrawn = 0;
  // How many of the server's tile texts it drew.
  int32_t tileTextsDrawn = 0;

 private:
  const GameViewParts parts_;
  InterfaceManager& manager_;
  MenuRuntime& menu_;
  ClientGameSceneView scene_;
  bool worldDrawn_ = false;
};

// Whether a game view (the interface runtime's) ran the world view in this
// frame's interface draw.
bool WorldViewDrawnThisFrame(const TickSubsystems& subsystems);

// The entities' frame (ClientEntities::UpdateFrame) with what the actors'
// outlines read of the client: the world's three highlight switches -- the
// renderer's and the scene's entity-highlight flags (both the
// "EntityHighlights" setting's) and whether the renderer's object highlight
// pass can draw -- and the tick the pointer picking stamps with (the
// interface runtime's). The entities are the client init's.
void UpdateClientEntityFrame(ClientMembers* members, const ClientRendering& rendering,
                             const TickSubsystems& subsystems);
// Only the three switches, from the client as it is now.
void RefreshClientHighlightSwitches(ClientMembers* members, const ClientRendering& rendering,
                                    const TickSubsystems& subsystems);

// The entity overlays over the game view's rectangle (the client's
// EntityOverlay over the entity tables).
void DrawClientEntityOverlays(const std::unique_ptr<ClientMembers>& members, const ClientRendering& rendering,
                              ClientGameSceneView& scene, int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace hlx
