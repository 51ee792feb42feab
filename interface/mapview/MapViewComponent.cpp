// The map view's and the overview's per-tick update and their draw entry.
#include <algorithm>
#include <cmath>

#include "interface/ComponentClasses.h"
#include "interface/Renderer2DCanvas.h"
#include "interface/mapview/MapViewDraw.h"
#include "interface/mapview/MapViewState.h"

namespace hlx {

namespace {

constexpr int32_t kMapEnterTrigger = 15;
constexpr int32_t kMapLeaveTrigger = 16;
constexpr int32_t kMapOverTrigger = 17;
constexpr int32_t kMapPositionPacket = 54;
constexpr int32_t kMapTeleportModifier = 4;  // the modifier bit value (alt) that teleports a privileged player
// Option n of an element goes to the menu as action 1008 + n, so the five options take 1008 to
// 1012.
constexpr int32_t kMapFirstOptionAction = 1008;

// Tests the pointer against the screen boxes that DrawMapElements stored at the last draw, so
// hovering follows what was last shown. The hovered flag kept in the record turns the test into
// single enter and leave events, and the draw code reads it to pick the hover sprite and label
// colour.
void HoverMapElements(MapViewHost& host, MapViewState& state) {
  MapViewServices* services = host.services;
  if (services == nullptr || state.elements.empty()) return;
  float fx = 0, fy = 0;
  services->PointerPosition(fx, fy);
  const int32_t px = static_cast<int32_t>(fx), py = static_cast<int32_t>(fy);
  const bool ready = services->DefinitionsReady();
  int32_t currentId = -1, currentCategory = -1;
  bool current = false;
  for (MapElementRecord& e : state.elements) {
    if (e.skip) continue;
    MapElementInfo info;
    // Without its definition an element has no options nor category: skipped.
    if (!ready || services->LookupElement(e.elementId, info) != MapLookup::Ready) continue;
    // Both edges count as inside: a box with left 10 and width 20 takes pointer columns 10 to 30.
    const bool inside = e.screenX <= px && px <= e.screenX + e.screenWidth && e.screenY <= py &&
                        py <= e.screenY + e.screenHeight;
    if (inside) {
      for (int32_t option = 4; option >= 0; --option) {
        if (info.options[option].empty()) continue;
        services->AddMenuEntry(info.options[option], info.name, kMapFirstOptionAction + option, e.elementId,
                               info.category);
      }
      if (!e.hovered) {
        e.hovered = 1;
        services->RunTrigger(kMapEnterTrigger, e.elementId, info.category, px, py);
      }
      current = true;
      currentId = e.elementId;
      currentCategory = info.category;
    } else if (e.hovered) {
      e.hovered = 0;
      services->RunTrigger(kMapLeaveTrigger, e.elementId, info.category, px, py);
    }
  }
  // Enter and leave run per element, but this one runs at most once a tick: where boxes overlap,
  // the last element in list order under the pointer is reported.
  if (current) services->RunTrigger(kMapOverTrigger, currentId, currentCategory, px, py);
}

// The map's squares, fog and elements and the overview's view rectangle
// reach past their component's edges; only the part inside the component's
// rectangle (and the clip it is drawn in) is shown, so a map never covers
// its neighbours. The clip is given back afterwards.
template <typename Draw>
void DrawInsideMapRect(InterfaceCanvas& canvas, int32_t x, int32_t y, int32_t w, int32_t h, const Draw& draw) {
  const CanvasClip saved = canvas.Clip();
  canvas.IntersectClip(x, y, w, h, false);
  const CanvasClip clip = canvas.Clip();
  // An empty intersection skips the draw but still reaches the restore below, so the caller's clip
  // comes back on both paths.
  if (clip.Width() > 0 && clip.Height() > 0) draw();
  canvas.SetClip(saved);
}

}  // namespace

MapViewComponent::MapViewComponent(InterfaceSet* owner, uint16_t kind, uint8_t type)
    : EngineLayerComponent(owner, kind, type) {
  if (MapViewHost* host = CurrentMapViewHost()) host->Create();
}

// Runs the pointer through three states held in the host: 0 idle, 1 pressed, 2 dragging. Press and
// drag return early, so loading steps, focus requests and the position packet wait for a tick in
// which neither is under way.
void MapViewComponent::Update(int32_t, int32_t, bool pressedNow, bool held, bool over, bool) {
  MapViewHost* host = CurrentMapViewHost();
  if (host == nullptr || !host->state) return;
  MapViewState& state = *host->state;
  MapViewServices* services = host->services;
  if (services != nullptr) services->ApplyScriptChanges();
  HoverMapElements(*host, state);
  if (over) host->over = 1;
  float fx = 0, fy = 0;
  if (services != nullptr) services->PointerPosition(fx, fy);
  const int32_t px = static_cast<int32_t>(fx), py = static_cast<int32_t>(fy);

  if (pressedNow) {
    int32_t level = -1, mx = 0, my = 0;
    if (state.ScreenToWorld(px, py, this->x, this->y, width, height, level, mx, my)) {
      pickedLevel = level;
      pickedX = mx;
      pickedY = my;
      int32_t pl = 0, plx = 0, ply = 0, rights = 0;
      if (services != nullptr && (services->ModifierBits() & kMapTeleportModifier) != 0 &&
          services->LocalPlayer(pl, plx, ply, rights) && rights > 0) {
        // Returning before pointerState becomes 1 keeps this press from starting a drag, and it
        // marks no position for sending.
        services->Teleport(level, mx, my);
        return;
      }
      host->sendPosition = 1;
    }
    host->pointerState = 1;
    dragging = false;
    anchorX = px;
    anchorY = py;
    return;
  }
  if (held && host->pointerState > 0) {
    if (host->pointerState == 1) {
      // A pointer still on its anchor may yet be a click; the first movement records the view and
      // turns the press into a drag.
      if (px == anchorX && py == anchorY) return;
      state.dragStartViewX = state.viewX;
      state.dragStartViewY = state.viewY;
      state.dragStartPointerX = anchorX;
      state.dragStartPointerY = anchorY;
      host->pointerState = 2;
    }
    dragging = true;
    const float s = std::ceil(4.0f * state.zoom);
    // s is the pixel size of an 8-tile cell, so s * 0.125 is one tile. At zoom 4, s is 16 and a
    // tile 2 pixels: moving the pointer from 100 to 90 gives dx = 5. Offsets are taken from the
    // drag's start, not from the last tick, so rounding does not add up. The y offset is
    // subtracted because map y runs up the screen.
    const int32_t dx = static_cast<int32_t>(std::floor(static_cast<float>(state.dragStartPointerX - px) / (s * 0.125f)));
    const int32_t dy = static_cast<int32_t>(std::floor(static_cast<float>(state.dragStartPointerY - py) / (s * 0.125f)));
    // The inner max keeps the upper bound at 0 for an empty map, since std::clamp needs a bound
    // that is not below the lower one.
    state.viewX = state.targetX = std::clamp(state.dragStartViewX + dx, 0, std::max(state.width - 1, 0));
    state.viewY = state.targetY = std::clamp(state.dragStartViewY - dy, 0, std::max(state.height - 1, 0));
    return;
  }
  if (!held && !pressedNow) {
    // On release pointerState still tells of the press, so this has to run before the reset below.
    // A press that never became a drag is a click, taken at the anchor.
    if (host->pointerState > 0 && !dragging && services != nullptr && services->MenuHasEntries()) {
      services->ProcessPendingClick(anchorX, anchorY);
    }
  }
  host->pointerState = 0;
  if (services == nullptr) return;
  int32_t level = 0, playerX = 0, playerY = 0, rights = 0;
  if (!services->LocalPlayer(level, playerX, playerY, rights)) return;
  if (state.loadState == MapViewState::kReadyState) {
    // A focus request from the scripts: centre on it when the shown area holds it.
    if (state.centreRequest) {
      int32_t mx = 0, my = 0;
      if (state.currentArea && state.currentArea->ToMapPosition(0, state.requestedX, state.requestedY, mx, my)) {
        state.viewX = state.targetX = std::clamp(mx - state.originX, 0, state.width);
        state.viewY = state.targetY = std::clamp(my - state.originY, 0, state.height);
      }
      // The request is used up even when the area does not hold the point, so it is not tried
      // again on the next tick.
      state.requestedX = state.requestedY = -1;
      state.centreRequest = 0;
    }
    state.ReadyWork();
  } else if (state.currentArea) {
    // Up to load state 1 the request is handed to the loader as a jump; in a later state it stays
    // pending and is served once the map is ready.
    if (state.centreRequest && state.loadState <= 1) {
      state.jumpX = state.requestedX;
      state.jumpY = state.requestedY;
      state.jumpRequested = 1;
      state.requestedX = state.requestedY = -1;
      state.centreRequest = 0;
    }
    state.RunLoadingStep(level, playerX, playerY);
  }
  if (host->sendPosition) {
    // Level from bit 28, x from bit 14, y in the low 14 bits, sent low byte first. Level 1, x
    // 3200, y 3200 packs to 0x13200C80 and goes out as 80 0C 20 13. Both x and y must stay below
    // 16384 or they run into the next field.
    const uint32_t packed = static_cast<uint32_t>(pickedX) << 14 | static_cast<uint32_t>(pickedY) |
                            static_cast<uint32_t>(pickedLevel) << 28;
    const uint8_t body[4] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                             static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 24)};
    // The flag stays set when the send fails, so the packet is tried again on a later tick.
    if (services->SendPacket(kMapPositionPacket, body, sizeof body)) host->sendPosition = 0;
  }
}

