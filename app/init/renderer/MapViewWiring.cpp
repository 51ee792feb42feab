/*
 * Connects the world map to the running client: it binds a host and a script bridge for the map
 * components to find, then answers their questions from whatever client state exists at that
 * moment. The player, menu and definition queries look their source up afresh on each call,
 * because the console, entities or definitions can appear after the map is wired. An absent source
 * gives a neutral answer such as zero, false or Missing instead of an error. Definition lookups
 * keep "still loading" apart from "not there", so a caller knows whether to ask again.
 */
#include "app/init/renderer/MapViewWiring.h"

#include <algorithm>
#include <chrono>

#include "app/ClientApplication.h"
#include "app/ClientConsole.h"
#include "app/client/ClientObject.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/interfaces/MenuRuntime.h"
#include "app/init/world/PlayerVariantValues.h"
#include "app/login/LoginController.h"
#include "app/tick/Interface2D.h"
#include "definitions/DefinitionManager.h"
#include "definitions/stores/DefinitionProvider.h"
#include "definitions/types/LocationDefinition.h"
#include "definitions/types/MapElementDefinition.h"
#include "interface/HookScripts.h"
#include "interface/menu/MiniMenu.h"
#include "interface/menu/MiniMenuAction.h"
#include "ops/ClientStateOperations.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/Actor.h"

