// MapViewState: the one shared state behind the world map's interface
// components (the map view, kind 1400, and the overview, kind 1401): which
// map area is shown and where the view looks, the data the loading steps
// build from the cache (chunk presence, wall lines and icons per chunk, the
// map elements, the overview picture, the details picture with its overlay
// records, the tile-shape masks) and what the drawing caches (square
// textures, visible cells, element rectangles).
//
// MapViewHost is the client's holder: it owns the current state (a new map
// view component replaces it, so every map view shares the latest one), the
// pointer state and the over and send-position flags, and points at the
// client services (MapViewServices) and the world map's area list. The
// client binds its host with BindMapViewHost; without one the components do
// nothing.
//
// The state is a DeviceResource: a device loss drops the square textures
// and the overview texture, which the drawing makes again. Reset (full or
// partial) and SelectArea are the operations the world-map script
// operations call.
//
// Ownership: the host owns the state; the state owns its lists, pictures
// and textures, shares its areas with the area list. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "definitions/types/MapElementDefinition.h"
#include "interface/mapview/MapAreaData.h"
#include "interface/mapview/MapAreaList.h"
#include "interface/mapview/MapViewOperations.h"
#include "interface/mapview/MapViewOperations.h"
#include "render/resources/DeviceResource.h"

namespace hlx {

class CacheManager;
class GlTexture;
class Renderer2D;

// What the map components need of a map element definition (its display
// condition is tested through MapViewServices::ElementConditions).
struct MapElementInfo {
  int32_t id = -1;
  bool worldMap = true;  // marked for the world map
  std::string name;
  std::string options[5];
  int32_t category = -1;
  int32_t secondaryKey = -1;
  int32_t spriteId = -1, hoverSpriteId = -1, flashSpriteId = -1;
  int32_t spriteKind = -1;  // 0 to 2 when the definition has sprites
  uint8_t horizontalAlign = 1, verticalAlign = 1;
  // The label: its text, font size class (0 to 2), colours (0xRRGGBBAA;
  // hover 0xFFFFFFFF none, background and border 0 none).
  std::string label;
  int32_t labelSize = 0;
  uint32_t labelColour = 0x000000FFu, labelHoverColour = 0xFFFFFFFFu;
  uint32_t labelBackground = 0, labelBorder = 0;
  // The filled area, points in 1/512 tile from the element (null: none).
  std::shared_ptr<const MapElementPolygon> polygon;
};
struct MapLocationInfo {
  int32_t elementId = -1;
  int32_t mapSceneId = -1;
  int32_t interaction = 0;
};
struct MapSceneInfo {
  int32_t spriteId = -1;
  uint8_t iconFlag = 0;
  bool rotates = false;
  int32_t rotationOffset = 0;
};
enum class MapLookup : uint8_t { Ready, Pending, Missing };

class MapViewServices {
 public:
  virtual ~MapViewServices() = default;
  virtual bool DefinitionsReady() = 0;
  virtual int32_t ElementDefinitionCount() = 0;
  virtual MapLookup LookupElement(int32_t id, MapElementInfo& out) = 0;
  // The element definitions' display conditions, as the element walks test them.
  virtual MapElementDefinitions& ElementConditions() = 0;
  virtual MapLookup LookupLocation(int32_t id, MapLocationInfo& out) = 0;
  virtual MapLookup LookupMapScene(int32_t id, MapSceneInfo& out) = 0;
  // The fifteen map sprites (three groups of five): true once ready.
  virtual bool MapSpriteReady(int32_t index) = 0;
  virtual void PointerPosition(float& x, float& y) = 0;
  virtual int32_t ModifierBits() = 0;
  // The local player's position and rights; false without its record or entity.
  virtual bool LocalPlayer(int32_t& level, int32_t& x, int32_t& y, int32_t& rights) = 0;
  // Both the player's record flag and the world's flag: restricted elements shown.
  virtual bool RestrictedElementsAllowed() = 0;
  virtual void AddMenuEntry(const std::string& verb, const std::string& target, int32_t action, int32_t elementId,
                            int32_t category) = 0;
  virtual bool MenuHasEntries() = 0;
  virtual void ProcessPendingClick(int32_t x, int32_t y) = 0;
  virtual void RunTrigger(int32_t triggerType, int32_t key, int32_t category, int32_t x, int32_t y) = 0;
  virtual void Teleport(int32_t level, int32_t x, int32_t y) = 0;
  // Queues a client packet on the game connection; false while there is none.
  virtual bool SendPacket(int32_t opcode, const uint8_t* body, size_t size) = 0;
  virtual int64_t NowMs() = 0;
  // The area id the view compares the current area with (its
  // is-reference-area flag); -1 matches no area.
  virtual int32_t ReferenceAreaId() = 0;
  // The map definition's background and the world-map colour table (entry
  // 1 fog fill, 2 fog border, 6 label shadow).
  virtual uint32_t BackgroundColour() = 0;
  virtual uint32_t MapColour(int32_t entry) = 0;
  // The whole map is revealed (a developer switch).
  virtual bool RevealAll() = 0;
  // Writes what the world-map scripts changed into the state; called
  // before each update and draw of the map components.
  virtual void ApplyScriptChanges() = 0;
  // The label font of a size class (0 to 2) at a zoom level (0 to 4); -1: none.
  virtual int32_t LabelFont(int32_t sizeClass, int32_t zoomLevel) = 0;
};

// A map icon of a chunk.
struct MapIconRecord {
  int32_t tileX = 0, tileY = 0, level = 0, x = 0, y = 0, mapSceneId = -1, locationId = -1;
  uint8_t rotation = 0, iconFlag = 0;
};
// A wall line of a chunk, in chunk units from the chunk's bottom-left corner.
struct MapWallLine {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint32_t colour = 0;
};
// A map element placed in the area.
struct MapElementRecord {
  int32_t screenX = 0, screenY = 0, screenWidth = 0, screenHeight = 0;
  uint8_t hovered = 0;
  uint8_t skip = 1;  // set until the drawing places it; the hover test ignores it
  int32_t level = 0, x = 0, y = 0;
  int32_t elementId = -1;
};
struct MapVisibleCell {
  int32_t left = 0, bottom = 0, column = 0, row = 0, index = 0;
  uint8_t revealed = 0;
};
struct MapSquareTexture {
  int32_t column = 0, row = 0;
  uint64_t lastUsed = 0;
  int16_t size = -1;
  std::shared_ptr<GlTexture> texture;
};

class MapViewState final : public DeviceResource, public MapBackgroundFiles {
 public:
  static constexpr int32_t kReadyState = 8;
  static constexpr int64_t kFlushIntervalMs = 10000;
  static constexpr int32_t kMapSpriteCount = 15;

