// The draws of the world map components over the 2-D renderer:
//
// DrawMapView: the map view at (x, y, w, h): the loading display while the
// area loads; then the background, the per-square textures built from the
// details picture (cached in the state by square and rebuilt when the zoom
// changes their size; a square off screen for more than 200 ms loses its
// texture), the overview picture for squares without one, wall lines,
// icons, the fog over unrevealed cells with cut corners next to revealed
// ones, and the map elements (their filled polygons with outlines, their
// highlight squares, sprites and flash sprites, their labels in the fonts
// the services name from `labelFonts`), whose screen rectangles it writes
// back for the update's hover test.
//
// DrawMapOverview: the whole area's overview picture fitted into the
// component, the view rectangle and the elements as flashing dots.
//
// Textures are made on this (the main) thread and owned by the state.
// Sprites come from the interface image source (null: none drawn).
#pragma once

#include <cstdint>

namespace hlx {

class FontSource;
class InterfaceCanvas;
class InterfaceImageSource;
class MapViewState;
class Renderer2D;

void DrawMapView(MapViewState& state, Renderer2D& renderer, InterfaceImageSource* images, InterfaceCanvas* canvas,
                 int32_t x, int32_t y, int32_t w, int32_t h, FontSource* labelFonts = nullptr);
void DrawMapOverview(MapViewState& state, Renderer2D& renderer, int32_t x, int32_t y, int32_t w, int32_t h);

// Texture size of a square for a zoom: 32 to 512 pixels.
int32_t MapSquareTextureSize(float zoom);

}  // namespace hlx
