// The minimap component's input and draw over its MinimapView.
#include <cmath>
#include <cstdlib>

#include "interface/ComponentClasses.h"
#include "interface/ComponentClientServices.h"
#include "interface/InterfaceSet.h"
#include "interface/menu/MiniMenu.h"
#include "interface/menu/MiniMenuAction.h"
#include "interface/minimap/MinimapMarkers.h"
#include "interface/minimap/MinimapServices.h"
#include "render/gl/RenderContext.h"
#include "renderer/minimap/MinimapView.h"
#include "text/Renderer2D.h"

namespace hlx {
namespace {

constexpr int32_t kMinimapUseOnTileAction = 59;
// In world units; at 512 to a tile this is 64 tiles along either axis.
constexpr float kMinimapFocusReach = 32768.0f;

// Gives null when the owner or its services are absent, so callers have one pointer to test.
MinimapServices* MinimapServicesOf(const Component& component) {
  return component.owner != nullptr && component.owner->services != nullptr ? component.owner->services->Minimap()
                                                                             : nullptr;
}

}  // namespace

MinimapComponent::MinimapComponent(InterfaceSet* owner, uint16_t kind) : EngineLayerComponent(owner, kind) {}

// Defined where MinimapView is a complete type, which destroying the view needs.
MinimapComponent::~MinimapComponent() = default;

// Turns the pointer's place on the minimap into a world tile and offers a menu entry for it.
// Nothing happens before the first Draw has made the view, or while an unscripted menu is open.
// The wheel comes first: a call that sees wheel steps changes the zoom and adds no entry.
void MinimapComponent::Update(int32_t x, int32_t y, bool, bool, bool, bool) {
  MinimapServices* s = MinimapServicesOf(*this);
  if (s == nullptr || !view) return;
  MinimapMarkers* markers = s->Markers();
  if (markers == nullptr || markers->mode != 0) return;
  MiniMenu* menu = s->Menu();
  if (menu != nullptr && menu->IsOpen() && !menu->Scripted()) return;
  float mouseX = 0, mouseY = 0;
  s->PointerPosition(mouseX, mouseY);
  const int32_t dx = static_cast<int32_t>(mouseX) - x, dy = static_cast<int32_t>(mouseY) - y;
  if (dx < 0 || dy < 0 || dx > width || dy > height) return;
  if (const int32_t steps = s->WheelSteps(); steps != 0) {
    markers->ApplyWheel(steps);
    return;
  }
  float a = 0;
  if (!s->CameraYaw(a)) return;
  MinimapPlayerPlace p;
  if (!s->LocalPlayer(p) || menu == nullptr) return;
  const int32_t cx = dx - width / 2, cy = dy - height / 2;
  // Stands in for a zoom that is not positive, as the tile sums below divide by it.
  const float zoom = view->zoomScale > 0.0f ? view->zoomScale : 1.0f;
  // Undoes the map's turn, so that v runs along world x and u against world z. At yaw 0, u is
  // simply cy and v is cx.
  const int32_t u = static_cast<int32_t>(static_cast<float>(cy) * std::cos(a) - static_cast<float>(cx) * std::sin(a));
  const int32_t v = static_cast<int32_t>(static_cast<float>(cy) * std::sin(a) + static_cast<float>(cx) * std::cos(a));
  // Half a tile for each tile of size beyond the first: size 3 gives 512, one whole tile.
  const float offset = static_cast<float>(p.size - 1) * 256.0f;
  // A pixel is an eighth of a tile at zoom 1. For a player of size 1 at x 51456 (tile 100.5), zoom
  // 2, yaw 0 and a pointer 32 pixels right of the centre, the sum is 100.5 + 2, so tile 102.
  const int32_t tileX = static_cast<int32_t>((p.x - offset) / 512.0f + static_cast<float>(v) * 0.125f / zoom);
  const int32_t tileY = static_cast<int32_t>((p.z - offset) / 512.0f - static_cast<float>(u) * 0.125f / zoom);
  const MenuSelection selection = s->Selection();
  if (selection.active) {
    // An active selection replaces the walk entry even when its mask does not allow a tile as
    // target; then no entry is added at all.
    if ((selection.targetMask & 0x40) == 0) return;
    int32_t object = -1;
    if (!s->SelectedComponentObject(object)) {
      // The selection's object can no longer be found, so the selection is dropped.
      s->CancelSelection();
      return;
    }
    const int32_t key = selection.selectedChild * 5 + selection.selectedUid;
    menu->AddEntry(selection.targetVerb, " -> ", selection.cursor, FindMiniMenuAction(kMinimapUseOnTileAction), {},
                   object, 1, tileX, tileY, key, true, false);
    return;
  }
  menu->AddWalkHere(tileX, tileY, 1);
}

// Brings the view up to date, lets it compose terrain and markers into a texture, then draws that
// texture over the component. Without the needed services it falls back to the plain layer draw.
void MinimapComponent::Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) {
  MinimapServices* s = MinimapServicesOf(*this);
  Renderer2D* r = s != nullptr ? s->Renderer() : nullptr;
  RenderContext* context = s != nullptr ? s->Context() : nullptr;
  std::shared_ptr<GlobalRTManager> targets = s != nullptr ? s->Targets() : nullptr;
  MinimapMarkers* markers = s != nullptr ? s->Markers() : nullptr;
  if (r == nullptr || context == nullptr || targets == nullptr || markers == nullptr) {
    LayerComponent::Draw(canvas, x, y);
    return;
  }
  const int32_t w = width, h = height;
  if (markers->mode == 2) {
    r->FillRectSimple(x, y, w, h, 0x000000FFu);
    return;
  }
  // Sends out 2-D draws already batched before the view starts on its own targets.
  r->FlushIfPending();
  ClipRectScope clip(r->Owner());
  if (!view) {
    view = std::make_unique<MinimapView>(targets, w, h, s->CapabilityLevel());
    view->CreateBaseTarget();
    view->CreateCompositeTarget();
  } else if (w != view->componentWidth || h != view->componentHeight) {
    // The view is kept from draw to draw and resized when the component's size changes.
    view->Resize(w, h, r);
  }
  if (!s->HasWorld()) return;
  MinimapPlayerPlace player;
  const bool hasPlayer = s->LocalPlayer(player);
  const int32_t level = hasPlayer ? player.level : 0;
  float fx = 0, fy = 0, fz = 0;
  if (!s->CameraFocus(fx, fy, fz) || !hasPlayer) return;
  // A focus beyond the reach (or not a number) gives way to the player.
  if (!(std::fabs(player.x - fx) <= kMinimapFocusReach && std::fabs(player.z - fz) <= kMinimapFocusReach)) {
    // The test above is a negated <=, because comparisons with NaN are false and a plain > would
    // let one through.
    fx = player.x;
    fy = player.y;
    fz = player.z;
  } else {
    // The camera's own height is not used; the ground under the focus replaces it.
    fy = s->GroundHeight(level, static_cast<int32_t>(fx), static_cast<int32_t>(fz));
  }
  float yaw = 0;
  if (!s->CameraYaw(yaw)) return;
  // True when both coordinates lie from 0 to 32767, the first 64 tiles each way. The update is
  // then skipped, as it is while the scene is not ready, and the texture from an earlier draw is
  // shown again.
  const bool originSquare = (static_cast<int32_t>(fx) >> 15) == 0 && (static_cast<int32_t>(fz) >> 15) == 0;
  if (!originSquare && s->SceneReady() && level != -1) {
    MinimapView& v = *view;
    if (markers->refreshRequest) {
      v.Refresh();
      // Cleared once passed on; while it is set, LocationChanged records no tiles.
      markers->refreshRequest = false;
    }
    for (const MinimapMarkers::ChangedTile& tile : markers->changedTiles) v.ObjectChanged(tile.x, tile.y);
    markers->changedTiles.clear();
    v.UpdateZoom(markers->zoom, s->FrameTimeMs());
    // This comes before the regionLevel tests, as those steps are left out while the view has no
    // region.
    v.CheckRegion(level, fx, fy, fz);
    v.angle = -yaw;
    MinimapWorld* world = s->World();
    v.Trim(s->TickCount());
    if (v.regionLevel != -1) v.QueueCellsWhoseGroundChanged(world);
    if (v.regionLevel != -1) v.CollectIcons(world, s->SceneReady());
    if (v.regionLevel != -1 && v.cellsPending) v.RenderCells(world, *r, *context, level, s->SquareRenderer());
    if (v.baseReset) v.ResetBase(*context, r->Owner(), fx, fy, fz);
    const MinimapDrawParameters parameters{level, fx, static_cast<int32_t>(fy), fz};
    MinimapMarkerSource* source = s->MarkerSource();
    // Passed by reference: the view's callable then holds it without a heap block.
    const auto overlays = [&](MinimapView& target) {
      // A callback takes the place of the standard markers. With neither callback nor source, the
      // terrain is composed without them.
      if (overlayCallback) {
        overlayCallback(target, parameters);
      } else if (source != nullptr) {
        markers->Draw(target, parameters, *source);
      }
    };
    v.Compose(*r, *context, yaw, world, std::cref(overlays));
  }
  // The centre of "mc" fills the component.
  GlTexture* texture = view->CompositeTexture();
  if (texture == nullptr) return;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  MinimapView::CompositeCoords(w, h, view->compositeSize, u0, v0, u1, v1);
  r->DrawQuad(x, y, x + w, y + h, 0xFFFFFFFFu, u0, v0, u1, v1, texture, false);
  // Flushed here while the clip scope is still alive, rather than left in the batch after it ends.
  r->FlushIfPending();
}

}  // namespace hlx
