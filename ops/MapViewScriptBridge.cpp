/*
 * Keeps the scripts' copy of the map view and the shown view in step by comparing against a
 * snapshot. Pull fills state_ from the shown view and saves the same values in read_; scripts then
 * edit state_, and Apply writes back the fields that differ from read_. Apply therefore has to run
 * before each Pull, or script edits would be lost. readFrom_ ties the snapshot to one view state,
 * and clearing it makes Apply write nothing until State pulls again.
 */
#include "ops/MapViewScriptBridge.h"

#include <algorithm>

#include "interface/mapview/MapAreaList.h"
#include "interface/mapview/MapViewState.h"

namespace hlx {

namespace {

// Writes `now` into `field` when a script changed it since it was read.
template <typename T>
void BridgeWriteChanged(const T& now, const T& read, T& field) {
  // Comparing with the value read, not with the field, keeps the view's own movement: if 100 was
  // read, the view has since moved to 120 and the script left 100, then 120 stays.
  if (!(now == read)) field = now;
}

}  // namespace

// Looked up afresh on each call, since the host or its state can be absent or replaced between
// calls.
MapViewState* MapViewScriptBridge::Shown() {
  MapViewHost* host = CurrentMapViewHost();
  return host != nullptr ? host->state.get() : nullptr;
}

std::shared_ptr<const WorldMapArea> MapViewScriptBridge::Convert(const std::shared_ptr<MapArea>& area) {
  if (!area) return nullptr;
  // The cache is keyed by address, so an area is copied once and later changes to the source do
  // not show in the converted form.
  auto found = areas_.find(area.get());
  if (found != areas_.end()) return found->second.converted;
  auto out = std::make_shared<WorldMapArea>();
  out->id = area->id;
  out->name = area->name;
  out->regions = area->rectangles;
  out->originLevel = area->positionLevel;
  out->originFirst = area->positionX;
  out->originSecond = area->positionY;
  out->listed = area->searchable != 0;
  out->extra = area->value;
  out->rectFirst = area->tileBounds.x;
  out->rectSecond = area->tileBounds.y;
  out->rectFirstSize = area->tileBounds.width;
  out->rectSecondSize = area->tileBounds.height;
  areas_[area.get()] = ConvertedArea{area, out};
  return out;
}

// Loading stage, current area, map size, origin, visible size and elements are copied in this
// direction only; Apply does not write them back, so script edits to them last until the next
// Pull.
void MapViewScriptBridge::Pull(MapViewState& shown) {
  WorldMapState& s = state_;
  s.loadingStage = shown.loadState;
  s.currentArea = Convert(shown.currentArea);
  s.centreFirst = shown.viewX;
  s.centreSecond = shown.viewY;
  s.targetFirst = shown.targetX;
  s.targetSecond = shown.targetY;
  // A negative size is given to scripts as 0.
  s.maximumFirst = std::max(shown.width, 0);
  s.maximumSecond = std::max(shown.height, 0);
  s.originFirst = shown.originX;
  s.originSecond = shown.originY;
  s.visibleFirst = shown.visibleWidth;
  s.visibleSecond = shown.visibleHeight;
  s.zoom = shown.zoom;
  s.targetZoom = shown.targetZoom;
  s.elementHidden = shown.hiddenElements;
  s.categoryHidden = shown.categoryHidden;
  s.refreshTime = shown.lastFlushMs;
  s.flashForever = shown.flashForever;
  s.flashPeriod = shown.framesPerPhase;
  s.flashCount = shown.newFlashCount;
  s.elementFlashes = shown.elementFlashes;
  s.categoryFlashes = shown.categoryFlashes;
  for (int i = 0; i < 3; ++i) s.interactionSwitches[i] = shown.hiddenKinds[i];
  s.drawingSwitches[0] = shown.hideElements ? 1 : 0;
  s.drawingSwitches[1] = shown.hideLines ? 1 : 0;
  s.drawingSwitches[2] = shown.hideIcons ? 1 : 0;
  s.generalSwitch = shown.hideUnrevealed;
  s.elements.clear();
  for (const MapElementRecord& e : shown.elements) {
    s.elements.push_back(WorldMapElementPosition{static_cast<uint8_t>(e.level), e.x, e.y, e.elementId});
  }
  // Taken last, so that the snapshot equals everything just copied and an untouched state produces
  // no writes.
  read_ = s;
  readFrom_ = &shown;
}

void MapViewScriptBridge::Apply() {
  MapViewState* shown = Shown();
  // Edits made against a view that is gone or has been replaced are dropped, as they would
  // otherwise land in a different map.
  if (shown == nullptr || shown != readFrom_) {
    readFrom_ = nullptr;
    return;
  }
  const WorldMapState& s = state_;
  const WorldMapState& r = read_;
  BridgeWriteChanged(s.centreFirst, r.centreFirst, shown->viewX);
  BridgeWriteChanged(s.centreSecond, r.centreSecond, shown->viewY);
  BridgeWriteChanged(s.targetFirst, r.targetFirst, shown->targetX);
  BridgeWriteChanged(s.targetSecond, r.targetSecond, shown->targetY);
  BridgeWriteChanged(s.zoom, r.zoom, shown->zoom);
  BridgeWriteChanged(s.targetZoom, r.targetZoom, shown->targetZoom);
  // The hidden flags are sized by the loading; a list of another size is not the view's.
  if (s.elementHidden != r.elementHidden && s.elementHidden.size() == shown->hiddenElements.size()) {
    shown->hiddenElements = s.elementHidden;
  }
  BridgeWriteChanged(s.categoryHidden, r.categoryHidden, shown->categoryHidden);
  BridgeWriteChanged(s.refreshTime, r.refreshTime, shown->lastFlushMs);
  BridgeWriteChanged(s.flashForever, r.flashForever, shown->flashForever);
  BridgeWriteChanged(s.flashPeriod, r.flashPeriod, shown->framesPerPhase);
  BridgeWriteChanged(s.flashCount, r.flashCount, shown->newFlashCount);
  BridgeWriteChanged(s.elementFlashes, r.elementFlashes, shown->elementFlashes);
  BridgeWriteChanged(s.categoryFlashes, r.categoryFlashes, shown->categoryFlashes);
  for (int i = 0; i < 3; ++i) BridgeWriteChanged(s.interactionSwitches[i], r.interactionSwitches[i], shown->hiddenKinds[i]);
  // Scripts hold these switches as integers and the view as booleans, so a changed value is
  // reduced to zero or nonzero.
  if (s.drawingSwitches[0] != r.drawingSwitches[0]) shown->hideElements = s.drawingSwitches[0] != 0;
  if (s.drawingSwitches[1] != r.drawingSwitches[1]) shown->hideLines = s.drawingSwitches[1] != 0;
  if (s.drawingSwitches[2] != r.drawingSwitches[2]) shown->hideIcons = s.drawingSwitches[2] != 0;
  BridgeWriteChanged(s.generalSwitch, r.generalSwitch, shown->hideUnrevealed);
  // Without this, the next Apply would write the same edit again over whatever the view had done
  // with the field since.
  read_ = s;
}

// The reference is to the bridge's own member, so edits made through it take effect at the next
// Apply, and the next State call refreshes the values behind it.
WorldMapState& MapViewScriptBridge::State() {
  Apply();
  if (MapViewState* shown = Shown()) {
    Pull(*shown);
  } else {
    state_ = WorldMapState{};
    read_ = state_;
    readFrom_ = nullptr;
  }
  return state_;
}

void MapViewScriptBridge::OpenArea(int32_t areaId, int32_t first, int32_t second, bool flag) {
  // Earlier script edits go in first, so the area selection acts on top of them and is not
  // overwritten by them later.
  Apply();
  if (MapViewState* shown = Shown()) shown->SelectArea(areaId, first, second, flag);
  // The snapshot no longer describes the view after the selection, so it is dropped.
  readFrom_ = nullptr;
}

void MapViewScriptBridge::Reset() {
  Apply();
  if (MapViewState* shown = Shown()) {
    shown->Reset(true);
    // The flash lists are emptied separately here, after the view's own reset.
    shown->elementFlashes.clear();
    shown->categoryFlashes.clear();
  }
  // Keeps a later Apply from comparing against values from before the reset.
  readFrom_ = nullptr;
}

bool MapViewScriptBridge::Areas(std::vector<std::shared_ptr<const WorldMapArea>>& out) {
  out.clear();
  MapViewHost* host = CurrentMapViewHost();
  MapAreaList* list = host != nullptr ? host->areaList : nullptr;
  // No list counts as a finished, empty answer; false is kept for a list still being prepared, so
  // that the caller can ask again.
  if (list == nullptr) return true;
  if (list->Empty() && !IsDone(list->Prepare())) return false;
  for (const std::shared_ptr<MapArea>& area : list->areas) {
    if (area) out.push_back(Convert(area));
  }
  return true;
}

// The walk is a member refilled on each call, so the returned pointer stays valid but its elements
// change with the next call. The view's element order is kept.
WorldMapElementWalk* MapViewScriptBridge::Walk() {
  MapViewState* shown = Shown();
  if (shown == nullptr) return nullptr;
  walk_.originFirst = shown->originX;
  walk_.originSecond = shown->originY;
  walk_.elements.clear();
  for (const MapElementRecord& e : shown->elements) {
    walk_.elements.push_back(WorldMapWalkElement{e.level, e.x, e.y, e.elementId});
  }
  return &walk_;
}

bool MapViewScriptBridge::IsElementVisible(int32_t element) {
  MapViewHost* host = CurrentMapViewHost();
  if (host == nullptr || host->services == nullptr) return false;
  MapElementInfo info;
  // An element whose information is not ready yet counts as not visible, as does one not meant for
  // the world map.
  if (host->services->LookupElement(element, info) != MapLookup::Ready || !info.worldMap) return false;
  // The iterator keeps a reference to the list, so it needs a named vector that outlives the walk.
  // A list of one element reuses the iterator's condition test, here with no context.
  const std::vector<int32_t> one{element};
  MapElementIterator walk(one, host->services->ElementConditions());
  return walk.Next(nullptr) != MapElementIterator::kEnd;
}

}  // namespace hlx
