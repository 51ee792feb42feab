/*
 * Gathers what the minimap draws and reacts to from the running client's actors, camera,
 * definitions, sprites and map cells. Queries reach those through parts_ at call time, and where
 * one is missing they answer with an empty list, false, null or a neutral value. Square queries go
 * through Squares(), which points squares_ at the current world first. Players() also fills
 * friends_, which IsFriend() then searches, so friend answers are as fresh as the last Players()
 * call. Placements() keeps the location definitions it used alive in held_ between calls.
 */
#include "app/init/renderer/MinimapRuntime.h"

#include "app/parts/GameProtocol.h"
#include "app/parts/Rendering.h"
#include "app/parts/RunOptions.h"
#include "app/tick/TickSubsystems.h"
#include "app/FrameClock.h"
#include "app/init/ClientInit.h"
#include "app/init/definitions/DefinitionWiring.h"
#include "app/init/world/PlayerVariantValues.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "app/init/world/WorldLocationWiring.h"
#include "definitions/types/LocationDefinition.h"
#include "definitions/types/MapElementDefinition.h"
#include "protocol/ProtocolClient.h"
#include "text/DefaultGraphicsSet.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
#include "app/tick/Interface2D.h"
#include "camera/CameraSystem.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/CharacterDefinition.h"
#include "interface/CameraControl.h"
#include "interface/InterfaceManager.h"
#include "interface/menu/MiniMenu.h"
#include "render/gl/RenderDevice.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "render/targets/GlobalRTManager.h"
#include "text/Renderer2D.h"
#include "world/update/World.h"

namespace hlx {

namespace {

constexpr uint32_t kMinimapCharacterKind = 9;    // the character definitions' kind slot
constexpr uint32_t kMinimapMapElementKind = 36;  // the map-element definitions' kind slot
constexpr int32_t kLegacyCapabilityLevel = 2;    // a device without a modern shading language

}  // namespace

MinimapRuntime::MinimapRuntime(const MinimapClientParts& parts, InterfaceManager& manager, MiniMenu& menu,
                               const int32_t& ticks)
    : parts_(parts), manager_(manager), menu_(menu), ticks_(ticks) {
  // The link is made only if the minimap state already exists here; nothing later in this class
  // sets it.
  if (parts_.members && parts_.members->minimap) parts_.members->minimap->view = this;
}

MinimapRuntime::~MinimapRuntime() {
  ClientMembers* m = parts_.members.get();
  // The view is cleared only while it still points here, so a runtime that took it over in the
  // meantime keeps it. Without the clearing, the minimap state would go on calling a destroyed
  // object.
  if (m != nullptr && m->minimap && m->minimap->view == this) m->minimap->view = nullptr;
}

Renderer2D* MinimapRuntime::Renderer() {
  return parts_.rendering.interface2D ? parts_.rendering.interface2D->Renderer() : nullptr;
}

RenderContext* MinimapRuntime::Context() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->MainContext() : nullptr;
}

SceneRenderer* MinimapRuntime::SquareRenderer() { return ClientRenderer(parts_.subsystems); }

DefinitionManager* MinimapRuntime::Definitions() const {
  return parts_.subsystems.DefinitionManagerOrNull();
}

std::shared_ptr<GlobalRTManager> MinimapRuntime::Targets() {
  // The pool is made at the first call that finds a device. Until then the answer is null and the
  // next call tries again; once made, the same pool is answered for the runtime's whole life.
  if (!targets_ && RenderDevice::Get() != nullptr) targets_ = std::make_shared<GlobalRTManager>();
  return targets_;
}

int32_t MinimapRuntime::CapabilityLevel() {
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->capabilities.shaderLevel : kLegacyCapabilityLevel;
}

float MinimapRuntime::GroundHeight(int32_t level, int32_t x, int32_t z) {
  const ClientMembers* m = parts_.members.get();
  const class World* world = m != nullptr && m->world ? m->world->Get() : nullptr;
  int32_t height = 0;
  // A ground that really lies at 0 and a ground that cannot be read give the same answer, so
  // callers cannot tell them apart from the result.
  if (world == nullptr || !world->GroundHeightAt(level, x, z, height)) return 0.0f;
  return static_cast<float>(height);
}

