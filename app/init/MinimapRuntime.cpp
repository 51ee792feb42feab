/*
 * Answers a minimap's questions from the running client: who and what stands where, where the
 * camera and the pointer are, what the menu has selected, and what the terrain squares hold. Apart
 * from the render-target pool, the friend names and the square reader, it keeps no data of its own
 * but reads the application's parts anew on each call. Those parts may not exist yet, so the
 * lookups test for null and answer false, null or an empty list. Two calls depend on order:
 * Players collects the names that IsFriend searches, so IsFriend speaks for the latest Players
 * call.
 */
#include "app/init/MinimapRuntime.h"

#include "app/ClientApplication.h"
#include "app/FrameClock.h"
#include "app/init/ClientInit.h"
#include "app/init/EntityWiring.h"
#include "app/tick/Interface2D.h"
#include "camera/CameraSystem.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/CharacterDefinition.h"
#include "interface/CameraControl.h"
#include "interface/InterfaceManager.h"
#include "interface/menu/MiniMenu.h"
#include "render/gl/RenderDevice.h"
#include "app/init/WorldWiring.h"
#include "render/targets/GlobalRTManager.h"
#include "text/Renderer2D.h"
#include "world/update/World.h"

namespace hlx {

namespace {

constexpr uint32_t kMinimapCharacterKind = 9;  // the character definitions' kind slot

}  // namespace

MinimapRuntime::MinimapRuntime(ClientApplication& app, InterfaceManager& manager, MiniMenu& menu, const int32_t& ticks)
    : app_(app), manager_(manager), menu_(menu), ticks_(ticks) {}

MinimapRuntime::~MinimapRuntime() = default;

Renderer2D* MinimapRuntime::Renderer() { return app_.interface2D ? app_.interface2D->Renderer() : nullptr; }

RenderContext* MinimapRuntime::Context() { return app_.MainContext(); }

// The pool is made on the first call that finds a render device, and later calls share that one.
// Until then the result is null and a later call tries again.
std::shared_ptr<GlobalRTManager> MinimapRuntime::Targets() {
  if (!targets_ && RenderDevice::Get() != nullptr) targets_ = std::make_shared<GlobalRTManager>();
  return targets_;
}

// Each link of the chain is tested before the next is followed, so a client that is only partly
// set up answers false.
bool MinimapRuntime::HasWorld() {
  const ClientMembers* m = app_.clientMembers.get();
  return m != nullptr && m->entities && m->entities->world && m->entities->world->HasCurrentWorld();
}

// Fills place only when it returns true; otherwise the caller's values stay as they were.
bool MinimapRuntime::LocalPlayer(MinimapPlayerPlace& place) {
  ClientMembers* m = app_.clientMembers.get();
  if (m == nullptr || !m->entities) return false;
  bool found = false;
  m->entities->players.ForEach([&](const SharedRef<PlayerActor>& actor, int32_t) {
    // The callback cannot end the walk, so found makes it pass over the remaining actors once the
    // first local one is taken.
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
  ClientMembers* m = app_.clientMembers.get();
  if (m == nullptr || !m->cameraSystem) return false;
  CameraController& controller = m->cameraSystem->Active();
  Vector3 focus;
  // The focus is read into a local first, and only from a controller that is ready, so x, y and z
  // are untouched when the answer is false.
  if (!controller.IsReady() || !controller.GetFocusPosition3f(focus)) return false;
  x = focus.x;
  y = focus.y;
  z = focus.z;
  return true;
}

bool MinimapRuntime::CameraYaw(float& yaw) {
  ClientMembers* m = app_.clientMembers.get();
  // Absent members are passed on as a null camera system, which leaves the answer for that case to
  // GetYaw.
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
  // With no selected component objectId is not written, so callers must look at the result before
  // using it.
  if (!menu_.Host().SelectedComponentExists()) return false;
  objectId = manager_.SelectedObject();
  return true;
}

void MinimapRuntime::CancelSelection() { menu_.Host().CancelSelection(); }

// The world pointer is renewed on each call, because the members or the world may be absent.
// Callers use the returned reference at once; going straight to squares_ could use a world pointer
// from an earlier call.
MinimapWorldSquares& MinimapRuntime::Squares() {
  ClientMembers* m = app_.clientMembers.get();
  squares_.world = m != nullptr && m->world ? m->world->Get() : nullptr;
  return squares_;
}

MinimapSquareInfo MinimapRuntime::Square(int32_t cellX, int32_t cellY) { return Squares().Square(cellX, cellY); }

int32_t MinimapRuntime::TileFlags(int32_t plane, int32_t tileX, int32_t tileY) {
  return Squares().TileFlags(plane, tileX, tileY);
}

void MinimapRuntime::SubmitSquare(int32_t plane, int32_t cellX, int32_t cellY, const MinimapCellArea& area) {
  Squares().SubmitSquare(plane, cellX, cellY, area);
}

void MinimapRuntime::Players(std::vector<MinimapPlayerEntry>& out) {
  // Both lists are emptied before the null test, so that neither old entries nor old friend names
  // remain when the entities are gone.
  out.clear();
  friends_.clear();
  ClientMembers* m = app_.clientMembers.get();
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
  ClientMembers* m = app_.clientMembers.get();
  if (m == nullptr || !m->entities) return;
  DefinitionManager* definitions = app_.DefinitionManagerOrNull();
  // Characters are listed even before the definitions are ready; they then carry hasDefinition
  // false.
  const bool loaded = definitions != nullptr && definitions->Ready();
  m->entities->npcs.ForEach([&](const SharedRef<NpcActor>& npc) {
    if (!npc) return;
    MinimapCharacterEntry e;
    e.level = npc->level;
    e.x = npc->tickPosition[0];
    e.y = npc->tickPosition[1];
    e.z = npc->tickPosition[2];
    // The order of the tests matters: loaded rules out a null definitions pointer, and a negative
    // id ends the test before the lookup.
    e.hasDefinition = loaded && npc->definitionId >= 0 &&
                      static_cast<bool>(definitions->LookupAs<CharacterDefinition>(kMinimapCharacterKind,
                                                                                     npc->definitionId));
    e.minimapFlag = e.activeFlag = true;
    e.mapIconId = -1;
    out.push_back(e);
  });
}

void MinimapRuntime::Hints(std::vector<MinimapHintEntry>& out) {
  out.clear();
  ClientMembers* m = app_.clientMembers.get();
  if (m == nullptr || !m->entities) return;
  ClientEntities& e = *m->entities;
  for (const auto& icon : e.sceneObjects.hints.icons) {
    if (!icon) continue;
    MinimapHintEntry h;
    h.type = icon->request.targetKind;
    h.targetIndex = icon->request.targetIndex;
    // The target kind picks the table: 1 looks among the npcs and 10 among the players. For other
    // kinds, or an index of -1, targetExists keeps the entry's default.
    if (h.type == 1 && h.targetIndex != -1) h.targetExists = static_cast<bool>(e.npcs.Find(h.targetIndex));
    if (h.type == 10 && h.targetIndex != -1) h.targetExists = static_cast<bool>(e.players.Find(h.targetIndex));
    // The position comes from the icon and not from the target's table entry, so a hint is still
    // listed when its target was not found.
    const Vector3 p = icon->GetPosition();
    h.x = p.x;
    h.y = p.y;
    h.z = p.z;
    h.spriteIndex = icon->request.icon;
    out.push_back(h);
  }
}

// The comparison is exact, so a difference in case or spacing is no match. Before the first
// Players call the list is empty and the answer is false.
bool MinimapRuntime::IsFriend(const std::string& displayName) {
  for (const std::string& name : friends_) {
    if (name == displayName) return true;
  }
  return false;
}

}  // namespace hlx
