// MapViewOperations: the operations the world map view, the minimap and the
// map script instructions share -- turning a screen point on the map view
// into a world position through the area's records, the flashing element
// lists with their timers and fade, the background picture loaded into a
// texture, and the walk over the map elements whose definitions are ready
// and whose condition holds.
//
// The map view component (built elsewhere) keeps a MapViewGeometry, the
// area (WorldMapArea of WorldMapOperations.h, whose records map world
// rectangles to map rectangles, bounds inclusive, first record winning)
// and its two flash lists (sorted vectors of WorldMapFlash); these
// operations read and change only those fields. Files come through a
// MapBackgroundFiles (the cache's archive set above this layer). Main
// thread only; the texture is made where GL calls are allowed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ops/WorldMapOperations.h"

namespace hlx {

class GlTexture;
class Image;

// What ScreenToWorld reads of the map view.
struct MapViewGeometry {
  float zoom = 1.0f;
  int32_t centreX = 0, centreY = 0;
  int32_t mapWidth = 0, mapHeight = 0;
  int32_t originX = 0, originY = 0;
};

// The world position under a screen point of the map view's rectangle
// (left, top, width, height): level, world x and y; false outside the map
// or outside every record of the area.
bool MapScreenToWorld(const MapViewGeometry& view, const WorldMapArea& area, int32_t screenX, int32_t screenY,
                      const int32_t rect[4], int32_t out[3]);

// The record of a key, inserted as {key, 0, 0} in key order when absent.
WorldMapFlash& FlashingListGet(std::vector<WorldMapFlash>& list, int32_t key);
// The records of a key: [first, last), empty or one record.
std::pair<size_t, size_t> FlashingListRange(const std::vector<WorldMapFlash>& list, int32_t key);
// One update of the view: every timer runs down by one; a record whose
// timer ran out flashes again (reloaded with the period) while flashes are
// left or keepFlashing is set, and is removed otherwise.
void TickFlashing(std::vector<WorldMapFlash>& list, bool keepFlashing, int32_t period);
// The fade of a flashing element: 0 to 255 up to half the period, back down after.
int32_t FlashBrightness(int32_t timer, int32_t period);

enum class MapFileAnswer : uint8_t { Pending, Done, Missing };

class MapBackgroundFiles {
 public:
  virtual ~MapBackgroundFiles() = default;
  // File `file` of a group of an archive, at a request priority.
  virtual MapFileAnswer Request(int32_t archive, int32_t group, int32_t file, int32_t priority,
                                std::vector<uint8_t>& bytes) = 0;
};

// Makes the background texture of a decoded picture (null: none).
using MapTextureMaker = std::function<std::shared_ptr<GlTexture>(const Image&)>;
// The one-level RGBA texture of a picture, sampled without mipmaps.
std::shared_ptr<GlTexture> MakeMapBackgroundTexture(const Image& image);

// Loads background picture `mapId` (archive 23, group 2); true once the
// request is no longer pending -- also when the file is missing or does not
// decode, and the view then has no background.
bool LoadMapBackground(MapBackgroundFiles& files, int32_t mapId, std::shared_ptr<GlTexture>& background,
                       const MapTextureMaker& make = MakeMapBackgroundTexture);

// Answers about map element definitions, per display language.
class MapElementDefinitions {
 public:
  enum class Test : uint8_t { Done, Pending, Failed };
  virtual ~MapElementDefinitions() = default;
  // False while the current language's store is not ready.
  virtual bool StoreReady() = 0;
  // Whether the definition of an id has its condition sub-record.
  virtual bool HasCondition(int32_t definitionId) = 0;
  // The condition's test for a context: its status and result.
  virtual Test Evaluate(int32_t definitionId, const void* context, bool& result) = 0;
};

// Walks the elements (each naming a definition id) whose definition is
// ready and whose condition answers Done with true.
class MapElementIterator {
 public:
  static constexpr int32_t kEnd = -1;
  MapElementIterator(const std::vector<int32_t>& elementDefinitions, MapElementDefinitions& definitions)
      : elements_(elementDefinitions), definitions_(definitions) {}
  // The index of the next such element, or kEnd.
  int32_t Next(const void* context);

 private:
  const std::vector<int32_t>& elements_;
  MapElementDefinitions& definitions_;
  int32_t index_ = -1;
};

}  // namespace hlx
