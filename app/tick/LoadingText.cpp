/*
 * Writes the loading message above the middle of the screen and the percentage below it, leaving a
 * gap for the bar. Construction registers the object with the client state and destruction removes
 * it, so the state must outlive it.
 */
#include "app/tick/LoadingText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/tick/Interface2D.h"
#include "app/tick/LoadingOverlay.h"
#include "render/gl/RenderContext.h"

namespace hlx {

LoadingText::LoadingText(ClientState& state) : state_(state), observer_(screen_, &language_) {
  state_.AddObserver(*this);
}

LoadingText::~LoadingText() { state_.RemoveObserver(*this); }

bool LoadingText::Draw(RenderContext&, Interface2D& drawing, bool fontReady, float percent) {
  Renderer2D* renderer = drawing.Renderer();
  text::Font* font = drawing.Font();
  if (!fontReady || renderer == nullptr || font == nullptr) return false;
  const int32_t width = renderer->VirtualWidth();
  const int32_t height = renderer->VirtualHeight();
  const FontMetrics& m = font->Metrics();
  // The overlay's message comes first, then the start-up text while the stage is still -1, then
  // the observer's text.
  const std::string message = overlay_ != nullptr && !overlay_->Message().empty() ? overlay_->Message()
                              : screen_.stage == -1                                ? LoadingMessageText(language_)
                                                                                   : screen_.text;
  char figure[16];
  // Rounds down, so 99.9 still reads "99%".
  std::snprintf(figure, sizeof figure, "%d%%", static_cast<int>(std::floor(std::fmax(0.0f, std::fmin(percent, 100.0f)))));
  // The bar sits in the middle of the frame; the message above it, the figure below.
  const int32_t barHalf = std::max(4, std::min(24, height / 20)) / 2;
  const int32_t lineHeight = m.ascent + m.descent;
  font->DrawText(*renderer, message, width / 2, height / 2 - barHalf - 6 - lineHeight, 1, 0xFFFFFFFFu, 0x000000FFu);
  font->DrawText(*renderer, figure, width / 2, height / 2 + barHalf + 6, 1, 0xFFFFFFFFu, 0x000000FFu);
  return true;
}

}  // namespace hlx