bool MinimapRuntime::HasWorld() {
  const ClientMembers* m = parts_.members.get();
  // This asks the world held by the entities, while GroundHeight() and Squares() take theirs from
  // the members' own world holder. SceneReady() repeats this answer.
  return m != nullptr && m->entities && m->entities->world && m->entities->world->HasCurrentWorld();
}

bool MinimapRuntime::LocalPlayer(MinimapPlayerPlace& place) {
  ClientMembers* m = parts_.members.get();
  if (m == nullptr || !m->entities) return false;
  bool found = false;
  m->entities->players.ForEach([&](const SharedRef<PlayerActor>& actor, int32_t) {
    // The callback has no way to end the walk, so found makes it pass over the remaining actors:
    // the first local actor wins. When there is none, place is left untouched and false is
    // returned.
    if (found || !actor || !actor->isLocal) return;
    found = true;
    place.level = actor->level;
    place.x = actor->tickPosition[0];
    place.y = actor->tickPosition[1];
    place.z = actor->tickPosition[2];
    place.size = actor->size;
  });
  return found;
}

bool MinimapRuntime::CameraFocus(float& x, float& y, float& z) {
  ClientMembers* m = parts_.members.get();
  if (m == nullptr || !m->cameraSystem) return false;
  CameraController& controller = m->cameraSystem->Active();
  Vector3 focus;
  // The focus is asked for only once the controller is ready, and x, y and z are written only
  // after both checks pass, so a caller's old values survive a false answer.
  if (!controller.IsReady() || !controller.GetFocusPosition3f(focus)) return false;
  x = focus.x;
  y = focus.y;
  z = focus.z;
  return true;
}

bool MinimapRuntime::CameraYaw(float& yaw) {
  ClientMembers* m = parts_.members.get();
  return CameraControl::GetYaw(m != nullptr ? m->cameraSystem.get() : nullptr, yaw);
}

uint64_t MinimapRuntime::FrameTimeMs() { return GetFrameClock().frameTimeMs; }

void MinimapRuntime::PointerPosition(float& x, float& y) {
  x = manager_.Input().pointerX;
  y = manager_.Input().pointerY;
}

int32_t MinimapRuntime::WheelSteps() { return manager_.WheelSteps(); }

MenuSelection MinimapRuntime::Selection() { return menu_.Host().Selection(); }

bool MinimapRuntime::SelectedComponentObject(int32_t& objectId) {
  // objectId is written only while the selected component still exists; on false it keeps whatever
  // the caller had in it.
  if (!menu_.Host().SelectedComponentExists()) return false;
  objectId = manager_.SelectedObject();
  return true;
}

void MinimapRuntime::CancelSelection() { menu_.Host().CancelSelection(); }

MinimapWorldSquares& MinimapRuntime::Squares() {
  ClientMembers* m = parts_.members.get();
  // Set again at every call, so a replaced world is seen by the very next query. With no world the
  // pointer is null, and the squares then answer as if every cell lay outside the grid.
  squares_.world = m != nullptr && m->world ? m->world->Get() : nullptr;
  return squares_;
}

MinimapSquareInfo MinimapRuntime::Square(int32_t cellX, int32_t cellY) { return Squares().Square(cellX, cellY); }

int32_t MinimapRuntime::TileFlags(int32_t plane, int32_t tileX, int32_t tileY) {
  return Squares().TileFlags(plane, tileX, tileY);
}

MapSquareSceneNode* MinimapRuntime::SquareScene(int32_t cellX, int32_t cellY) {
  return Squares().SquareScene(cellX, cellY);
}

void MinimapRuntime::Players(std::vector<MinimapPlayerEntry>& out) {
  out.clear();
  // Cleared before the early return as well, so names from an earlier world do not linger as
  // friends once the entities are gone.
  friends_.clear();
  ClientMembers* m = parts_.members.get();
  if (m == nullptr || !m->entities) return;
  m->entities->players.ForEach([&](const SharedRef<PlayerActor>& actor, int32_t) {
    if (!actor) return;
    MinimapPlayerEntry e;
    e.isLocal = actor->isLocal;
    e.level = actor->level;
    e.x = actor->tickPosition[0];
    e.y = actor->tickPosition[1];
    e.z = actor->tickPosition[2];
    e.displayName = actor->name;
    // The contact flag marks the local player and the players on the friends list.
    if (actor->contactFlag && !actor->isLocal) friends_.push_back(actor->name);
    out.push_back(e);
  });
}

