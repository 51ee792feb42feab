// DeveloperDrawSurface: the 2-D drawing and font services the developer
// console, its widgets and the overlays draw with -- filled rectangles, a
// clip rectangle and one font's measuring and drawing of marked-up text.
//
// The text layer's batched 2-D renderer and fonts implement it (the wiring
// in app/ makes the adapter); the console holds it by pointer and never owns
// it. Coordinates are virtual pixels of the interface space; colours are
// RGBA packed as 0xRRGGBBAA. Main thread only: every call may issue GL.
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

struct SurfaceClip {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

class DeveloperDrawSurface {
 public:
  virtual ~DeveloperDrawSurface() = default;

  // Size of the virtual screen.
  virtual int32_t ScreenWidth() const = 0;
  virtual int32_t ScreenHeight() const = 0;
  // Renderer2D's cached state reset and viewport refreshed for a new pass.
  virtual void BeginPass() = 0;

  virtual void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) = 0;
  virtual SurfaceClip GetClip() const = 0;
  virtual void SetClip(const SurfaceClip& clip) = 0;

  // The font: false when none is loaded (nothing is then measured or drawn).
  virtual bool HasFont() const = 0;
  virtual int32_t Ascent() const = 0;
  virtual int32_t Descent() const = 0;
  // What DrawText adds to y.
  virtual int32_t VerticalOffset() const = 0;
  virtual int32_t MeasureWidth(const std::string& text, bool markup) const = 0;
  // Rows and pixel height of the text wrapped to width with rows of lineHeight.
  virtual void MeasureWrapped(const std::string& text, int32_t width, int32_t lineHeight, bool markup,
                              int32_t& rows, int32_t& height) const = 0;
  // Byte index of the character under horizontal offset x.
  virtual int32_t HitTest(const std::string& text, int32_t x) const = 0;
  // One line; maxWidth < 1 means unlimited. A shadow colour of alpha 0 draws no shadow.
  virtual void DrawText(int32_t x, int32_t y, const std::string& text, uint32_t colour, uint32_t shadow,
                        bool markup, int32_t maxWidth) = 0;
  // Wrapped text inside a box.
  virtual void DrawTextBox(int32_t x, int32_t y, int32_t width, int32_t height, int32_t lineHeight,
                           const std::string& text, uint32_t colour, uint32_t shadow, bool markup) = 0;
};

}  // namespace hlx
