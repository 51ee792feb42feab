// Owns: the minimap services and their render-target pool (held by the interface runtime).
// Binds: the minimap state, 2-D renderer, camera and option menu to the minimap components.
// Order: made when the interface runtime (client init step 11) is first asked for its minimap.
//
// MinimapRuntime: the minimap's services in the running client -- the
// client's minimap state and markers, the one 2-D renderer and main render
// context, a render-target pool of its own for the minimap targets, the
// local player's actor and the active camera, and for the minimap input the
// option menu, the interface manager's pointer, wheel and selection.
//
// The squares are the world's map cells, answered by MinimapWorldSquares
// over the client's current world: a square is drawn from above as its
// scene node's level geometry, by the client's scene renderer through the
// minimap view's pass. A square's location
// placements come with their location definitions' map icon, map scene and
// door flag and the level of the location block standing on their tile; map
// icons and map-scene sprites are sprites of the client's sprite images.
// The marker sprite groups are sheets of the default graphics set: dots
// slot 4, hint icons slot 5, hint arrows slot 6, the destination flag
// slot 8 (slot 3 is the compass). The players shown are the player table's
// actors (the local player, and friends by their contact flag); the
// characters are the NPC table's actors with a loaded character definition;
// the listed objects are the ground-item piles.
//
// It is the client's minimap view for the client state and the location
// changes (ClientMembers::minimap): a state change queues every square
// again, a location change the squares around it.
//
// A square's location objects (its blocks' merged batches and single
// locations) are drawn with its scene through the minimap view's pass.
//
// Not available on this client (it says so once at debug level): the
// object-cache regions with their chunk placements (the squares'
// placements give the map icons), and the minimap configuration's
// destination-flag offsets. Owned by the interface runtime, which
// hands it to the components; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/client/StateObservers.h"
#include "app/init/renderer/MinimapWorldSquares.h"
#include "core/containers/SharedRef.h"
#include "interface/minimap/MinimapMarkers.h"
#include "interface/minimap/MinimapServices.h"
#include "renderer/minimap/MinimapWorld.h"

