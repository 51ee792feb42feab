/*
 * Turns the menu's marker age into one sheet image drawn as a textured quad, and resolves a cursor
 * id from drag, menu and hover state. The marker timing sits in one process-wide struct that the
 * setter writes and the draw reads. Drawing can also change the menu, since an expired marker is
 * cleared there, while choosing a cursor just queries it.
 */
#include "interface/InterfaceFrameSteps.h"

#include <iterator>

#include "interface/menu/MiniMenu.h"
#include "text/DefaultGraphicsSet.h"
#include "text/Renderer2D.h"

namespace hlx {
namespace {

ClickMarkerSettings gClickMarkerSettings;

// Left and top edges count as inside, right and bottom edges do not, so a point on the border of
// two adjoining rectangles belongs to one of them.
bool MarkerInside(float x, float y, const MenuRect& rect) {
  return x >= static_cast<float>(rect.x) && x < static_cast<float>(rect.x + rect.width) &&
         y >= static_cast<float>(rect.y) && y < static_cast<float>(rect.y + rect.height);
}

}  // namespace

const ClickMarkerSettings& GetClickMarkerSettings() { return gClickMarkerSettings; }

void SetClickMarkerSettings(int32_t frameDuration, bool fade) {
  gClickMarkerSettings.frameDuration = frameDuration < 1 ? 1 : frameDuration;
  gClickMarkerSettings.fade = fade ? 1 : 0;
}

void DrawClickMarker(MiniMenu& menu, const SpriteSheet* sheet, Renderer2D& renderer) {
  const int32_t kind = menu.ClickMarkerKind();
  if (kind == 0 || sheet == nullptr) return;
  const int32_t half = static_cast<int32_t>(sheet->images.size()) / 2;
  const int32_t duration = gClickMarkerSettings.frameDuration < 1 ? 1 : gClickMarkerSettings.frameDuration;
  int32_t frame = menu.ClickMarkerAge() / duration;
  // An empty half-sheet also ends here, because frame 0 is already past it; the fade below
  // therefore never divides by zero.
  if (frame >= half) {
    menu.ClearClickMarker();
    return;
  }
  int32_t alpha = 255;
  if (gClickMarkerSettings.fade != 0) {
    // With 4 images per half, frame 1 gives 191 and frame 3 gives 63.
    alpha = static_cast<int32_t>(255.0 - 255.0 * static_cast<double>(frame) / static_cast<double>(half));
  }
  // The offset comes after the expiry test and the fade, which both need the frame counted within
  // its own half.
  if (kind == 2) frame += half;
  const InlineImage& image = sheet->images[static_cast<size_t>(frame)];
  if (!image.handle) return;
  const SubImage* sub = image.handle->Image();
  if (sub == nullptr || !image.handle->record || !image.handle->record->texture) return;
  int32_t x = 0, y = 0;
  menu.ClickMarkerPosition(x, y);
  const int32_t left = x - image.width / 2;
  const int32_t top = y - image.height / 2;
  const uint32_t colour = 0xFFFFFF00u | static_cast<uint32_t>(alpha);
  renderer.DrawQuad(left, top, left + image.width, top + image.height, colour, sub->u, sub->v, sub->u + sub->du,
                    sub->v + sub->dv, image.handle->record->texture.get(), alpha == 255);
}

int32_t ChooseInterfaceCursor(MiniMenu& menu, const CursorChoice& choice) {
  if (choice.consoleOpen) return choice.defaultCursor;
  int32_t cursor = -1;
  if (choice.dragging) {
    cursor = choice.hoveredComponentCursor;
  } else if (menu.IsOpen()) {
    const float x = choice.pointerX;
    const float y = choice.pointerY;
    SharedRef<MiniMenuEntry> hit;
    if (menu.Grouped()) {
      // Both grouped lists show their last element on the top row.
      const SharedRef<MiniMenuGroup>& open = menu.OpenGroup();
      // The open group's list is tested before the main list, so it wins where the two rectangles
      // overlap.
      if (open && MarkerInside(x, y, menu.SubRect())) {
        const int32_t count = static_cast<int32_t>(open->entries.size());
        const int32_t i = menu.HitTestEntry(count, menu.SubRect().y, x, y);
        if (i >= 0) {
          auto it = open->entries.begin();
          // Rows count from the top and the list from its front: with 5 entries, row 0 is entry 4.
          std::advance(it, count - 1 - i);
          hit = *it;
        }
      } else if (MarkerInside(x, y, menu.Rect())) {
        const auto& groups = menu.GroupOrder();
        const int32_t count = static_cast<int32_t>(groups.size());
        const int32_t i = menu.HitTestEntry(count, menu.Rect().y, x, y);
        if (i >= 0) {
          const SharedRef<MiniMenuGroup>& group = groups[static_cast<size_t>(count - 1 - i)];
          if (group && !group->entries.empty()) hit = group->entries.front();
        }
      }
    } else {
      const auto& list = menu.MainList();
      const int32_t i = menu.HitTestEntry(static_cast<int32_t>(list.size()), menu.Rect().y, x, y);
      if (i >= 0) hit = list[static_cast<size_t>(i)];
    }
    cursor = hit ? hit->cursor : choice.hoveredComponentCursor;
  } else {
    const SharedRef<MiniMenuEntry>& top = menu.TopEntry();
    cursor = top ? top->cursor : -1;
  }
  // An entry without a cursor of its own also ends up here, not just a missing entry.
  if (cursor == -1) cursor = choice.hoveredComponentCursor;
  if (cursor == -1) cursor = choice.defaultCursor;
  return cursor;
}

}  // namespace hlx