void MinimapRuntime::Characters(std::vector<MinimapCharacterEntry>& out) {
  out.clear();
  ClientMembers* m = parts_.members.get();
  if (m == nullptr || !m->entities) return;
  DefinitionManager* definitions = Definitions();
  // Worked out once for the whole walk. It also guards the pointer: the lookup below runs only
  // when loaded is true, which implies that definitions is not null.
  const bool loaded = definitions != nullptr && definitions->Ready();
  // Walked by reference: the table's callable then holds it without a heap block.
  const auto eachNpc = [&](const SharedRef<NpcActor>& npc) {
    if (!npc) return;
    MinimapCharacterEntry e;
    e.level = npc->level;
    e.x = npc->tickPosition[0];
    e.y = npc->tickPosition[1];
    e.z = npc->tickPosition[2];
    // The actor is listed even when this comes out false, as it does for a negative id, for
    // definitions that are not ready and for a lookup that finds nothing.
    e.hasDefinition = loaded && npc->definitionId >= 0 &&
                      static_cast<bool>(definitions->LookupAs<CharacterDefinition>(kMinimapCharacterKind,
                                                                                     npc->definitionId));
    // Both flags are set for every listed actor, with or without a definition, so of these marks
    // only hasDefinition differs from one actor to the next.
    e.minimapFlag = e.activeFlag = true;
    e.mapIconId = -1;
    out.push_back(e);
  };
  m->entities->npcs.ForEach(std::cref(eachNpc));
}

void MinimapRuntime::Hints(std::vector<MinimapHintEntry>& out) {
  out.clear();
  ClientMembers* m = parts_.members.get();
  if (m == nullptr || !m->entities) return;
  ClientEntities& e = *m->entities;
  for (const auto& icon : e.sceneObjects.hints.icons) {
    // Empty slots are skipped, so an entry's index in out is not its hint slot number.
    if (!icon) continue;
    MinimapHintEntry h;
    h.type = icon->request.targetKind;
    h.targetIndex = icon->request.targetIndex;
    // Kind 1 looks its target up among the NPCs and kind 10 among the players. For an index of -1,
    // or another kind, no lookup is made and targetExists keeps its default.
    if (h.type == 1 && h.targetIndex != -1) h.targetExists = static_cast<bool>(e.npcs.Find(h.targetIndex));
    if (h.type == 10 && h.targetIndex != -1) h.targetExists = static_cast<bool>(e.players.Find(h.targetIndex));
    const Vector3 p = icon->GetPosition();
    h.x = p.x;
    h.y = p.y;
    h.z = p.z;
    h.spriteIndex = icon->request.icon;
    out.push_back(h);
  }
}

bool MinimapRuntime::IsFriend(const std::string& displayName) {
  // The match is exact and case-sensitive, against the names the last Players() call collected.
  // Before the first such call the list is empty and the answer is false.
  for (const std::string& name : friends_) {
    if (name == displayName) return true;
  }
  return false;
}

void MinimapRuntime::FlagOffsets(int32_t& first, int32_t& second) {
  first = second = 0;
  NotAvailable(noFlagOffsetsSaid_, "the minimap configuration's destination-flag offsets (the flag keeps its own anchor)");
}

// The caller passes the flag that remembers the message, so callers sharing a flag share one line:
// of ChunkPlacements() and FindRegionAt(), whichever is asked first logs and the other stays
// quiet.
void MinimapRuntime::NotAvailable(bool& said, const char* what) {
  if (said) return;
  said = true;
  Log(LogLevel::kDebug, log_tag::kClient, "minimap: %s not available on this client", what);
}

