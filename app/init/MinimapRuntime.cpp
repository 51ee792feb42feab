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
#include "world/mapsquare/SceneBuildJob.h"
#include "world/mapsquare/TerrainMesh.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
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

MapSquareNode* MinimapRuntime::Node(int32_t cellX, int32_t cellY, bool& inGrid, bool& failed) {
  inGrid = failed = false;
  ClientMembers* m = app_.clientMembers.get();
  hlx::World* world = m != nullptr && m->world ? m->world->Get() : nullptr;
  if (world == nullptr || !world->Cells().Contains(cellX, cellY)) return nullptr;
  inGrid = true;
  MapCell& cell = world->Cells().GetCell(cellX, cellY);
  failed = cell.status != nullptr && IsFailed(*cell.status);
  return cell.node.get();
}

MinimapSquareInfo MinimapRuntime::Square(int32_t cellX, int32_t cellY) {
  MinimapSquareInfo info;
  MapSquareNode* node = Node(cellX, cellY, info.inGrid, info.failed);
  info.insideLoadedArea = info.inGrid;
  if (node == nullptr) return info;
  info.hasData = true;
  info.loaded = node->ground != nullptr && node->ground->levelBuilt != kLevelNothingBuilt;
  info.currentLevel = node->levelBuilt;
  info.targetLevel = node->levelWanted;
  info.busy = node->busy != 0;
  return info;
}

int32_t MinimapRuntime::TileFlags(int32_t plane, int32_t tileX, int32_t tileY) {
  bool inGrid = false, failed = false;
  MapSquareNode* node = Node(tileX >> 6, tileY >> 6, inGrid, failed);
  if (node == nullptr || !node->ground) return -1;
  return node->ground->TileFlags(plane, tileX & 63, tileY & 63);
}

void MinimapRuntime::SubmitSquare(int32_t plane, int32_t cellX, int32_t cellY, const MinimapCellArea& area) {
  bool inGrid = false, failed = false;
  MapSquareNode* node = Node(cellX, cellY, inGrid, failed);
  if (node == nullptr || !node->ground || area.renderer == nullptr || plane < 0 || plane > 3) return;
  const auto* result = static_cast<const SceneBuildResult*>(node->ground->result.get());
  if (result == nullptr || !result->meshes[static_cast<size_t>(plane)]) return;
  const std::vector<TerrainVertex>& vertices = result->meshes[static_cast<size_t>(plane)]->vertices;
  // Vertices sit around the square's centre (16383 units from its corner);
  // 64 units make a pixel of the base, north is up.
  static constexpr uint16_t kTriangle[3] = {0, 1, 2};
  for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
    Point2D points[3];
    uint32_t rgb[3] = {0, 0, 0};
    for (size_t k = 0; k < 3; ++k) {
      const TerrainVertex& v = vertices[i + k];
      points[k].x = static_cast<float>(area.left) + (static_cast<float>(v.x) + 16383.0f) / 64.0f;
      points[k].y = static_cast<float>(area.top + area.size) - (static_cast<float>(v.z) + 16383.0f) / 64.0f;
      for (size_t c = 0; c < 3; ++c) rgb[c] += v.colour[c];
    }
    const uint32_t colour = (rgb[0] / 3) << 24 | (rgb[1] / 3) << 16 | (rgb[2] / 3) << 8 | 0xFFu;
    area.renderer->FillTriangles(points, 3, kTriangle, 3, colour);
  }
}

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

void MinimapRuntime::Characters(std::vector<MinimapCharacterEntry>& out) {
  out.clear();
  ClientMembers* m = app_.clientMembers.get();
  if (m == nullptr || !m->entities) return;
  DefinitionManager* definitions = app_.DefinitionManagerOrNull();
  const bool loaded = definitions != nullptr && definitions->State() == 4;
  m->entities->npcs.ForEach([&](const SharedRef<NpcActor>& npc) {
    if (!npc) return;
    MinimapCharacterEntry e;
    e.level = npc->level;
    e.x = npc->tickPosition[0];
    e.y = npc->tickPosition[1];
    e.z = npc->tickPosition[2];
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
  for (const std::string& name : friends_) {
    if (name == displayName) return true;
  }
  return false;
}

}  // namespace hlx
