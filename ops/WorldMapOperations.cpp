/*
 * Carries out the script operations of the world map on the state behind one bound view. A handler
 * pops its operands, fetches the state, then reads or changes it and pushes its answer; with no
 * view bound, setters mostly do nothing and getters push fallback values, so the stacks stay
 * balanced. Handlers that need the list of areas may suspend while it is pending, after putting
 * their operands back. Coordinates travel packed in one int and are converted between world and
 * map by the regions of an area. Templates cover operations that differ by one choice, fixed when
 * they are registered.
 */
#include "ops/WorldMapOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/text/String.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {

// World to map needs the level, as the regions are matched with it; the callers below take false
// as "not on this area".
bool WorldMapArea::WorldToMap(int32_t level, int32_t first, int32_t second, int32_t& outFirst,
                              int32_t& outSecond) const {
  return MapRegionsToMap(regions, level, first, second, outFirst, outSecond);
}

// The reverse way: the level is a result here, not an operand.
bool WorldMapArea::MapToWorld(int32_t first, int32_t second, int32_t& level, int32_t& worldFirst,
                              int32_t& worldSecond) const {
  return MapRegionsToWorld(regions, first, second, level, worldFirst, worldSecond);
}

void WorldMapState::Flash(std::vector<MapFlashRecord>& list, int32_t key, int32_t count, int32_t period) {
  // Both counters are set, not added to, so flashing the same key again restarts it instead of
  // making it longer.
  MapFlashRecord& record = FlashingListGet(list, key);
  record.remaining = count;
  record.framesLeft = period;
}