void MinimapRuntime::Placements(int32_t cellX, int32_t cellY, std::vector<MinimapPlacement>& out) {
  out.clear();
  ClientMembers* m = parts_.members.get();
  hlx::World* world = m != nullptr && m->world ? m->world->Get() : nullptr;
  DefinitionManager* definitions = Definitions();
  // Contains() has to pass before GetCell() is reached below. Each failing condition leaves out
  // empty, so a square without placements and a square that cannot be read yet look alike to the
  // caller.
  if (world == nullptr || !world->Cells().Contains(cellX, cellY) || definitions == nullptr || !definitions->Ready()) {
    return;
  }
  MapSquareNode* node = world->Cells().GetCell(cellX, cellY).node.get();
  if (node == nullptr) return;
  out.reserve(node->placements.size());
  // Let go of what was held for the square before, and hold what it shows
  // now: the lookups below find the definitions in their store still, which
  // sweeps only between ticks.
  std::vector<SharedRef<LocationDefinition>>& held =
      HeldFor(node, definitions->Provider(kLocationDefinitionSlot)).definitions;
  // HeldFor() empties a slot only when it changes hands. The same square asked again gets its old
  // list back, which would grow by a full set at every call without this.
  held.clear();
  for (const SharedRef<LocationPlacement>& p : node->placements) {
    if (!p) continue;
    MinimapPlacement placement;
    placement.plane = p->level;
    placement.localX = p->x;
    placement.localY = p->y;
    placement.shapeType = p->type;
    placement.rotation = p->rotation;
    // A placement whose definition is not found is still listed, with its place, shape and
    // rotation; its icon, door and map-scene fields keep their defaults.
    if (const DefinitionRef<LocationDefinition> d =
            definitions->LookupAs<LocationDefinition>(kLocationDefinitionSlot, p->id)) {
      // A location of variants shows the icon of the variant the player's
      // variables select (none while it loads, or when the choice shows nothing).
      SharedRef<LocationDefinition> shown;
      ChooseShownLocation(definitions, m->playerState.get(), d, shown);
      held.push_back(d);
      // The base definition is held already, so the shown one is added only when it is a different
      // object: a location showing itself adds one reference, one showing a variant adds two.
      if (shown && shown.get() != d.get()) held.push_back(shown);
      placement.mapIconId = shown ? shown->MapElementId() : -1;
      // The door flag and the map scene come from the placed definition d; only the icon follows
      // the variant shown.
      placement.doorFlag = d->Interaction() == 1;
      // The client keeps no map-scene definitions: a named map scene counts
      // as ready and draws no sprite of its own.
      placement.hasMapScene = d->MapSceneId() != -1;
    }
    // The location object is the location block standing on the tile.
    const LocationBlock* block = node->BlockAt(p->x, p->y);
    placement.hasLocation = block != nullptr;
    if (block != nullptr) {
      placement.locationLevel = block->levelBuilt;
      placement.locationTargetLevel = block->levelWanted;
      // Complete means that the block stands at the level it was asked for: built at 1 with 2
      // wanted is not complete, built at 2 with 2 wanted is. Without a block these fields keep
      // their defaults.
      placement.locationComplete = block->levelBuilt == block->levelWanted;
    }
    out.push_back(placement);
  }
}

// Finds or assigns a slot in the fixed array. The returned reference stays valid, but a later call
// for another node may hand the same slot over, so its list must not be relied on across calls.
MinimapRuntime::HeldSquare& MinimapRuntime::HeldFor(const MapSquareNode* node, const void* provider) {
  if (provider != heldProvider_) {
    // Definitions of a provider a reset retired keep its set alive: let go.
    for (HeldSquare& square : held_) {
      square.node = nullptr;
      square.definitions.clear();
    }
    heldProvider_ = provider;
  }
  // Counted up before use, so the first ask is number 1 and a slot never used, at 0, ranks as
  // older than any used one.
  ++heldAsks_;
  HeldSquare* chosen = &held_[0];
  // One pass both looks for the node and tracks the slot asked longest ago, in case the node is
  // not found. With lastAsked values 5, 3, 0, 0 an unknown node takes the third slot: 3 beats 5, 0
  // beats 3, and the last 0 is not smaller.
  for (HeldSquare& square : held_) {
    if (square.node == node) {
      chosen = &square;
      break;
    }
    if (square.lastAsked < chosen->lastAsked) chosen = &square;
  }
  // True only when no slot matched, so the chosen slot belongs to another square or is free.
  // Dropping its definitions here releases the hold on them. The node serves as an identity only;
  // it is compared, never followed.
  if (chosen->node != node) {
    chosen->node = node;
    chosen->definitions.clear();
  }
  chosen->lastAsked = heldAsks_;
  return *chosen;
}

void MinimapRuntime::SquareLocations(int32_t cellX, int32_t cellY, std::vector<SceneNode*>& out) {
  Squares().SquareLocations(cellX, cellY, out);
}