  MapViewState(MapViewServices* services, CacheManager* cache, MapAreaList* areaList);
  ~MapViewState() override;

  // DeviceResource: the GPU objects go with the device; the drawing makes them again.
  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override {
    if (phase == 0) ReleaseGpuObjects();
  }

  // Discards the derived data; full also releases the map sprites taken.
  void Reset(bool full);
  // Makes the area current (a partial reset when it changes) and records
  // the focus request; an area not found, or a list still loading, leaves
  // the area as it was.
  void SelectArea(int32_t areaId, int32_t x, int32_t y, bool centre);
  // Adds an element unless one with the same level, position and id exists;
  // `relative` subtracts the area origin first.
  void AddMarker(int32_t elementId, int32_t level, int32_t x, int32_t y, bool relative);
  // Runs the loading step of the current state once (states 0 to 7).
  void RunLoadingStep(int32_t playerLevel, int32_t playerX, int32_t playerY);
  // The view's zoom, centre, size and origin as MapScreenToWorld reads them.
  MapViewGeometry Geometry() const;
  // The world position (level, x, y) under a screen point of the map's
  // screen rectangle (MapScreenToWorld over the current area); false off
  // the area.
  bool ScreenToWorld(int32_t px, int32_t py, int32_t rx, int32_t ry, int32_t rw, int32_t rh, int32_t& level,
                     int32_t& worldX, int32_t& worldY) const;
  // The ready work of a frame: easing, clamping, flashes, element cache.
  void ReadyWork();

  // MapBackgroundFiles: a file of the cache, asked for at a priority level
  // (0 to 3; any other value: the archive's default level); Missing when
  // the archive is unknown or the file fails. The loading steps read
  // their files through it too.
  MapFileAnswer Request(int32_t archive, int32_t group, int32_t file, int32_t priority,
                        std::vector<uint8_t>& bytes) override;
  // Zoom from an area's zoom value.
  static float ZoomForValue(int32_t n);