namespace hlx {

namespace {

constexpr uint32_t kMapLocationSlot = 6;
// Without the world-map colour table: black fog with a dark grey border,
// and dark grey label shadows.
constexpr uint32_t kFogFillColour = 0x000000FFu;
constexpr uint32_t kFogBorderColour = 0x202020FFu;
constexpr int32_t kNoReferenceArea = -1;

// Only a status that is present and pending means a retry can help. A null status, or one that is
// not pending although no definition came back, counts as Missing and ends the wait.
MapLookup MapLookupOf(const AssetStatus* status) {
  return status != nullptr && IsPending(*status) ? MapLookup::Pending : MapLookup::Missing;
}

}  // namespace

// parts_ is a copy of a struct of references, so client objects created later are still seen
// through it. The cache manager is the exception: its raw pointer is taken here once, for both the
// area list and the host.
MapViewWiring::MapViewWiring(const MapViewParts& parts, InterfaceRuntime& runtime)
    : parts_(parts), runtime_(runtime), areas_(parts.cache.cacheManager.get()) {
  // The host is filled before it is bound, so nothing can find it half set up. It points back into
  // this object, which therefore must not be copied or moved.
  host_.services = this;
  host_.cache = parts.cache.cacheManager.get();
  host_.areaList = &areas_;
  BindMapViewHost(&host_);
  // The world-map script operations move and zoom the map shown here.
  BindWorldMapView(&scripts_);
  BoundClientStateHosts().worldMap = &scripts_;
}

MapViewWiring::~MapViewWiring() {
  // The shared slot is cleared only while it still holds this bridge, so a binding made since by
  // another object survives.
  if (BoundClientStateHosts().worldMap == &scripts_) BoundClientStateHosts().worldMap = nullptr;
  BindWorldMapView(nullptr);
  // Unbound before Destroy, so the current-host pointer does not lead to a host being torn down.
  if (CurrentMapViewHost() == &host_) BindMapViewHost(nullptr);
  host_.Destroy();
}

DefinitionManager* MapViewWiring::Definitions() const {
  return parts_.subsystems.DefinitionManagerOrNull();
}

bool MapViewWiring::DefinitionsReady() {
  DefinitionManager* definitions = Definitions();
  return definitions != nullptr && definitions->Ready();
}

MapLookup MapViewWiring::LookupElement(int32_t id, MapElementInfo& out) {
  DefinitionManager* definitions = Definitions();
  // Range check before any lookup: 4095 is the last id looked up, while 4096 and negative ids are
  // Missing at once.
  if (definitions == nullptr || id < 0 || id >= kElementIdLimit) return MapLookup::Missing;
  const AssetStatus* status = nullptr;
  DefinitionRef<MapElementDefinition> element = definitions->LookupKind36(id, &status);
  if (!element) return MapLookupOf(status);
  // Clears what an earlier element left in a reused out. On Missing or Pending the function has
  // already returned and out is untouched.
  out = MapElementInfo{};
  out.id = id;
  out.worldMap = element->shown;
  out.name.assign(element->name.Data(), element->name.Length());
  // At most five texts are copied. An element with two fills options 0 and 1 and leaves the others
  // as the reset above made them.
  for (size_t i = 0; i < element->optionTexts.size() && i < 5; ++i) {
    out.options[i].assign(element->optionTexts[i].Data(), element->optionTexts[i].Length());
  }
  out.category = element->category;
  out.secondaryKey = element->SecondaryKey();
  out.spriteId = element->SpriteId();
  out.hoverSpriteId = element->HoverSpriteId();
  out.flashSpriteId = element->FlashSpriteId();
  out.horizontalAlign = static_cast<uint8_t>(element->HorizontalAlign());
  out.verticalAlign = static_cast<uint8_t>(element->VerticalAlign());
  out.label.assign(element->label.Data(), element->label.Length());
  out.labelSize = element->LabelSize();
  out.labelColour = element->LabelColour();
  out.labelHoverColour = element->LabelHoverColour();
  out.labelBackground = element->LabelBackground();
  out.labelBorder = element->LabelBorder();
  if (element->polygon && !element->polygon->triangles.empty()) {
    // Definitions do not change once published: one copy per element.
    auto& polygon = polygons_[id];
    // The copy is made on the first lookup and handed out again afterwards. Being shared and
    // const, it stays valid for a holder even after this map is gone.
    if (!polygon) polygon = std::make_shared<const MapElementPolygon>(*element->polygon);
    out.polygon = polygon;
  }
  return MapLookup::Ready;
}

bool MapViewWiring::StoreReady() {
  DefinitionManager* definitions = Definitions();
  return definitions != nullptr && definitions->Ready();
}

bool MapViewWiring::HasCondition(int32_t id) {
  DefinitionManager* definitions = Definitions();
  if (definitions == nullptr || id < 0 || id >= kElementIdLimit) return false;
  // A definition that is still loading also gives false, so this answer can change on a later
  // call.
  return static_cast<bool>(definitions->LookupKind36(id));
}

// The context argument is ignored; conditions are tested against the local player's state alone.
// The early returns leave result false, so the returned Test must be read first.
MapElementDefinitions::Test MapViewWiring::Evaluate(int32_t id, const void*, bool& result) {
  result = false;
  DefinitionManager* definitions = Definitions();
  if (definitions == nullptr || id < 0 || id >= kElementIdLimit) return Test::Failed;
  const AssetStatus* status = nullptr;
  DefinitionRef<MapElementDefinition> element = definitions->LookupKind36(id, &status);
  if (!element) return MapLookupOf(status) == MapLookup::Pending ? Test::Pending : Test::Failed;
  ClientMembers* members = parts_.members.get();
  PlayerStateReader* state = members != nullptr ? members->playerState.get() : nullptr;
  PlayerVariantValues values(state);
  // Without player state the evaluator gets a null pointer, not a reader wrapped around nothing.
  switch (EvaluateMapElementDefinitionCondition(*element, state != nullptr ? &values : nullptr, result)) {
    case SceneStatus::Done: return Test::Done;
    case SceneStatus::Pending: return Test::Pending;
    default: return Test::Failed;
  }
}

MapLookup MapViewWiring::LookupLocation(int32_t id, MapLocationInfo& out) {
  DefinitionManager* definitions = Definitions();
  // Unlike map elements, location ids have no upper limit here. Only three fields of out are
  // written on success, and it is not reset first.
  if (definitions == nullptr || id < 0) return MapLookup::Missing;
  const AssetStatus* status = nullptr;
  DefinitionRef<LocationDefinition> location = definitions->LookupAs<LocationDefinition>(kMapLocationSlot, id, &status);
  if (!location) return MapLookupOf(status);
  out.elementId = location->MapElementId();
  out.mapSceneId = location->MapSceneId();
  out.interaction = location->Interaction();
  return MapLookup::Ready;
}

void MapViewWiring::PointerPosition(float& x, float& y) {
  x = parts_.input.PointerX();
  y = parts_.input.PointerY();
}

int32_t MapViewWiring::ModifierBits() {
  const ClientObject* client = parts_.members ? parts_.members->clientObject.get() : nullptr;
  return client != nullptr ? client->keyboard.ModifierByte() : 0;
}

void MapViewWiring::Teleport(int32_t level, int32_t x, int32_t y) {
  // A request made while there is no console is dropped silently.
  if (parts_.console) parts_.console->console.Teleport(level, x, y);
}

bool MapViewWiring::LocalPlayer(int32_t& level, int32_t& x, int32_t& y, int32_t& rights) {
  // All four outputs are zeroed first, so a false return leaves no stale position. Rights can also
  // stay 0 on a true return, when the protocol holds no local player.
  level = x = y = rights = 0;
  // The player the world entered with: its actor in the client's player table.
  if (parts_.members == nullptr || !parts_.members->entities || !parts_.session.loginController) return false;
  const SharedRef<PlayerActor>& player =
      parts_.members->entities->players.Find(parts_.session.loginController->account.localPlayerIndex);
  if (!player) return false;
  // The rights the world login granted the account.
  if (parts_.protocol.protocolClient && parts_.protocol.protocolClient->localPlayer)
    rights = parts_.protocol.protocolClient->localPlayer->accessLevel;
  const TileCoord tile = player->GetTileCoord(false);
  level = tile.level;
  x = tile.x;
  // The scene's ground plane is x and z, so the tile's z becomes the map's y.
  y = tile.z;
  return true;
}

void MapViewWiring::AddMenuEntry(const std::string& verb, const std::string& target, int32_t action,
                                 int32_t elementId, int32_t category) {
  // The element id is passed twice with the category between. These neighbouring arguments are all
  // integers, so the compiler would not catch a swap.
  runtime_.Menu().Menu().AddEntry(verb, target, -1, FindMiniMenuAction(action), {}, -1, elementId, category, 0,
                                  elementId, false, false);
}

bool MapViewWiring::MenuHasEntries() { return !runtime_.Menu().Menu().MainList().empty(); }

void MapViewWiring::ProcessPendingClick(int32_t x, int32_t y) {
  runtime_.Menu().Menu().ProcessPendingClick(static_cast<float>(x), static_cast<float>(y));
}

void MapViewWiring::RunTrigger(int32_t triggerType, int32_t key, int32_t category, int32_t x, int32_t y) {
  runtime_.Scripts().RunTriggerScriptWithArgs(GetTriggerDescriptor(triggerType), key, category, x, y);
}

bool MapViewWiring::SendPacket(int32_t opcode, const uint8_t* body, size_t size) {
  // The bytes are copied into a vector here, so the caller's buffer is needed only during this
  // call.
  return SendGamePacket(parts_.session, opcode, std::vector<uint8_t>(body, body + size));
}

int32_t MapViewWiring::LabelFont(int32_t, int32_t) {
  return parts_.rendering.interface2D && parts_.rendering.interface2D->Font() != nullptr
             ? parts_.rendering.interface2D->FontId()
             : -1;
}

uint32_t MapViewWiring::BackgroundColour() {
  // Read through the host on every call, so the colour follows a change of area without any
  // notification.
  return host_.state && host_.state->currentArea ? host_.state->currentArea->colour : MapArea::kDefaultColour;
}

uint32_t MapViewWiring::MapColour(int32_t entry) {
  // The flag is a member set before logging, so the message appears once per wiring however often
  // colours are asked for.
  if (!noColourTableSaid_) {
    noColourTableSaid_ = true;
    Log(LogLevel::kDebug, log_tag::kClient,
        "world map: the world-map colour table is not available on this client; the fog and label "
        "shadows take fixed colours");
  }
  // Entry 1 is the fog fill; every other number, including unknown ones, gets the dark grey.
  return entry == 1 ? kFogFillColour : kFogBorderColour;
}

int32_t MapViewWiring::ElementDefinitionCount() {
  DefinitionManager* definitions = Definitions();
  const DefinitionProvider* elements = definitions != nullptr ? definitions->Provider(kMapElementSlot) : nullptr;
  if (elements == nullptr) return 0;
  // The minimum is taken unsigned before the cast, so a huge count cannot turn negative: 5000 ids
  // give 4096, 300 give 300.
  return static_cast<int32_t>(std::min<uint32_t>(elements->IdCount(), static_cast<uint32_t>(kElementIdLimit)));
}

bool MapViewWiring::MapSpriteReady(int32_t) {
  if (!noMapSpritesSaid_) {
    noMapSpritesSaid_ = true;
    Log(LogLevel::kDebug, log_tag::kClient,
        "world map: the record of the fifteen map sprites is not available on this client; the map "
        "loads without them");
  }
  // True although no sprite exists, because false would keep the map's loading waiting for
  // something that does not arrive.
  return true;
}

MapLookup MapViewWiring::LookupMapScene(int32_t, MapSceneInfo&) {
  if (!noMapScenesSaid_) {
    noMapScenesSaid_ = true;
    Log(LogLevel::kDebug, log_tag::kClient,
        "world map: the map-scene definitions are not available on this client; the map draws no "
        "scene icons");
  }
  // Missing, not Pending, so callers do not keep asking; out is left untouched.
  return MapLookup::Missing;
}

bool MapViewWiring::RestrictedElementsAllowed() {
  if (!noRestrictedFlagsSaid_) {
    noRestrictedFlagsSaid_ = true;
    Log(LogLevel::kDebug, log_tag::kClient,
        "world map: the player's and the world's restricted-element flags are not available on this "
        "client; restricted elements are left out");
  }
  return false;
}

int32_t MapViewWiring::ReferenceAreaId() {
  if (!noReferenceAreaSaid_) {
    noReferenceAreaSaid_ = true;
    Log(LogLevel::kDebug, log_tag::kClient,
        "world map: the reference area is not available on this client; no area is the reference area");
  }
  return kNoReferenceArea;
}

bool MapViewWiring::RevealAll() { return parts_.runOptions.revealAll != 0; }

int64_t MapViewWiring::NowMs() {
  // The steady clock does not jump when the system time is changed. Its starting point is
  // arbitrary, so only differences between two readings mean anything.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace hlx
