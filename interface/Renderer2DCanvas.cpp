/*
 * Draws the interface's rectangles, lines, text and sprites through a shared 2-D renderer, between
 * Begin and End. Begin saves the clip of the renderer's owner and End puts it back; outside that
 * pair the drawing methods do nothing, and DrawSprite reports Failed. Fonts and images come from
 * optional sources, and what they cannot supply is not drawn. Colours carry their alpha in the
 * lowest byte.
 */
#include "interface/Renderer2DCanvas.h"

#include <optional>

#include "render/textures/GlTexture.h"

namespace hlx {

void Renderer2DCanvas::Begin() {
  // There is one saved clip, so Begin and End pairs must not be nested: a second Begin would save
  // the canvas's own clip over the owner's.
  saved_ = renderer_.Owner().clip;
  // Set before the clip, because OnClipChanged ignores changes while the canvas is inactive.
  active_ = true;
  SetClip(CanvasClip{});
}

void Renderer2DCanvas::End() {
  if (!active_) return;
  // Pending draws must go out while the canvas's clip still stands; after the restore they would
  // be cut by the owner's.
  renderer_.FlushIfPending();
  renderer_.Owner().clip = saved_;
  active_ = false;
}

void Renderer2DCanvas::OnClipChanged() {
  if (!active_) return;
  const CanvasClip& clip = Clip();
  // An x1 of -1 stands for no clipping at all, unlike an empty clip, whose negative sizes become
  // 0.
  if (clip.x1 == -1) {
    ClearClipRect(renderer_.Owner());
  } else {
    SetClipRect(renderer_.Owner(), clip.x1, clip.y1, clip.Width() > 0 ? clip.Width() : 0,
                clip.Height() > 0 ? clip.Height() : 0);
  }
}

void Renderer2DCanvas::FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgba, bool opaque) {
  if (!active_ || width <= 0 || height <= 0) return;
  renderer_.FillRect(x, y, width, height, rgba, opaque);
}

void Renderer2DCanvas::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t rgba, int32_t thickness) {
  if (!active_) return;
  const float width = static_cast<float>(thickness > 0 ? thickness : 1);
  if (x1 == x2 && y1 == y2) {
    // A line of no length still covers its one pixel.
    renderer_.FillRect(x1, y1, thickness > 0 ? thickness : 1, thickness > 0 ? thickness : 1, rgba,
                       (rgba & 0xFFu) == 0xFFu);
    return;
  }
  renderer_.DrawLine(rgba, true, false, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                     static_cast<float>(y2), width);
}

void Renderer2DCanvas::DrawTextBox(const TextBox& box, std::string_view text) {
  if (!active_ || fonts_ == nullptr || text.empty()) return;
  const std::shared_ptr<text::Font> font = fonts_->FindFont(box.fontId);
  if (!font || font->GetGlyphTexture() == nullptr) return;
  style_.renderer = &renderer_;
  const std::optional<uint32_t> shadow =
      box.shadow ? std::optional<uint32_t>(box.rgba & 0xFFu) : std::nullopt;  // black with the text's alpha
  font->DrawTextBox(style_, text.data(), text.size(), box.x, box.y, box.width, box.height, box.horizontalAlign,
                    box.verticalAlign, box.lineHeight, static_cast<int32_t>(box.maxLines), box.rgba, shadow, false);
}

CanvasStatus Renderer2DCanvas::DrawSprite(const SpriteDraw& sprite) {
  // The image source may be null only when the sprite brings its own image, so the lookups below
  // can use images_ unchecked.
  if (!active_ || (images_ == nullptr && sprite.image == nullptr)) return CanvasStatus::Failed;
  SpriteBoxImage image;
  CanvasStatus status = CanvasStatus::Failed;
  // The sprite's own image wins over a web image, and that over a sprite id; with none of them the
  // status stays Failed.
  if (sprite.image != nullptr) {
    image = *sprite.image;
    status = CanvasStatus::Ready;
  } else if (sprite.webImageId != -1) {
    status = images_->FindWebImage(sprite.webImageId, image);
  } else if (sprite.spriteId != -1) {
    status = images_->FindSprite(sprite.spriteId, image);
  }
  if (status != CanvasStatus::Ready || image.texture == nullptr) return status;
  // Tested after the lookup, so a fully transparent sprite still reports whether its image is
  // ready.
  if ((sprite.rgba & 0xFFu) == 0) return status;
  DrawSpriteInBox(renderer_, image, sprite.x, sprite.y, sprite.width, sprite.height, sprite.rgba, sprite.angle,
                  sprite.tiled, sprite.flipHorizontal, sprite.flipVertical);
  return status;
}

void Renderer2DCanvas::DrawTurnedSprite(const SpriteBoxImage& image, int32_t x, int32_t y, int32_t width,
                                        int32_t height, float radians) {
  if (!active_ || image.texture == nullptr) return;
  // The image keeps its own pixel size and is centred on the box, not stretched to it: a 64-pixel
  // texture with du 0.5 gives w = 32, and in a box 20 wide at x = 100 left is 100 - 12 / 2 = 94.
  const int32_t w = static_cast<int32_t>(static_cast<float>(image.texture->width) * image.du);
  const int32_t h = static_cast<int32_t>(static_cast<float>(image.texture->height) * image.dv);
  const int32_t left = x - (w - width) / 2;
  const int32_t top = y - (h - height) / 2;
  renderer_.DrawRotatedQuad(left, top, left + w, top + h, 0xFFFFFFFFu, image.u, image.v, image.u + image.du,
                            image.v + image.dv, radians, image.texture, false);
}

}  // namespace hlx
