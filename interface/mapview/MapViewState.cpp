/*
 * Loads a map area step by step and then runs the view's update. RunLoadingStep calls the loader
 * for the current loadState; a loader whose data is still pending leaves the state as it is and is
 * called again, so it must bear being repeated. The order matters: LoadBounds sizes the grids and
 * sets the origin that later loaders index by. Reset goes back to state 0, while ReadyWork glides
 * the view, ticks the flashes and refills the element cache. Dropped textures move to retired
 * lists, which MapViewHost::ReleaseRetired hands to the renderer.
 */
#include "interface/mapview/MapViewState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cache/CacheManager.h"
#include "cache/SharedByteArray.h"
#include "core/buffer/ByteBuffer.h"
#include "core/image/Png.h"
#include "render/textures/GlTexture.h"
#include "text/Renderer2D.h"

namespace hlx {

namespace {

MapViewHost* gMapViewHost = nullptr;

constexpr int32_t kMapAreaDataArchive = 41;
constexpr int32_t kArchiveOwnPriority = -1;  // the archive's default level
constexpr int32_t kMapDetailsGroup = 4;
constexpr uint32_t kMapWallColour = 0xccccccffu;
constexpr uint32_t kMapDoorColour = 0xcc0000ffu;

// Clearing the low six bits rounds down for negative values too: 100 gives 64 and -1 gives -64.
int32_t FloorTo64(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) & ~63u); }

}  // namespace

void BindMapViewHost(MapViewHost* host) { gMapViewHost = host; }
MapViewHost* CurrentMapViewHost() { return gMapViewHost; }

// The textures must move to the host's list before the state goes, or they would be dropped with
// it without passing through ReleaseRetired.
void MapViewHost::Destroy() {
  if (!state) return;
  state->Reset(true);
  for (auto& texture : state->retiredTextures) retiredTextures.push_back(std::move(texture));
  state.reset();
}

void MapViewHost::ReleaseRetired(Renderer2D& renderer) {
  if (state) {
    for (auto& texture : state->retiredTextures) retiredTextures.push_back(std::move(texture));
    state->retiredTextures.clear();
  }
  for (const auto& texture : retiredTextures) renderer.ReleaseTexture(texture.get());
  retiredTextures.clear();
}

MapViewState& MapViewHost::Create() {
  Destroy();
  state = std::make_unique<MapViewState>(services, cache, areaList);
  pointerState = 0;
  over = 0;
  sendPosition = 0;
  return *state;
}

MapViewState::MapViewState(MapViewServices* services, CacheManager* cache, MapAreaList* areaList)
    : DeviceResource(1), services(services), cache(cache), areaList(areaList) {
  BuildTileShapeMasks(masks);
}

MapViewState::~MapViewState() { Reset(true); }

// Only the textures are given up: details, overviewImage and loadState stay, so nothing has to be
// loaded again. Size -1 matches no real texture size, which is 32 to 512.
void MapViewState::ReleaseGpuObjects() {
  for (MapSquareTexture& square : squareTextures) {
    if (square.texture) retiredTextures.push_back(std::move(square.texture));
    square.size = -1;
  }
  if (overviewTexture) retiredTextures.push_back(std::move(overviewTexture));
}

// A full reset also forgets which sprites were taken; an area change passes false, as the sprites
// do not depend on the area. View position, zoom, flash lists and hidden flags are left alone.
void MapViewState::Reset(bool full) {
  // Everything built for the shown area goes; the loading starts over.
  loadState = 0;
  areaGroup = -1;
  iconGrid.clear();
  lineGrid.clear();
  elements.clear();
  // LoadAreaData takes a non-empty list as already decoded, so records left here would end up in
  // the next area.
  pendingLocations.clear();
  nextLocation = 0;
  coverage.clear();
  coveredChunks = 0;
  chunkPresence = MapChunkGrid{};
  squarePresence.clear();
  overviewImage.Clear();
  details = MapDetails{};
  visibleCells.clear();
  for (MapSquareTexture& square : squareTextures) {
    if (square.texture) retiredTextures.push_back(std::move(square.texture));
  }
  squareTextures.clear();
  if (overviewTexture) retiredTextures.push_back(std::move(overviewTexture));
  if (full) std::fill(std::begin(mapSpritesTaken), std::end(mapSpritesTaken), 0);
}

