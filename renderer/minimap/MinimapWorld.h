// MinimapWorld: what the minimap reads of the world around it -- the map
// squares (cells) with their load state, location placements and the
// location objects standing on them, the chunk placements and the object-cache
// regions whose placed objects become map icons, the map-element
// definitions' bounds, and the sprites the markers and icons draw.
//
// The client implements it above this layer over its world. Values come from decoded cache and server data and are
// checked by the minimap before they index anything. Borrowed; main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace hlx {

class GlTexture;
class MapSquareSceneNode;
class SceneNode;
struct MapElementPolygon;

// A square's state as the cell rendering asks for it.
struct MinimapSquareInfo {
  bool inGrid = false;     // inside the scene grid's bounds and arrays
  bool failed = false;     // its load failed for good
  bool hasData = false;    // the scene holds data for it
  bool loaded = false;
  bool insideLoadedArea = false;
  int32_t currentLevel = 5, targetLevel = 5;  // level of detail; complete when equal
  bool busy = false;
  bool texturesReady = true;  // every renderable's texture is ready
  bool waterReady = true;     // its water bodies are made for its built ground
  int32_t levelLimit = 4;
  bool locationsMissing = false;  // a location object missing or not ready for this cell
};

// One location placement of a square, with its definition's minimap fields
// and the location object standing at its tile.
struct MinimapPlacement {
  int32_t plane = 0, localX = 0, localY = 0;
  int32_t shapeType = 0, rotation = 0;
  int32_t mapIconId = -1;
  bool doorFlag = false;
  bool hasMapScene = false, mapSceneReady = true, mapSceneAsksModel = false;
  int32_t mapSceneSpriteId = -1;
  int32_t mapSceneColour = -1;  // 24-bit RGB; -1 white
  bool hasLocation = true, locationComplete = true, locationReady = true;
  int32_t locationLevel = 0, locationTargetLevel = 0;
};

// A chunk of 8 x 8 tiles copied into a square from elsewhere (level -1: none).
struct MinimapChunkPlacement {
  int32_t level = -1, sourceChunkX = 0, sourceChunkY = 0, rotation = 0;
};

// A placed object of an object-cache region, in tiles.
struct MinimapPlacedObject {
  int32_t level = 0, x = 0, y = 0;
  int32_t elementId = -1;
};

struct MinimapRegion {
  int32_t level = 0;
  std::vector<MinimapPlacedObject> objects;
};

enum class MinimapLoad : uint8_t { Done, Pending, Failed };

// A map element definition's bounds relative to the element, in tiles.
struct MinimapElementBounds {
  bool hasBounds = false;
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

struct MinimapSprite {
  GlTexture* texture = nullptr;
  float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
  int32_t width = 0, height = 0;
};

// A map element as the minimap draws it: its sprite, placed by its
// alignments, or its polygon (points as world-unit offsets from the
// element's tile corner).
struct MinimapElement {
  MinimapSprite sprite;  // no texture: no sprite
  int32_t horizontalAlign = 1, verticalAlign = 1;  // 0 start, 1 centre, 2 end
  std::shared_ptr<const MapElementPolygon> polygon;  // null: none
};

class MinimapWorld {
 public:
  virtual ~MinimapWorld() = default;
  virtual MinimapSquareInfo Square(int32_t cellX, int32_t cellY) = 0;
  // The square's location placements (none: empty).
  virtual void Placements(int32_t cellX, int32_t cellY, std::vector<MinimapPlacement>& out) = 0;
  // The tile flags of the scene grid; -1 unknown.
  virtual int32_t TileFlags(int32_t plane, int32_t tileX, int32_t tileY) = 0;
  // The square's scene as the world built it (its level geometry, drawn by
  // the minimap through its own pass); null while the square has none.
  virtual MapSquareSceneNode* SquareScene(int32_t cellX, int32_t cellY) = 0;
  // The location objects standing on the square as the world built them
  // (merged batches and single locations); the minimap draws their models
  // with the square's scene through its own pass. Empty while none is built.
  virtual void SquareLocations(int32_t cellX, int32_t cellY, std::vector<SceneNode*>& out) = 0;
  // The chunk placements of a square; false when it has none.
  virtual bool ChunkPlacements(int32_t cellX, int32_t cellY, std::vector<MinimapChunkPlacement>& out) = 0;
  virtual MinimapLoad FindRegionAt(int32_t tileX, int32_t tileY, MinimapRegion& out) = 0;
  // The map-element definitions are loaded (their store is there and the
  // definitions can be looked up); false while they are still coming.
  virtual bool MapElementsLoaded() = 0;
  // False without a definition for the element.
  virtual bool ElementBounds(int32_t elementId, MinimapElementBounds& out) = 0;
  // Sprites: a marker group's element, a map element's icon, a map scene's sprite.
  virtual bool MarkerSprite(int32_t group, int32_t element, MinimapSprite& out) = 0;
  virtual bool ElementSprite(int32_t elementId, MinimapSprite& out) = 0;
  // The map element the element id shows now (its variant the player's
  // variables select); false while it shows nothing or is not loaded.
  virtual bool MapElement(int32_t elementId, MinimapElement& out) = 0;
  virtual bool SceneSprite(int32_t spriteId, MinimapSprite& out) = 0;
};

}  // namespace hlx
