/*
 * Turns a sprite image and a box into one renderer call, after working out texture coordinates,
 * trims and the clip. Flips are applied first, then rotation is tested before tiling, so a rotated
 * sprite is not tiled. DrawSpriteOverWindow goes through the same path under a temporary clip.
 */
#include "text/SpriteBox.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/math/InterfaceScale.h"
#include "render/textures/GlTexture.h"
#include "text/Renderer2D.h"

namespace hlx {

void DrawSpriteInBox(Renderer2D& renderer, const SpriteBoxImage& image, int32_t x, int32_t y, int32_t width,
                     int32_t height, uint32_t colour, int32_t angle, bool tiled, bool flipH, bool flipV) {
  if (image.texture == nullptr) return;
  float u0 = image.u;
  float v0 = image.v;
  float u1 = image.u + image.du;
  float v1 = image.v + image.dv;
  int32_t left = image.trims[0];
  int32_t top = image.trims[1];
  int32_t right = image.trims[2];
  int32_t bottom = image.trims[3];
  // The trims swap along with the texture coordinates, so that the transparent margin follows its
  // side of the mirrored image.
  if (flipH) {
    std::swap(u0, u1);
    std::swap(left, right);
  }
  if (flipV) {
    std::swap(v0, v1);
    std::swap(top, bottom);
  }
  int32_t x0 = x + left;
  int32_t y0 = y + top;
  int32_t x1 = x + width - right;
  int32_t y1 = y + height - bottom;
  if (angle != 0) {
    // The factor is 2 * pi / 65536 and the sign is turned: an angle of 16384 gives about -1.5708,
    // a quarter turn.
    const float radians = -static_cast<float>(angle) * 9.58738e-05f;
    renderer.DrawRotatedQuad(x0, y0, x1, y1, colour, u0, v0, u1, v1, radians, image.texture, false);
    return;
  }
  if (tiled) {
    Renderer2DOwner& owner = renderer.Owner();
    const ClipRect saved = owner.clip;
    int32_t cl = x;
    int32_t ct = y;
    int32_t cr = x + width;
    int32_t cb = y + height;
    // The box is cut down to the clip already in force, so tiling cannot draw outside it. A box
    // from 10 to 60 under a clip from 30 to 100 leaves 30 to 60.
    if (saved.IsSet()) {
      cl = std::max(cl, saved.left);
      ct = std::max(ct, saved.top);
      cr = std::min(cr, saved.right);
      cb = std::min(cb, saved.bottom);
    }
    SetClipRect(owner, cl, ct, cr - cl, cb - ct);
    renderer.DrawTiledQuad(x, y, x + width, y + height, colour, u0, v0, u1, v1, image.texture, left, right, bottom,
                           top);
    owner.clip = saved;
    return;
  }
  if (left != 0 || top != 0 || right != 0 || bottom != 0) {
    const int32_t cw = static_cast<int32_t>(static_cast<float>(image.texture->width) * std::fabs(u1 - u0));
    const int32_t ch = static_cast<int32_t>(static_cast<float>(image.texture->height) * std::fabs(v1 - v0));
    // When the box is not the full size, image and margins scale together. With cw = 100, trims of
    // 10 on both sides and a width of 240, w = 240 * 100 / 120 = 200 and x0 = x + 20, leaving 20
    // on the right. The test for positive sizes also keeps the divisions from dividing by zero.
    if (cw > 0 && ch > 0 && (left + right + cw != width || top + bottom + ch != height)) {
      const int32_t w = width * cw / (left + right + cw);
      const int32_t h = height * ch / (top + bottom + ch);
      x0 = x + left * w / cw;
      y0 = y + top * h / ch;
      x1 = x0 + w;
      y1 = y0 + h;
    }
  }
  // Also without trims: the image fills its box.
  renderer.DrawQuad(x0, y0, x1, y1, colour, u0, v0, u1, v1, image.texture, false);
}

void DrawSpriteOverWindow(Renderer2D& renderer, const SpriteBoxImage& image, int32_t x, int32_t y, int32_t width,
                          int32_t height, uint32_t colour) {
  Renderer2DOwner& owner = renderer.Owner();
  ClipRectScope saved(owner);
  const float scale = owner.viewport.scale;
  SetClipRect(owner, owner.clip.left, owner.clip.top, ScaleToInterface(scale, owner.TargetWidth()),
              ScaleToInterface(scale, owner.TargetHeight()));
  DrawSpriteInBox(renderer, image, x, y, width, height, colour, 0, false, false, false);
}

}  // namespace hlx