// When the list is not ready or does not know the id, the old area stays, but the requested
// position is stored all the same. Loading restarts only if the id changed.
void MapViewState::SelectArea(int32_t areaId, int32_t x, int32_t y, bool centre) {
  const int32_t remembered = currentAreaId;
  if (areaList != nullptr) {
    bool ready = !areaList->Empty();
    if (!ready) ready = IsDone(areaList->Prepare()) && !areaList->Empty();
    if (ready) {
      std::shared_ptr<MapArea> found = areaList->FindById(areaId);
      if (found && found != currentArea) {
        currentAreaId = areaId;
        currentArea = std::move(found);
        isReferenceArea = services != nullptr && currentArea->id == services->ReferenceAreaId();
      }
    }
  }
  if (currentAreaId != remembered) Reset(false);
  requestedX = x;
  requestedY = y;
  centreRequest = centre ? 1 : 0;
}

// With relative set, x and y are map positions from which the origin must still be taken. That
// comes before the duplicate test, so an element found by both LoadAreaData and LoadStaticElements
// at one place gives one marker.
void MapViewState::AddMarker(int32_t elementId, int32_t level, int32_t x, int32_t y, bool relative) {
  if (relative) {
    x -= originX;
    y -= originY;
  }
  for (const MapElementRecord& e : elements) {
    if (e.level == level && e.x == x && e.y == y && e.elementId == elementId) return;
  }
  MapElementRecord record;
  record.level = level;
  record.x = x;
  record.y = y;
  record.elementId = elementId;
  elements.push_back(record);
}

// Values from 25 to 200 map linearly to zooms 2 to 16: 100 gives 75 * 0.08 + 2 = 8.
float MapViewState::ZoomForValue(int32_t n) {
  if (n <= 25) return 2.0f;
  if (n >= 200) return 16.0f;
  return static_cast<float>(n - 25) * 0.08f + 2.0f;
}

void MapViewState::RunLoadingStep(int32_t playerLevel, int32_t px, int32_t py) {
  if (!currentArea) return;
  switch (loadState) {
    case 0: LoadRequests(); break;
    case 1: LoadBounds(playerLevel, px, py); break;
    case 2: LoadAreaData(); break;
    case 3: LoadSquarePresence(); break;
    case 4: LoadStaticElements(); break;
    case 5: LoadSprites(); break;
    case 6: LoadOverviewImage(); break;
    case 7: LoadDetails(); break;
    default: break;
  }
}

void MapViewState::LoadRequests() {
  if (services != nullptr) {
    for (int32_t i = 0; i < kMapSpriteCount; ++i) services->MapSpriteReady(i);
  }
  if (cache == nullptr) return;
  const ArchiveInfo* archive = cache->Archive(kMapAreaDataArchive);
  if (archive == nullptr || !IsDone(cache->IsArchiveReady(*archive))) return;
  // The group is looked up by name hash and then kept in areaGroup until Reset; without a table or
  // a match the next call tries again.
  if (areaGroup < 0) {
    uint32_t group = 0;
    bool answered = false, found = false;
    const uint32_t hash = static_cast<uint32_t>(MapAreaNameHash(currentArea->nameBytes));
    cache->VisitCurrentTable(*archive, [&](const ReferenceTable& table) {
      answered = true;
      found = table.FindNamedGroup(hash, group);
    });
    if (!answered || !found) return;
    areaGroup = static_cast<int32_t>(group);
  }
  cache->QueueGroupFetch(*archive, areaGroup, *archive->Priority, false);
  if (const ArchiveInfo* worldMap = cache->Archive(MapAreaList::kWorldMapArchive)) {
    cache->HasFile(*worldMap, kMapDetailsGroup, static_cast<uint32_t>(currentArea->id), *worldMap->Priority, true);
  }
  if (services == nullptr || !services->DefinitionsReady()) return;
  const int32_t count = std::max(0, services->ElementDefinitionCount());
  // The three tables are indexed by definition id and share one size, so ReadyWork can check an id
  // against elementCached alone. Filling them anew also clears the hidden flags of single elements
  // at each area load.
  hiddenElements.assign(static_cast<size_t>(count), 0);
  elementCache.assign(static_cast<size_t>(count), MapElementInfo{});
  elementCached.assign(static_cast<size_t>(count), 0);
  if (const ArchiveInfo* worldMap = cache->Archive(MapAreaList::kWorldMapArchive)) {
    cache->HasFile(*worldMap, kMapBackgroundGroup, static_cast<uint32_t>(currentArea->id), *worldMap->Priority, true);
  }
  loadState = 1;
}