namespace {

// Not owned. Null until BindWorldMapView is called, and null again if it is called with null.
WorldMapView* gWorldMap = nullptr;

// Unpacked values lie in 0 to 3 for the level and 0 to 16383 for the others, apart from the level
// of -1 that marks no coordinate.
struct WorldMapCoord {
  int32_t level, first, second;
};
// A Coord's level, y (first) and x (second); -1 is level -1 at 0, 0.
WorldMapCoord UnpackWorldMapCoord(int32_t coord) {
  // Tested before the masks, which would turn -1 into 3, 16383, 16383. Otherwise the level is in
  // bits 28 and 29, first in bits 14 to 27 and second in bits 0 to 13: 320867556 gives level 1,
  // first 3200 and second 3300.
  if (coord == -1) return {-1, 0, 0};
  return {(coord >> 28) & 3, (coord >> 14) & 0x3fff, coord & 0x3fff};
}

WorldMapState* WorldMapStateOf() { return gWorldMap != nullptr ? &gWorldMap->State() : nullptr; }

// The second value ends on top of the stack, so a script pops it first.
void WorldMapPushPair(ScriptState& state, int32_t a, int32_t b) {
  state.PushInt(a);
  state.PushInt(b);
}

// The area list, or false (pending) with the popped operands put back.
// The copy of the list and the walk over it that follows cost a look-up for
// each area.
bool WorldMapAreas(ScriptState& state, int32_t popped, std::vector<std::shared_ptr<const WorldMapArea>>& areas) {
  // With no view the answer is true and the list empty: the caller goes on to its "not found"
  // value instead of waiting for areas that nothing will load.
  if (gWorldMap == nullptr || gWorldMap->Areas(areas)) {
    state.ChargeLookups(areas.size());
    return true;
  }
  // Popping only lowered the stack size, so raising it brings the same operands back for the next
  // run. `popped` must equal the caller's int pops, and the caller must not have pushed anything
  // yet.
  state.intStackSize += popped;
  return false;
}

// The returned pointer shares ownership, so the area outlives the copied list. Null entries are
// skipped; an unknown id gives null.
std::shared_ptr<const WorldMapArea> FindWorldMapArea(const std::vector<std::shared_ptr<const WorldMapArea>>& areas,
                                                     int32_t id) {
  for (const auto& area : areas) {
    if (area && area->id == id) return area;
  }
  return nullptr;
}

// --- View and areas -----------------------------------------------------------

template <int kMode>  // 0 default view, 1 at a coordinate with the flag, 2 without
ScriptStatus OpenWorldMapArea(ScriptContext&, ScriptState& state) {
  // The default view has no coordinate operand, so popping one in mode 0 would take a value that
  // belongs to the script.
  const int32_t coord = kMode == 0 ? 0 : state.PopInt();
  const int32_t areaId = state.PopInt();
  if (gWorldMap == nullptr) return ScriptStatus::Continue;
  if (kMode == 0) {
    // The pair -1, -1 stands for the area's own default position. A coordinate of -1 in the other
    // modes unpacks to 0, 0 and so is not the same request.
    gWorldMap->OpenArea(areaId, -1, -1, false);
  } else {
    const WorldMapCoord c = UnpackWorldMapCoord(coord);
    gWorldMap->OpenArea(areaId, c.first, c.second, kMode == 1);
  }
  return ScriptStatus::Continue;
}

ScriptStatus ResetWorldMap(ScriptContext&, ScriptState&) {
  if (gWorldMap != nullptr) gWorldMap->Reset();
  return ScriptStatus::Continue;
}

ScriptStatus GetWorldMapAreaId(ScriptContext&, ScriptState& state) {
  WorldMapState* map = WorldMapStateOf();
  // No view and no open area both read as -1.
  state.PushInt(map != nullptr && map->currentArea ? map->currentArea->id : -1);
  return ScriptStatus::Continue;
}

ScriptStatus IsWorldMapReady(ScriptContext&, ScriptState& state) {
  WorldMapState* map = WorldMapStateOf();
  state.PushInt(map != nullptr && map->loadingStage == WorldMapState::kReadyStage ? 1 : 0);
  return ScriptStatus::Continue;
}

void JumpWorldMap(WorldMapState& map, int32_t first, int32_t second) {
  // Setting target and centre together leaves no scroll to finish. The inner max keeps the upper
  // bound from falling below 0, which std::clamp does not allow. With origin 1024 and maximum
  // 2000, 900 becomes -124 and then 0, while 4000 becomes 2976 and then 2000.
  map.centreFirst = map.targetFirst = std::clamp(first - map.originFirst, 0, std::max(0, map.maximumFirst));
  map.centreSecond = map.targetSecond = std::clamp(second - map.originSecond, 0, std::max(0, map.maximumSecond));
}

void ScrollWorldMap(WorldMapState& map, int32_t first, int32_t second) {
  // Only the target moves and the centre is left behind it. Unlike a jump, the target is not
  // clamped here.
  map.targetFirst = first - map.originFirst;
  map.targetSecond = second - map.originSecond;
}

// One body for four operations: jump or scroll, to a coordinate given on the map or in the world.
template <bool kScroll, bool kFromWorld>
ScriptStatus MoveWorldMapView(ScriptContext&, ScriptState& state) {
  const WorldMapCoord c = UnpackWorldMapCoord(state.PopInt());
  WorldMapState* map = WorldMapStateOf();
  if (map == nullptr) return ScriptStatus::Continue;
  // Without kFromWorld the operand is already a map coordinate and its level is ignored.
  int32_t first = c.first, second = c.second;
  // A world coordinate the open area cannot place leaves the view where it was; the script gets no
  // answer either way.
  if (kFromWorld && (!map->currentArea || !map->currentArea->WorldToMap(c.level, c.first, c.second, first, second))) {
    return ScriptStatus::Continue;
  }
  if (kScroll) {
    ScrollWorldMap(*map, first, second);
  } else {
    JumpWorldMap(*map, first, second);
  }
  return ScriptStatus::Continue;
}

ScriptStatus GetWorldMapViewCentre(ScriptContext&, ScriptState& state) {
  WorldMapState* map = WorldMapStateOf();
  if (map == nullptr) {
    WorldMapPushPair(state, 0, 0);
  } else {
    // The centre is stored relative to the origin, so adding the origin gives back the coordinate
    // a jump takes, unless that was clamped.
    WorldMapPushPair(state, map->centreFirst + map->originFirst, map->centreSecond + map->originSecond);
  }
  return ScriptStatus::Continue;
}

ScriptStatus GetWorldMapVisibleSize(ScriptContext&, ScriptState& state) {
  WorldMapState* map = WorldMapStateOf();
  WorldMapPushPair(state, map != nullptr ? map->visibleFirst : 0, map != nullptr ? map->visibleSecond : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetWorldCoordAtMapCentre(ScriptContext&, ScriptState& state) {
  WorldMapState* map = WorldMapStateOf();
  int32_t level = 0, first = -1, second = -1;
  if (map == nullptr || !map->currentArea ||
      !map->currentArea->MapToWorld(map->centreFirst + map->originFirst, map->centreSecond + map->originSecond,
                                    level, first, second)) {
    // Reset after a failure too, so the script sees -1, -1 whatever the conversion left in its
    // outputs. The level found is not reported.
    first = second = -1;
  }
  WorldMapPushPair(state, first, second);
  return ScriptStatus::Continue;
}

ScriptStatus MapWorldCoordToMap(ScriptContext&, ScriptState& state) {
  const WorldMapCoord c = UnpackWorldMapCoord(state.PopInt());
  WorldMapState* map = WorldMapStateOf();
  int32_t first = -1, second = -1;
  // Converts by the open area alone; a coordinate that only another area holds gives -1, -1.
  if (map == nullptr || !map->currentArea || !map->currentArea->WorldToMap(c.level, c.first, c.second, first, second)) {
    first = second = -1;
  }
  WorldMapPushPair(state, first, second);
  return ScriptStatus::Continue;
}

ScriptStatus MapMapCoordToWorld(ScriptContext&, ScriptState& state) {
  const WorldMapCoord c = UnpackWorldMapCoord(state.PopInt());
  WorldMapState* map = WorldMapStateOf();
  int32_t level = 0, first = -1, second = -1;
  // The operand's level plays no part, since a map position has none.
  if (map == nullptr || !map->currentArea || !map->currentArea->MapToWorld(c.first, c.second, level, first, second)) {
    first = second = -1;
  }
  WorldMapPushPair(state, first, second);
  return ScriptStatus::Continue;
}

ScriptStatus GetWorldMapAreaAtCoord(ScriptContext&, ScriptState& state) {
  const int32_t coord = state.PopInt();
  std::vector<std::shared_ptr<const WorldMapArea>> areas;
  // One operand was popped above, hence the 1.
  if (!WorldMapAreas(state, 1, areas)) return ScriptStatus::Suspend;
  const WorldMapCoord c = UnpackWorldMapCoord(coord);
  int32_t found = -1;
  for (const auto& area : areas) {
    int32_t f = 0, s = 0;
    // The first area in list order wins where several hold the coordinate; the mapped position
    // itself is not used.
    if (area && area->WorldToMap(c.level, c.first, c.second, f, s)) {
      found = area->id;
      break;
    }
  }
  state.PushInt(found);
  return ScriptStatus::Continue;
}

ScriptStatus IsCoordInWorldMapArea(ScriptContext&, ScriptState& state) {
  const int32_t areaId = state.PopInt();
  const int32_t coord = state.PopInt();
  std::vector<std::shared_ptr<const WorldMapArea>> areas;
  // Two operands were popped, so two go back.
  if (!WorldMapAreas(state, 2, areas)) return ScriptStatus::Suspend;
  const WorldMapCoord c = UnpackWorldMapCoord(coord);
  int32_t inside = 0;
  for (const auto& area : areas) {
    // An area that is not listed holds nothing for this operation, though GetWorldMapAreaAtCoord
    // can still return its id.
    if (!area || !area->listed || area->id != areaId) continue;
    state.ChargeElements(area->regions.size());
    for (const MapAreaRegion& r : area->regions) {
      // Only first and second are tested, so the coordinate's level does not matter.
      if (r.first.Contains(c.first, c.second)) inside = 1;
    }
  }
  state.PushInt(inside);
  return ScriptStatus::Continue;
}

ScriptStatus FindNearestWorldMapElement(ScriptContext&, ScriptState& state) {
  const int32_t coord = state.PopInt();
  const int32_t elementId = state.PopInt();
  WorldMapState* map = WorldMapStateOf();
  // Elements are searched only once loading is finished; until then the answer is the same -1 as
  // for no match.
  if (map == nullptr || map->loadingStage != WorldMapState::kReadyStage) {
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  const WorldMapCoord c = UnpackWorldMapCoord(coord);
  // Made relative to the origin to compare with the stored positions, and widened because squares
  // soon pass 32 bits: a difference of 50000 squares to 2500000000.
  const int64_t first = int64_t{c.first} - map->originFirst;
  const int64_t second = int64_t{c.second} - map->originSecond;
  const WorldMapElementPosition* best = nullptr;
  int64_t bestDistance = 0;
  if (!state.ChargeElements(map->elements.size())) return ScriptStatus::LimitExceeded;
  for (const WorldMapElementPosition& e : map->elements) {
    if (e.id != elementId) continue;
    const int64_t df = e.first - first, ds = e.second - second;
    const int64_t d = df * df + ds * ds;
    // The squared distance orders like the distance itself, so no root is needed. With a strict
    // comparison the earlier of two equally near elements is kept. Levels do not count.
    if (best == nullptr || d < bestDistance) best = &e, bestDistance = d;
  }
  // Packed in the layout UnpackWorldMapCoord reads. The masks keep each part in its own bits, so
  // that a large or negative value cannot spill into its neighbour.
  state.PushInt(best == nullptr ? -1
                                : static_cast<int32_t>((static_cast<uint32_t>(best->second) & 0x3fff) |
                                                       ((static_cast<uint32_t>(best->first) & 0x3fff) << 14) |
                                                       (static_cast<uint32_t>(best->level & 3) << 28)));
  return ScriptStatus::Continue;
}

// --- Area properties ------------------------------------------------------------

enum class WorldMapAreaField { kBounds, kSize, kValue, kOrigin, kName };

// Each operation is one instance with its field fixed. The number and kind of values pushed depend
// on the field, but never on whether the area exists.
template <WorldMapAreaField kField>
ScriptStatus GetWorldMapAreaField(ScriptContext&, ScriptState& state) {
  const int32_t areaId = state.PopInt();
  std::vector<std::shared_ptr<const WorldMapArea>> areas;
  if (!WorldMapAreas(state, 1, areas)) return ScriptStatus::Suspend;
  const std::shared_ptr<const WorldMapArea> area = FindWorldMapArea(areas, areaId);
  switch (kField) {
    case WorldMapAreaField::kBounds:
      if (area) {
        // The corners go low first, high second, high first, low second: a rectangle at 100, 200
        // with sizes 50 and 30 gives 100, 230, 150, 200.
        state.PushInt(area->rectFirst);
        state.PushInt(area->rectSecond + area->rectSecondSize);
        state.PushInt(area->rectFirst + area->rectFirstSize);
        state.PushInt(area->rectSecond);
      } else {
        for (int i = 0; i < 4; ++i) state.PushInt(0);
      }
      break;
    case WorldMapAreaField::kSize:
      WorldMapPushPair(state, area ? area->rectFirstSize : 0, area ? area->rectSecondSize : 0);
      break;
    case WorldMapAreaField::kValue:
      state.PushInt(area ? area->extra : -1);
      break;
    case WorldMapAreaField::kOrigin:
      // The parts are not masked, so the level must fit 2 bits and the others 14. An unknown area
      // gives 0 here, not -1.
      state.PushInt(area ? static_cast<int32_t>((static_cast<uint32_t>(area->originLevel) << 28) |
                                                (static_cast<uint32_t>(area->originFirst) << 14) |
                                                static_cast<uint32_t>(area->originSecond))
                         : 0);
      break;
    case WorldMapAreaField::kName:
      state.PushString(String(std::string_view(area ? area->name : std::string())));
      break;
  }
  return ScriptStatus::Continue;
}

// --- Zoom --------------------------------------------------------------------------

ScriptStatus SetWorldMapZoom(ScriptContext&, ScriptState& state) {
  const int32_t percent = state.PopInt();
  WorldMapState* map = WorldMapStateOf();
  if (map == nullptr) return ScriptStatus::Continue;
  // The percentage maps in a straight line from 2.0 at 25 to 16.0 at 200, and is held at those
  // ends: 100 gives 75 * 0.08 + 2 = 8.0.
  float target = 16.0f;
  if (percent < 26) {
    target = 2.0f;
  } else if (percent < 200) {
    target = static_cast<float>(percent - 25) * 0.08f + 2.0f;
  }
  map->targetZoom = target;
  // When the zoom is about to change, a scroll still under way is stopped by making the present
  // centre its target.
  if (target != map->zoom) {
    map->targetFirst = map->centreFirst;
    map->targetSecond = map->centreSecond;
  }
  return ScriptStatus::Continue;
}

ScriptStatus GetWorldMapZoom(ScriptContext&, ScriptState& state) {
  WorldMapState* map = WorldMapStateOf();
  // The inverse of the setter: 8.0 gives 6 * 12.5 + 25 = 100. The factor is a hair above 12.5 so
  // that a small float shortfall is not floored to 99. The target is read, not the zoom on screen,
  // so a new setting shows at once; 10 reads back as 25.
  state.PushInt(map != nullptr ? static_cast<int32_t>(std::floor((map->targetZoom - 2.0f) * 12.500001f + 25.0f)) : 0);
  return ScriptStatus::Continue;
}

// --- Hidden elements and categories -------------------------------------------------

ScriptStatus SetWorldMapElementHidden(ScriptContext&, ScriptState& state) {
  const bool hidden = state.PopInt() == 1;
  const int32_t id = state.PopInt();
  WorldMapState* map = WorldMapStateOf();
  if (map == nullptr) return ScriptStatus::Continue;
  // The table is not grown for an id beyond it; such an id is ignored and later reads as not
  // hidden.
  if (id >= 0 && static_cast<size_t>(id) < map->elementHidden.size()) map->elementHidden[static_cast<size_t>(id)] = hidden;
  // Zeroed here, by the category setter and by SetWorldMapSwitch, after each changes what the map
  // may show.
  map->refreshTime = 0;
  return ScriptStatus::Continue;
}

ScriptStatus IsWorldMapElementHidden(ScriptContext&, ScriptState& state) {
  const int32_t id = state.PopInt();
  WorldMapState* map = WorldMapStateOf();
  state.PushInt(map != nullptr && id >= 0 && static_cast<size_t>(id) < map->elementHidden.size()
                    ? map->elementHidden[static_cast<size_t>(id)]
                    : 0);
  return ScriptStatus::Continue;
}

ScriptStatus SetWorldMapCategoryHidden(ScriptContext&, ScriptState& state) {
  const bool hidden = state.PopInt() == 1;
  const int32_t category = state.PopInt();
  if (WorldMapState* map = WorldMapStateOf()) {
    // Categories are kept by key, so any number is accepted and gets an entry on first use.
    map->categoryHidden[category] = hidden;
    map->refreshTime = 0;
  }
  return ScriptStatus::Continue;
}

ScriptStatus IsWorldMapCategoryHidden(ScriptContext&, ScriptState& state) {
  const int32_t category = state.PopInt();
  WorldMapState* map = WorldMapStateOf();
  int32_t hidden = 0;
  if (map != nullptr) {
    // Looked up with find because operator[] would add an entry for every category merely asked
    // about.
    auto it = map->categoryHidden.find(category);
    if (it != map->categoryHidden.end()) hidden = it->second;
  }
  state.PushInt(hidden);
  return ScriptStatus::Continue;
}

// --- Flashing ------------------------------------------------------------------------

template <bool kCategory>
ScriptStatus FlashWorldMap(ScriptContext&, ScriptState& state) {
  const int32_t key = state.PopInt();
  if (WorldMapState* map = WorldMapStateOf()) {
    // The count and period are copied into the record now, so changing the settings later does not
    // alter a flash already started.
    WorldMapState::Flash(kCategory ? map->categoryFlashes : map->elementFlashes, key, map->flashCount,
                         map->flashPeriod);
  }
  return ScriptStatus::Continue;
}

ScriptStatus ClearWorldMapFlashes(ScriptContext&, ScriptState&) {
  if (WorldMapState* map = WorldMapStateOf()) {
    // Drops the running flashes only; the forever flag, count and period stay for the next one.
    map->elementFlashes.clear();
    map->categoryFlashes.clear();
  }
  return ScriptStatus::Continue;
}

ScriptStatus SetWorldMapFlashForever(ScriptContext&, ScriptState& state) {
  const bool flag = state.PopInt() == 1;
  if (WorldMapState* map = WorldMapStateOf()) map->flashForever = flag;
  return ScriptStatus::Continue;
}

template <bool kPeriod>
ScriptStatus SetWorldMapFlashValue(ScriptContext&, ScriptState& state) {
  const int32_t value = state.PopInt();
  // The conditional yields the field itself, not a copy, so the assignment lands in the chosen
  // one. The value is stored unchecked.
  if (WorldMapState* map = WorldMapStateOf()) (kPeriod ? map->flashPeriod : map->flashCount) = value;
  return ScriptStatus::Continue;
}

template <bool kPeriod>
ScriptStatus ResetWorldMapFlashValue(ScriptContext&, ScriptState&) {
  // The defaults are a period of 50 and a count of 3.
  if (WorldMapState* map = WorldMapStateOf()) (kPeriod ? map->flashPeriod : map->flashCount) = kPeriod ? 50 : 3;
  return ScriptStatus::Continue;
}

// --- Display switches ---------------------------------------------------------------------

template <bool kDrawing>
ScriptStatus SetWorldMapSwitch(ScriptContext&, ScriptState& state) {
  const bool on = state.PopInt() == 1;
  const int32_t index = state.PopInt();
  // As unsigned, -1 becomes 4294967295, so one comparison rejects both ends. It stands before the
  // map test: a bad index is a script error even with no view bound.
  if (static_cast<uint32_t>(index) > 2u) return RaiseScriptError();
  if (WorldMapState* map = WorldMapStateOf()) {
    (kDrawing ? map->drawingSwitches : map->interactionSwitches)[index] = on;
    map->refreshTime = 0;
  }
  return ScriptStatus::Continue;
}

template <bool kDrawing>
ScriptStatus GetWorldMapSwitch(ScriptContext&, ScriptState& state) {
  const int32_t index = state.PopInt();
  // The same limit as in the setter; both arrays are read directly with this index.
  if (static_cast<uint32_t>(index) > 2u) return RaiseScriptError();
  WorldMapState* map = WorldMapStateOf();
  state.PushInt(map != nullptr ? (kDrawing ? map->drawingSwitches : map->interactionSwitches)[index] : 0);
  return ScriptStatus::Continue;
}

ScriptStatus SetWorldMapGeneralSwitch(ScriptContext&, ScriptState& state) {
  const bool on = state.PopInt() == 1;
  if (WorldMapState* map = WorldMapStateOf()) map->generalSwitch = on;
  return ScriptStatus::Continue;
}

ScriptStatus GetWorldMapGeneralSwitch(ScriptContext&, ScriptState& state) {
  WorldMapState* map = WorldMapStateOf();
  state.PushInt(map != nullptr && map->generalSwitch ? 1 : 0);
  return ScriptStatus::Continue;
}

}  // namespace

// The caller keeps ownership: the view must outlive its use here or be unbound with null first.
// Nothing is reset, as all map state lives in the view.
void BindWorldMapView(WorldMapView* view) { gWorldMap = view; }

// The template arguments alone tell sibling operations apart: for flashes true is the period and
// false the count, for switches true is drawing and false interaction.
void RegisterWorldMapOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::OpenWorldMapArea, OpenWorldMapArea<0>);
  table.Register(ScriptOp::OpenWorldMapAreaAt, OpenWorldMapArea<1>);
  table.Register(ScriptOp::OpenWorldMapAreaAtNoFlag, OpenWorldMapArea<2>);
  table.Register(ScriptOp::ResetWorldMap, ResetWorldMap);
  table.Register(ScriptOp::GetWorldMapAreaId, GetWorldMapAreaId);
  table.Register(ScriptOp::IsWorldMapReady, IsWorldMapReady);
  table.Register(ScriptOp::JumpWorldMapView, MoveWorldMapView<false, false>);
  table.Register(ScriptOp::JumpWorldMapViewToWorld, MoveWorldMapView<false, true>);
  table.Register(ScriptOp::ScrollWorldMapView, MoveWorldMapView<true, false>);
  table.Register(ScriptOp::ScrollWorldMapViewToWorld, MoveWorldMapView<true, true>);
  table.Register(ScriptOp::GetWorldMapViewCentre, GetWorldMapViewCentre);
  table.Register(ScriptOp::GetWorldMapVisibleSize, GetWorldMapVisibleSize);
  table.Register(ScriptOp::GetWorldCoordAtMapCentre, GetWorldCoordAtMapCentre);
  table.Register(ScriptOp::MapWorldCoordToMap, MapWorldCoordToMap);
  table.Register(ScriptOp::MapMapCoordToWorld, MapMapCoordToWorld);
  table.Register(ScriptOp::GetWorldMapAreaAtCoord, GetWorldMapAreaAtCoord);
  table.Register(ScriptOp::IsCoordInWorldMapArea, IsCoordInWorldMapArea);
  table.Register(ScriptOp::FindNearestWorldMapElement, FindNearestWorldMapElement);
  table.Register(ScriptOp::GetWorldMapAreaBounds, GetWorldMapAreaField<WorldMapAreaField::kBounds>);
  table.Register(ScriptOp::GetWorldMapAreaSize, GetWorldMapAreaField<WorldMapAreaField::kSize>);
  table.Register(ScriptOp::GetWorldMapAreaValue, GetWorldMapAreaField<WorldMapAreaField::kValue>);
  table.Register(ScriptOp::GetWorldMapAreaOrigin, GetWorldMapAreaField<WorldMapAreaField::kOrigin>);
  table.Register(ScriptOp::GetWorldMapAreaName, GetWorldMapAreaField<WorldMapAreaField::kName>);
  table.Register(ScriptOp::SetWorldMapZoom, SetWorldMapZoom);
  table.Register(ScriptOp::GetWorldMapZoom, GetWorldMapZoom);
  table.Register(ScriptOp::SetWorldMapElementHidden, SetWorldMapElementHidden);
  table.Register(ScriptOp::IsWorldMapElementHidden, IsWorldMapElementHidden);
  table.Register(ScriptOp::SetWorldMapCategoryHidden, SetWorldMapCategoryHidden);
  table.Register(ScriptOp::IsWorldMapCategoryHidden, IsWorldMapCategoryHidden);
  table.Register(ScriptOp::FlashWorldMapElement, FlashWorldMap<false>);
  table.Register(ScriptOp::FlashWorldMapCategory, FlashWorldMap<true>);
  table.Register(ScriptOp::ClearWorldMapFlashes, ClearWorldMapFlashes);
  table.Register(ScriptOp::SetWorldMapFlashForever, SetWorldMapFlashForever);
  table.Register(ScriptOp::SetWorldMapFlashPeriod, SetWorldMapFlashValue<true>);
  table.Register(ScriptOp::ResetWorldMapFlashPeriod, ResetWorldMapFlashValue<true>);
  table.Register(ScriptOp::SetWorldMapFlashCount, SetWorldMapFlashValue<false>);
  table.Register(ScriptOp::ResetWorldMapFlashCount, ResetWorldMapFlashValue<false>);
  table.Register(ScriptOp::SetWorldMapInteractionSwitch, SetWorldMapSwitch<false>);
  table.Register(ScriptOp::GetWorldMapInteractionSwitch, GetWorldMapSwitch<false>);
  table.Register(ScriptOp::SetWorldMapDrawingSwitch, SetWorldMapSwitch<true>);
  table.Register(ScriptOp::GetWorldMapDrawingSwitch, GetWorldMapSwitch<true>);
  table.Register(ScriptOp::SetWorldMapGeneralSwitch, SetWorldMapGeneralSwitch);
  table.Register(ScriptOp::GetWorldMapGeneralSwitch, GetWorldMapGeneralSwitch);
}

}  // namespace hlx
