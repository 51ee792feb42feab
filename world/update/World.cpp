#include "world/update/World.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/diag/DiagnosticSink.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "world/mapsquare/MapSquareFiles.h"

namespace hlx {
namespace {

// Ground builds: nearer squares more urgent (a higher value).
constexpr int32_t kGroundPriority = 4096;
// Water is made for the two finest detail levels only.
constexpr uint8_t kWaterLevels = 2;

int32_t FloorDiv(float value, int32_t unit) { return static_cast<int32_t>(std::floor(value / unit)); }

}  // namespace

World::World(const WorldServices& services, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY,
             int32_t initialLoadState, uint8_t drawDistance)
    : minSquareX(minX),
      minSquareY(minY),
      maxSquareX(maxX),
      maxSquareY(maxY),
      loadState(initialLoadState),
      drawDistanceIndex(drawDistance),
      services_(services),
      tileFlags_(cells_) {
  cells_.Reset(minX, minY, maxX, maxY);
  tileFlags_.SetBounds(minX, maxX, minY, maxY);
  groundMap_.SetRange(minX, maxX, minY, maxY);
}

World::~World() {
  focusSquare.Reset();
  for (auto& row : cells_.rows) {
    for (MapCell& cell : row) ReleaseSquare(cell);
  }
}

void World::SetDrawDistanceLevel(int level) {
  drawDistanceIndex = static_cast<uint8_t>(std::clamp(level, 0, static_cast<int>(presets.size()) - 1));
}

void World::Range(int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY) {
  minX = minSquareX;
  minY = minSquareY;
  maxX = maxSquareX;
  maxY = maxSquareY;
}

const std::vector<std::pair<int32_t, int32_t>>& World::RequiredSquares() {
  requiredSquares_.clear();
  for (const NearSquare& e : nearSquares_) requiredSquares_.emplace_back(e.x, e.y);
  return requiredSquares_;
}

bool World::IsLoaded(int32_t squareX, int32_t squareY) {
  if (squareX < minSquareX || squareX > maxSquareX || squareY < minSquareY || squareY > maxSquareY) return false;
  return static_cast<bool>(cells_.GetCell(squareX, squareY).node);
}

SceneNode* World::SceneNodeOf(int32_t squareX, int32_t squareY) {
  if (!IsLoaded(squareX, squareY)) return nullptr;
  return cells_.GetCell(squareX, squareY).node->sceneNode.get();
}

int World::ViewDistanceForLevel(int level) const {
  const int index = std::clamp(level, 0, static_cast<int>(presets.size()) - 1);
  return static_cast<int>(presets[static_cast<size_t>(index)]);
}

void World::DropGround(std::unique_ptr<MapSquareGround>& ground) {
  if (ground && services_.groundListener != nullptr) services_.groundListener->OnGroundReleased(*ground);
  ground.reset();
}

void World::UpdateSquareWater(MapSquareNode& node) {
  const uint8_t wanted = node.levelBuilt;
  if (services_.water == nullptr || wanted >= kWaterLevels || wanted == node.waterLevel) return;
  if (!services_.water->UpdateSquareWater(node, wanted)) return;
  node.waterLevel = wanted;
  node.water = services_.water->ReflectingWater(node.squareX, node.squareY);
}

bool World::SquareWaterMade(const MapSquareNode& node) const {
  return services_.water == nullptr || node.levelBuilt >= kWaterLevels || node.waterLevel == node.levelBuilt;
}

void World::ReleaseSquare(MapCell& cell) {
  MapSquareNode* node = cell.node.get();
  if (node == nullptr) return;
  if (services_.water != nullptr) services_.water->ReleaseSquareWater(node->squareX, node->squareY);
  node->waterLevel = kLevelNothingBuilt;
  node->water.reset();
  DropGround(node->ground);
  DropGround(node->previousGround);
  if (WorldMap::Entry* entry = groundMap_.At(node->squareX, node->squareY)) {
    entry->data.reset();
    entry->status = SceneStatus::Pending;
  }
  ReleaseSceneNode(*node);
  node->Teardown();
  if (focusSquare.get() == node) focusSquare.Reset();
  cell.node.Reset();
}

void World::RefreshBuildSettings() {
  buildSettings.integers[0] = drawDistanceIndex;
  buildSettings.integers[1] = forcedLevel;
  buildSettings.integers[2] = static_cast<int32_t>(presets[3]);
  buildSettings.integers[3] = static_cast<int32_t>(presets[4]);
  buildSettings.flags[0] = groundBlending != 0;
  buildSettings.flags[1] = keepLevels;
  for (int i = 0; i < 3; ++i) buildTiers.values[i] = static_cast<int32_t>(presets[static_cast<size_t>(i)]);
  buildSettings.tiers = &buildTiers;
}

CellDetailSettings World::DetailSettings() const {
  CellDetailSettings s;
  for (size_t i = 0; i < presets.size(); ++i) s.distances[i] = presets[i];
  s.mode = forcedLevel;
  return s;
}

uint8_t World::DetailLevel(float minX, float minZ, float maxX, float maxZ, const float focus[3]) const {
  // The box spans the focus height: only the horizontal distance counts.
  const Aabb box(Vector3{minX, focus[1], minZ}, Vector3{maxX, focus[1], maxZ});
  const int32_t target = ChooseStageTarget(CellDistance(box, Vector3{focus[0], focus[1], focus[2]}), DetailSettings());
  return target < 0 ? 5 : static_cast<uint8_t>(target);
}

void World::RebuildNearSquares(float x, float z) {
  int32_t r = 1;
  if (drawDistanceIndex <= 4) {
    const uint32_t p = presets[drawDistanceIndex];
    r = p < 32768 ? 1 : static_cast<int32_t>(p >> 15);
  }
  const int32_t sx = FloorDiv(x, kSquareUnits);
  const int32_t sy = FloorDiv(z, kSquareUnits);
  allSquaresReady = false;
  nearSquares_.clear();
  nearX0 = std::max(sx - r, minSquareX);
  nearX1 = std::min(sx + r, maxSquareX);
  nearY0 = std::max(sy - r, minSquareY);
  nearY1 = std::min(sy + r, maxSquareY);
  // The half-square window truncates toward zero, as the distance class wants.
  const int32_t ax = static_cast<int32_t>((x + 16384.0f) / kSquareUnits);
  const int32_t bx = static_cast<int32_t>((x - 16384.0f) / kSquareUnits);
  const int32_t ay = static_cast<int32_t>((z + 16384.0f) / kSquareUnits);
  const int32_t by = static_cast<int32_t>((z - 16384.0f) / kSquareUnits);
  if (nearX1 < nearX0) return;
  for (int32_t qx = nearX0; qx <= nearX1; ++qx) {
    for (int32_t qy = nearY0; qy <= nearY1; ++qy) {
      NearSquare e{qx, qy, 0, 0};
      const bool near = (qy == ay || qy == by) && (qx == ax || qx == bx);
      e.distance = near ? 0 : std::abs(sx - qx) + std::abs(sy - qy);
      if (qy != sy && qx != sx) {
        if (qy == nearY1) e.edgeMask |= 1;
        if (qx == nearX1) e.edgeMask |= 2;
        if (qy == nearY0) e.edgeMask |= 4;
        if (qx == nearX0) e.edgeMask |= 8;
      }
      nearSquares_.push_back(e);
    }
  }
  std::stable_sort(nearSquares_.begin(), nearSquares_.end(),
                   [](const NearSquare& a, const NearSquare& b) { return a.distance < b.distance; });
}

void World::UpdateNearCellDetail(const float focus[3]) {
  if (services_.locationCells == nullptr) return;
  const CellDetailSettings settings = DetailSettings();
  const Vector3 camera{focus[0], focus[1], focus[2]};
  for (const NearSquare& e : nearSquares_) {
    if (SquareLocationCells* cells = services_.locationCells->SquareCells(e.x, e.y)) {
      UpdateCellDetail(*cells, camera, e.edgeMask, keepLevels, settings);
    }
  }
}

int32_t World::Update(int32_t tick, const float focus[3], const uint64_t& callerViewFlags) {
  // The light nodes the last tick let go of have their last reference here.
  deferredReleases_.clear();
  tick_ = tick;
  const float x = focus[0];
  const float z = focus[2];
  if (x == 0.0f && focus[1] == 0.0f && z == 0.0f) return 0;
  RefreshBuildSettings();

  const int32_t cx = FloorDiv(x, kChunkUnits);
  const int32_t cz = FloorDiv(z, kChunkUnits);
  bool chunkChanged = false;
  bool runSquares = true;
  if (cx != focusChunkX || cz != focusChunkY) {
    focusChunkX = cx;
    focusChunkY = cz;
    chunkChanged = true;
    RebuildNearSquares(x, z);
  } else if (rebuildRequested) {
    RebuildNearSquares(x, z);
  } else if (nearSquares_.empty()) {
    runSquares = false;
  }

  bool allReady = true;
  if (runSquares) {
    for (const NearSquare& e : nearSquares_) {
      MapCell* cell = cells_.FindCell(e.x, e.y);
      if (cell == nullptr) continue;  // the near rectangle lies inside the world's squares
      BuildSquare(e, *cell, chunkChanged, focus);
      if (cell->node) UpdateSceneNode(e, *cell->node);
      if (cell->node) UpdateSquareWater(*cell->node);
      const MapSquareNode* node = cell->node.get();
      if (node == nullptr || (node->busy && !node->finished)) allReady = false;
    }
  }
  allSquaresReady = allReady;
  UpdateNearCellDetail(focus);

  const int32_t sx = FloorDiv(x, kSquareUnits);
  const int32_t sy = FloorDiv(z, kSquareUnits);
  if (cells_.Contains(sx, sy) && cells_.GetCell(sx, sy).node) {
    focusSquare = cells_.GetCell(sx, sy).node;
    focusSquareX = sx;
    focusSquareY = sy;
  }

  // The whole grid is walked: a square is released wherever it lies
  // outside the near rectangle, not only within the last rectangle's rows.
  if (chunkChanged || rebuildRequested) {
    for (int32_t qx = minSquareX; qx <= maxSquareX; ++qx) {
      for (int32_t qy = minSquareY; qy <= maxSquareY; ++qy) {
        if (qx >= nearX0 && qx <= nearX1 && qy >= nearY0 && qy <= nearY1) continue;
        if (MapCell* cell = cells_.FindCell(qx, qy)) ReleaseSquare(*cell);
      }
    }
  }
  viewFlags = callerViewFlags;

  int32_t result = -1;
  for (const NearSquare& e : nearSquares_) {
    if (e.distance != 0) continue;
    const MapSquareNode* node = cells_.GetCell(e.x, e.y).node.get();
    if (node == nullptr || !node->ground || !node->ground->Complete()) {
      result = 0;
      break;
    }
  }
  if (result != 0) {
    // Completion over the near squares (one weight each, done when current)
    // and over what stands in the scene: every node under the scene's root
    // that carries a load weight adds it, with the share of it that is ready.
    float total = 0.0f;
    float done = 0.0f;
    for (const NearSquare& e : nearSquares_) {
      const MapSquareNode* node = cells_.GetCell(e.x, e.y).node.get();
      total += 1.0f;
      if (node != nullptr && node->levelBuilt == node->levelWanted) done += 1.0f;
    }
    if (services_.sceneOwner) {
      if (TransformNode* root = services_.sceneOwner->RootTransform()) TransformNode::AccumulateProgress(root, total, done);
    }
    result = 100;
    if (total > 0.0f) {
      // A fraction a little past 1 from rounding must not read as more than done.
      const float share = std::clamp(done / total, 0.0f, 1.0f);
      result = static_cast<int32_t>(share * 100.0f);
    }
  }
  loadingPercent = result;
  rebuildRequested = false;
  return result;
}

// A square's build runs its steps in a fixed order and stops at the first
// that has to wait; the next update starts again from the top, and every
// step whose result the node keeps passes at once.
void World::BuildSquare(const NearSquare& e, MapCell& cell, bool chunkChanged, const float focus[3]) {
  MapSquareNode& node = CreateSquareNode(e, cell);
  const uint8_t level = ChooseSquareLevel(e, node, focus);
  const SceneBuildStamp stamp = SceneBuildStamp::For(buildSettings, e.x, e.y);
  const bool settingsChanged = !node.builtUnder.Matches(stamp);
  if (SquareUpToDate(node, level, chunkChanged, settingsChanged)) {
    cell.status = &kAssetDone;
    return;
  }
  BeginSquareBuild(node, chunkChanged || rebuildRequested || settingsChanged);
  // The environment is fetched before the content but only waited for at
  // the end: a record still pending keeps the square pending, so that the
  // next call fetches it again instead of the square settling without its
  // lighting, while the steps after it go ahead.
  const bool environmentSettled = LoadEnvironment(node);
  const bool contentDone = BuildSquareContent(e, node, level, focus);
  FinishSquareBuild(e, cell, node, level, stamp, contentDone && environmentSettled);
}

MapSquareNode& World::CreateSquareNode(const NearSquare& e, MapCell& cell) {
  if (!cell.node) {
    SharedRef<MapRegionLayout> layout;
    if (packedRegion) {
      layout = MakeShared<MapRegionLayout>();
      MapRegionLayout::BuildFromPacked(*layout, *packedRegion, minSquareX * 8, minSquareY * 8, e.x, e.y);
    }
    cell.node = MakeShared<MapSquareNode>(e.x, e.y, layout);
    cell.node->grid = &cells_;
    cell.node->groundBlending = groundBlending;
    cell.node->levelBuilt = kLevelNothingBuilt;
  }
  return *cell.node;
}

uint8_t World::ChooseSquareLevel(const NearSquare& e, MapSquareNode& node, const float focus[3]) const {
  const float x0 = static_cast<float>(e.x) * kSquareUnits;
  const float z0 = static_cast<float>(e.y) * kSquareUnits;
  node.levelWanted = DetailLevel(x0, z0, x0 + kSquareUnits, z0 + kSquareUnits, focus);
  return node.levelWanted;
}

bool World::SquareUpToDate(const MapSquareNode& node, uint8_t level, bool chunkChanged, bool settingsChanged) const {
  return level == node.levelBuilt && !chunkChanged && !rebuildRequested && !settingsChanged;
}

void World::BeginSquareBuild(MapSquareNode& node, bool blockLevelsChanged) {
  // Busy is raised here rather than when the blocks get their levels: a
  // square waiting for its environment, volumes or ground already counts as
  // not ready, so that no near square's coarser blocks build before it.
  if (blockLevelsChanged) node.blockLevelsDirty = true;
  node.groundBlending = groundBlending;
  node.busy = true;
  node.finished = false;
}

bool World::BuildSquareContent(const NearSquare& e, MapSquareNode& node, uint8_t level, const float focus[3]) {
  // Map volumes.
  if (!LoadVolumes(node)) return false;
  // Ground: a single built level, 0, whatever the square's level.
  if (!BuildGround(node, e.distance)) return false;
  ReleaseReplacedGround(node);
  // Ground-only squares are done here.
  if (node.terrainOnly) return true;
  // Point lights, for the detail levels that draw them. A light file still
  // pending leaves the lights for a later step without holding the square
  // back.
  if (LightsDrawnAt(level) && !node.lightsReady && node.lights.all.empty()) LoadPointLights(node);
  // Beyond the draw distance: no location content.
  if (level > drawDistanceIndex) {
    if (!KeepsBuiltContent()) DropLocationContent(node);
    return true;
  }
  // Locations.
  if (!node.locationsLoaded && !LoadLocations(node)) {
    ForceRebuildIfCurrent(node, level);
    return false;
  }
  // Location blocks. A rebuild (a new focus chunk or view distance) runs
  // here with the levels already agreeing, and the blocks that want a
  // coarser level wait for every near square to be ready.
  if (!BuildBlocks(node, focus)) {
    ForceRebuildIfCurrent(node, level);
    return false;
  }
  return true;
}

void World::ReleaseReplacedGround(MapSquareNode& node) {
  if (node.previousGround) DropGround(node.previousGround);
  node.previousVolumes.clear();
  if (node.volumes.empty() && services_.defaultVolume != nullptr) {
    AddDefaultMapVolume(node.volumes, *services_.defaultVolume);
  }
}

void World::DropLocationContent(MapSquareNode& node) {
  node.placements.clear();
  node.blocks.clear();
  node.blockSide = 0;
  node.locationsLoaded = false;
}

void World::ForceRebuildIfCurrent(MapSquareNode& node, uint8_t level) {
  // Unfinished while the levels already agree, the square would be taken
  // for done at the next call and stay busy for good: its built level is
  // made to differ so that the next call builds it again.
  if (node.levelWanted == node.levelBuilt) node.levelBuilt = static_cast<uint8_t>(level + 1);
}

void World::FinishSquareBuild(const NearSquare& e, MapCell& cell, MapSquareNode& node, uint8_t level,
                              const SceneBuildStamp& stamp, bool done) {
  if (done) {
    node.levelBuilt = level;
    node.builtUnder = stamp;
    node.finished = true;
    node.busy = false;
    if (environmentProbes) probes.QueueSquare(e.x, e.y, nowMs);
  }
  cell.status = done ? &kAssetDone : &kAssetPending;
}

bool World::BuildBlocks(MapSquareNode& node, const float focus[3]) {
  const float squareX0 = static_cast<float>(node.squareX) * kSquareUnits;
  const float squareZ0 = static_cast<float>(node.squareY) * kSquareUnits;
  for (const SharedRef<LocationBlock>& block : node.blocks) {
    const float x0 = squareX0 + static_cast<float>(block->x0 * 512);
    const float z0 = squareZ0 + static_cast<float>(block->y0 * 512);
    const float x1 = squareX0 + static_cast<float>((block->x1 + 1) * 512);
    const float z1 = squareZ0 + static_cast<float>((block->y1 + 1) * 512);
    block->levelWanted = DetailLevel(x0, z0, x1, z1, focus);
  }
  bool finished = true;
  reportsBefore_.clear();
  for (const SharedRef<LocationBlock>& block : node.blocks) reportsBefore_.push_back(block->loadedRegionReports);
  node.BuildLocationBlockLevels(services_.locationMerges, services_.locationEntities, allSquaresReady,
                                keepLevels, finished);
  // Blocks that just loaded join the regions the next tick reports.
  for (size_t i = 0; i < node.blocks.size() && i < reportsBefore_.size(); ++i) {
    if (node.blocks[i]->loadedRegionReports != reportsBefore_[i]) AddLoadedRegion(*node.blocks[i]);
  }
  return finished;
}

const SquareEnvironment* World::SquareEnvironmentAt(int32_t x, int32_t z) {
  if (x < 0 || z < 0) return nullptr;
  const int32_t qx = x >> 15;
  const int32_t qy = z >> 15;
  if (qx < minSquareX || qx > maxSquareX || qy < minSquareY || qy > maxSquareY) return nullptr;
  const MapSquareNode* node = cells_.GetCell(qx, qy).node.get();
  if (node == nullptr) return nullptr;
  return node->environment.Known() ? &node->environment : &node->previousEnvironment;
}

SharedRef<EnvironmentRecord> World::EnvironmentAt(int32_t x, int32_t z, int32_t level) {
  const SquareEnvironment* record = SquareEnvironmentAt(x, z);
  return record != nullptr ? record->At(level, (x >> 12) & 7, (z >> 12) & 7) : SharedRef<EnvironmentRecord>();
}

bool World::LoadEnvironment(MapSquareNode& node) {
  SquareEnvironment& record = node.environment;
  if (record.Known() || services_.cache == nullptr || services_.mapArchive == nullptr) return true;
  if (!node.layout) {
    record.environment = GetMapSquareEnvironment(*services_.cache, *services_.mapArchive, node.squareX, node.squareY);
  } else {
    const MapRegionLayout& layout = *node.layout;
    std::vector<SharedRef<EnvironmentRecord>> sources;
    sources.reserve(layout.sourceSquares.size());
    for (const auto& [sx, sy] : layout.sourceSquares) {
      sources.push_back(GetMapSquareEnvironment(*services_.cache, *services_.mapArchive, sx, sy));
    }
    for (const SharedRef<EnvironmentRecord>& source : sources) {
      if (!source) return false;
    }
    record.chunkTable.assign(4 * 64, EnvironmentRecord::Default());
    for (int32_t level = 0; level < 4; ++level) {
      for (int32_t row = 1; row <= 8; ++row) {
        for (int32_t column = 1; column <= 8; ++column) {
          const RegionChunkCell& cell = layout.chunks[level][row][column];
          if (cell.sourceLevel == -1 || cell.sourceIndex < 0 ||
              static_cast<size_t>(cell.sourceIndex) >= sources.size()) {
            continue;
          }
          record.chunkTable[static_cast<size_t>(level * 64 + (row - 1) * 8 + (column - 1))] = sources[cell.sourceIndex];
        }
      }
    }
  }
  if (!record.Known()) return false;
  node.previousEnvironment = SquareEnvironment{};
  return true;
}

bool World::LoadVolumes(MapSquareNode& node) {
  if (node.volumesLoaded) return true;
  if (services_.cache == nullptr || services_.mapArchive == nullptr) return true;
  const float reference[3] = {0.0f, 0.0f, 1.0f};
  // The list is decoded again in every step until it is complete.
  std::vector<MapVolume> records;
  std::vector<uint16_t> ids;
  if (!node.layout) {
    if (!LoadMapVolumes(records, ids, *services_.cache, *services_.mapArchive, node.squareX, node.squareY,
                        reference)) {
      return false;
    }
  } else {
    const MapRegionLayout& layout = *node.layout;
    for (size_t k = 0; k < layout.sourceSquares.size(); ++k) {
      const size_t first = records.size();
      const auto [sx, sy] = layout.sourceSquares[k];
      if (!LoadMapVolumes(records, ids, *services_.cache, *services_.mapArchive, sx, sy, reference)) return false;
      RelocateRegionVolumes(layout, static_cast<int32_t>(k), records, ids, first);
    }
  }
  // Every volume takes its definition's values; a definition still loading
  // keeps the square waiting.
  if (services_.defaultVolume != nullptr) {
    bool missing = false;
    for (size_t i = 0; i < records.size() && i < ids.size(); ++i) {
      missing |= services_.defaultVolume->VolumeDefinition(ids[i], records[i].definitionPart) ==
                 VolumeDefinitionLookup::kPending;
    }
    if (missing) return false;
  }
  node.volumes = std::move(records);
  node.volumeIds = std::move(ids);
  node.volumesLoaded = true;
  return true;
}

void World::RelocateRegionVolumes(const MapRegionLayout& layout, int32_t source, std::vector<MapVolume>& records,
                                  std::vector<uint16_t>& ids, size_t first) {
  // A record is moved once: its new place may lie in another cell's source chunk.
  std::vector<uint8_t> moved(records.size() - first, 0);
  for (int32_t l = 0; l < 4; ++l) {
    for (int32_t i = 1; i <= 8; ++i) {
      for (int32_t j = 1; j <= 8; ++j) {
        const RegionChunkCell& c = layout.chunks[static_cast<size_t>(l)][static_cast<size_t>(i)][static_cast<size_t>(j)];
        if (c.sourceLevel == -1 || c.sourceIndex != source) continue;
        const int32_t zx = (c.sourceChunkX & 7) * 8;
        const int32_t zy = (c.sourceChunkY & 7) * 8;
        for (size_t n = first; n < records.size(); ++n) {
          MapVolume& r = records[n];
          if (moved[n - first] != 0) continue;
          const int32_t tx = static_cast<int32_t>(std::floor(r.positionX / 512.0f));
          const int32_t ty = static_cast<int32_t>(std::floor(r.positionZ / 512.0f));
          if (tx < zx || tx > zx + 7 || ty < zy || ty > zy + 7) continue;
          const int32_t a = tx & 7, b = ty & 7;
          int32_t ra = a, rb = b;
          switch (c.rotation & 3) {
            case 1: ra = b, rb = 7 - a; break;
            case 2: ra = 7 - a, rb = 7 - b; break;
            case 3: ra = 7 - b, rb = a; break;
            default: break;
          }
          r.positionX = static_cast<float>(((ra + (i - 1) * 8) << 9) + 256);
          r.positionZ = static_cast<float>(((rb + (j - 1) * 8) << 9) + 256);
          moved[n - first] = 1;
        }
      }
    }
  }
  // A volume that no chunk of the region takes (it lies in a part of the
  // source square the region does not show) is not the region's.
  size_t kept = first;
  for (size_t n = first; n < records.size(); ++n) {
    if (moved[n - first] == 0) continue;
    records[kept] = records[n];
    if (n < ids.size() && kept < ids.size()) ids[kept] = ids[n];
    ++kept;
  }
  records.resize(kept);
  if (ids.size() > kept) ids.resize(kept);
}

bool World::BuildGround(MapSquareNode& node, int32_t distance) {
  if (!node.ground) node.ground = std::make_unique<MapSquareGround>();
  MapSquareGround& ground = *node.ground;
  ground.levelWanted = 0;
  if (ground.levelBuilt == 0) return true;
  if (services_.workers == nullptr || services_.mapArchive == nullptr) {
    // Nothing can build ground here: the square stands without one.
    ground.levelBuilt = 0;
    return true;
  }
  if (!ground.request) {
    const int32_t priority = kGroundPriority - std::clamp(distance, 0, kGroundPriority);
    if (!services_.workers->HasRoom(priority)) return false;
    auto input = MakeShared<SceneBuildInput>();
    input->squareX = node.squareX;
    input->squareY = node.squareY;
    // The layout first: a region's ground is built from its source squares,
    // whose terrain names the definitions the input must carry.
    if (node.layout) {
      auto plan = MakeShared<TerrainRegionLayout>();
      node.layout->ToTerrainLayout(*plan);
      input->sourceSquares = plan->squares;
      input->layout = plan;
    }
    if (services_.groundDefinitions != nullptr && !services_.groundDefinitions->FillGroundDefinitions(*input)) {
      return false;
    }
    input->volumes = MakeShared<std::vector<MapVolume>>(node.volumes);
    ground.request = MakeTerrainBuildRequest(priority, input);
    ground.request->mapArchive = services_.mapArchive;
    services_.workers->Submit(ground.request);
  }
  if (ground.request->State() != kAssetStateFinished) return false;
  // A square without terrain (open sea, or beyond the map) stands without ground.
  ground.hasTerrain = ground.request->Error() == kAssetErrorNone && ground.request->result;
  ground.result = ground.request->result;
  ground.request.Reset();
  ground.levelBuilt = 0;
  // The square's water is made from its ground: a new ground (a region
  // rebuilt, as after a new login) needs it made again, even where the
  // square ends at the detail level its old water was made for.
  node.waterLevel = kLevelNothingBuilt;
  PublishGroundHeights(node);
  if (services_.groundListener != nullptr) services_.groundListener->OnGroundBuilt(node, ground);
  return true;
}

void World::PublishGroundHeights(const MapSquareNode& node) {
  WorldMap::Entry* entry = groundMap_.At(node.squareX, node.squareY);
  if (entry == nullptr) return;
  const MapSquareGround* ground = node.ground.get();
  if (ground == nullptr || !ground->hasTerrain || !ground->result) {
    // Open sea or beyond the map: no ground here.
    entry->data.reset();
    entry->status = SceneStatus::Failed;
    return;
  }
  const auto* built = static_cast<const SceneBuildResult*>(ground->result.get());
  auto set = std::make_shared<HeightSet>();
  for (size_t level = 0; level < built->meshes.size(); ++level) {
    const SharedRef<TerrainMesh>& mesh = built->meshes[level];
    set->corners.push_back(mesh && mesh->cornerHeights ? std::make_shared<HeightSet::CornerTable>(*mesh->cornerHeights)
                                                       : nullptr);
  }
  set->tileHeight.assign(set->corners.size(), std::vector<int16_t>(HeightSet::kTiles * HeightSet::kTiles, 0));
  set->tileOffset.assign(set->corners.size(), std::vector<int16_t>(HeightSet::kTiles * HeightSet::kTiles, 0));
  auto heights = std::dynamic_pointer_cast<SquareHeights>(entry->data);
  if (!heights) {
    heights = std::make_shared<SquareHeights>();
    entry->data = heights;
  }
  heights->primary = std::move(set);
  heights->fallback.reset();
  entry->status = SceneStatus::Done;
}

bool World::LoadPointLights(MapSquareNode& node) {
  if (services_.cache == nullptr || services_.mapArchive == nullptr) {
    PlaceSquareLights(node, PointLightList{});
    return true;
  }
  MapSquareLightLoader loader(node.squareX, node.squareY, node.layout);
  if (loader.Build(*services_.cache, *services_.mapArchive, *this) == 0) return false;
  PlaceSquareLights(node, loader.result);
  return true;
}

void World::PlaceSquareLights(MapSquareNode& node, const PointLightList& lights) {
  node.lights.all.reserve(lights.size());
  for (size_t i = 0; i < lights.size(); ++i) {
    const uint32_t key = PointLightRegistryKey(node.squareX, node.squareY, static_cast<int32_t>(i));
    SharedRef<PointLightNode>& entry = lightRegistry_.FindOrInsert(key).node->value;
    if (entry) {
      entry->attached = true;
      node.lights.all.push_back(entry);
      continue;
    }
    SharedRef<PointLightNode> placed = MakeShared<PointLightNode>(lights[i]);
    placed->squareX = node.squareX;
    placed->squareY = node.squareY;
    placed->key = key;
    node.lights.all.push_back(placed);
    entry = std::move(placed);
  }
  node.ClassifyPointLights();
  node.GatherPointLights(services_.lightGrids, true, tick_);
  node.lightsReady = true;
}

const PointLightNode* World::RegisteredLight(uint32_t key) const {
  const auto* entry = lightRegistry_.FindNode(key);
  return entry != nullptr ? entry->value.get() : nullptr;
}

void World::ReleaseUnusedLights() {
  unusedLightKeys_.clear();
  lightRegistry_.ForEach([&](const uint32_t& key, const SharedRef<PointLightNode>& light) {
    if (light && !light->attached && light->squareKeys.empty()) unusedLightKeys_.push_back(key);
  });
  for (const uint32_t key : unusedLightKeys_) {
    auto it = lightRegistry_.Find(key);
    if (it == lightRegistry_.end()) continue;
    // A node some square's list still holds stays registered.
    if (it->value.UseCount() != 1) continue;
    deferredReleases_.push_back(it->value);
    lightRegistry_.Erase(key);
  }
}

void World::RegisterSquareLocations(int32_t squareX, int32_t squareY) {
  if (squareX < minSquareX || squareX > maxSquareX || squareY < minSquareY || squareY > maxSquareY) return;
  const MapSquareNode* node = cells_.GetCell(squareX, squareY).node.get();
  if (node == nullptr) return;
  for (const SharedRef<LocationBlock>& block : node->blocks) block->RegisterInCells();
}

SharedRef<LocationEntity> World::ApplyLocationChange(const SpawnedLocation& change, bool restore,
                                                    const SharedRef<LocationEntity>& made) {
  const MapSquareNode* node = cells_.GetCell(change.x >> 6, change.y >> 6).node.get();
  if (node == nullptr) return {};
  LocationBlock* block = node->BlockAt(change.x & 63, change.y & 63);
  if (block == nullptr) return {};
  return restore ? block->RestoreSpot(change) : block->ApplyChange(change, made);
}

void World::ClearLocationZone(int32_t level, int32_t x, int32_t y) {
  const int32_t squareX = x >> 6, squareY = y >> 6;
  if (squareX < minSquareX || squareX > maxSquareX || squareY < minSquareY || squareY > maxSquareY) return;
  const MapSquareNode* node = cells_.GetCell(squareX, squareY).node.get();
  if (node == nullptr) return;
  const int32_t zx = x & 63, zy = y & 63;
  for (const SharedRef<LocationBlock>& block : node->blocks) {
    if (!block || block->x1 < zx || block->x0 > zx + 7 || block->y1 < zy || block->y0 > zy + 7) continue;
    block->ClearZone(level, x, y);
  }
}

bool World::GroundHeightAt(int32_t level, int32_t x, int32_t z, int32_t& height) const {
  if (level < 0 || level > 3) return false;
  int32_t h = 0;
  if (groundMap_.GetGroundHeight(h, level, x, z, 0, 0) != SceneStatus::Done) return false;
  height = h;
  return true;
}

bool World::GetGroundHeights(int32_t x, int32_t z, int32_t heights[4]) const {
  bool all = true;
  for (int32_t level = 0; level < 4; ++level) {
    heights[level] = 0;
    if (!GroundHeightAt(level, x, z, heights[level])) all = false;
  }
  return all;
}

void World::RefreshPointLights(int32_t tick) {
  if (!focusSquare) return;
  const int32_t cx = focusSquareX;
  const int32_t cy = focusSquareY;
  for (int32_t x = std::max(cx - 1, minSquareX); x <= std::min(cx + 1, maxSquareX); ++x) {
    for (int32_t y = std::max(cy - 1, minSquareY); y <= std::min(cy + 1, maxSquareY); ++y) {
      const MapCell& cell = cells_.GetCell(x, y);
      MapSquareNode* node = cell.node.get();
      if (cell.status == &kAssetFailed || node == nullptr || node->levelBuilt != node->levelWanted) continue;
      if (node->tickStamp == tick) continue;
      node->tickStamp = tick;
      for (const auto& light : node->lights.own) {
        if (light && light->changeTick != 0) {
          light->changeSeen = 1;
          node->lightsDirty = true;
        }
      }
      for (const auto& light : node->lights.incoming) {
        if (light && light->changeTick != 0) {
          light->changeSeen = 1;
          node->lightsDirty = true;
        }
      }
      if (node->lightsDirty) {
        node->lightsDirty = false;
        node->GatherPointLights(services_.lightGrids, false, tick);
      }
      if (!node->lightGrid) continue;
      std::vector<float>& factors = node->lights.outputFactors;
      factors.clear();
      for (const auto& light : node->lights.own) factors.push_back(light ? light->outputFactor : 0.0f);
      for (const auto& light : node->lights.incoming) factors.push_back(light ? light->outputFactor : 0.0f);
      const size_t n = factors.size();
      PointLightGrid& grid = *node->lightGrid;
      if (grid.factors.empty() || grid.factorCapacity < n + 1) {
        const size_t size = n + 1 > kMaxPublishedLights ? 256 : n + 1;
        grid.factors.assign(size, 0.0f);
        grid.factorCapacity = static_cast<uint32_t>(size);
      }
      grid.factors[0] = 0.0f;
      const size_t copy = std::min<size_t>(grid.factorCapacity, n + 1) - 1;
      for (size_t i = 0; i < copy; ++i) grid.factors[i + 1] = factors[i];
    }
  }
}

bool World::LoadLocations(MapSquareNode& node) {
  if (services_.locations == nullptr || services_.cache == nullptr || services_.mapArchive == nullptr) {
    node.locationsLoaded = true;
    return true;
  }
  SharedRef<TerrainRegionLayout> plan;
  if (node.layout) {
    plan = MakeShared<TerrainRegionLayout>();
    node.layout->ToTerrainLayout(*plan);
  }
  node.placements.clear();
  MapAreaLocationLoader loader(node.squareX, node.squareY, plan.get());
  if (!loader.Build(node.placements, *services_.cache, *services_.mapArchive, *services_.locations, tileFlags_)) {
    return false;
  }
  node.locationsLoaded = true;
  node.BuildLocationBlocks(*services_.locations, tileFlags_);
  for (const SharedRef<LocationBlock>& block : node.blocks) {
    block->scene = services_.sceneOwner;
    block->cells = services_.locationCells;
  }
  return true;
}

bool World::ApplyRegionRebuild(const RegionRebuild& region) {
  auto packed = MakeShared<PackedRegionData>();
  const int64_t chunkColumns = (static_cast<int64_t>(maxSquareX) - minSquareX + 1) * 8;
  const int64_t chunkRows = (static_cast<int64_t>(maxSquareY) - minSquareY + 1) * 8;
  for (size_t level = 0; level < 4; ++level) {
    auto& out = packed->levels[level];
    const auto& columns = region.chunkGrid[level];
    for (size_t column = 0; column < columns.size(); ++column) {
      const int64_t i = static_cast<int64_t>(region.baseChunkX) + static_cast<int64_t>(column) - int64_t{minSquareX} * 8;
      if (i < 0 || i >= chunkColumns) continue;
      const auto& words = columns[column];
      for (size_t row = 0; row < words.size(); ++row) {
        const int64_t k = static_cast<int64_t>(region.baseChunkY) + static_cast<int64_t>(row) - int64_t{minSquareY} * 8;
        if (k < 0 || k >= chunkRows || words[row] == -1) continue;
        if (out.size() <= static_cast<size_t>(i)) out.resize(static_cast<size_t>(i) + 1);
        auto& target = out[static_cast<size_t>(i)];
        if (target.size() <= static_cast<size_t>(k)) target.resize(static_cast<size_t>(k) + 1, -1);
        target[static_cast<size_t>(k)] = words[row];
      }
    }
  }
  const bool changed = ApplyRegionLayouts(packed, region.sizeCode, region.rebuildMode == 4);
  rebuildRequested = true;
  return changed;
}

bool World::ApplyRegionLayouts(const SharedRef<PackedRegionData>& packedData, int32_t newLoadState, bool force) {
  packedRegion = packedData;
  loadState = newLoadState;
  bool changed = false;
  for (int32_t qx = minSquareX; qx <= maxSquareX; ++qx) {
    for (int32_t qy = minSquareY; qy <= maxSquareY; ++qy) {
      MapSquareNode* node = cells_.GetCell(qx, qy).node.get();
      if (node == nullptr) continue;
      SharedRef<MapRegionLayout> layout;
      if (packedData) {
        layout = MakeShared<MapRegionLayout>();
        MapRegionLayout::BuildFromPacked(*layout, *packedData, minSquareX * 8, minSquareY * 8, qx, qy);
      }
      if (!force) {
        // The square's own chunks (rows and entries 1-8) decide; a square
        // that had no layout differs from any fresh one, empty or not.
        const CellTable fresh = MapRegionLayout::ToCellTable(layout.get());
        const CellTable held = MapRegionLayout::ToCellTable(node->layout.get());
        bool same = true;
        for (int32_t level = 0; level < 4 && same; ++level) {
          for (int32_t r = 1; r <= 8 && same; ++r) {
            for (int32_t c = 1; c <= 8 && same; ++c) same = CellTable::EntriesEqual(fresh, held, level, r, c);
          }
        }
        if (same) continue;
      }
      // The current ground answers tile queries until its replacement is built.
      if (node->ground) {
        DropGround(node->previousGround);
        node->KeepGroundAsPrevious();
        // Its heights answer from the previous set until the new ones come.
        if (WorldMap::Entry* entry = groundMap_.At(node->squareX, node->squareY)) {
          if (auto heights = std::dynamic_pointer_cast<SquareHeights>(entry->data)) heights->BeginRebuild();
        }
      }
      node->previousEnvironment = std::move(node->environment);
      node->environment = SquareEnvironment{};
      node->previousVolumes = std::move(node->volumes);
      node->volumes.clear();
      node->volumeIds.clear();
      node->volumesLoaded = false;
      // The new layout's chunks bring their own lights: the square's light
      // part starts again and the build loads them.
      node->ReleasePointLights();
      node->blockLevelsDirty = true;
      node->locationsLoaded = false;
      node->placements.clear();
      node->blocks.clear();
      node->blockSide = 0;
      node->layout = layout;
      node->levelBuilt = kLevelNothingBuilt;
      // The drawn scene is the new layout's too; the old one stays drawn
      // until it is in place.
      if (node->sceneNode) {
        node->sceneNode->sourceA = SceneSourceOf(*node);
        node->sceneNode->RequestRebuild();
      }
      changed = true;
    }
  }
  return changed;
}

void World::MarkRoofRegion(SceneOwner& tiles, int32_t generation, const RoofTile& tile) {
  if (roofMask.enabled == 0) return;
  roofMask.centreSquareX = focusSquareX;
  roofMask.centreSquareZ = focusSquareY;
  roofMask.FloodFill(tiles, generation, tile);
}

void World::MarkRoofHiding(SceneOwner& tiles, int32_t generation, bool stopAtFirst, int32_t level, float focusX,
                           float focusZ, const float lookAt[3], const float eye[3]) {
  // The camera line fills the region round the player first (unless it
  // stops at the first roof), in the window round the world's centre.
  roofMask.centreSquareX = focusSquareX;
  roofMask.centreSquareZ = focusSquareY;
  RoofHiding::MarkCameraLine(roofMask, tiles, stopAtFirst, level, focusX, focusZ, lookAt[0], lookAt[2], eye[0], eye[2],
                             generation);
}

std::shared_ptr<SceneInstance> World::AddSceneInstance() {
  SceneInstanceHost* host = services_.sceneInstances;
  if (host == nullptr) {
    if (!sceneInstanceHostMissingSaid_) {
      sceneInstanceHostMissingSaid_ = true;
      DiagnosticReport(nullptr, __FILE__, __LINE__, "%s",
                       "World::AddSceneInstance: the world was made without a scene-instance host; no instance made");
    }
    return nullptr;
  }
  // The scene areas' shared render objects go first.
  host->ReleaseSceneAreaObjects();
  // The instance, made a layer above.
  std::shared_ptr<SceneInstance> instance = host->CreateSceneInstance();
  // Appended, empty when it could not be made. Instances come with
  // every renderer the client makes, so the list is bounded: a full one
  // starts again.
  if (sceneInstances_.size() >= kSceneInstanceLimit) sceneInstances_.clear();
  sceneInstances_.push_back(instance);
  // The new instance is the current one.
  currentSceneInstance_ = static_cast<int32_t>(sceneInstances_.size()) - 1;
  // The world is its own settings object; its level is the draw
  // distance level.
  if (instance) instance->levelFactor = static_cast<float>(DrawDistanceLevel() - 2) * 0.25f;
  return instance;
}

SceneInstance* World::CurrentSceneInstance() const {
  if (currentSceneInstance_ < 0 || currentSceneInstance_ >= static_cast<int32_t>(sceneInstances_.size())) {
    return nullptr;
  }
  return sceneInstances_[static_cast<size_t>(currentSceneInstance_)].get();
}

void World::ReleaseSceneInstances() {
  sceneInstances_.clear();
  currentSceneInstance_ = -1;
}

}  // namespace hlx