// Answers false with an empty list for every cell, since the squares' own placements supply the
// icons.
bool MinimapRuntime::ChunkPlacements(int32_t, int32_t, std::vector<MinimapChunkPlacement>& out) {
  out.clear();
  NotAvailable(noRegionsSaid_, "object-cache regions and their chunk placements (map icons come from the squares)");
  return false;
}

MinimapLoad MinimapRuntime::FindRegionAt(int32_t, int32_t, MinimapRegion& out) {
  // Only the object list is emptied; the other fields of out are left as the caller passed them.
  out.objects.clear();
  NotAvailable(noRegionsSaid_, "object-cache regions and their chunk placements (map icons come from the squares)");
  return MinimapLoad::Failed;
}

bool MinimapRuntime::MapElementsLoaded() {
  DefinitionManager* definitions = Definitions();
  // Ready definitions alone do not suffice: the map-element kind must have a provider of its own
  // as well.
  return definitions != nullptr && definitions->Ready() && definitions->Provider(kMinimapMapElementKind) != nullptr;
}

// True means that the element exists, not that it has bounds; callers must look at hasBounds. The
// element is taken by its own id, without the variant choice that MapElement() makes.
bool MinimapRuntime::ElementBounds(int32_t elementId, MinimapElementBounds& out) {
  out = MinimapElementBounds{};
  DefinitionManager* definitions = Definitions();
  if (definitions == nullptr || !definitions->Ready()) return false;
  const DefinitionRef<MapElementDefinition> element = definitions->LookupKind36(elementId);
  if (!element) return false;
  // A polygon whose minX exceeds its maxX, such as 10 against 4, has no usable extent and is
  // reported as an element without bounds.
  if (element->polygon && element->polygon->minX <= element->polygon->maxX) {
    out.hasBounds = true;
    out.minX = element->polygon->minX;
    out.minY = element->polygon->minY;
    out.maxX = element->polygon->maxX;
    out.maxY = element->polygon->maxY;
  }
  return true;
}

bool MinimapRuntime::SpriteOf(int32_t spriteId, MinimapSprite& out) {
  InterfaceSprites* images = parts_.rendering.interface2D ? &parts_.rendering.interface2D->Sprites() : nullptr;
  const SpriteImage* image = nullptr;
  // The order matters: a negative id never reaches Find(), and image is looked at only after
  // Find() has reported Ready. On failure out is not touched.
  if (images == nullptr || spriteId < 0 || images->Find(spriteId, image) != SpriteImageStatus::Ready ||
      image == nullptr || !image->record || !image->record->texture || image->record->subImages.empty()) {
    return false;
  }
  // Only the first sub-image is used, even when the record has more.
  const SubImage& sub = image->record->subImages[0];
  out = MinimapSprite{};
  out.texture = image->record->texture.get();
  out.u0 = sub.u;
  out.v0 = sub.v;
  // The record stores an origin and an extent, while the minimap wants two corners: u 0.25 with du
  // 0.5 gives the range 0.25 to 0.75.
  out.u1 = sub.u + sub.du;
  out.v1 = sub.v + sub.dv;
  out.width = sub.width;
  out.height = sub.height;
  return true;
}

namespace {

// The map element drawn for an element id: the element itself, or the
// variant its variables select; empty while its conditions are not met or
// when the variant chosen is none.
DefinitionRef<MapElementDefinition> ShownMapElement(DefinitionManager& definitions, PlayerStateReader* state,
                                                    int32_t elementId) {
  DefinitionRef<MapElementDefinition> element = definitions.LookupKind36(elementId);
  if (!element) return {};
  const MapElementDefinition& e = *element;
  // The variant table shares the first condition's variable ids.
  const VariantTable table{e.condition1VarBit, e.condition1Variable, e.valueSelection};
  const VariantTable* variants = e.valueSelection.empty() ? nullptr : &table;
  PlayerVariantValues values(state);
  // Without a player state there is no value source, and the condition and variant steps below are
  // given null instead.
  VariantValueSource* source = state != nullptr ? &values : nullptr;
  bool met = false;
  // A condition that cannot be settled yet counts as not met, so the element stays hidden until
  // the evaluation reports Done.
  if (EvaluateMapElementDefinitionCondition(e, source, met) != SceneStatus::Done || !met) return {};
  const VariantChoice choice = ResolveMapElementVariant(variants, source);
  if (choice.kind == VariantChoice::Kind::Self) return element;
  if (choice.kind == VariantChoice::Kind::None) return {};
  // The variant is returned as found: its own conditions and variants are not evaluated in turn,
  // and an id without a definition gives an empty result.
  return definitions.LookupKind36(choice.id);
}

}  // namespace

