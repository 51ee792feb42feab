#include "app/init/renderer/GameViewWiring.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "app/ClientApplication.h"
#include "app/FrameClock.h"
#include "app/boot/FrameRenderer.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityOverlayWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/interfaces/MenuRuntime.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldMenuEntities.h"
#include "app/init/world/WorldViewWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/login/LoginController.h"
#include "app/tick/Interface2D.h"
#include "camera/CameraSystem.h"
#include "camera/WorldViewFrame.h"
#include "definitions/types/CharacterDefinition.h"
#include "interface/InterfaceManager.h"
#include "protocol/ProtocolClient.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "renderer/passes/ObjectHighlightPass.h"
#include "scene/mapsquare/SceneWalks.h"
#include "scene/actors/EntityTables.h"
#include "scene/actors/HighlightStyleTable.h"
#include "world/update/World.h"

namespace hlx {
namespace {

ClientEntities* Entities(const ClientMembers* members) {
  return members != nullptr ? members->entities.get() : nullptr;
}

World* CurrentWorld(const ClientMembers* members) {
  return members != nullptr && members->world ? members->world->Get() : nullptr;
}

}  // namespace

bool ClientGameSceneView::GroundHeight(int32_t level, float x, float z, float& height) const {
  if (!parts_.members || !parts_.members->world) return false;
  const CameraGround* ground = parts_.members->world->Ground();
  int32_t h = 0;
  if (ground == nullptr || !ground->GetGroundHeight(level, static_cast<int32_t>(x), static_cast<int32_t>(z), false, h)) {
    return false;
  }
  height = static_cast<float>(h);
  return true;
}

bool ClientGameSceneView::RaisesLevel(int32_t tileX, int32_t tileZ) const {
  if (!parts_.members || !parts_.members->world) return false;
  const CameraGround* ground = parts_.members->world->Ground();
  return ground != nullptr && ground->IsBridgeTile(tileX, tileZ);
}

bool ClientGameSceneView::RefreshView() {
  if (!parts_.members || !parts_.members->cameraSystem) return false;
  const WorldViewFrame& frame = parts_.members->cameraSystem->frame;
  if (!frame.hasLastView) return false;
  view = frame.lastView;
  projection = frame.lastProjection;
  Matrix::Multiply(viewProjection, view, projection);
  Matrix inverse = view;
  float determinant = 0.0f;
  inverse.Invert(&determinant);
  if (determinant != 0.0f && std::isfinite(determinant)) {
    const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float eye[4];
    inverse.TransformVector4(origin, eye);
    if (eye[3] != 0.0f) {
      cameraX = eye[0] / eye[3];
      cameraZ = eye[2] / eye[3];
    }
  }
  return true;
}

void ClientGameSceneView::CollectPicks(int32_t width, int32_t height) {
  picks_.candidates.clear();
  ClientEntities* entities = Entities(parts_.members.get());
  if (entities == nullptr || !entities->world || !RefreshView()) return;
  picks_.view = view;
  picks_.projection = projection;
  picks_.viewProjection = viewProjection;
  picks_.width = width;
  picks_.height = height;
  picks_.referenceX = cameraX;
  picks_.referenceZ = cameraZ;
  const SharedRef<PlayerActor>& local =
      parts_.session.loginController
          ? entities->players.Find(parts_.session.loginController->account.localPlayerIndex)
          : SharedRef<PlayerActor>();
  if (!local) return;
  picks_.pickLevel = local->level;
  // The frame's main view marked the nodes it saw; the walk from the
  // scene's root offers those of them that are on screen and on the pick
  // level (actors, ground-item piles, locations), in the tree's order.
  auto* renderer = ClientSceneEntry(parts_.subsystems);
  if (renderer == nullptr || renderer->pickMark == -1) return;
  CollectPickInSubtree(picks_, renderer->pickMark, entities->world->RootTransform());
}

uint64_t ClientGameSceneView::ActorKey(const Actor& actor) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(actor.kind)) << 32) | static_cast<uint32_t>(actor.index);
}

void ClientGameSceneView::Forget() {
  pickables.clear();
  npcs.clear();
  players.clear();
  picks_.candidates.clear();
  byNode_.clear();
  kept_.Clear();
  spare_.clear();
}

