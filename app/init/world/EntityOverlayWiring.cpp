#include "app/init/world/EntityOverlayWiring.h"

#include <algorithm>
#include <memory>

#include "app/ClientApplication.h"
#include "app/FrameClock.h"
#include "app/init/ClientInit.h"
#include "app/init/definitions/DefinitionWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/GameViewWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/definitions/KeptDefinitionCopies.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/init/interfaces/MenuRuntime.h"
#include "definitions/loaders/SettingsArchiveLoader.h"
#include "app/login/LoginController.h"
#include "core/diag/Log.h"
#include "app/tick/Interface2D.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/OverheadDefinitions.h"
#include "protocol/ProtocolClient.h"
#include "render/atlas/AtlasPage.h"
#include "render/atlas/SpriteAtlas.h"
#include "scene/actors/EntityTables.h"
#include "scene/markers/DestinationMarker.h"
#include "scene/markers/HintMarker.h"
#include "text/DefaultGraphicsSet.h"
#include "text/TextMarkup.h"
#include "text/Font.h"
#include "text/SpriteBox.h"
#include "world/update/ScreenPoint.h"

namespace hlx {
namespace {

constexpr uint32_t kOverheadMarkKind = 46;
constexpr uint32_t kOverheadBarKind = 72;
// The graphics set's slot of the hint icons (as the minimap's markers use it).
constexpr int32_t kHintIconSlot = 5;
// The height of an actor whose model gives none, in world units.
constexpr int32_t kDefaultActorHeight = 200;

}  // namespace

bool ClientEntityOverlayHost::OverheadEffects() const {
  if (!effectsSaid_) {
    effectsSaid_ = true;
    Log(LogLevel::kDebug, log_tag::kClient, "overhead texts: effects always on (the client has no switch for them)");
  }
  return true;
}

uint32_t ClientEntityOverlayHost::TickCount() const {
  return parts_.protocol.protocolClient ? static_cast<uint32_t>(parts_.protocol.protocolClient->entities.tick) : 0u;
}

uint64_t ClientEntityOverlayHost::FrameTimeMs() const { return GetFrameClock().frameTimeMs; }

OverheadText* ClientEntityOverlayHost::SaidBy(const Actor& actor) {
  if (actor.overheadText.empty()) {
    said_.Remove(&actor);
    return nullptr;
  }
  Said& said = said_.FindOrAdd(&actor);
  said.seen = true;
  OverheadText& t = said.record;
  if (t.text != actor.overheadText || t.endTime != actor.overheadExpiry) {
    t = OverheadText{};
    t.text = actor.overheadText;
    t.colourEffect = actor.overheadColour;
    t.motionEffect = actor.overheadEffect;
    t.endTime = actor.overheadExpiry;
  }
  return &t;
}

void ClientEntityOverlayHost::EndPass() {
  for (auto it = said_.map.begin(); it != said_.map.end();) {
    if (!it->second.seen) {
      it = said_.Remove(it);
    } else {
      it->second.seen = false;
      ++it;
    }
  }
  icons_.erase(std::remove_if(icons_.begin(), icons_.end(), [](const KeptIcon& kept) { return !kept.seen; }),
               icons_.end());
  for (KeptIcon& kept : icons_) kept.seen = false;
}

SharedRef<MenuSprite> ClientEntityOverlayHost::HeadIconSprite(const HeadIcon& icon) {
  if (icon.Empty()) return {};
  KeptIcon* kept = nullptr;
  for (KeptIcon& candidate : icons_) {
    if (candidate.image == icon.sprite) {
      kept = &candidate;
      break;
    }
  }
  if (kept == nullptr) {
    SharedRef<MenuSprite> made = MakeShared<MenuSprite>();
    if (!made) return {};
    kept = &icons_.emplace_back(KeptIcon{icon.sprite, std::move(made), false});
  }
  kept->seen = true;
  // ClientHeadIconSprites makes every entry from a sprite set's image. Its
  // texture may come after the image: the sprite is the set's image with
  // its texture as it stands now (none while the image has no texture).
  const auto* image = static_cast<const InlineImage*>(icon.sprite.get());
  MenuSprite& sprite = *kept->sprite;
  sprite = MenuSprite{};
  sprite.width = image->width;
  sprite.height = image->height;
  const SubImage* sub = image->handle ? image->handle->Image() : nullptr;
  if (sub != nullptr && image->handle->record && image->handle->record->texture) {
    sprite.texture = image->handle->record->texture.get();
    sprite.u0 = sub->u;
    sprite.v0 = sub->v;
    sprite.u1 = sub->u + sub->du;
    sprite.v1 = sub->v + sub->dv;
  }
  return kept->sprite;
}

int32_t ClientEntityOverlayHost::OverheadFontId() const {
  return parts_.rendering.interface2D && parts_.rendering.interface2D->Font() != nullptr
             ? parts_.rendering.interface2D->FontId()
             : -1;
}

int32_t ClientEntityOverlayHost::DefaultOverlayFontId() const { return OverheadFontId(); }

text::Font* ClientEntityOverlayHost::FindFont(int32_t id) {
  if (!parts_.rendering.interface2D || parts_.rendering.interface2D->Font() == nullptr ||
      parts_.rendering.interface2D->FontId() != id)
    return nullptr;
  return parts_.rendering.interface2D->Font();
}

SharedRef<MenuSprite> ClientEntityOverlayHost::FindSprite(int32_t id) {
  MenuSprite sprite;
  if (!ClientSpriteOf(parts_.rendering, id, sprite)) return {};
  return MakeShared<MenuSprite>(sprite);
}

namespace {

// A sprite-set definition's texture as the overlays draw it: its picture's
// place in the atlas page, with the sprite's margins around it (as
// ClientSpriteOf gives the archive's sprites). Null while it has no place.
SharedRef<MenuSprite> AtlasSpriteOf(const SharedRef<SpriteEntry>& texture) {
  if (!IsSpriteTextureValid(texture) || !texture->page->texture || texture->slot < 0 ||
      static_cast<size_t>(texture->slot) >= texture->page->slots.size()) {
    return {};
  }
  const AtlasSlot& slot = texture->page->slots[static_cast<size_t>(texture->slot)];
  int32_t trims[4] = {0, 0, 0, 0};  // left, top, right, bottom; negative ones count as none
  for (size_t i = 0; i < 4 && i < slot.values.size(); ++i) trims[i] = std::max(0, static_cast<int32_t>(slot.values[i]));
  auto sprite = MakeShared<MenuSprite>();
  sprite->texture = texture->page->texture.get();
  // The entry holds its page, the page its texture.
  sprite->keep = std::shared_ptr<const void>(sprite->texture, [held = texture](const void*) {});
  sprite->width = trims[0] + slot.a + trims[2];
  sprite->height = trims[1] + slot.b + trims[3];
  sprite->leftOffset = trims[0];
  sprite->rightOffset = trims[2];
  sprite->u0 = slot.u0;
  sprite->v0 = slot.v0;
  sprite->u1 = slot.u0 + slot.du;
  sprite->v1 = slot.v0 + slot.dv;
  return sprite;
}

}  // namespace

SpriteTextureContext ClientEntityOverlayHost::SpriteTextures() {
  SpriteTextureContext context;
  if (!parts_.rendering.materialContext || !parts_.cache.cacheManager) return context;
  context.atlas = &parts_.rendering.materialContext->Textures().Sprites();
  context.archives = parts_.rendering.materialContext->Archives();
  context.spriteArchive = parts_.cache.cacheManager->Archive(Interface2D::kSpriteArchive);
  context.decoder = &spriteDecoder_;
  return context;
}

// As the application answers it: null before the definitions stage.
DefinitionManager* ClientEntityOverlayHost::Definitions() const {
  return parts_.subsystems.DefinitionManagerOrNull();
}

SharedRef<MenuSprite> ClientEntityOverlayHost::FindMarkSprite(int32_t markId, int32_t spriteId) {
  DefinitionManager* definitions = Definitions();
  if (markId < 0 || spriteId < 0 || definitions == nullptr || !definitions->Ready()) return {};
  DefinitionRef<OverheadMarkDefinition> mark = definitions->LookupAs<OverheadMarkDefinition>(kOverheadMarkKind, markId);
  if (!mark) return {};
  return AtlasSpriteOf(mark->GetSprite(SpriteTextures(), spriteId).ref);
}

SharedRef<MenuSprite> ClientEntityOverlayHost::FindBarSprite(int32_t barId, int32_t spriteId) {
  DefinitionManager* definitions = Definitions();
  if (barId < 0 || spriteId < 0 || definitions == nullptr || !definitions->Ready()) return {};
  DefinitionRef<OverheadBarDefinition> bar = definitions->LookupAs<OverheadBarDefinition>(kOverheadBarKind, barId);
  if (!bar) return {};
  return AtlasSpriteOf(bar->GetSprite(SpriteTextures(), spriteId).ref);
}

bool ClientSpriteOf(const ClientRendering& rendering, int32_t id, MenuSprite& out) {
  if (!rendering.interface2D || id < 0) return false;
  const SpriteImage* image = nullptr;
  if (rendering.interface2D->Sprites().Find(id, image) != SpriteImageStatus::Ready || image == nullptr ||
      !image->record || !image->record->texture || image->record->subImages.empty()) {
    return false;
  }
  const SubImage& sub = image->record->subImages.front();
  out = MenuSprite{};
  out.texture = image->record->texture.get();
  out.keep = image->record->texture;
  // The drawn pixels with the trimmed margins around them.
  out.width = image->trims[0] + sub.width + image->trims[2];
  out.height = image->trims[1] + sub.height + image->trims[3];
  out.leftOffset = image->trims[0];
  out.rightOffset = image->trims[2];
  out.u0 = sub.u;
  out.v0 = sub.v;
  out.u1 = sub.u + sub.du;
  out.v1 = sub.v + sub.dv;
  return true;
}
PopupDefinition PopupDefinitionOf(const OverheadMarkDefinition& d) {
  PopupDefinition p;
  p.id = d.Id();
  // The mark's sprites in the order its fields keep them: icon, middle, left, right.
  p.sprites[0] = d.sprite3;
  p.sprites[1] = d.sprite5;
  p.sprites[2] = d.sprite4;
  p.sprites[3] = d.sprite6;
  p.fontId = d.font;
  p.textColour = d.textColour;
  p.movementX = d.offset7;
  p.movementY = d.offset10;
  p.fadeStart = d.timing;
  p.textYOffset = d.offset13;
  p.xOffset = d.offset16a;
  p.yOffset = d.offset16b;
  p.textTemplate = std::string(d.textFormat.View());
  p.multiplier = d.value19;
  p.divisor = d.value20;
  p.variants = d.transforms;
  p.variableBit = d.transformSelectorA;
  p.variable = d.transformSelectorB;
  return p;
}

const PopupDefinition* ClientEntityOverlayHost::FindPopupDefinition(int32_t id) const {
  return FindKeptDefinitionCopy<OverheadMarkDefinition>(
      popups_, Definitions(), kOverheadMarkKind, id,
      [](const OverheadMarkDefinition& d) { return std::make_unique<PopupDefinition>(PopupDefinitionOf(d)); });
}

int32_t ClientEntityOverlayHost::VariableBitValue(int32_t id) const {
  ApplicationPlayerState* state = parts_.members ? parts_.members->playerState.get() : nullptr;
  return state != nullptr ? state->VarBitValue(id) : 0;
}

bool ClientEntityOverlayHost::VariableValue(int32_t id, int32_t& value) const {
  ApplicationPlayerState* state = parts_.members ? parts_.members->playerState.get() : nullptr;
  if (state == nullptr) return false;
  value = state->VariableValue(id);
  return true;
}
void ClientEntityOverlayHost::PopupOffsets(std::vector<int32_t>& x, std::vector<int32_t>& y) const {
  x.clear();
  y.clear();
  DefinitionManager* definitions = Definitions();
  const SettingsGroup3* settings = definitions != nullptr ? definitions->Settings().group3.get() : nullptr;
  if (settings == nullptr) return;
  x = settings->offsetsX;
  y = settings->offsetsY;
}

SharedRef<OverlayMarker>& ClientEntityOverlayHost::MarkerOf(const Actor& npc) {
  KeptMarker& kept = markers_.FindOrAdd(&npc);
  kept.seen = true;
  return kept.marker;
}

void ClientEntityOverlayHost::EndMarkerPass() {
  for (auto it = markers_.map.begin(); it != markers_.map.end();) {
    if (!it->second.seen) {
      it = markers_.Remove(it);
    } else {
      it->second.seen = false;
      ++it;
    }
  }
}

bool ClientHeadIconSprites::GetEntry(int32_t setId, int32_t index, HeadIcon& out) {
  std::shared_ptr<SpriteSheet> sheet;
  const InlineImage* image =
      rendering_.interface2D ? rendering_.interface2D->SpriteSetEntry(setId, index, sheet) : nullptr;
  if (image == nullptr) return false;
  out.a = image->width;
  out.b = image->height;
  // The entry shares the set: the image lives as long as the icon holds it.
  out.sprite = std::shared_ptr<const void>(sheet, image);
  return true;
}

void ClientEntityOverlayHost::PointerPosition(float& x, float& y) const {
  auto* runtime = parts_.subsystems.interfaces.get();
  x = runtime != nullptr ? runtime->Manager().Input().pointerX : 0.0f;
  y = runtime != nullptr ? runtime->Manager().Input().pointerY : 0.0f;
}

bool ClientEntityOverlayHost::LocalPlayerPlane(int32_t& plane) const {
  ClientEntities* entities = parts_.members ? parts_.members->entities.get() : nullptr;
  if (entities == nullptr || !parts_.session.loginController) return false;
  const SharedRef<PlayerActor>& player =
      entities->players.Find(parts_.session.loginController->account.localPlayerIndex);
  if (!player) return false;
  plane = player->level;
  return true;
}

namespace {

// What the overlays read of an actor: its head point, what it says, its
// head icons and its hit display (the value popups of its hit marks and
// its bars). The pass fills one record for every actor in turn: its head
// icon list and its text keep their room from one actor to the next, so a
// crowd's overlays allocate nothing once drawn.
void OverlayOf(Actor& actor, bool npc, ClientEntityOverlayHost* host, OverlayEntity& e) {
  std::vector<SharedRef<MenuSprite>> icons = std::move(e.headIcons);
  std::string text = std::move(e.overheadText);
  icons.clear();
  text.assign(actor.overheadText);
  e = OverlayEntity{};
  e.headIcons = std::move(icons);
  e.overheadText = std::move(text);
  if (host != nullptr) e.overhead = host->SaidBy(actor);
  e.anchor = actor.GetPosition();
  // The head: the NPC's own height when its definition gives one, else the
  // top of the actor's bounds, else the default of an actor without model.
  int32_t height = npc ? static_cast<NpcActor&>(actor).heightOverride : -1;
  if (height == -1 && actor.transform != nullptr) height = actor.GetHeight();
  e.height = height > 0 ? height : kDefaultActorHeight;
  e.plane = actor.level;
  e.tileX = static_cast<int32_t>(e.anchor.x) >> 9;
  e.tileZ = static_cast<int32_t>(e.anchor.z) >> 9;
  e.isNpc = npc;
  e.hasNpcDefinition = npc;
  if (host != nullptr) {
    const std::vector<HeadIcon>* icons = nullptr;
    if (npc) {
      icons = &static_cast<NpcActor&>(actor).GetHeadIcons(&host->HeadIcons());
    } else {
      icons = &static_cast<PlayerActor&>(actor).GetHeadIcons(&host->HeadIcons());
    }
    for (const HeadIcon& icon : *icons) e.headIcons.push_back(host->HeadIconSprite(icon));
  }
  // The overlays draw the actor's own hit marks and bars, and expire its bars.
  e.hitDisplay = actor.hitDisplay.get();
}

ClientGameSceneView* GameViewScene(const TickSubsystems& subsystems) {
  auto* runtime = subsystems.interfaces.get();
  auto* view = runtime != nullptr ? static_cast<ClientGameView*>(runtime->GameView()) : nullptr;
  return view != nullptr ? &view->Scene() : nullptr;
}

}  // namespace

void DrawClientEntityOverlays(const std::unique_ptr<ClientMembers>& clientMembers, const ClientRendering& rendering,
                              ClientGameSceneView& scene, int32_t x, int32_t y, int32_t width, int32_t height) {
  ClientMembers* members = clientMembers.get();
  EntityOverlay* overlay = members != nullptr ? members->entityOverlay.get() : nullptr;
  ClientEntities* entities = members != nullptr ? members->entities.get() : nullptr;
  Interface2D* drawing = rendering.interface2D.get();
  if (overlay == nullptr || entities == nullptr || drawing == nullptr || drawing->Renderer() == nullptr) return;
  overlay->BeginFrame();
  if (!overlay->enabled) return;
  if (overlay->textReserve == -1 && drawing->Font() != nullptr) {
    overlay->textReserve = drawing->Font()->Metrics().ascent + drawing->Font()->Metrics().descent;
  }
  if (!scene.RefreshView()) return;
  overlay->view = &scene;
  overlay->viewX = x;
  overlay->viewY = y;
  overlay->viewWidth = width;
  overlay->viewHeight = height;
  overlay->active = true;
  Renderer2D* renderer = drawing->Renderer();
  ClientEntityOverlayHost* host = members->entityOverlayHost.get();
  OverlayEntity unkept;
  OverlayEntity& e = host != nullptr ? host->drawRecord : unkept;
  // The walks' callables capture one pointer, which the tables' callable
  // holds without a heap block.
  struct Pass {
    EntityOverlay* overlay;
    Renderer2D* renderer;
    ClientEntityOverlayHost* host;
    OverlayEntity& e;
  } pass{overlay, renderer, host, e};
  const Pass* p = &pass;
  entities->players.ForEach([p](const SharedRef<PlayerActor>& player, int32_t) {
    if (!player) return;
    OverlayOf(*player, false, p->host, p->e);
    p->overlay->DrawEntity(p->renderer, p->e);
  });
  entities->npcs.ForEach([p](const SharedRef<NpcActor>& npc) {
    if (!npc) return;
    OverlayOf(*npc, true, p->host, p->e);
    p->overlay->DrawEntity(p->renderer, p->e);
  });
  // The record lets go of the last actor's icons and said text.
  e.headIcons.clear();
  e.overhead = nullptr;
  e.hitDisplay = nullptr;
  e.marker.Reset();
  overlay->DrawMarkers(*renderer);
  overlay->EndFrame();
  if (host != nullptr) host->EndPass();
}

void RunClientMarkerPass(const std::unique_ptr<ClientMembers>& clientMembers, const TickSubsystems& subsystems) {
  ClientMembers* members = clientMembers.get();
  EntityOverlay* overlay = members != nullptr ? members->entityOverlay.get() : nullptr;
  ClientEntities* entities = members != nullptr ? members->entities.get() : nullptr;
  ClientEntityOverlayHost* host = members != nullptr ? members->entityOverlayHost.get() : nullptr;
  if (overlay == nullptr || host == nullptr) return;
  overlay->BeginMarkerPass();
  ClientGameSceneView* scene = GameViewScene(subsystems);
  // Markers are placed in the view the last frame drew.
  if (entities != nullptr && scene != nullptr && scene->RefreshView()) {
    overlay->view = scene;
    const int32_t stamp = static_cast<int32_t>(host->TickCount());
    // Walked by reference: the table's callable then holds it without a heap block.
    const auto eachNpc = [&](const SharedRef<NpcActor>& npc) {
      if (!npc) return;
      OverlayEntity e;
      e.anchor = npc->GetPosition();
      e.plane = npc->level;
      e.tileX = static_cast<int32_t>(e.anchor.x) >> 9;
      e.tileZ = static_cast<int32_t>(e.anchor.z) >> 9;
      e.isNpc = true;
      e.hasNpcDefinition = npc->hasDefinition;
      // The character definitions carry no marker sprite id: an NPC keeps
      // a marker only once one is given to it.
      e.npcMarkerSprite = -1;
      e.baseMarkerSprite = -1;
      SharedRef<OverlayMarker>& kept = host->MarkerOf(*npc);
      e.marker = kept;
      if (e.marker || e.npcMarkerSprite != -1 || e.baseMarkerSprite != -1) {
        // A hovered marker offers what the NPC's own entry in the view offers.
        for (const SharedRef<MenuWorldEntity>& entity : scene->npcs) {
          if (entity && entity->Node().get() == static_cast<SceneNode*>(npc.get())) e.menuEntity = entity.get();
        }
      }
      overlay->CollectNpcMarker(e, stamp);
      kept = e.marker;
    };
    entities->npcs.ForEach(std::cref(eachNpc));
  }
  host->EndMarkerPass();
}

int32_t DrawClientDestinationMarkers(const std::unique_ptr<ClientMembers>& members, const ClientRendering& rendering,
                                     const MenuSceneView& scene, int32_t x, int32_t y, int32_t width, int32_t height) {
  ClientEntities* entities = members ? members->entities.get() : nullptr;
  Interface2D* drawing = rendering.interface2D.get();
  if (entities == nullptr || drawing == nullptr || drawing->Renderer() == nullptr) return 0;
  DestinationMarkerList& list = entities->sceneObjects.destinationMarkers;
  if (!list.enabled || list.markers.empty()) return 0;
  const SpriteImage* image = nullptr;
  if (drawing->Sprites().Find(list.spriteId, image) != SpriteImageStatus::Ready || image == nullptr ||
      !image->record || !image->record->texture || image->record->subImages.empty()) {
    return 0;
  }
  const SubImage& sub = image->record->subImages.front();
  SpriteBoxImage box;
  box.texture = image->record->texture.get();
  box.u = sub.u;
  box.v = sub.v;
  box.du = sub.du;
  box.dv = sub.dv;
  for (int i = 0; i < 4; ++i) box.trims[i] = image->trims[i];
  const int32_t spriteWidth = image->trims[0] + sub.width + image->trims[2];
  const int32_t spriteHeight = image->trims[1] + sub.height + image->trims[3];
  const uint64_t now = GetFrameClock().frameTimeMs;
  int32_t drawn = 0;
  for (const std::unique_ptr<DestinationMarker>& marker : list.markers) {
    if (!marker || !marker->showSprite || marker->transform == nullptr) continue;
    const Vector3 p = marker->SpriteAnchor();
    // A point behind the eye keeps this x, off the screen, and is not drawn.
    ScreenPoint point;
    point.x = 2.0f;
    ScreenPoint::Project(point, scene.view, scene.viewProjection, p.x, p.y, p.z, false);
    const DestinationMarker::SpriteQuad q =
        marker->SpriteFor(now, point.x, point.y, x, y, width, height, spriteWidth, spriteHeight);
    if (!q.visible || q.width <= 0 || q.height <= 0) continue;
    DrawSpriteOverWindow(*drawing->Renderer(), box, q.left, q.top, q.width, q.height, q.colour);
    ++drawn;
  }
  return drawn;
}

int32_t DrawClientTileTexts(const ClientRendering& rendering, const ClientGameProtocol& protocol,
                            const MenuSceneView& scene, int32_t x, int32_t y, int32_t width, int32_t height) {
  Interface2D* drawing = rendering.interface2D.get();
  if (!protocol.protocolClient || drawing == nullptr || drawing->Renderer() == nullptr) return 0;
  const std::vector<TileText>& texts = protocol.protocolClient->entities.objects.tileTexts;
  if (texts.empty()) return 0;
  // The label font is style setting 2 of the interface style record, which
  // the default graphics set keeps in its default-font slot; without one no
  // tile text is drawn, and while it loads none is drawn yet.
  DefaultGraphicsSet* graphics = drawing->Graphics();
  const int32_t labelFont = graphics != nullptr ? graphics->SlotAt(DefaultGraphicsSet::kDefaultFontSlot).id : -1;
  if (labelFont == -1) return 0;
  const std::shared_ptr<text::Font> font = drawing->FindFont(labelFont);
  if (!font) return 0;
  int32_t drawn = 0;
  for (const TileText& entry : texts) {
    if (entry.text.empty()) continue;
    ScreenPoint point;
    if (!ScreenPoint::Project(point, scene.view, scene.viewProjection, entry.x, entry.height, entry.y, false)) continue;
    const int32_t left = static_cast<int32_t>((point.x + 1.0f) * 0.5f * static_cast<float>(width)) + x;
    const int32_t top = static_cast<int32_t>((point.y + 1.0f) * 0.5f * static_cast<float>(height)) + y;
    font->DrawText(*drawing->Renderer(), entry.text, left, top, 0, entry.colour);
    ++drawn;
  }
  return drawn;
}

int32_t DrawClientHintIcons(const std::unique_ptr<ClientMembers>& members, const ClientRendering& rendering,
                            const ClientGameProtocol& protocol, const MenuSceneView& scene, int32_t x, int32_t y,
                            int32_t width, int32_t height) {
  ClientEntities* entities = members ? members->entities.get() : nullptr;
  Interface2D* drawing = rendering.interface2D.get();
  if (entities == nullptr || drawing == nullptr || drawing->Renderer() == nullptr || !protocol.protocolClient ||
      !protocol.protocolClient->localPlayer) {
    return 0;
  }
  const SharedRef<PlayerActor>& player = entities->players.Find(protocol.protocolClient->localPlayer->playerIndex);
  if (!player) return 0;
  const Vector3 at = player->GetPosition();
  const uint32_t tick = static_cast<uint32_t>(protocol.protocolClient->entities.tick);
  DefaultGraphicsSet* graphics = drawing->Graphics();
  int32_t drawn = 0;
  for (const std::unique_ptr<HintIcon>& icon : entities->sceneObjects.hints.icons) {
    if (!icon || !icon->IsDrawable()) continue;
    // The first draw places the icon; it shows from the next one.
    if (!icon->hintPlaced) {
      icon->TryPlace();
      continue;
    }
    if (!icon->ShownAt(at, tick, ClientApplication::kTicksPerSecond)) continue;
    const std::shared_ptr<SpriteSheet> sheet = graphics != nullptr ? graphics->Sheet(kHintIconSlot) : nullptr;
    if (!sheet || icon->request.icon < 0 || static_cast<size_t>(icon->request.icon) >= sheet->images.size()) continue;
    const InlineImage& image = sheet->images[static_cast<size_t>(icon->request.icon)];
    const SubImage* sub = image.handle ? image.handle->Image() : nullptr;
    if (sub == nullptr || !image.handle->record || !image.handle->record->texture) continue;
    const Vector3 p = icon->Anchor();
    // As for the markers, a point behind the eye keeps the x off the screen.
    ScreenPoint point;
    point.x = 2.0f;
    ScreenPoint::Project(point, scene.view, scene.viewProjection, p.x, p.y, p.z, false);
    const float nx = point.x, ny = point.y;
    if (nx < -1.0f || nx > 1.0f || ny < -1.0f || ny > 1.0f || point.depth > 0.0f) continue;
    // The icon hangs below the projected point, centred on it.
    const int32_t w = image.width, h = image.height;
    const int32_t left = static_cast<int32_t>((nx + 1.0f) * 0.5f * static_cast<float>(width)) + x - w / 2;
    const int32_t top = static_cast<int32_t>((ny + 1.0f) * 0.5f * static_cast<float>(height)) + y;
    SpriteBoxImage box;
    box.texture = image.handle->record->texture.get();
    box.u = sub->u;
    box.v = sub->v;
    box.du = sub->du;
    box.dv = sub->dv;
    DrawSpriteOverWindow(*drawing->Renderer(), box, left, top, w, h, 0xFFFFFFFFu);
    ++drawn;
  }
  return drawn;
}

}  // namespace hlx