namespace hlx {

class InterfaceManager;
class LocationDefinition;
class DefinitionManager;
class GlobalRTManager;
class MiniMenu;
struct ClientGameProtocol;
struct ClientMembers;
struct ClientRendering;
struct ClientRunOptions;
struct TickSubsystems;

// What the minimap reads of the client, given when it is made (parts of the
// application, which outlive it): the client init's objects (the minimap
// state, the world, the entities, the camera, the player's variables, the
// ground items), the rendering part's 2-D layer, the tick subsystems' scene
// renderer and definitions, the game protocol's component properties and the
// run options (debug lines).
struct MinimapClientParts {
  const std::unique_ptr<ClientMembers>& members;
  const ClientRendering& rendering;
  const TickSubsystems& subsystems;
  const ClientGameProtocol& protocol;
  const ClientRunOptions& runOptions;
};

class MinimapRuntime final : public MinimapServices,
                             public MinimapMarkerSource,
                             public MinimapWorld,
                             public MinimapRefreshView {
 public:
  // Becomes the client's minimap (its MinimapState's view) until destroyed.
  MinimapRuntime(const MinimapClientParts& parts, InterfaceManager& manager, MiniMenu& menu, const int32_t& ticks);
  ~MinimapRuntime() override;

  // MinimapRefreshView: both wait in the markers for the minimap's next draw.
  void Refresh() override { markers_.refreshRequest = true; }
  void LocationChanged(int32_t tileX, int32_t tileY) override { markers_.LocationChanged(tileX, tileY); }

  // MinimapServices
  MinimapMarkers* Markers() override { return &markers_; }
  MinimapMarkerSource* MarkerSource() override { return this; }
  MinimapWorld* World() override { return this; }
  Renderer2D* Renderer() override;
  RenderContext* Context() override;
  std::shared_ptr<GlobalRTManager> Targets() override;
  // The client's scene renderer (null before it is built).
  SceneRenderer* SquareRenderer() override;
  // The render device's shader level (2 legacy, 3 modern); without a device
  // no minimap target is made, and the legacy level is answered.
  int32_t CapabilityLevel() override;
  // The client world's ground of the level at (x, z); 0 while that ground is
  // not built or the point lies outside the world.
  float GroundHeight(int32_t level, int32_t x, int32_t z) override;
  bool HasWorld() override;
  bool SceneReady() override { return HasWorld(); }
  bool LocalPlayer(MinimapPlayerPlace& place) override;
  bool CameraFocus(float& x, float& y, float& z) override;
  bool CameraYaw(float& yaw) override;
  uint64_t FrameTimeMs() override;
  uint32_t TickCount() override { return static_cast<uint32_t>(ticks_); }
  MiniMenu* Menu() override { return &menu_; }
  void PointerPosition(float& x, float& y) override;
  int32_t WheelSteps() override;
  MenuSelection Selection() override;
  bool SelectedComponentObject(int32_t& objectId) override;
  void CancelSelection() override;

  // MinimapWorld
  MinimapSquareInfo Square(int32_t cellX, int32_t cellY) override;
  int32_t TileFlags(int32_t plane, int32_t tileX, int32_t tileY) override;
  MapSquareSceneNode* SquareScene(int32_t cellX, int32_t cellY) override;
  void Placements(int32_t cellX, int32_t cellY, std::vector<MinimapPlacement>& out) override;
  void SquareLocations(int32_t cellX, int32_t cellY, std::vector<SceneNode*>& out) override;
  bool ChunkPlacements(int32_t cellX, int32_t cellY, std::vector<MinimapChunkPlacement>& out) override;
  MinimapLoad FindRegionAt(int32_t tileX, int32_t tileY, MinimapRegion& out) override;
  // The definitions are loaded and hold the map-element kind.
  bool MapElementsLoaded() override;
  bool ElementBounds(int32_t elementId, MinimapElementBounds& out) override;
  bool MarkerSprite(int32_t group, int32_t element, MinimapSprite& out) override;
  // The icon of the element's variant that the player's variables select;
  // false (nothing drawn) while the element's variable conditions are not met
  // or the variant chosen is none.
  bool ElementSprite(int32_t elementId, MinimapSprite& out) override;
  // The shown element's sprite and alignments, or its polygon.
  bool MapElement(int32_t elementId, MinimapElement& out) override;
  bool SceneSprite(int32_t spriteId, MinimapSprite& out) override;

  // The default graphics slot of each marker group (dots, hint icons, hint
  // arrows, flags).
  static constexpr int32_t kMarkerSlots[4] = {4, 5, 6, 8};

  // MinimapMarkerSource
  // The ground-item piles, at their nodes' positions.
  void Objects(std::vector<MinimapObjectEntry>& out) override;
  void Players(std::vector<MinimapPlayerEntry>& out) override;
  // The NPC table's actors; one with a character definition counts as marked
  // for the minimap (the definitions' minimap and active bytes are not told
  // apart from their other values yet), with no map icon of its own.
  void Characters(std::vector<MinimapCharacterEntry>& out) override;
  bool IsFriend(const std::string& displayName) override;
  // The hint slots' icons: kind, target and the icon's place.
  void Hints(std::vector<MinimapHintEntry>& out) override;
  uint32_t Tick() override { return static_cast<uint32_t>(ticks_); }
  // The definitions carry no minimap configuration record this client can
  // read: the flag is drawn at its own anchor (0, 0), said once.
  void FlagOffsets(int32_t& first, int32_t& second) override;
  // The local player reached the flag: the walk's destination marker goes too.
  void OnFlagReached() override;

 private:
  // The squares over the client's current world.
  MinimapWorldSquares& Squares();
  // A sprite image of the client's sprites as the minimap draws it.
  bool SpriteOf(int32_t spriteId, MinimapSprite& out);
  // Says once, at debug level, that `what` is not available on this client.
  void NotAvailable(bool& said, const char* what);
  // The definition manager of the definitions stage; null before it.
  DefinitionManager* Definitions() const;

  // The location definitions a square's placements showed, held while the
  // minimap may ask for that square again: the definitions' sweep drops what
  // only their store holds, and a square the minimap has not finished is
  // asked for at every try, which would decode them again each time.
  struct HeldSquare {
    const MapSquareNode* node = nullptr;  // the square's node when asked (null: a free slot)
    uint64_t lastAsked = 0;
    std::vector<SharedRef<LocationDefinition>> definitions;
  };
  // Room for every square the largest draw distance builds (5 x 5) and the
  // ring the minimap may still show: a square asked after them takes the
  // slot asked least recently.
  static constexpr size_t kHeldSquares = 49;
  // The held slot for the square's node, emptied for it when it was
  // another's; all are emptied when the definitions' provider changed (a
  // reset), whose retired set their definitions would keep alive.
  HeldSquare& HeldFor(const MapSquareNode* node, const void* provider);

  const MinimapClientParts parts_;
  InterfaceManager& manager_;
  MiniMenu& menu_;
  const int32_t& ticks_;
  MinimapMarkers markers_;
  MinimapWorldSquares squares_;
  std::vector<std::string> friends_;  // names of the players shown as friends, from the last Players
  std::shared_ptr<GlobalRTManager> targets_;  // made once the render device is there
  std::array<HeldSquare, kHeldSquares> held_;
  const void* heldProvider_ = nullptr;  // the provider the held definitions came from
  uint64_t heldAsks_ = 0;
  bool noRegionsSaid_ = false;
  bool noFlagOffsetsSaid_ = false;
};

}  // namespace hlx
