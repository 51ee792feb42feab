// Owns: the world map's area list, view host and script bridge (held by the interface runtime).
// Binds: the definitions, pointer, option menu, trigger scripts and game connection to the map components.
// Order: made with the interface runtime (client init step 11), bound for its lifetime.
//
// MapViewWiring: the world map's client side -- the area list over the
// client's cache, the map view host that the map components share, and the
// services they use (definitions, pointer, option menu, trigger scripts,
// the game connection), bound for the interface runtime's lifetime.
//
// The local player is the actor the world login named, at its tile, with
// the rights the login granted; the modifier keys are the client object's,
// and a privileged player's teleport goes through the developer console.
// The map's background is the shown area's colour; the reveal-all switch
// is the client's. What the client does not keep yet is answered as
// absent: the map-scene definitions (no icons) and the label font table
// (every label in the interface's default font); the world-map colour
// table and the reference area are not available (fixed fog colours, no
// reference area; each said once at debug level).
//
// It also binds the world-map script operations to the map shown, through
// a MapViewScriptBridge whose changes are applied before each update and
// draw of the map components.
//
// It is given the parts of the application it reads (MapViewParts, which
// outlive it); the game packets go out through the sign-in session's
// connection. Owned by the interface runtime; main thread only.
#pragma once

#include <memory>
#include <unordered_map>

#include "interface/mapview/MapAreaList.h"
#include "interface/mapview/MapViewState.h"
#include "ops/MapViewScriptBridge.h"

namespace hlx {

class ClientConsole;
class DefinitionManager;
class InputSink;
class InterfaceRuntime;
struct ClientCacheUpdate;
struct ClientGameProtocol;
struct ClientMembers;
struct ClientRendering;
struct ClientRunOptions;
struct ClientSignInSession;
struct TickSubsystems;

// What the world map reads of the client: the cache part (its cache manager,
// taken when the wiring is made), the tick subsystems' definitions, the
// client init's objects (the player's variables, the client object's
// modifiers, the entity tables), the input sink's pointer, the developer
// console (made later, looked up when a teleport is asked for), the sign-in
// session and the game protocol (the local player and its rights), the
// rendering part's font and the run options (debug lines, reveal-all).
struct MapViewParts {
  const ClientCacheUpdate& cache;
  const TickSubsystems& subsystems;
  const std::unique_ptr<ClientMembers>& members;
  const InputSink& input;
  const std::unique_ptr<ClientConsole>& console;
  const ClientSignInSession& session;
  const ClientGameProtocol& protocol;
  const ClientRendering& rendering;
  const ClientRunOptions& runOptions;
};

class MapViewWiring final : public MapViewServices, private MapElementDefinitions {
 public:
  // Elements with ids from this on are not shown.
  static constexpr int32_t kElementIdLimit = 4096;
  static constexpr uint32_t kMapElementSlot = 36;  // the map-element kind's definition slot

  MapViewWiring(const MapViewParts& parts, InterfaceRuntime& runtime);
  ~MapViewWiring() override;
  MapViewWiring(const MapViewWiring&) = delete;
  MapViewWiring& operator=(const MapViewWiring&) = delete;

  MapViewHost& Host() { return host_; }
  MapAreaList& Areas() { return areas_; }

  bool DefinitionsReady() override;
  // The map-element kind's id count (0 without its store), at most kElementIdLimit.
  int32_t ElementDefinitionCount() override;
  MapLookup LookupElement(int32_t id, MapElementInfo& out) override;
  // The definitions' display conditions for the local player's variables.
  MapElementDefinitions& ElementConditions() override { return *this; }
  MapLookup LookupLocation(int32_t id, MapLocationInfo& out) override;
  // No map-scene definition kind is decoded by this client: not available
  // (said once at debug level), the map draws no scene icons.
  MapLookup LookupMapScene(int32_t id, MapSceneInfo& out) override;
  // The definition manager's record of the fifteen map sprites is not
  // kept by this client: not available (said once at debug level), the
  // loading takes none and goes on.
  bool MapSpriteReady(int32_t index) override;
  void PointerPosition(float& x, float& y) override;
  // The client object's held modifiers (ClientKeyboardState::ModifierByte).
  int32_t ModifierBits() override;
  bool LocalPlayer(int32_t& level, int32_t& x, int32_t& y, int32_t& rights) override;
  // Neither the player's record flag nor the world's flag for restricted
  // map elements is kept by this client: not available (said once at debug
  // level), restricted elements are left out.
  bool RestrictedElementsAllowed() override;
  void AddMenuEntry(const std::string& verb, const std::string& target, int32_t action, int32_t elementId,
                    int32_t category) override;
  bool MenuHasEntries() override;
  void ProcessPendingClick(int32_t x, int32_t y) override;
  void RunTrigger(int32_t triggerType, int32_t key, int32_t category, int32_t x, int32_t y) override;
  // Through the developer console's teleport command.
  void Teleport(int32_t level, int32_t x, int32_t y) override;
  bool SendPacket(int32_t opcode, const uint8_t* body, size_t size) override;
  int64_t NowMs() override;
  // The shown area's colour (black without an area).
  uint32_t BackgroundColour() override;
  // The definitions carry no world-map colour table this client can read:
  // the fog fills black with a dark grey border and label shadows are dark
  // grey, said once at debug level.
  uint32_t MapColour(int32_t entry) override;
  // What the compared integer denotes is not known to this client: no area
  // is the reference area (said once at debug level).
  int32_t ReferenceAreaId() override;
  // The client's reveal-all switch (the run options' revealAll).
  bool RevealAll() override;
  void ApplyScriptChanges() override { scripts_.Apply(); }
  // Every size class and zoom level: the interface's default font (-1 while it is not loaded).
  int32_t LabelFont(int32_t sizeClass, int32_t level) override;
  MapViewScriptBridge& Scripts() { return scripts_; }

 private:
  // MapElementDefinitions: every loaded element definition carries its
  // display condition (unset ranges always hold).
  bool StoreReady() override;
  bool HasCondition(int32_t definitionId) override;
  Test Evaluate(int32_t definitionId, const void* context, bool& result) override;
  // The definition manager of the definitions stage; null before it.
  DefinitionManager* Definitions() const;
  const MapViewParts parts_;
  InterfaceRuntime& runtime_;
  MapAreaList areas_;
  MapViewHost host_;
  MapViewScriptBridge scripts_;
  std::unordered_map<int32_t, std::shared_ptr<const MapElementPolygon>> polygons_;
  bool noColourTableSaid_ = false;
  bool noReferenceAreaSaid_ = false;
  bool noMapScenesSaid_ = false;
  bool noMapSpritesSaid_ = false;
  bool noRestrictedFlagsSaid_ = false;
};

}  // namespace hlx