void MapViewState::LoadBounds(int32_t playerLevel, int32_t px, int32_t py) {
  const MapAreaRect& b = currentArea->tileBounds;
  // The map is widened to whole squares of 64 tiles: x 3205 with width 100 gives origin 3200 and,
  // from the end 3305, a width of 3264 - 3200 + 64 = 128.
  originX = FloorTo64(b.x);
  originY = FloorTo64(b.y);
  width = std::max(0, FloorTo64(b.x + b.width) - originX + 64);
  height = std::max(0, FloorTo64(b.y + b.height) - originY + 64);
  chunksAcross = width / 8;
  chunksUp = height / 8;
  iconGrid.assign(static_cast<size_t>(chunksAcross) * chunksUp, {});
  lineGrid.assign(static_cast<size_t>(chunksAcross) * chunksUp, {});

  int32_t mx = 0, my = 0;
  if (currentArea->ToMapPosition(playerLevel, px, py, mx, my)) {
    playerX = mx - originX;
    playerY = my - originY;
  } else {
    playerX = playerY = -1;
  }
  int32_t startX = viewX, startY = viewY;
  // A jump wins over the player's position, which wins over the area's own. A jump is used up even
  // when it cannot be mapped; the view then stays where it was, within the clamp below.
  if (jumpRequested) {
    if (currentArea->ToMapPosition(0, jumpX, jumpY, mx, my)) {
      startX = mx - originX;
      startY = my - originY;
    }
    jumpRequested = 0;
    jumpX = jumpY = -1;
  } else if (playerX >= 0 && playerX < width && playerY >= 0 && playerY < height) {
    startX = playerX;
    startY = playerY;
  } else if (currentArea->ToMapPosition(currentArea->positionLevel, currentArea->positionX, currentArea->positionY,
                                        mx, my)) {
    startX = mx - originX;
    startY = my - originY;
  }
  // Setting position and target together keeps ReadyWork from gliding over from the previous
  // position.
  viewX = targetX = std::clamp(startX, 0, width);
  viewY = targetY = std::clamp(startY, 0, height);
  zoom = targetZoom = ZoomForValue(currentArea->value);

  coverage.assign(static_cast<size_t>(chunksAcross) * chunksUp, 0);
  const int32_t originChunkX = originX / 8, originChunkY = originY / 8;
  for (const MapAreaRegion& r : currentArea->rectangles) {
    // The rectangle's bounds are inclusive, so a width of 63 covers 64 tiles and gives (63 + 1) /
    // 8 = 8 chunks. x1 and y1 are exclusive.
    const int32_t x0 = r.second.x / 8, y0 = r.second.y / 8;
    const int32_t x1 = x0 + (r.second.width + 1) / 8, y1 = y0 + (r.second.height + 1) / 8;
    for (int32_t cy = std::max(y0 - originChunkY, 0); cy < std::min(y1 - originChunkY, chunksUp); ++cy) {
      for (int32_t cx = std::max(x0 - originChunkX, 0); cx < std::min(x1 - originChunkX, chunksAcross); ++cx) {
        coverage[static_cast<size_t>(cy) * chunksAcross + cx] = 1;
      }
    }
  }
  coveredChunks = static_cast<int32_t>(std::count(coverage.begin(), coverage.end(), 1));
  chunkPresence.originX = originX;
  chunkPresence.originY = originY;
  chunkPresence.chunksAcross = chunksAcross;
  chunkPresence.chunksUp = chunksUp;
  chunkPresence.presence.assign(static_cast<size_t>(chunksAcross) * chunksUp, 0);
  loadState = 2;
}