  MapViewServices* services;
  CacheManager* cache;
  MapAreaList* areaList;

  // 9.120-side selection.
  int32_t requestedX = -1, requestedY = -1;
  uint8_t centreRequest = 0;
  int32_t currentAreaId = -1;
  std::shared_ptr<MapArea> currentArea;
  uint8_t isReferenceArea = 0;
  uint8_t mapSpritesTaken[kMapSpriteCount] = {};

  // Loading.
  int32_t loadState = 0;
  int32_t areaGroup = -1;
  std::vector<std::vector<MapIconRecord>> iconGrid;
  std::vector<std::vector<MapWallLine>> lineGrid;
  std::vector<MapElementRecord> elements;
  int32_t dragStartViewX = 0, dragStartViewY = 0, dragStartPointerX = 0, dragStartPointerY = 0;
  int32_t jumpX = -1, jumpY = -1;
  uint8_t jumpRequested = 0;
  int32_t viewX = -1, viewY = -1, targetX = -1, targetY = -1;
  int32_t width = -1, height = -1;
  int32_t chunksAcross = 0, chunksUp = 0;
  int32_t originX = -1, originY = -1;
  int32_t playerX = -1, playerY = -1;
  float zoom = 0.8f, targetZoom = 0.8f;
  std::vector<uint8_t> hiddenElements;
  std::map<int32_t, uint8_t> categoryHidden;
  std::vector<MapFlashRecord> elementFlashes, categoryFlashes;
  bool flashForever = false;
  int32_t framesPerPhase = 50;
  int32_t newFlashCount = 3;
  uint8_t hiddenKinds[3] = {0, 0, 0};
  std::vector<MapLocationRecord> pendingLocations;
  size_t nextLocation = 0;
  std::vector<uint8_t> coverage;  // chunks the area's rectangles cover: the revealed cells
  int32_t coveredChunks = 0;
  MapChunkGrid chunkPresence;
  std::vector<uint8_t> squarePresence;  // 1: nothing near the square: hidden
  int32_t squaresAcross = 0, squaresUp = 0;
  Image overviewImage;  // the background picture (LoadMapBackground)
  std::shared_ptr<GlTexture> overviewTexture;
  MapDetails details;
  TileShapeMasks masks;
  std::vector<MapElementInfo> elementCache;  // by element id; id -1: empty
  std::vector<uint8_t> elementCached;
  std::vector<int32_t> walkedElementIds;  // the element walk's ids, reused each frame
  int64_t lastFlushMs = 0;

  // Drawing.
  bool hideUnrevealed = false;
  bool hideElements = false, hideLines = false, hideIcons = false;
  float labelZoom = 0.0f;
  int32_t visibleWidth = 0, visibleHeight = 0;
  float uOffset = 0, vOffset = 0, uScale = 0, vScale = 0;
  std::vector<MapVisibleCell> visibleCells;
  std::vector<MapSquareTexture> squareTextures;
  // Textures dropped by a reset, destroyed by the next draw once the 2-D
  // renderer has let go of them.
  std::vector<std::shared_ptr<GlTexture>> retiredTextures;
  // The overview's view rectangle, as fractions of the map.
  float viewLeft = 0, viewTop = 0, viewWidth = 0, viewHeight = 0;

 private:
  void LoadRequests();
  void LoadBounds(int32_t playerLevel, int32_t playerX, int32_t playerY);
  void LoadAreaData();
  void LoadSquarePresence();
  void LoadStaticElements();
  void LoadSprites();
  void LoadOverviewImage();
  void LoadDetails();
  void AddWallLines(const MapLocationRecord& record, int32_t interaction);
};

class MapViewHost {
 public:
  // Made by the factory for each new map view component.
  MapViewState& Create();
  void Destroy();
  // Destroys the retired textures after the renderer lets go of them.
  void ReleaseRetired(Renderer2D& renderer);

  MapViewServices* services = nullptr;
  CacheManager* cache = nullptr;
  MapAreaList* areaList = nullptr;
  std::unique_ptr<MapViewState> state;
  std::vector<std::shared_ptr<GlTexture>> retiredTextures;  // of states already gone
  int32_t pointerState = 0;  // 0 idle, 1 pressed, 2 dragging
  uint8_t over = 0;
  uint8_t sendPosition = 0;
};

void BindMapViewHost(MapViewHost* host);
MapViewHost* CurrentMapViewHost();

}  // namespace hlx
