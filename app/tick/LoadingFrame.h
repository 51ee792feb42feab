// LoadingFrame: what a frame shows while the client has no scene renderer --
// the window cleared in the loading colour and the loading progress as a
// bar (a dark track with the done part filled), drawn with scissored clears
// through the render context, so no shader or texture is needed.
//
// LoadingBarRect gives the bar's rectangles for a framebuffer size, in GL
// window coordinates (origin at the bottom left); the fill grows from the
// left with the percentage (clamped to 0..100). Plain functions; the draw
// runs on the thread that owns the context (the main thread).
#pragma once

#include <cstdint>

namespace hlx {

class RenderContext;

struct LoadingColour {
  float r, g, b;
};
inline constexpr LoadingColour kLoadingBackground{0.0f, 0.0f, 0.0f};  // RenderContext::Clear's
inline constexpr LoadingColour kLoadingTrack{0.19f, 0.16f, 0.12f};
inline constexpr LoadingColour kLoadingFill{0.85f, 0.62f, 0.16f};

struct LoadingBar {
  int32_t x = 0;  // track
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t fillWidth = 0;  // from x
};
LoadingBar LoadingBarRect(int32_t framebufferWidth, int32_t framebufferHeight, float percent);

// A negative percentage clears the window without the bar.
void DrawLoadingFrame(RenderContext& context, int32_t framebufferWidth, int32_t framebufferHeight, float percent);
// The bar alone, over what the frame holds.
void DrawLoadingBar(RenderContext& context, int32_t framebufferWidth, int32_t framebufferHeight, float percent);

}  // namespace hlx
