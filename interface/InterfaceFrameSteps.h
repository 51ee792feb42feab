// The interface frame's steps after the interface tree: the click marker
// where the last world action was chosen, and the choice of the mouse
// cursor for the frame.
//
// The marker is the MiniMenu's click-marker state (kind 1 or 2, position,
// age in ticks); its frame duration and fade flag are process-wide settings
// that a client script sets together with the marker sheet. The sheet is the
// caller's (the client's default graphics set); a missing sheet or image
// skips the marker for the frame. Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class MiniMenu;
class Renderer2D;
struct SpriteSheet;

struct ClickMarkerSettings {
  int32_t frameDuration = 5;  // ticks per frame, at least 1
  uint8_t fade = 0;           // fade out over the half-sheet
};

// The process-wide marker settings.
const ClickMarkerSettings& GetClickMarkerSettings();
// A frame duration below 1 is taken as 1.
void SetClickMarkerSettings(int32_t frameDuration, bool fade);

// Draws the menu's click marker from the sheet's first half (kind 1) or
// second half (kind 2), centred on its position; ends the marker (clears
// it in the menu) once its frames have run out. Nothing while no marker is
// set or the sheet is missing.
void DrawClickMarker(MiniMenu& menu, const SpriteSheet* sheet, Renderer2D& renderer);

struct CursorChoice {
  bool dragging = false;             // a component is being dragged
  int32_t hoveredComponentCursor = -1;
  int32_t defaultCursor = -1;
  bool consoleOpen = false;
  float pointerX = 0.0f, pointerY = 0.0f;  // in interface (virtual) units
};

// The cursor id of the frame: the dragged component's hover cursor, the
// cursor of the menu entry under the pointer while the menu is open, else
// the cursor of the menu's current top entry; -1 falls back to the hovered
// component's cursor, then the default cursor; an open console always
// takes the default cursor.
int32_t ChooseInterfaceCursor(MiniMenu& menu, const CursorChoice& choice);

}  // namespace hlx
