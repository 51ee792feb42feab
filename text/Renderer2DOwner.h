// ClipRect, ViewportRect and Renderer2DOwner: what the owner of a Renderer2D
// (the scene renderer) supplies to it: the clip rectangle, the interface
// scale and fit rectangle, the render context, the program cache, the mask
// of enabled effect defines, the effect-block table and the size of the
// render target drawn into.
//
// Ownership: the owner keeps these by value; the context and the program
// cache are the owner's (not owned here). A Renderer2D points at one owner
// for its whole life.
//
// Threads: main thread only, no lock.
#pragma once

#include <cstdint>

#include "render/shaders/ProgramCache.h"
#include "render/shaders/ShaderSourceStream.h"

namespace hlx {

class RenderContext;

// Left -1: no clip rectangle. Right = x + width and bottom = y + height; an
// edge equal to a clip edge counts as inside.
struct ClipRect {
  int32_t left = -1;
  int32_t top = -1;
  int32_t right = -1;
  int32_t bottom = -1;
  int32_t width = -1;
  int32_t height = -1;

  bool IsSet() const { return left != -1; }
};

// The interface scale s (target pixels per virtual pixel), the fit factor f
// (target pixels per fit-rectangle unit, divided by s) and a copy of the fit
// rectangle (width -1: none).
struct ViewportRect {
  float scale = 1.0f;
  float fitFactor = 1.0f;
  int32_t fitX = -1;
  int32_t fitY = -1;
  int32_t fitWidth = -1;
  int32_t fitHeight = -1;

  // Maps a virtual-pixel rectangle onto target pixels (in place); targetWidth
  // and targetHeight are the render target's size in pixels.
  void FitRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h, int32_t targetWidth, int32_t targetHeight) const;
};

struct Renderer2DOwner {
  RenderContext* context = nullptr;
  ProgramCache* programCache = nullptr;
  const EffectBlockTable* effectBlocks = nullptr;
  EffectMask enabledEffects{{~uint64_t{0}, ~uint64_t{0}}};
  ClipRect clip;
  ViewportRect viewport;
  // Size of the render target drawn into, in pixels; 0: the context's size.
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;

  int32_t TargetWidth() const;
  int32_t TargetHeight() const;
};

// Sets the owner's clip rectangle; it does not flush (primitives are clipped
// as they are added).
void SetClipRect(Renderer2DOwner& owner, int32_t x, int32_t y, int32_t w, int32_t h);
// Takes the clip rectangle away.
void ClearClipRect(Renderer2DOwner& owner);

// Saves the owner's clip rectangle and puts it back when it ends.
class ClipRectScope {
 public:
  explicit ClipRectScope(Renderer2DOwner& owner) : owner_(owner), saved_(owner.clip) {}
  ~ClipRectScope() { owner_.clip = saved_; }
  ClipRectScope(const ClipRectScope&) = delete;
  ClipRectScope& operator=(const ClipRectScope&) = delete;

 private:
  Renderer2DOwner& owner_;
  ClipRect saved_;
};

}  // namespace hlx
