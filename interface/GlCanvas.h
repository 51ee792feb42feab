// GlCanvas: an InterfaceCanvas that draws straight into the current GL
// context's default framebuffer -- blended or opaque quads and lines in
// virtual-screen pixels (origin top-left, one pixel per unit), clipped with
// the scissor rectangle.
//
// It stands in for the 2-D renderer's batches until that renderer exists;
// it has no glyphs, so text boxes draw nothing (as a font that is not
// loaded does). Begin saves the GL state it changes and End restores it, so
// the render context's state cache stays true. Main thread only, between
// Begin and End, with the context current.
#pragma once

#include <cstdint>

#include "interface/InterfaceCanvas.h"

namespace hlx {

class GlCanvas final : public InterfaceCanvas {
 public:
  void Begin(int32_t framebufferWidth, int32_t framebufferHeight);
  void End();

  void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgba, bool opaque) override;
  void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t rgba, int32_t thickness) override;
  void DrawTextBox(const TextBox& box, std::string_view text) override {}

 protected:
  void OnClipChanged() override;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t savedProgram_ = 0;
  bool active_ = false;
};

}  // namespace hlx
