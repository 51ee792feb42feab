// Renderer2DCanvas: the interfaces' canvas over the client's one 2-D
// renderer, so rectangles, lines, text and sprites of the components join
// the same batches as every other 2-D element of the frame.
//
// Fonts come from a FontSource (by font id), sprite and web images from an
// InterfaceImageSource; both are the owner's and may be null (then text or
// images draw nothing). The canvas's clip rectangle is the renderer owner's
// clip rectangle: Begin saves the owner's and clears it, End flushes the
// pending primitives and puts the saved one back.
//
// Ownership: borrows the renderer and the sources for its lifetime. Main
// thread only, between Begin and End, with the renderer's state pushed.
#pragma once

#include <cstdint>
#include <memory>

#include "interface/InterfaceCanvas.h"
#include "text/DefaultGraphicsSet.h"
#include "text/Renderer2D.h"
#include "text/SpriteBox.h"
#include "text/TextMarkup.h"

namespace hlx {

// Where sprite and web images come from.
class InterfaceImageSource {
 public:
  virtual ~InterfaceImageSource() = default;
  // The atlas entry of sprite `id`.
  virtual CanvasStatus FindSprite(int32_t id, SpriteBoxImage& image) = 0;
  // The image server's image `id` as a whole texture.
  virtual CanvasStatus FindWebImage(int32_t id, SpriteBoxImage& image) = 0;
};

class Renderer2DCanvas final : public InterfaceCanvas {
 public:
  Renderer2DCanvas(Renderer2D& renderer, FontSource* fonts, InterfaceImageSource* images)
      : renderer_(renderer), fonts_(fonts), images_(images) {}

  void Begin();
  void End();
  // For components that draw with the renderer's own primitives (the map).
  Renderer2D& Renderer() { return renderer_; }
  InterfaceImageSource* Images() { return images_; }
  FontSource* Fonts() { return fonts_; }

  void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgba, bool opaque) override;
  void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t rgba, int32_t thickness) override;
  void DrawTextBox(const TextBox& box, std::string_view text) override;
  CanvasStatus DrawSprite(const SpriteDraw& sprite) override;
  void DrawTurnedSprite(const SpriteBoxImage& image, int32_t x, int32_t y, int32_t width, int32_t height,
                        float radians) override;

 protected:
  void OnClipChanged() override;

 private:
  Renderer2D& renderer_;
  FontSource* fonts_;
  InterfaceImageSource* images_;
  TextStyle style_;
  ClipRect saved_;
  bool active_ = false;
};

}  // namespace hlx
