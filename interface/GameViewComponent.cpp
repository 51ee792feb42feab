/*
 * Drives the 3-D game view through the client's GameViewServices. Update hands the component's box
 * to the scene view, stores how far that box exceeds the camera's view, and adds the world options
 * under the pointer. Draw runs the scene and uses the stored excess to black out the borders.
 * Without services Update does nothing and Draw falls back to the plain layer.
 */
#include <algorithm>

#include "interface/ComponentClasses.h"
#include "interface/ComponentClientServices.h"
#include "interface/GameViewServices.h"
#include "interface/InterfaceSet.h"

namespace hlx {
namespace {

GameViewServices* GameViewServicesOf(const Component& component) {
  return component.owner != nullptr && component.owner->services != nullptr ? component.owner->services->GameView()
                                                                             : nullptr;
}

}  // namespace

void GameViewComponent::Update(int32_t x, int32_t y, bool, bool, bool, bool lastTick) {
  GameViewServices* s = GameViewServicesOf(*this);
  if (s == nullptr) return;
  if (lastTick) {
    // SharedThis may come back empty; the active view is then left as it was.
    if (SharedRef<GameViewComponent> self = SharedThis()) s->SetActiveGameView(SharedRef<Component>(self));
    if (!s->WorldUpdateHeld()) s->UpdateWorldAroundPlayer();
  }
  s->SetSceneBox(x, y, width, height);
  int32_t viewWidth = 0, viewHeight = 0;
  // While no camera has a size, the excess of an earlier update stays in force. A box 800 wide
  // over a view of 780 gives 20, which Draw splits into 10 on each side.
  if (s->CameraViewSize(viewWidth, viewHeight)) {
    excessWidth = std::max(0, width - viewWidth);
    excessHeight = std::max(0, height - viewHeight);
  }
  if (mouseOptions == 0) return;
  const bool menuOpen = s->MenuOpen();
  if (menuOpen) {
    s->ResetMouseOver();
  } else {
    float mouseX = 0.0f, mouseY = 0.0f;
    const bool hasPointer = s->PointerPosition(mouseX, mouseY);
    // A last tick without a pointer reuses the last stored position. The return below keeps
    // InsertPendingEntries to ticks that add no world options.
    if ((hasPointer && (mouseX != lastMouseX || mouseY != lastMouseY)) || lastTick) {
      if (hasPointer) {
        lastMouseX = mouseX;
        lastMouseY = mouseY;
      }
      s->AddWorldOptions(static_cast<int32_t>(lastMouseX) - x, static_cast<int32_t>(lastMouseY) - y, width, height);
      return;
    }
  }
  if (!lastTick && !menuOpen) s->InsertPendingEntries();
}

void GameViewComponent::Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) {
  GameViewServices* s = GameViewServicesOf(*this);
  if (s == nullptr) {
    LayerComponent::Draw(canvas, x, y);
    return;
  }
  if (s->GameViewMode() == 0) {
    if (s->HasScene()) s->ClearSceneDrawn();
    return;
  }
  if (!s->HasScene()) return;
  s->DrawScene(x, y, width, height);
  s->FlushQuads();
  if (s->WorldLoaded()) s->DrawEntityOverlays(x, y, width, height);
  // What the camera's view leaves of the box is covered in black.
  const int32_t sides = excessWidth, topBottom = excessHeight;
  constexpr uint32_t kBlack = 0x000000FFu;
  if (sides > 0) {
    canvas.FillRect(x, y, sides >> 1, height, kBlack, true);
    canvas.FillRect(x + width - sides / 2, y, sides / 2, height, kBlack, true);
  }
  if (topBottom > 0) {
    canvas.FillRect(x, y, width, topBottom >> 1, kBlack, true);
    canvas.FillRect(x, y + height - topBottom / 2, width, topBottom / 2, kBlack, true);
  }
  s->MarkDrawn();
}

}  // namespace hlx
