// DrawSpriteInBox: one sprite image drawn in a laid-out box the way image
// components draw it -- flipped, rotated about the box centre, tiled over
// the box with its trims as tile margins, or placed with its transparent
// trims (scaled to the box when the box is not the sprite's full size). A
// sprite without trims, neither rotated nor tiled, fills the box.
//
// DrawSpriteOverWindow: a sprite placed over the game view that may reach
// past the view's own clip (walk markers, hint icons).
//
// Stateless; main thread (it draws through the renderer).
#pragma once

#include <cstdint>

namespace hlx {

class GlTexture;
class Renderer2D;

struct SpriteBoxImage {
  GlTexture* texture = nullptr;
  float u = 0.0f;
  float v = 0.0f;
  float du = 1.0f;
  float dv = 1.0f;
  int32_t trims[4] = {0, 0, 0, 0};  // left, top, right, bottom, in pixels
};

// angle: in units of 1/65536 of a turn (0: none).
void DrawSpriteInBox(Renderer2D& renderer, const SpriteBoxImage& image, int32_t x, int32_t y, int32_t width,
                     int32_t height, uint32_t colour, int32_t angle, bool tiled, bool flipH, bool flipV);

// Draws the sprite filling the box with the clip rectangle, for that sprite
// only, running from the clip's own corner over the window's size in
// interface units (window pixels divided by the interface scale, rounded
// half away from zero); the clip in force before comes back after.
void DrawSpriteOverWindow(Renderer2D& renderer, const SpriteBoxImage& image, int32_t x, int32_t y, int32_t width,
                          int32_t height, uint32_t colour);

}  // namespace hlx
