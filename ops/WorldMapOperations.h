// WorldMapOperations: the script operations on the world map view: open
// areas, move and zoom the view, convert between world coordinates and map
// positions through the current area, read area properties, hide elements
// and categories, make elements flash and set the display switches.
//
// The map view (the world map interface component, built elsewhere) keeps a
// WorldMapState and the area list and implements WorldMapView; it binds
// itself with BindWorldMapView and unbinds before it goes. Until then there
// is no map: reads push their none values and writes change nothing. An area
// list still loading suspends the instruction with its operands put back.
// Element ids and switch indexes are checked before any read or write.
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interface/mapview/MapAreaList.h"
#include "interface/mapview/MapViewOperations.h"

namespace hlx {

class ScriptOpcodeTable;

struct WorldMapArea {
  int32_t id = -1;
  std::string name;
  std::vector<MapAreaRegion> regions;  // in definition order
  int32_t originLevel = 0, originFirst = 0, originSecond = 0;
  bool listed = false;
  int32_t extra = -1;
  int32_t rectFirst = 0, rectSecond = 0, rectFirstSize = 0, rectSecondSize = 0;

  // Through the first region that holds the position (MapRegionsToMap, MapRegionsToWorld).
  bool WorldToMap(int32_t level, int32_t first, int32_t second, int32_t& mapFirst, int32_t& mapSecond) const;
  bool MapToWorld(int32_t first, int32_t second, int32_t& level, int32_t& worldFirst, int32_t& worldSecond) const;
};

struct WorldMapElementPosition {
  uint8_t level = 0;
  int32_t first = 0, second = 0;
  int32_t id = -1;
};

// The map view's state as scripts change it; positions are relative to the
// map origin, zooms in pixels per map unit.
struct WorldMapState {
  static constexpr int32_t kReadyStage = 8;
  int32_t loadingStage = 0;
  std::shared_ptr<const WorldMapArea> currentArea;
  int32_t centreFirst = 0, centreSecond = 0;
  int32_t targetFirst = 0, targetSecond = 0;
  int32_t maximumFirst = 0, maximumSecond = 0;
  int32_t originFirst = 0, originSecond = 0;
  int32_t visibleFirst = 0, visibleSecond = 0;
  float zoom = 0.8f, targetZoom = 0.8f;
  std::vector<uint8_t> elementHidden;  // by element id; empty before the map loads
  std::map<int32_t, uint8_t> categoryHidden;
  int64_t refreshTime = 0;  // 0: the next update refreshes the elements
  bool flashForever = false;
  int32_t flashPeriod = 50;
  int32_t flashCount = 3;
  std::vector<MapFlashRecord> elementFlashes;   // sorted by id
  std::vector<MapFlashRecord> categoryFlashes;  // sorted by id
  uint8_t interactionSwitches[3] = {0, 0, 0};
  uint8_t drawingSwitches[3] = {0, 0, 0};
  bool generalSwitch = false;
  std::vector<WorldMapElementPosition> elements;  // of the current area

  // Finds or inserts the key's entry (FlashingListGet) and restarts its flashes.
  static void Flash(std::vector<MapFlashRecord>& list, int32_t key, int32_t count, int32_t period);
};

class WorldMapView {
 public:
  virtual ~WorldMapView() = default;
  virtual WorldMapState& State() = 0;
  // Opens an area at a map position (-1, -1: its default view).
  virtual void OpenArea(int32_t areaId, int32_t first, int32_t second, bool flag) = 0;
  // Loading stage 0, flash lists emptied, area data released.
  virtual void Reset() = 0;
  // Every area; false while the list is still loading.
  virtual bool Areas(std::vector<std::shared_ptr<const WorldMapArea>>& out) = 0;
};

void BindWorldMapView(WorldMapView* view);
void RegisterWorldMapOperations(ScriptOpcodeTable& table);

}  // namespace hlx