ClientGameSceneView::KeptActor& ClientGameSceneView::KeepActor(const SharedRef<Actor>& actor,
                                                                const ActorHighlightStamp& stamp) {
  KeptActor& kept = kept_.FindOrAdd(ActorKey(*actor));
  // The server hands an index that was let go to the next actor that
  // comes: the same key with another actor takes an entity made anew for
  // it. The kept entity holds its actor, so the comparison cannot meet a
  // successor at the old address.
  if (!kept.entity || kept.entity->Node().get() != actor.get()) {
    // Made anew: the key's entity, or one an actor that left gave up, when
    // nothing but the view holds it (a menu that still shows it keeps it as
    // it is); else one from the heap.
    if (!(kept.entity && kept.entity.UseCount() == 2) && !spare_.empty()) {
      // An NPC takes, where one waits, the entity of one that left with its
      // options, a player one without: NPCs and players leave and arrive
      // mixed, and an NPC that took a player's entity would make its options
      // anew while a player carried an NPC's unused.
      const bool withOptions = actor->kind != static_cast<int32_t>(Actor::kPlayerClass);
      size_t taken = spare_.size() - 1;
      for (size_t i = spare_.size(); i-- > 0;) {
        if (static_cast<bool>(spare_[i].options) == withOptions) {
          taken = i;
          break;
        }
      }
      kept.entity = std::move(spare_[taken].entity);
      kept.shared = std::move(spare_[taken].shared);
      kept.options = std::move(spare_[taken].options);
      if (taken + 1 != spare_.size()) spare_[taken] = std::move(spare_.back());
      spare_.pop_back();
    }
    if (kept.entity && kept.entity.UseCount() == 2) {
      kept.entity->Reuse(actor, stamp);
      if (kept.options) kept.options->Clear();
    } else {
      kept.entity = MakeShared<ActorMenuEntity>(actor, stamp);
      kept.shared = SharedRef<MenuWorldEntity>(kept.entity);
      kept.options.reset();
    }
  } else {
    kept.entity->SetHighlight(stamp);
  }
  kept.refresh = refresh_;
  byNode_.emplace_back(actor.get(), &kept);
  return kept;
}

const ClientGameSceneView::KeptActor* ClientGameSceneView::KeptByNode(const SceneNode* node) const {
  // Each actor's node is listed once: an actor stands in one table once.
  auto found = std::lower_bound(byNode_.begin(), byNode_.end(), node,
                                [](const auto& entry, const SceneNode* n) { return entry.first < n; });
  return found != byNode_.end() && found->first == node ? found->second : nullptr;
}

namespace {

// Copies `from` into `to` only where they differ, so that an unchanged text
// keeps its room.
void AssignChanged(std::string& to, std::string_view from) {
  if (to != from) to.assign(from);
}

}  // namespace

