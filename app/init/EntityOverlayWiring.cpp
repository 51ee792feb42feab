/*
 * Draws the overlays of players and NPCs for one game view and gives the overlay code what it
 * reads of the client. A draw points the overlay at the view, turns each actor into an
 * OverlayEntity and hands it over, players first, then NPCs, then draws the markers. Speech keeps
 * state between frames: SaidBy finds or renews an actor's record in said_ and marks it seen, and
 * EndPass drops the records left unmarked.
 */
#include "app/init/EntityOverlayWiring.h"

#include "app/ClientApplication.h"
#include "app/FrameClock.h"
#include "app/init/ClientInit.h"
#include "app/init/EntityWiring.h"
#include "app/init/GameViewWiring.h"
#include "app/init/InterfaceRuntime.h"
#include "app/login/LoginController.h"
#include "app/tick/Interface2D.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/EntityTables.h"
#include "text/Font.h"

namespace hlx {

uint32_t ClientEntityOverlayHost::TickCount() const {
  return app_.protocolClient ? static_cast<uint32_t>(app_.protocolClient->entities.tick) : 0u;
}

uint64_t ClientEntityOverlayHost::FrameTimeMs() const { return GetFrameClock().frameTimeMs; }

// The same record is returned from frame to frame while text and end time match, so whatever is
// kept in it lasts as long as the line. The same words with a new end time start a fresh record.
// The pointer leads into said_ and holds only until the record is erased, here on empty text or by
// EndPass.
OverheadText* ClientEntityOverlayHost::SaidBy(const Actor& actor) {
  if (actor.overheadText.empty()) {
    said_.erase(&actor);
    return nullptr;
  }
  Said& said = said_[&actor];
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
  // An actor left out of one whole pass loses its record: the pass that draws it ends by clearing
  // its mark, and the next finds it unmarked and erases it. The keys are not dereferenced here, so
  // the actor may already be gone.
  for (auto it = said_.begin(); it != said_.end();) {
    if (!it->second.seen) {
      it = said_.erase(it);
    } else {
      it->second.seen = false;
      ++it;
    }
  }
}

int32_t ClientEntityOverlayHost::OverheadFontId() const {
  return app_.interface2D && app_.interface2D->Font() != nullptr ? app_.interface2D->FontId() : -1;
}

int32_t ClientEntityOverlayHost::DefaultOverlayFontId() const { return OverheadFontId(); }

text::Font* ClientEntityOverlayHost::FindFont(int32_t id) {
  // Only the 2D interface's own font can be found, under the id that OverheadFontId reports; any
  // other id gives null.
  if (!app_.interface2D || app_.interface2D->Font() == nullptr || app_.interface2D->FontId() != id) return nullptr;
  return app_.interface2D->Font();
}

SharedRef<MenuSprite> ClientEntityOverlayHost::FindSprite(int32_t) { return {}; }
const PopupDefinition* ClientEntityOverlayHost::FindPopupDefinition(int32_t) const { return nullptr; }
int32_t ClientEntityOverlayHost::VariableBitValue(int32_t) const { return 0; }
bool ClientEntityOverlayHost::VariableValue(int32_t, int32_t&) const { return false; }
void ClientEntityOverlayHost::PopupOffsets(std::vector<int32_t>& x, std::vector<int32_t>& y) const {
  x.clear();
  y.clear();
}

void ClientEntityOverlayHost::PointerPosition(float& x, float& y) const {
  auto* runtime = dynamic_cast<InterfaceRuntime*>(app_.subsystems.interfaces.get());
  x = runtime != nullptr ? runtime->Manager().Input().pointerX : 0.0f;
  y = runtime != nullptr ? runtime->Manager().Input().pointerY : 0.0f;
}

// The account's player index picks the actor; plane is written only when that actor exists.
bool ClientEntityOverlayHost::LocalPlayerPlane(int32_t& plane) const {
  ClientEntities* entities = app_.clientMembers ? app_.clientMembers->entities.get() : nullptr;
  if (entities == nullptr || !app_.loginController) return false;
  const SharedRef<PlayerActor>& player = entities->players.Find(app_.loginController->account.localPlayerIndex);
  if (!player) return false;
  plane = player->level;
  return true;
}

namespace {

// What the overlays read of an actor: its head point and what it says.
OverlayEntity OverlayOf(Actor& actor, bool npc, ClientEntityOverlayHost* host) {
  OverlayEntity e;
  if (host != nullptr) e.overhead = host->SaidBy(actor);
  e.anchor = actor.GetPosition();
  e.height = 0;
  e.overheadText = actor.overheadText;
  e.plane = actor.level;
  // A tile is 512 units wide, so x = 1600 gives tile 3, which starts at 1536.
  e.tileX = static_cast<int32_t>(e.anchor.x) >> 9;
  e.tileZ = static_cast<int32_t>(e.anchor.z) >> 9;
  e.isNpc = npc;
  e.hasNpcDefinition = npc;
  return e;
}

}  // namespace

void DrawClientEntityOverlays(ClientApplication& app, ClientGameSceneView& scene, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
  ClientMembers* members = app.clientMembers.get();
  EntityOverlay* overlay = members != nullptr ? members->entityOverlay.get() : nullptr;
  ClientEntities* entities = members != nullptr ? members->entities.get() : nullptr;
  Interface2D* drawing = app.interface2D.get();
  if (overlay == nullptr || entities == nullptr || drawing == nullptr || drawing->Renderer() == nullptr) return;
  if (!overlay->enabled) return;
  // -1 means not measured yet. The height is taken at the first draw that has a font and then
  // kept: ascent 12 and descent 4 give 16.
  if (overlay->textReserve == -1 && drawing->Font() != nullptr) {
    overlay->textReserve = drawing->Font()->Metrics().ascent + drawing->Font()->Metrics().descent;
  }
  // Returning here also skips EndPass, so a frame without a view does not cost the actors their
  // speech records.
  if (!scene.RefreshView()) return;
  overlay->view = &scene;
  overlay->viewX = x;
  overlay->viewY = y;
  overlay->viewWidth = width;
  overlay->viewHeight = height;
  overlay->active = true;
  Renderer2D* renderer = drawing->Renderer();
  // With a host of another type this is null: the actors are still drawn, but without speech
  // records.
  auto* host = dynamic_cast<ClientEntityOverlayHost*>(members->entityOverlayHost.get());
  entities->players.ForEach([&](const SharedRef<PlayerActor>& player, int32_t) {
    if (!player) return;
    OverlayEntity e = OverlayOf(*player, false, host);
    overlay->DrawEntity(renderer, e);
  });
  entities->npcs.ForEach([&](const SharedRef<NpcActor>& npc) {
    if (!npc) return;
    OverlayEntity e = OverlayOf(*npc, true, host);
    overlay->DrawEntity(renderer, e);
  });
  overlay->DrawMarkers(*renderer);
  overlay->EndFrame();
  // This must follow both loops: run between them, it would erase the records of NPCs not yet
  // marked in this pass.
  if (host != nullptr) host->EndPass();
}

}  // namespace hlx
