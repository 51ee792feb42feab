// InterfaceCanvas: what the component draws need of the 2-D renderer --
// filled and outlined rectangles, lines, text boxes, sprites and the clip
// rectangle.
//
// Positions are absolute virtual-screen pixels, colours 0xRRGGBBAA. The clip
// follows the renderer's rule: IntersectClip narrows the current rectangle
// (or sets it when none is set), and the draw walk saves and restores it
// around every child list. A canvas is implemented above this layer (by the
// 2-D renderer: Renderer2DCanvas); it is used on the main thread only,
// inside a frame.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/SpriteBox.h"

namespace hlx {

class InterfaceCanvas;

struct CanvasClip {
  int32_t x1 = -1, y1 = -1, x2 = -1, y2 = -1;  // x1 = -1: no clip set
  int32_t Width() const { return x2 - x1; }
  int32_t Height() const { return y2 - y1; }
};

struct TextBox {
  int32_t fontId = -1;
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint8_t horizontalAlign = 0, verticalAlign = 0, lineHeight = 0, maxLines = 0;
  uint32_t rgba = 0;
  bool shadow = false;
};

// One sprite in a laid-out box: flipped, turned (1/65536 of a turn per
// unit), tiled, or placed with its transparent trims.
struct SpriteDraw {
  int32_t spriteId = -1;
  int32_t webImageId = -1;  // not -1: the image server's image of this id instead
  const SpriteBoxImage* image = nullptr;  // set: this image instead (an item's icon)
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint32_t rgba = 0xFFFFFFFFu;
  int32_t angle = 0;
  bool tiled = false, flipHorizontal = false, flipVertical = false;
};

// Sprite answers: Ready drawn, Pending not loaded yet (asked again on a
// later frame), Failed never drawable.
enum class CanvasStatus : uint8_t { Ready, Pending, Failed };

class Component;
struct ChildEntry;

// How a container's draw reaches the manager: its child lists and the
// sub-interface opened in it are drawn by the interface manager.
class ComponentListDrawer {
 public:
  virtual ~ComponentListDrawer() = default;
  virtual void DrawChildren(InterfaceCanvas& canvas, const Component& container, int32_t originX, int32_t originY,
                            int32_t clipX, int32_t clipY, int32_t clipWidth, int32_t clipHeight) = 0;
};

class InterfaceCanvas {
 public:
  virtual ~InterfaceCanvas() = default;
  virtual void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgba, bool opaque) = 0;
  virtual void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t rgba, int32_t thickness) = 0;
  // A marked-up text in its box; a font that is not loaded draws nothing.
  virtual void DrawTextBox(const TextBox& box, std::string_view text) = 0;
  virtual CanvasStatus DrawSprite(const SpriteDraw& sprite) = 0;
  // An image at its own pixel size, centred on the box (x, y, width,
  // height) and turned by `radians` about its centre, in opaque white.
  virtual void DrawTurnedSprite(const SpriteBoxImage& image, int32_t x, int32_t y, int32_t width, int32_t height,
                                float radians) = 0;

  // Fills the top and bottom rows across the whole width, then the left and
  // right columns between them.
  void DrawRectOutline(int32_t x, int32_t y, int32_t width, int32_t height, int32_t thickness, uint32_t rgba,
                       bool opaque) {
    FillRect(x, y, width, thickness, rgba, opaque);
    FillRect(x, y + height - thickness, width, thickness, rgba, opaque);
    FillRect(x, y + thickness, thickness, height - 2 * thickness, rgba, opaque);
    FillRect(x + width - thickness, y + thickness, thickness, height - 2 * thickness, rgba, opaque);
  }

  const CanvasClip& Clip() const { return clip_; }
  void SetClip(const CanvasClip& clip) {
    clip_ = clip;
    OnClipChanged();
  }
  void IntersectClip(int32_t x, int32_t y, int32_t width, int32_t height, bool replace) {
    if (replace || clip_.x1 == -1) {
      clip_ = {x, y, x + width, y + height};
    } else if (x == clip_.x1 && y == clip_.y1 && width == clip_.Width() && height == clip_.Height()) {
      return;
    } else {
      clip_.x1 = clip_.x1 > x ? clip_.x1 : x;
      clip_.y1 = clip_.y1 > y ? clip_.y1 : y;
      clip_.x2 = clip_.x2 < x + width ? clip_.x2 : x + width;
      clip_.y2 = clip_.y2 < y + height ? clip_.y2 : y + height;
    }
    OnClipChanged();
  }

  ComponentListDrawer* listDrawer = nullptr;  // set by the manager for a draw walk
  const Component* dragged = nullptr;         // the component a running drag moves, during a walk

 protected:
  // The clip rectangle changed: the canvas hands it to what it draws with.
  virtual void OnClipChanged() = 0;

 private:
  CanvasClip clip_;
};

}  // namespace hlx