// The low six bits hold the shape and the next two the rotation: 66 is shape 2 with rotation 1.
// Line ends are fractions of a chunk, so tile x 13 spans 5 / 8 to 6 / 8. Shapes other than 0, 2
// and 9 add nothing.
void MapViewState::AddWallLines(const MapLocationRecord& record, int32_t interaction) {
  const int32_t shape = record.shapeRotation & 63, rotation = (record.shapeRotation >> 6) & 3;
  const size_t chunk = static_cast<size_t>(record.y / 8) * chunksAcross + static_cast<size_t>(record.x / 8);
  if (chunk >= lineGrid.size()) return;
  const uint32_t colour = interaction == 1 ? kMapDoorColour : kMapWallColour;
  const float x0 = static_cast<float>(record.x % 8) / 8.0f, x1 = static_cast<float>(record.x % 8 + 1) / 8.0f;
  const float y0 = static_cast<float>(record.y % 8) / 8.0f, y1 = static_cast<float>(record.y % 8 + 1) / 8.0f;
  std::vector<MapWallLine>& lines = lineGrid[chunk];
  auto add = [&](float ax, float ay, float bx, float by) { lines.push_back({ax, ay, bx, by, colour}); };
  const MapWallLine left{x0, y0, x0, y1, colour}, top{x0, y1, x1, y1, colour}, right{x1, y0, x1, y1, colour},
      bottom{x0, y0, x1, y0, colour};
  const MapWallLine sides[4] = {left, top, right, bottom};
  if (shape == 0) {
    lines.push_back(sides[rotation]);
  } else if (shape == 2) {
    // A corner adds the next side round the tile: left with top, top with right, right with
    // bottom, bottom with left.
    static constexpr int32_t kSecond[4] = {1, 2, 3, 0};
    lines.push_back(sides[rotation]);
    if (rotation == 1) {
      add(x1, y1, x1, y0);
    } else if (rotation == 3) {
      add(x0, y0, x0, y1);
    } else {
      lines.push_back(sides[kSecond[rotation]]);
    }
  } else if (shape == 9) {
    if (rotation == 1 || rotation == 3) {
      add(x1, y0, x0, y1);
    } else {
      add(x0, y0, x1, y1);
    }
  }
}

// Can stop at a record and go on in a later call: the decoded list stays, and nextLocation marks
// the record to retry.
void MapViewState::LoadAreaData() {
  if (pendingLocations.empty()) {
    if (cache == nullptr || areaGroup < 0) return;
    std::vector<uint8_t> bytes;
    if (Request(kMapAreaDataArchive, areaGroup, 0, kArchiveOwnPriority, bytes) != MapFileAnswer::Done) return;
    ByteBuffer in;
    in.Assign(bytes.data(), bytes.size());
    // A damaged file shows the area without its presence bits and locations.
    DecodeMapAreaData(in, chunkPresence, pendingLocations);
    nextLocation = 0;
  }
  if (services == nullptr || !services->DefinitionsReady()) return;
  for (; nextLocation < pendingLocations.size(); ++nextLocation) {
    const MapLocationRecord& record = pendingLocations[nextLocation];
    MapLocationInfo location;
    const MapLookup found = services->LookupLocation(record.locationId, location);
    if (found == MapLookup::Pending) return;
    if (found == MapLookup::Missing) continue;
    MapElementInfo element;
    MapLookup elementFound = MapLookup::Missing;
    // Both lookups come before anything is added, so a record retried after Pending does not get
    // its walls or icon twice.
    if (location.elementId != -1) {
      elementFound = services->LookupElement(location.elementId, element);
      if (elementFound == MapLookup::Pending) return;
    }
    if (location.mapSceneId == -1) {
      if ((record.shapeRotation & 63) != 3) AddWallLines(record, location.interaction);
    } else {
      const size_t chunk = static_cast<size_t>(record.y / 8) * chunksAcross + static_cast<size_t>(record.x / 8);
      if (chunk < iconGrid.size()) {
        MapIconRecord icon;
        icon.tileX = record.x % 8;
        icon.tileY = record.y % 8;
        icon.level = record.level;
        icon.x = record.x;
        icon.y = record.y;
        icon.mapSceneId = location.mapSceneId;
        icon.locationId = record.locationId;
        MapSceneInfo scene;
        // The icon is stored whatever the answer; unless it is Ready, flag and rotation keep their
        // defaults. Rotation 3 with offset 2 wraps to 5 & 3 = 1.
        if (services->LookupMapScene(location.mapSceneId, scene) == MapLookup::Ready) {
          icon.iconFlag = scene.iconFlag;
          if (scene.rotates) icon.rotation = static_cast<uint8_t>((((record.shapeRotation >> 6) & 3) + scene.rotationOffset) & 3);
        }
        iconGrid[chunk].push_back(icon);
      }
    }
    if (elementFound == MapLookup::Ready && element.worldMap) {
      AddMarker(location.elementId, record.level, record.x, record.y, false);
    }
  }
  pendingLocations.clear();
  nextLocation = 0;
  loadState = 3;
}

