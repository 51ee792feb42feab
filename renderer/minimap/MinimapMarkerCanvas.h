// MinimapMarkerCanvas: where the minimap's markers land -- the surface the
// minimap view offers while it composes its picture, in world units, with
// the size, turn, centre and zoom the markers are placed by. Implemented by
// MinimapView; the interface's marker code draws through it. Main thread.
#pragma once

#include <cstdint>

namespace hlx {

// Where the markers land; positions are world units.
class MinimapMarkerCanvas {
 public:
  enum Group : int32_t { kDots = 0, kHintIcons = 1, kHintArrows = 2, kFlags = 3 };
  virtual ~MinimapMarkerCanvas() = default;
  virtual void DrawSpriteAt(int32_t group, int32_t element, float x, float z) = 0;
  virtual void DrawMapIcon(int32_t iconId, float x, float z) = 0;
  virtual void DrawEdgeArrow(int32_t element, float x, float z, float angle) = 0;
  virtual void DrawFlagSprite(int32_t element, float x, float z, int32_t first, int32_t second) = 0;
  virtual void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgba) = 0;
  // The map-element definitions can be looked up: a character's map icon
  // is drawn only then.
  virtual bool MapElementsLoaded() = 0;
  // The view's size S, its component's width and height, the camera angle
  // it turns by and the centre it shows.
  virtual int32_t ViewSize() const = 0;
  virtual int32_t WidthValue() const = 0;
  virtual int32_t HeightValue() const = 0;
  virtual float CameraAngle() const = 0;
  virtual float CentreX() const = 0;
  virtual float CentreZ() const = 0;
  // The view's zoom scale (composite pixels per 64 world units).
  virtual float Scale() const { return 1.0f; }
};

}  // namespace hlx
