#include "lighting/scene/Scene.h"

#include <algorithm>

#include "core/memory/FixedPool.h"
#include "lighting/scene/SceneManager.h"
#include "model/node/TransformNode.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"
#include "scene/mapsquare/MapSquareSceneNode.h"

namespace hlx {

const SceneCellSentinel kSceneCellEmpty{};

namespace {

using SceneGridBoundsPool = FixedPool<SceneGridBounds, kSceneGridBoundsSlots>;

// The scene node's transform of a built square, or null.
TransformNode* SquareTransform(const MapSquareNode& square) {
  return square.sceneNode ? square.sceneNode->transform : nullptr;
}

}  // namespace

SharedRef<SceneGridBounds> AcquireSceneGridBounds() { return SceneGridBoundsPool::Acquire(); }

int32_t SceneGridBoundsInUse() { return SceneGridBoundsPool::Get().inUse(); }

// ---------------------------------------------------------------- tasks

SceneTaskManager::~SceneTaskManager() { WaitAll(); }

void SceneTaskManager::WaitAll() {
  // wait() runs a deferred task on this thread and blocks on the others.
  for (std::future<void>& future : pending_) {
    if (future.valid()) future.wait();
  }
}

void SceneTaskManager::Clear() {
  WaitAll();
  jobs.clear();
  released.clear();
  pending_.clear();
}

// ---------------------------------------------------------------- scene

Scene::Scene(SceneManager* manager, Source source, int32_t sizeClass, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
             Source regionData)
    : manager(manager),
      sizeClass(sizeClass),
      source(std::move(source)),
      regionData(std::move(regionData)),
      x0(x0),
      y0(y0),
      x1(x1),
      y1(y1),
      width(x1 - x0),
      height(y1 - y0),
      extent(static_cast<uint32_t>(std::max(x1 - x0, y1 - y0))),
      tasks_(std::make_unique<SceneTaskManager>()) {
  MakeRoot();
  // An inverted rectangle leaves an empty grid rather than a negative size.
  const int64_t columns = static_cast<int64_t>(width) + 1;
  const int64_t cells = static_cast<int64_t>(height) + 1;
  if (columns > 0 && cells > 0) {
    rows.resize(static_cast<size_t>(columns));
    for (SceneRow& row : rows) row.resize(static_cast<size_t>(cells));
  }
  gridBounds = AcquireSceneGridBounds();
  if (gridBounds) {
    gridBounds->rows = &rows;
    gridBounds->x0 = x0;
    gridBounds->x1 = x1;
    gridBounds->y0 = y0;
    gridBounds->y1 = y1;
  }
  if (ViewDrawListCache* views = manager != nullptr ? manager->ViewDrawLists() : nullptr) {
    viewDrawList = views->Get(kViewId);
  }
}

Scene::~Scene() {
  gridBounds.Reset();
  currentSquare.Reset();
  for (SceneRow& row : rows) {
    for (SceneCell& cell : row) cell.square.Reset();
  }
  rows.clear();
  viewState.Clear();
  if (root != nullptr) {
    while (root->ChildCount() > 0) TransformNode::RemoveChild(root, root->Child(root->ChildCount() - 1));
    TransformNode::Destroy(root);
    root = nullptr;
  }
  // The task manager waits for its pending work before anything of it goes.
  tasks_.reset();
}

void Scene::MakeRoot() {
  root = TransformNode::Create(TransformNode::kInlineChildren);
  root->SetFlags(static_cast<uint8_t>(root->Flags() | TransformNode::kTraverseChildren));
}

void Scene::ReleaseGpuObjects() {
  // The scene's GPU objects live with the squares' scene nodes, which the
  // world builds again after the device comes back; the scene keeps none.
  viewState.Clear();
}

SceneCell* Scene::Cell(int32_t x, int32_t y) {
  if (!Contains(x, y) || rows.empty()) return nullptr;
  return &rows[static_cast<size_t>(x - x0)][static_cast<size_t>(y - y0)];
}

const SceneCell* Scene::Cell(int32_t x, int32_t y) const { return const_cast<Scene*>(this)->Cell(x, y); }

void Scene::SyncCells(World& world) {
  // The world's grid is the one record of which squares exist: a cell
  // follows it. A square's scene node appears once its ground is built; it
  // then hangs under the root unless it already stands in a tree. Squares
  // exist only in the world's near rectangle, so the walk covers that
  // rectangle and the cells that held a square last time (the world may
  // have dropped them), not the whole map.
  auto follow = [&](int32_t x, int32_t y) {
    SceneCell* cell = Cell(x, y);
    if (cell == nullptr) return;
    const MapCell& held = world.Cells().GetCell(x, y);
    if (cell->square.get() != held.node.get()) {
      UnloadCell(*cell);
      cell->square = held.node;
    }
    if (!cell->square) return;
    TransformNode* t = SquareTransform(*cell->square);
    if (t != nullptr && t->Parent() == nullptr) TransformNode::AddChild(root, t);
  };
  // The two lists trade places, each keeping its storage.
  std::vector<std::pair<int32_t, int32_t>>& previous = previousCells_;
  previous.swap(heldCells_);
  heldCells_.clear();
  for (const auto& [x, y] : previous) follow(x, y);
  // Before the world's first update there is no near rectangle: the whole
  // map is walked once.
  const bool nearKnown = world.nearX0 <= world.nearX1 && world.nearY0 <= world.nearY1;
  const int32_t fromX = std::max({x0, world.minSquareX, nearKnown ? world.nearX0 : world.minSquareX});
  const int32_t toX = std::min({x1, world.maxSquareX, nearKnown ? world.nearX1 : world.maxSquareX});
  const int32_t fromY = std::max({y0, world.minSquareY, nearKnown ? world.nearY0 : world.minSquareY});
  const int32_t toY = std::min({y1, world.maxSquareY, nearKnown ? world.nearY1 : world.maxSquareY});
  for (int32_t x = fromX; x <= toX; ++x) {
    for (int32_t y = fromY; y <= toY; ++y) follow(x, y);
  }
  auto keep = [&](int32_t x, int32_t y) {
    const SceneCell* cell = Cell(x, y);
    if (cell != nullptr && cell->square) heldCells_.emplace_back(x, y);
  };
  for (const auto& [x, y] : previous) keep(x, y);
  for (int32_t x = fromX; x <= toX; ++x) {
    for (int32_t y = fromY; y <= toY; ++y) {
      if (std::find(previous.begin(), previous.end(), std::make_pair(x, y)) == previous.end()) keep(x, y);
    }
  }
}

void Scene::UnloadCell(SceneCell& cell) {
  if (!cell.square) return;
  TransformNode* t = SquareTransform(*cell.square);
  if (t != nullptr && t->Parent() == root) TransformNode::RemoveChild(root, t);
  if (currentSquare.get() == cell.square.get()) currentSquare.Reset();
  cell.square.Reset();
  cell.extra = &kSceneCellEmpty;
}

void Scene::Empty() {
  viewState.Clear();
  for (SceneRow& row : rows) {
    for (SceneCell& cell : row) UnloadCell(cell);
  }
  rows.clear();
  heldCells_.clear();
  // A fresh root; whatever still hangs under the old one is let go.
  TransformNode* old = root;
  MakeRoot();
  if (old != nullptr) {
    while (old->ChildCount() > 0) TransformNode::RemoveChild(old, old->Child(old->ChildCount() - 1));
    TransformNode::Destroy(old);
  }
  regionData.reset();
  currentSquare.Reset();
  gridBounds.Reset();
  tasks_->Clear();
  // The scene's view leaves the renderer's cache with it.
  if (viewDrawList) {
    if (ViewDrawListCache* views = manager != nullptr ? manager->ViewDrawLists() : nullptr) {
      views->RemoveList(viewDrawList.get());
    }
    viewDrawList.Reset();
  }
}

}  // namespace hlx
