/*
 * Paints the loading picture with clears alone: LoadingBarRect works out the bar in whole pixels,
 * DrawLoadingBar clears the track and then the fill through the scissor, and DrawLoadingFrame
 * blanks the window before calling it.
 */
#include "app/tick/LoadingFrame.h"

#include <algorithm>

#include "render/gl/RenderContext.h"

namespace hlx {

// A 1000 by 600 framebuffer at 50 percent gives a 600 by 24 bar at (200, 288) with 300 filled.
// Without a positive size the all-zero bar comes back, which DrawLoadingBar takes as nothing to
// draw.
LoadingBar LoadingBarRect(int32_t framebufferWidth, int32_t framebufferHeight, float percent) {
  LoadingBar bar;
  if (framebufferWidth <= 0 || framebufferHeight <= 0) return bar;
  const float done = std::clamp(percent, 0.0f, 100.0f) / 100.0f;
  bar.width = framebufferWidth * 3 / 5;
  bar.height = std::max(4, std::min(24, framebufferHeight / 20));
  bar.x = (framebufferWidth - bar.width) / 2;
  bar.y = (framebufferHeight - bar.height) / 2;
  bar.fillWidth = static_cast<int32_t>(static_cast<float>(bar.width) * done);
  return bar;
}

void DrawLoadingFrame(RenderContext& context, int32_t framebufferWidth, int32_t framebufferHeight, float percent) {
  // The default framebuffer, colour and depth, in the loading colour (black).
  context.SetScissor(false, 0, 0, 0, 0);
  context.Clear();
  if (percent >= 0.0f) DrawLoadingBar(context, framebufferWidth, framebufferHeight, percent);
}

void DrawLoadingBar(RenderContext& context, int32_t framebufferWidth, int32_t framebufferHeight, float percent) {
  if (percent < 0.0f) return;
  const LoadingBar bar = LoadingBarRect(framebufferWidth, framebufferHeight, percent);
  if (bar.width <= 0) return;
  context.SetScissor(true, bar.x, bar.y, bar.width, bar.height);
  context.ClearCurrent(kLoadingTrack.r, kLoadingTrack.g, kLoadingTrack.b, 1.0f);
  if (bar.fillWidth > 0) {
    context.SetScissor(true, bar.x, bar.y, bar.fillWidth, bar.height);
    context.ClearCurrent(kLoadingFill.r, kLoadingFill.g, kLoadingFill.b, 1.0f);
  }
  // Turned off again so that later clears and draws are not cut to the bar.
  context.SetScissor(false, 0, 0, 0, 0);
}

}  // namespace hlx