bool ClientGameSceneView::Refresh() {
  pickables.clear();
  npcs.clear();
  players.clear();
  if (!RefreshView()) return false;
  ClientEntities* entities = Entities(parts_.members.get());
  if (entities == nullptr) {
    Forget();
    return true;
  }
  ++refresh_;
  byNode_.clear();
  // What the picking's workers stamp the actors' highlights with (whether
  // the world asks for outlines as it does now).
  RefreshClientHighlightSwitches(parts_.members.get(), parts_.rendering, parts_.subsystems);
  ActorHighlightStamp stamp;
  stamp.styles = &ProcessHighlightStyles();
  stamp.worldState = entities->HighlightState();
  stamp.player.hasLocalPlayer = parts_.session.loginController &&
                                entities->players.Find(parts_.session.loginController->account.localPlayerIndex);
  // Every actor of the tables (what stands on a picked one's tiles), by node.
  // Walked by reference: the table's callable then holds it without a heap block.
  const auto eachNpc = [&](const SharedRef<NpcActor>& npc) {
    if (!npc) return;
    KeptActor& kept = KeepActor(SharedRef<Actor>(npc), stamp);
    ActorMenuEntity& entity = *kept.entity;
    const CharacterDefinition* d =
        entities->npcDefinitions ? entities->npcDefinitions->VariantOf(*npc) : nullptr;
    if (d == nullptr && entities->npcDefinitions) d = entities->npcDefinitions->DefinitionOf(*npc);
    if (d != nullptr) {
      if (!kept.options) kept.options = std::make_unique<MenuNpcDefinition>();
      MenuNpcDefinition& options = *kept.options;
      for (size_t i = 0; i < options.ops.size(); ++i) AssignChanged(options.ops[i], d->optionTexts[i].View());
      if (options.iconIds != d->iconIds) options.iconIds = d->iconIds;
      entity.definition = &options;
      AssignChanged(entity.name, d->name.View());
    } else {
      entity.definition = nullptr;
      entity.name.clear();
    }
    if (entity.name.empty()) AssignChanged(entity.name, npc->name);
    npcs.push_back(kept.shared);
  };
  entities->npcs.ForEach(std::cref(eachNpc));
  // Walked by reference: the table's callable then holds it without a heap block.
  const auto eachPlayer = [&](const SharedRef<PlayerActor>& player, int32_t) {
    if (!player) return;
    ActorHighlightStamp own = stamp;
    own.player.isLocal = player->isLocal;
    own.player.friendFlag = player->contactFlag;
    KeptActor& kept = KeepActor(SharedRef<Actor>(player), own);
    AssignChanged(kept.entity->name, player->name);
    players.push_back(kept.shared);
  };
  entities->players.ForEach(std::cref(eachPlayer));
  std::sort(byNode_.begin(), byNode_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The actors that left the tables let go of their entities: one that
  // nothing else holds waits, holding no actor, for the next that arrives.
  for (auto it = kept_.map.begin(); it != kept_.map.end();) {
    if (it->second.refresh == refresh_) {
      ++it;
      continue;
    }
    KeptActor& gone = it->second;
    if (gone.entity && gone.entity.UseCount() == 2 && spare_.size() < kSpareActors) {
      gone.entity->Reuse(SharedRef<Actor>(), ActorHighlightStamp{});
      spare_.push_back(std::move(gone));
    }
    it = kept_.Remove(it);
  }
  // Only the nodes the last frame's pick walk offered can be under the
  // pointer, in the order it offered them.
  for (const SharedRef<SceneNode>& candidate : picks_.candidates) {
    if (!candidate) continue;
    const KeptActor* actor = KeptByNode(candidate.get());
    SharedRef<MenuWorldEntity> entity =
        actor != nullptr ? actor->shared
                         : MakeNodeMenuEntity(parts_.members, parts_.subsystems, *this, locations_, candidate);
    if (entity) pickables.push_back(std::move(entity));
  }
  return true;
}

void ClientGameView::SetActiveGameView(const SharedRef<Component>& view) { manager_.activeGameView = view; }

bool ClientGameView::WorldUpdateHeld() { return manager_.worldUpdateHold != 0 && !holdOverride; }

// The tick's world step (ClientTickWorld::UpdateEntities) already updates
// the world around the local player once per tick, with the player's own
// position as the focus: a second update here with another focus made the
// squares' detail targets change back and forth and kept them from ever
// completing, so the game view leaves that one step to run it.
void ClientGameView::UpdateWorldAroundPlayer() {}

void ClientGameView::SetSceneBox(int32_t x, int32_t y, int32_t width, int32_t height) {
  scene_.viewX = x;
  scene_.viewY = y;
  scene_.viewWidth = width;
  scene_.viewHeight = height;
}

bool ClientGameView::CameraViewSize(int32_t& width, int32_t& height) {
  if (!parts_.members || !parts_.members->cameraSystem) return false;
  const std::pair<int32_t, int32_t> size = parts_.members->cameraSystem->mainCamera.GetViewportSize();
  if (size.first <= 0 || size.second <= 0) return false;
  width = size.first;
  height = size.second;
  return true;
}

bool ClientGameView::MenuOpen() { return menu_.Menu().IsOpen(); }

void ClientGameView::ResetMouseOver() {
  if (parts_.members && parts_.members->cameraSystem) {
    parts_.members->cameraSystem->frame.hover = WorldViewFrame::HoverState{};
  }
}

bool ClientGameView::PointerPosition(float& x, float& y) {
  x = manager_.Input().pointerX;
  y = manager_.Input().pointerY;
  return x >= 0.0f && y >= 0.0f;
}

void ClientGameView::AddWorldOptions(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!scene_.Refresh()) return;
  // The world's entries are retained until the next build: the ticks that
  // build none insert them again.
  menu_.Menu().DropRetained();
  menu_.AddWorldOptions(scene_, x, y, width, height);
}

void ClientGameView::InsertPendingEntries() { menu_.Menu().InsertRetained(); }

int32_t ClientGameView::GameViewMode() { return manager_.gameViewMode; }

bool ClientGameView::HasScene() {
  return parts_.clientState.Get() == ClientState::kInGame && CurrentWorld(parts_.members.get()) != nullptr;
}

void ClientGameView::ClearSceneDrawn() {
  if (World* world = CurrentWorld(parts_.members.get())) world->view.drawnThisFrame = 0;
}