// A square's entry is 0 when some chunk in it or in the ring of chunks around it is present, and 1
// when none is. Square column 1 looks at chunk columns 7 to 16, cut at the map's edge.
void MapViewState::LoadSquarePresence() {
  squaresAcross = width / 64;
  squaresUp = height / 64;
  squarePresence.assign(static_cast<size_t>(squaresAcross) * squaresUp, 0);
  for (int32_t sy = 0; sy < squaresUp; ++sy) {
    for (int32_t sx = 0; sx < squaresAcross; ++sx) {
      bool any = false;
      for (int32_t cy = std::max(sy * 8 - 1, 0); cy <= std::min(sy * 8 + 8, chunksUp - 1) && !any; ++cy) {
        for (int32_t cx = std::max(sx * 8 - 1, 0); cx <= std::min(sx * 8 + 8, chunksAcross - 1); ++cx) {
          if (chunkPresence.presence[static_cast<size_t>(cy) * chunksAcross + cx] != 0) {
            any = true;
            break;
          }
        }
      }
      squarePresence[static_cast<size_t>(sy) * squaresAcross + sx] = any ? 0 : 1;
    }
  }
  loadState = 4;
}

void MapViewState::LoadStaticElements() {
  if (!currentArea->LoadPositions()) return;
  const bool restricted = services != nullptr && services->RestrictedElementsAllowed();
  // Markers are added only after the lookups have answered; a Pending one drops this list and the
  // next call starts again. The pointers into positions hold because that vector is not changed in
  // between.
  std::vector<std::pair<const MapAreaPosition*, MapElementInfo>> taken;
  for (const MapAreaPosition& p : currentArea->positions) {
    if (p.flag && !restricted) continue;
    MapElementInfo info;
    const MapLookup found = services != nullptr ? services->LookupElement(p.value, info) : MapLookup::Missing;
    if (found == MapLookup::Pending) return;
    if (found == MapLookup::Ready) taken.emplace_back(&p, info);
  }
  for (const auto& [p, info] : taken) {
    int32_t mx = 0, my = 0;
    if (info.worldMap && currentArea->ToMapPosition(p->level, p->x, p->y, mx, my)) {
      AddMarker(p->value, p->level, mx, my, true);
    }
  }
  loadState = 5;
}

// Taken sprites keep their flag across calls and area changes, so a repeated call goes on at the
// first one still absent.
void MapViewState::LoadSprites() {
  for (int32_t i = 0; i < kMapSpriteCount; ++i) {
    if (mapSpritesTaken[i]) continue;
    if (services == nullptr || !services->MapSpriteReady(i)) return;
    mapSpritesTaken[i] = 1;
  }
  loadState = 6;
}

// A missing picture moves the loading on too; only a pending one holds it.
void MapViewState::LoadOverviewImage() {
  if (LoadMapBackground(*this, currentArea->id, overviewImage)) loadState = 7;
}

MapFileAnswer MapViewState::Request(int32_t archiveId, int32_t group, int32_t file, int32_t priority,
                                    std::vector<uint8_t>& bytes) {
  if (cache == nullptr || archiveId < 0 || file < 0) return MapFileAnswer::Missing;
  const ArchiveInfo* archive = cache->Archive(static_cast<uint32_t>(archiveId));
  if (archive == nullptr) return MapFileAnswer::Missing;
  if (!IsDone(cache->IsArchiveReady(*archive))) return MapFileAnswer::Pending;
  // A priority outside the table, such as kArchiveOwnPriority, selects the archive's own level.
  const PriorityLevel& level =
      priority >= 0 && priority < kPriorityLevelCount ? kPriorityLevels[priority] : *archive->Priority;
  SharedByteArray shared;
  const AssetStatus& status = cache->RequestFile(shared, *archive, group, static_cast<uint32_t>(file), level, true,
                                                 false, false);
  if (IsFailed(status)) return MapFileAnswer::Missing;
  if (!IsDone(status) || !shared) return MapFileAnswer::Pending;
  bytes.assign(shared->Data(), shared->Data() + shared->Capacity());
  return MapFileAnswer::Done;
}

// Needs the width set by LoadBounds. A file that does not decode leaves empty details, and the
// view becomes ready all the same.
void MapViewState::LoadDetails() {
  std::vector<uint8_t> bytes;
  if (Request(MapAreaList::kWorldMapArchive, kMapDetailsGroup, currentArea->id, kArchiveOwnPriority, bytes) !=
      MapFileAnswer::Done) {
    return;
  }
  ByteBuffer in;
  in.Assign(bytes.data(), bytes.size());
  if (!DecodeMapDetails(in, width, details)) details = MapDetails{};
  loadState = kReadyState;
}

