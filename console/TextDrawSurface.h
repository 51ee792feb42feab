// TextDrawSurface: the developer console's drawing surface over the text
// layer -- the batched Renderer2D for rectangles and the clip rectangle of
// its owner, and one text::Font for measuring and drawing marked-up text.
//
// Holds the renderer, its owner and the font by pointer; the application
// owns them and sets the font when the interface font is loaded (null until
// then: the console then draws nothing). A text's y is the top of its line,
// so the vertical offset the console adds to its text positions is the
// font's ascent. Main thread only (every call may issue GL).
#pragma once

#include "console/DeveloperDrawSurface.h"

namespace hlx {

class Renderer2D;
struct Renderer2DOwner;
namespace text {
class Font;
}

class TextDrawSurface final : public DeveloperDrawSurface {
 public:
  TextDrawSurface(Renderer2D& renderer, Renderer2DOwner& owner) : renderer_(renderer), owner_(owner) {}
  void SetFont(text::Font* font) { font_ = font; }

  int32_t ScreenWidth() const override;
  int32_t ScreenHeight() const override;
  void BeginPass() override;
  void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) override;
  SurfaceClip GetClip() const override;
  void SetClip(const SurfaceClip& clip) override;
  bool HasFont() const override { return font_ != nullptr; }
  int32_t Ascent() const override;
  int32_t Descent() const override;
  int32_t VerticalOffset() const override { return Ascent(); }
  int32_t MeasureWidth(const std::string& text, bool markup) const override;
  void MeasureWrapped(const std::string& text, int32_t width, int32_t lineHeight, bool markup, int32_t& rows,
                      int32_t& height) const override;
  int32_t HitTest(const std::string& text, int32_t x) const override;
  void DrawText(int32_t x, int32_t y, const std::string& text, uint32_t colour, uint32_t shadow, bool markup,
                int32_t maxWidth) override;
  void DrawTextBox(int32_t x, int32_t y, int32_t width, int32_t height, int32_t lineHeight, const std::string& text,
                   uint32_t colour, uint32_t shadow, bool markup) override;

 private:
  Renderer2D& renderer_;
  Renderer2DOwner& owner_;
  text::Font* font_ = nullptr;
};

}  // namespace hlx