bool MinimapRuntime::ElementSprite(int32_t elementId, MinimapSprite& out) {
  MinimapElement element;
  // MapElement() also succeeds for an element drawn as a polygon, which carries no sprite, so the
  // texture has to be checked separately.
  if (!MapElement(elementId, element) || element.sprite.texture == nullptr) return false;
  out = element.sprite;
  return true;
}

bool MinimapRuntime::MapElement(int32_t elementId, MinimapElement& out) {
  out = MinimapElement{};
  DefinitionManager* definitions = Definitions();
  if (definitions == nullptr || !definitions->Ready()) return false;
  ClientMembers* m = parts_.members.get();
  PlayerStateReader* state = m != nullptr ? m->playerState.get() : nullptr;
  const DefinitionRef<MapElementDefinition> element = ShownMapElement(*definitions, state, elementId);
  if (!element) return false;
  // The alignments are filled before the sprite is looked up, so out may hold them even when the
  // method returns false for a missing sprite.
  out.horizontalAlign = element->HorizontalAlign();
  out.verticalAlign = element->VerticalAlign();
  // A polygon is drawn only for a variant chosen by the player's variables.
  if (element->polygon && state != nullptr) {
    // The polygon is copied into an object of its own, so the caller can keep it after the
    // definition has been released.
    out.polygon = std::make_shared<const MapElementPolygon>(*element->polygon);
    return true;
  }
  return SpriteOf(element->SpriteId(), out.sprite);
}

bool MinimapRuntime::SceneSprite(int32_t spriteId, MinimapSprite& out) { return SpriteOf(spriteId, out); }

bool MinimapRuntime::MarkerSprite(int32_t group, int32_t element, MinimapSprite& out) {
  DefaultGraphicsSet* graphics = parts_.rendering.interface2D ? parts_.rendering.interface2D->Graphics() : nullptr;
  // The group indexes kMarkerSlots, which has four entries, so 0 to 3 are accepted; group 3 reads
  // the sheet in slot 8. Refusing a negative element here also keeps the cast to size_t below from
  // turning it into a huge index.
  if (graphics == nullptr || group < 0 || group >= 4 || element < 0) return false;
  const std::shared_ptr<SpriteSheet> sheet = graphics->Sheet(kMarkerSlots[group]);
  if (!sheet || static_cast<size_t>(element) >= sheet->images.size()) return false;
  const InlineImage& image = sheet->images[static_cast<size_t>(element)];
  const SubImage* sub = image.handle ? image.handle->Image() : nullptr;
  if (sub == nullptr || !image.handle->record->texture) return false;
  out = MinimapSprite{};
  out.texture = image.handle->record->texture.get();
  out.u0 = sub->u;
  out.v0 = sub->v;
  out.u1 = sub->u + sub->du;
  out.v1 = sub->v + sub->dv;
  // The size comes from the sheet's inline image, not from the sub-image as in SpriteOf(); only
  // the texture corners are taken from the sub-image.
  out.width = image.width;
  out.height = image.height;
  return true;
}

void MinimapRuntime::Objects(std::vector<MinimapObjectEntry>& out) {
  out.clear();
  ClientMembers* m = parts_.members.get();
  if (m == nullptr || !m->groundItems) return;
  // Gives one entry per pile, however many items lie in it. The level comes from the tile's key,
  // the position from the pile's node.
  m->groundItems->ForEachPile([&](const TileKey& tile, MultiModelNode& node) {
    MinimapObjectEntry e;
    e.level = tile.level;
    const Vector3 p = node.GetPosition();
    e.x = p.x;
    e.y = p.y;
    e.z = p.z;
    out.push_back(e);
  });
}

void MinimapRuntime::OnFlagReached() {
  // The walk's destination entry (kind 14) stops as a script's stop would.
  if (!parts_.protocol.protocolClient) return;
  ComponentPropertyRegistry& properties = parts_.protocol.protocolClient->gameState.properties;
  // The entry is ended at the current frame's time, on the same clock that FrameTimeMs() reports.
  properties.End(properties.GetOrCreate(14, 0), GetFrameClock().frameTimeMs);
}

}  // namespace hlx
