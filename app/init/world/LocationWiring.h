// Owns: ClientLocations (held by ClientMembers): the location cells and the change queue.
// Binds: itself as the entity packets' location host and as a client-state observer.
// Order: made in the client init after the world, before the ground items.
//
// ClientLocations: the location cells of the map squares of the loaded area
// and the client's location change queue, fed every tick with the location
// changes the zone packets decoded.
//
// Owned by ClientMembers (declared after the entities, so it goes first:
// its cells hang under the entities' world root). The cells of a square are
// made when the map area takes it in and dropped when the area leaves it;
// until the map squares' own scene fills them they start empty and ready,
// so server changes show at once as added, hidden or animated locations.
// Each location object has one maker: the blocks make a built square's own
// locations and enter them in its cells (or the world does, when the cells
// come after the square), so the cell lookups find, hide and show them; the
// cells make the locations a change adds. Every set and removal the queue
// applies reaches, through ChangeBlock, the block of its tile as well
// (handed the cell's own reference to what it added, so the block holds
// that same object without looking it up), during the tick that hands the
// world in; the replay of a rebuilt region goes the same way. A zone clear
// empties the zone in the queue and the cells at once, and in the blocks
// during the next tick that hands the world in, before that tick's changes
// (the packets that rebuild the zone) reach them. A client-state change
// forgets the applied changes. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app/tick/ClientState.h"
#include "protocol/EntityWorld.h"
#include "scene/locations/LocationChangeQueue.h"
#include "world/update/LoadedRegionList.h"

namespace hlx {

class World;

class ClientLocations final : public LocationCellSource, public ClientStateObserver {
 public:
  explicit ClientLocations(SharedRef<SceneOwner> world) : world_(std::move(world)) {}
  ~ClientLocations() override;

  // One tick: follow the map area, take the newly decoded changes, apply
  // what is ready to the cells and to the blocks of `blocks` (null while
  // there is no world: the cells alone change).
  void Tick(EntityWorld& packets, World* blocks);
  // After the tick: the remembered changes inside the regions the world
  // built since the last tick, and those still waiting from earlier ones,
  // are applied to their cells and to the blocks of `blocks` again.
  void ReplayInRegions(const LoadedRegionList& regions, World* blocks);
  // The zone-clear packet: the applied changes of the 8 x 8 zone are
  // forgotten and its cells return to their static state; its blocks follow
  // on the next tick.
  void ZoneCleared(int32_t level, int32_t x, int32_t y);

  bool HasCurrentMap() override { return mapLoaded_; }
  LocationCell* FindCell(int32_t tileX, int32_t tileY) override;
  SquareLocationCells* SquareCells(int32_t squareX, int32_t squareY) override;
  void ChangeBlock(const SpawnedLocation& change, bool restore, const SharedRef<LocationEntity>& added) override;
  void OnStateChange(int32_t oldState, int32_t newState) override { queue.OnClientStateChanged(oldState, newState); }

  LocationChangeQueue queue;

 private:
  void FollowArea(int32_t baseX, int32_t baseY, int32_t size);
  static SharedRef<SpawnedLocation> ChangeOf(const SpawnedLocation& record);

  SharedRef<SceneOwner> world_;
  World* blocks_ = nullptr;  // only while a tick or replay that handed it in runs
  // The zones (level, corner tile x, y) cleared since the last tick, whose
  // blocks the next tick clears.
  std::vector<LocationKey> clearedZones_;
  bool mapLoaded_ = false;
  int32_t baseX_ = -1, baseY_ = -1, size_ = -1;
  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<SquareLocationCells>> squares_;
};

}  // namespace hlx
