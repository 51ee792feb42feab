// MapViewOperations: the operations the world map view, the minimap and the
// map script instructions share -- turning a screen point on the map view
// into a world position through the area's records, the flashing element
// lists with their timers and fade, the background picture loaded for the
// view and its texture, and the walk over the map elements whose
// definitions are ready and whose condition holds.
//
// The map view state (MapViewState) keeps the geometry, the current area's
// records (MapAreaRegion, bounds inclusive, first record winning) and its
// two flash lists (sorted vectors of MapFlashRecord); the world-map script
// operations change the same lists through the script bridge. These
// operations read and change only those fields. Files come through a
// MapBackgroundFiles (the cache's archive set). Main thread only; textures
// are made where GL calls are allowed.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "interface/mapview/MapAreaList.h"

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
bool MapScreenToWorld(const MapViewGeometry& view, const std::vector<MapAreaRegion>& records, int32_t screenX,
                      int32_t screenY, const int32_t rect[4], int32_t out[3]);

// A flashing element or category: its key, the flashes left and the timer
// of the current flash (in updates of the view).
struct MapFlashRecord {
  int32_t id = 0;
  int32_t remaining = 0;
  int32_t framesLeft = 0;
  bool operator==(const MapFlashRecord&) const = default;
};

// The record of a key, inserted as {key, 0, 0} in key order when absent.
MapFlashRecord& FlashingListGet(std::vector<MapFlashRecord>& list, int32_t key);
// The records of a key: [first, last), empty or one record.
std::pair<size_t, size_t> FlashingListRange(const std::vector<MapFlashRecord>& list, int32_t key);
// The record of a key in a list, or null.
const MapFlashRecord* FlashingListFind(const std::vector<MapFlashRecord>& list, int32_t key);
// One update of the view: every timer runs down by one; a record whose
// timer ran out flashes again (reloaded with the period) while flashes are
// left or keepFlashing is set, and is removed otherwise.
void TickFlashing(std::vector<MapFlashRecord>& list, bool keepFlashing, int32_t period);
// The fade of a flashing element: 0 to 255 up to half the period, back down after.
int32_t FlashBrightness(int32_t timer, int32_t period);

enum class MapFileAnswer : uint8_t { Pending, Done, Missing };

// Where the background pictures are: file (map id) of this group of the
// world-map archive, asked for at this request priority.
inline constexpr int32_t kMapBackgroundArchive = 23;
inline constexpr int32_t kMapBackgroundGroup = 2;
inline constexpr int32_t kMapBackgroundPriority = 1;

class MapBackgroundFiles {
 public:
  virtual ~MapBackgroundFiles() = default;
  // File `file` of a group of an archive, at a request priority.
  virtual MapFileAnswer Request(int32_t archive, int32_t group, int32_t file, int32_t priority,
                                std::vector<uint8_t>& bytes) = 0;
};

// A one-level RGBA texture of width x height pixels (width x height x 4
// bytes), sampled without mipmaps; null when GL refuses it.
std::shared_ptr<GlTexture> MakeMapRgbaTexture(int32_t width, int32_t height, const uint8_t* pixels, size_t size);
// The background texture of a decoded picture (null: none).
std::shared_ptr<GlTexture> MakeMapBackgroundTexture(const Image& image);

// Loads background picture `mapId` (archive 23, group 2) into `picture`;
// true once the request is no longer pending -- also when the file is
// missing or does not decode, and the picture is then left empty: the view
// has no background. The view makes the texture from the picture when it
// draws (MakeMapBackgroundTexture), and again after a device loss.
bool LoadMapBackground(MapBackgroundFiles& files, int32_t mapId, Image& picture);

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