bool ClientGameView::WorldLoaded() {
  return CurrentWorld(parts_.members.get()) != nullptr && parts_.protocol.protocolClient &&
         parts_.protocol.protocolClient->entities.mapLoaded;
}

void ClientGameView::DrawScene(int32_t x, int32_t y, int32_t width, int32_t height) {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  Interface2D* drawing = parts_.rendering.interface2D.get();
  if (main == nullptr || drawing == nullptr || drawing->Renderer() == nullptr) return;
  const double seconds = GetFrameClock().deltaSeconds;
  if (!WorldLoaded()) {
    // The cameras follow the view's size while the scene waits for its map.
    scene_.ClearPicks();
    return;
  }
  // The quads queued under the view go out first; the scene's own pass
  // state then replaces the 2-D pass's, which is pushed again after it
  // (the clip rectangle lives with the canvas and stays as it was).
  drawing->Renderer()->FlushIfPending();
  drawing->EndPass();
  // The view is laid out in interface units; the scene is drawn in window
  // pixels, which the interface scale gives per unit.
  const float scale = drawing->Owner().viewport.scale > 0.0f ? drawing->Owner().viewport.scale : 1.0f;
  const auto pixels = [scale](int32_t units) { return static_cast<int32_t>(std::lround(units * scale)); };
  const ViewRect rect{pixels(x), pixels(y), pixels(width), pixels(height)};
  if (DrawClientWorldView(parts_, static_cast<float>(seconds), rect)) {
    worldDrawn_ = true;
    // What the pointer can find is what this frame showed.
    scene_.CollectPicks(width, height);
    // The entities' frame follows the world's draw.
    UpdateClientEntityFrame(parts_.members.get(), parts_.rendering, parts_.subsystems);
  }
  drawing->BeginPass(*main, false);
}

void ClientGameView::FlushQuads() {
  Interface2D* drawing = parts_.rendering.interface2D.get();
  if (drawing != nullptr && drawing->Renderer() != nullptr) drawing->Renderer()->FlushIfPending();
}

void ClientGameView::DrawEntityOverlays(int32_t x, int32_t y, int32_t width, int32_t height) {
  DrawClientEntityOverlays(parts_.members, parts_.rendering, scene_, x, y, width, height);
  // The walk orders' markers and the hint icons follow the entities' overlays.
  const bool view = scene_.RefreshView();
  destinationSpritesDrawn =
      view ? DrawClientDestinationMarkers(parts_.members, parts_.rendering, scene_, x, y, width, height) : 0;
  hintIconsDrawn =
      view ? DrawClientHintIcons(parts_.members, parts_.rendering, parts_.protocol, scene_, x, y, width, height) : 0;
  tileTextsDrawn = view ? DrawClientTileTexts(parts_.rendering, parts_.protocol, scene_, x, y, width, height) : 0;
}

void ClientGameView::MarkDrawn() { manager_.MarkWorldViewDrawn(); }

bool WorldViewDrawnThisFrame(const TickSubsystems& subsystems) {
  auto* runtime = subsystems.interfaces.get();
  auto* view = runtime != nullptr ? static_cast<ClientGameView*>(runtime->GameView()) : nullptr;
  return view != nullptr && view->TakeWorldDrawn();
}

void RefreshClientHighlightSwitches(ClientMembers* members, const ClientRendering& rendering,
                                    const TickSubsystems& subsystems) {
  ClientEntities* entities = Entities(members);
  if (entities == nullptr) return;
  bool (&switches)[3] = entities->world->highlightView.switches;
  switches[0] = rendering.frameRenderer && rendering.frameRenderer->EntityHighlights();
  switches[1] = rendering.frameRenderer && rendering.frameRenderer->SceneEntityHighlight();
  const SceneRenderer* renderer = ClientRenderer(subsystems);
  switches[2] = renderer != nullptr && renderer->objectHighlightPass && renderer->objectHighlightPass->highlightOn != 0;
}

void UpdateClientEntityFrame(ClientMembers* members, const ClientRendering& rendering,
                             const TickSubsystems& subsystems) {
  ClientEntities* entities = Entities(members);
  if (entities == nullptr) return;
  RefreshClientHighlightSwitches(members, rendering, subsystems);
  auto* runtime = subsystems.interfaces.get();
  entities->UpdateFrame(GetFrameClock().frameTimeMs, runtime != nullptr ? runtime->TickCount() : 0);
}

}  // namespace hlx