MapViewGeometry MapViewState::Geometry() const {
  MapViewGeometry g;
  g.zoom = zoom;
  g.centreX = viewX;
  g.centreY = viewY;
  g.mapWidth = width;
  g.mapHeight = height;
  g.originX = originX;
  g.originY = originY;
  return g;
}

bool MapViewState::ScreenToWorld(int32_t px, int32_t py, int32_t rx, int32_t ry, int32_t rw, int32_t rh,
                                 int32_t& level, int32_t& worldX, int32_t& worldY) const {
  if (!currentArea) return false;
  const int32_t rect[4] = {rx, ry, rw, rh};
  int32_t out[3] = {0, 0, 0};
  if (!MapScreenToWorld(Geometry(), currentArea->rectangles, px, py, rect, out)) return false;
  level = out[0];
  worldX = out[1];
  worldY = out[2];
  return true;
}

void MapViewState::ReadyWork() {
  bool zoomReached = false;
  if (zoom != targetZoom) {
    // min and max land exactly on the target, which ends the glide: from 2 towards 2.3 the zoom
    // goes to 2.2, then 2.3.
    zoom = targetZoom > zoom ? std::min(zoom * 1.1f, targetZoom) : std::max(zoom * 0.9f, targetZoom);
    zoomReached = zoom == targetZoom;
  }
  bool moved = false;
  if (viewX != targetX) {
    const int32_t d = targetX - viewX;
    // Moves an eighth of the distance, or one tile when fewer than 8 are left: 80 gives 10, -5
    // gives -1. The test above keeps the divisor from being zero.
    viewX += d / std::min(std::abs(d), 8);
    moved = true;
  }
  if (viewY != targetY) {
    const int32_t d = targetY - viewY;
    viewY += d / std::min(std::abs(d), 8);
    moved = true;
  }
  if (moved || zoomReached) {
    // Clamping pulls the target back too, or the view would push against the edge at each update.
    const int32_t cx = std::clamp(viewX, 0, std::max(width, 0)), cy = std::clamp(viewY, 0, std::max(height, 0));
    if (cx != viewX) viewX = targetX = cx;
    if (cy != viewY) viewY = targetY = cy;
  }
  TickFlashing(elementFlashes, flashForever, framesPerPhase);
  TickFlashing(categoryFlashes, flashForever, framesPerPhase);
  if (services == nullptr) return;
  const int64_t now = services->NowMs();
  if (now - lastFlushMs >= kFlushIntervalMs) {
    std::fill(elementCached.begin(), elementCached.end(), 0);
    lastFlushMs = now;
  }
  // Only elements whose definition is ready and whose display condition
  // holds are walked.
  walkedElementIds.clear();
  for (const MapElementRecord& e : elements) walkedElementIds.push_back(e.elementId);
  // walkedElementIds runs parallel to elements, so the walk's index fits both. The iterator keeps
  // a reference to the vector, which must not change during the walk.
  MapElementIterator walk(walkedElementIds, services->ElementConditions());
  for (int32_t i = walk.Next(nullptr); i != MapElementIterator::kEnd; i = walk.Next(nullptr)) {
    const MapElementRecord& e = elements[static_cast<size_t>(i)];
    if (e.elementId < 0 || static_cast<size_t>(e.elementId) >= elementCached.size()) continue;
    if (elementCached[static_cast<size_t>(e.elementId)]) continue;
    MapElementInfo info;
    if (services->LookupElement(e.elementId, info) != MapLookup::Ready) continue;
    if (!info.worldMap || hiddenElements[static_cast<size_t>(e.elementId)]) continue;
    auto category = categoryHidden.try_emplace(info.category, 0).first;
    if (category->second) continue;
    if (info.spriteKind >= 0 && info.spriteKind <= 2 && hiddenKinds[info.spriteKind]) continue;
    elementCache[static_cast<size_t>(e.elementId)] = info;
    // Hidden elements do not get this flag, so they are looked up again at each update and return
    // soon after being unhidden. One hidden later can keep its flag until the next flush.
    elementCached[static_cast<size_t>(e.elementId)] = 1;
  }
}

}  // namespace hlx