void MapViewComponent::Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) {
  MapViewHost* host = CurrentMapViewHost();
  auto* canvas2d = dynamic_cast<Renderer2DCanvas*>(&canvas);
  if (host != nullptr && canvas2d != nullptr) host->ReleaseRetired(canvas2d->Renderer());
  if (host != nullptr && host->state && host->services != nullptr) host->services->ApplyScriptChanges();
  if (host != nullptr && host->state && canvas2d != nullptr) {
    DrawInsideMapRect(canvas, x, y, width, height, [&] {
      DrawMapView(*host->state, canvas2d->Renderer(), canvas2d->Images(), &canvas, x, y, width, height,
                  canvas2d->Fonts());
    });
  }
  // Runs after the map's clip has been given back, so the layer's own drawing lies over the map.
  LayerComponent::Draw(canvas, x, y);
}

void MapOverviewComponent::Update(int32_t x, int32_t y, bool, bool held, bool, bool) {
  MapViewHost* host = CurrentMapViewHost();
  if (host == nullptr || !host->state || host->services == nullptr) return;
  host->services->ApplyScriptChanges();
  if (!held) return;
  MapViewState& state = *host->state;
  if (state.width <= 0 || state.height <= 0 || width <= 0 || height <= 0) return;
  const float w = static_cast<float>(state.width), h = static_cast<float>(state.height);
  const float a = w / h;
  float mouseX = 0, mouseY = 0;
  host->services->PointerPosition(mouseX, mouseY);
  const float fy = (mouseY - static_cast<float>(y)) / static_cast<float>(height);
  const float fx = (mouseX - static_cast<float>(x)) / static_cast<float>(width);
  float mapX = w * fx, mapY = 0;
  if (a > 1.0f) {
    // With a square component this undoes the centred band of DrawMapOverview. For a 1024 x 512
    // map the band is half the height: fy 0.375 gives t = -0.25, a quarter down the band, so mapY
    // is 0.75 * 512 = 384. Above or below the band the result sticks to the map's edge.
    const float t = (fy - 0.5f) * a;
    mapY = t > 0.5f ? 0.0f : (1.0f - std::max(t + 0.5f, 0.0f)) * h;
  } else {
    mapY = (1.0f - fy) * h;
    if (a < 1.0f) {
      const float t = (fx - 0.5f) / a;
      mapX = t > 0.5f ? w : w * std::max(t + 0.5f, 0.0f);
    }
  }
  state.viewX = state.targetX = std::clamp(static_cast<int32_t>(mapX), 0, state.width);
  state.viewY = state.targetY = std::clamp(static_cast<int32_t>(mapY), 0, state.height);
}

void MapOverviewComponent::Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) {
  MapViewHost* host = CurrentMapViewHost();
  auto* canvas2d = dynamic_cast<Renderer2DCanvas*>(&canvas);
  if (host != nullptr && canvas2d != nullptr) host->ReleaseRetired(canvas2d->Renderer());
  if (host != nullptr && host->state && host->services != nullptr) host->services->ApplyScriptChanges();
  if (host != nullptr && host->state && canvas2d != nullptr) {
    DrawInsideMapRect(canvas, x, y, width, height,
                      [&] { DrawMapOverview(*host->state, canvas2d->Renderer(), x, y, width, height); });
  }
  LayerComponent::Draw(canvas, x, y);
}

}  // namespace hlx
