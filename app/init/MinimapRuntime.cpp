#include "app/init/MinimapRuntime.h"

#include "app/ClientApplication.h"
#include "app/FrameClock.h"
#include "app/init/ClientInit.h"
#include "app/init/EntityWiring.h"
#include "app/tick/Interface2D.h"
#include "camera/CameraSystem.h"
#include "interface/CameraControl.h"
#include "interface/InterfaceManager.h"
#include "interface/menu/MiniMenu.h"
#include "render/gl/RenderDevice.h"
#include "render/targets/GlobalRTManager.h"

namespace hlx {

MinimapRuntime::MinimapRuntime(ClientApplication& app, InterfaceManager& manager, MiniMenu& menu, const int32_t& ticks)
    : app_(app), manager_(manager), menu_(menu), ticks_(ticks) {}

MinimapRuntime::~MinimapRuntime() = default;

Renderer2D* MinimapRuntime::Renderer() { return app_.interface2D ? app_.interface2D->Renderer() : nullptr; }

RenderContext* MinimapRuntime::Context() { return app_.MainContext(); }

std::shared_ptr<GlobalRTManager> MinimapRuntime::Targets() {
  if (!targets_ && RenderDevice::Get() != nullptr) targets_ = std::make_shared<GlobalRTManager>();
  return targets_;
}

bool MinimapRuntime::HasWorld() {
  const ClientMembers* m = app_.clientMembers.get();
  return m != nullptr && m->entities && m->entities->world && m->entities->world->HasCurrentWorld();
}

bool MinimapRuntime::LocalPlayer(MinimapPlayerPlace& place) {
  ClientMembers* m = app_.clientMembers.get();
  if (m == nullptr || !m->entities) return false;
  bool found = false;
  m->entities->players.ForEach([&](const SharedRef<PlayerActor>& actor, int32_t) {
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
  if (!controller.IsReady() || !controller.GetFocusPosition3f(focus)) return false;
  x = focus.x;
  y = focus.y;
  z = focus.z;
  return true;
}

bool MinimapRuntime::CameraYaw(float& yaw) {
  ClientMembers* m = app_.clientMembers.get();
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
  if (!menu_.Host().SelectedComponentExists()) return false;
  objectId = manager_.SelectedObject();
  return true;
}

void MinimapRuntime::CancelSelection() { menu_.Host().CancelSelection(); }

void MinimapRuntime::Players(std::vector<MinimapPlayerEntry>& out) {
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

bool MinimapRuntime::IsFriend(const std::string& displayName) {
  for (const std::string& name : friends_) {
    if (name == displayName) return true;
  }
  return false;
}

}  // namespace hlx
