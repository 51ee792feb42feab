/*
 * Passes the console's size, clip, measuring and drawing calls to the renderer, to the clip
 * rectangle in its owner, or to the current font. Each text method tests font_ first, so without a
 * font text measures 0 wide and draws nothing, while rectangles and the clip still work. Colours
 * and shadows carry alpha in their lowest byte, and the markup flag reaches the font inverted.
 * DrawText with a width limit replaces the owner's clip, starting from whatever SetClip left
 * there.
 */
#include "console/TextDrawSurface.h"

#include <algorithm>
#include <optional>

#include "text/Font.h"
#include "text/Renderer2D.h"
#include "text/Renderer2DOwner.h"

namespace hlx {

namespace {
// A shadow that counts is passed on whole: 0x000000FF gives a value, 0xFFFFFF00 gives none.
std::optional<uint32_t> ShadowOf(uint32_t shadow) {
  // A shadow whose alpha is 0 is no shadow.
  return (shadow & 0xFFu) != 0 ? std::optional<uint32_t>(shadow) : std::nullopt;
}
}  // namespace

// A virtual size of 0 or less falls back to the target's size, and width and height are decided
// separately.
int32_t TextDrawSurface::ScreenWidth() const {
  return renderer_.VirtualWidth() > 0 ? renderer_.VirtualWidth() : owner_.TargetWidth();
}
int32_t TextDrawSurface::ScreenHeight() const {
  return renderer_.VirtualHeight() > 0 ? renderer_.VirtualHeight() : owner_.TargetHeight();
}

void TextDrawSurface::BeginPass() { renderer_.UpdateViewport(true); }

void TextDrawSurface::FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
  if (width <= 0 || height <= 0) return;
  // The last argument is true only at full alpha: 0x102030FF gives true, 0x10203080 gives false.
  renderer_.FillRect(x, y, width, height, colour, (colour & 0xFFu) == 0xFFu);
}

SurfaceClip TextDrawSurface::GetClip() const {
  // The size -1, -1 stands for "no clip". SetClip clears on a negative size, so a caller can hand
  // this result back to restore either state.
  if (!owner_.clip.IsSet()) return SurfaceClip{0, 0, -1, -1};
  return SurfaceClip{owner_.clip.left, owner_.clip.top, owner_.clip.width, owner_.clip.height};
}

void TextDrawSurface::SetClip(const SurfaceClip& clip) {
  // A size of 0 is not negative, so it sets an empty clip instead of clearing it.
  if (clip.width < 0 || clip.height < 0) {
    ClearClipRect(owner_);
    return;
  }
  SetClipRect(owner_, clip.x, clip.y, clip.width, clip.height);
}

int32_t TextDrawSurface::Ascent() const { return font_ != nullptr ? font_->Metrics().ascent : 0; }
int32_t TextDrawSurface::Descent() const { return font_ != nullptr ? font_->Metrics().descent : 0; }

int32_t TextDrawSurface::MeasureWidth(const std::string& text, bool markup) const {
  if (font_ == nullptr || text.empty()) return 0;
  return text::Font::MeasureTextWidthLimited(text.data(), text.size(), font_->Metrics(),
                                             static_cast<int64_t>(text.size()), !markup);
}

void TextDrawSurface::MeasureWrapped(const std::string& text, int32_t width, int32_t lineHeight, bool markup,
                                     int32_t& rows, int32_t& height) const {
  // These values stand when there is no font: one row of lineHeight.
  rows = 1;
  height = lineHeight;
  if (font_ == nullptr) return;
  int32_t lines = 0;
  height = text::Font::GetTextHeight(text.data(), text.size(), std::max(1, width), lineHeight, font_->Metrics(),
                                     !markup, &lines);
  // Text for which the font counts no lines still takes one row, so layout never gets a zero
  // height from a positive lineHeight.
  rows = std::max(1, lines);
  height = std::max(height, lineHeight);
}

int32_t TextDrawSurface::HitTest(const std::string& text, int32_t x) const {
  if (font_ == nullptr) return 0;
  const int32_t lineHeight = Ascent() + Descent();
  return text::Font::GetCharIndexAtPoint(text.data(), text.size(), 0, lineHeight, font_->Metrics(), x, 0, true);
}

void TextDrawSurface::DrawText(int32_t x, int32_t y, const std::string& text, uint32_t colour, uint32_t shadow,
                               bool markup, int32_t maxWidth) {
  if (font_ == nullptr || text.empty()) return;
  TextStyle style;
  style.Init(&renderer_, colour, (shadow & 0xFFu) != 0, shadow);
  if (maxWidth > 0) {
    // The cell's width bounds the text through the clip rectangle.
    ClipRectScope keep(owner_);
    // The band leaves 2 units above the line and 2 below the descent: y 100, ascent 12 and descent
    // 4 give 98 to 118.
    const int32_t top = y - 2;
    const int32_t bottom = y + Ascent() + Descent() + 2;
    int32_t left = x, right = x + maxWidth;
    int32_t clipTop = top, clipBottom = bottom;
    // Intersecting with the clip in force keeps the text inside an outer clip: x 10, maxWidth 50
    // and a clip from 0 to 40 leave 10 to 40.
    if (owner_.clip.IsSet()) {
      left = std::max(left, owner_.clip.left);
      right = std::min(right, owner_.clip.right);
      clipTop = std::max(clipTop, owner_.clip.top);
      clipBottom = std::min(clipBottom, owner_.clip.bottom);
    }
    if (right <= left || clipBottom <= clipTop) return;
    SetClipRect(owner_, left, clipTop, right - left, clipBottom - clipTop);
    font_->DrawText(style, text.data(), text.size(), x, y, maxWidth, 0, colour, ShadowOf(shadow), !markup);
    return;
  }
  font_->DrawText(style, text.data(), text.size(), x, y, 0, 0, colour, ShadowOf(shadow), !markup);
}

void TextDrawSurface::DrawTextBox(int32_t x, int32_t y, int32_t width, int32_t height, int32_t lineHeight,
                                  const std::string& text, uint32_t colour, uint32_t shadow, bool markup) {
  if (font_ == nullptr || text.empty()) return;
  TextStyle style;
  style.Init(&renderer_, colour, (shadow & 0xFFu) != 0, shadow);
  font_->DrawTextBox(style, text.data(), text.size(), x, y, width, height, 0, 2, lineHeight, std::nullopt, colour,
                     ShadowOf(shadow), !markup);
}

}  // namespace hlx
