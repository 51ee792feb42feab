// MapViewScriptBridge: the world-map script operations' view of the map
// the user sees. The operations work on a WorldMapState (their own record of
// the view: centre, target, zoom, hidden flags, flash lists, switches); the
// map view component works on the one MapViewState of the client's
// MapViewHost (CurrentMapViewHost). The bridge is the WorldMapView and the
// WorldMapElementSource the operations are bound to, and keeps the two in
// step:
//
// - State() first writes back what scripts changed since the last read
//   (Apply), then copies the shown state into the WorldMapState it returns;
// - Apply() writes every field a script changed -- and only those, so the
//   view's own easing and dragging in between are kept -- into the shown
//   state. The client calls it once per tick before the map view's update,
//   so a script's jump, scroll or zoom reaches the map the same tick.
//
// Areas are converted once per MapArea into the operations' WorldMapArea
// (the regions are shared as they are, the tile bounds become the area rectangle). Without a map
// view state the WorldMapState is a blank record whose writes are dropped.
//
// Ownership: the bridge owns its WorldMapState, its converted areas and the
// element walk; it holds no reference to the MapViewState between calls
// other than to tell whether the shown state is still the one it read.
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ops/ClientStateOperations.h"
#include "ops/WorldMapOperations.h"

namespace hlx {

class MapArea;
class MapViewHost;
class MapViewState;

class MapViewScriptBridge final : public WorldMapView, public WorldMapElementSource {
 public:
  MapViewScriptBridge() = default;
  MapViewScriptBridge(const MapViewScriptBridge&) = delete;
  MapViewScriptBridge& operator=(const MapViewScriptBridge&) = delete;

  // WorldMapView.
  WorldMapState& State() override;
  void OpenArea(int32_t areaId, int32_t first, int32_t second, bool flag) override;
  void Reset() override;
  bool Areas(std::vector<std::shared_ptr<const WorldMapArea>>& out) override;

  // WorldMapElementSource.
  WorldMapElementWalk* Walk() override;
  bool IsElementVisible(int32_t element) override;

  // Writes the fields scripts changed into the shown state.
  void Apply();
  // The operations' form of an area (null for null).
  std::shared_ptr<const WorldMapArea> Convert(const std::shared_ptr<MapArea>& area);

 private:
  static MapViewState* Shown();
  void Pull(MapViewState& shown);

  WorldMapState state_;
  WorldMapState read_;                 // what the last Pull gave the operations
  const MapViewState* readFrom_ = nullptr;  // the state read_ came from
  struct ConvertedArea {
    std::shared_ptr<MapArea> source;  // kept so its address is not reused
    std::shared_ptr<const WorldMapArea> converted;
  };
  std::map<const MapArea*, ConvertedArea> areas_;
  WorldMapElementWalk walk_;
};

}  // namespace hlx
