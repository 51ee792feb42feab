/*
 * Draws text labels over a background rectangle at a normalised screen point, and keeps the
 * loading-screen record in step with client-state changes. Both label functions return at once
 * unless renderer, font and style are all set, then convert the point through NormalisedToVirtual
 * and draw between PushState and PopState, which must stay paired. The observer shares no data
 * with the labels: it writes the message into the record and draws nothing itself.
 */
#include "text/ScreenLabels.h"

#include <algorithm>
#include <vector>

#include "core/state/ClientStates.h"
#include "render/pipeline/PipelineState.h"
#include "text/Renderer2D.h"

namespace hlx {

// Maps -1 .. 1 onto 0 .. size and turns the vertical axis over, since virtual y grows downwards.
// On an 800 x 600 screen (0, 0.5) gives x = 400 and y = 600 - 450 = 150. The casts cut off
// fractions, and points outside the range are not clamped.
void NormalisedToVirtual(float px, float py, int32_t virtualWidth, int32_t virtualHeight, int32_t& x, int32_t& y) {
  const float w = static_cast<float>(virtualWidth);
  const float h = static_cast<float>(virtualHeight);
  x = static_cast<int32_t>((px + 1.0f) * 0.5f * w);
  y = static_cast<int32_t>(h - (py + 1.0f) * 0.5f * h);
}

void DrawScreenLabel(const ScreenLabelContext& context, const PipelineState& state, float px, float py,
                     std::string_view text, uint32_t colour) {
  if (context.renderer == nullptr || context.font == nullptr || context.style == nullptr) return;
  Renderer2D& renderer = *context.renderer;
  renderer.PushState(state);
  int32_t x = 0;
  int32_t y = 0;
  NormalisedToVirtual(px, py, renderer.VirtualWidth(), renderer.VirtualHeight(), x, y);
  // Here the point is the middle of the label's left edge; DrawScreenLabelBlock centres its text
  // horizontally as well.
  y -= context.labelHeight / 2;
  const int32_t w = text::Font::MeasureTextWidth(text, context.font->Metrics());
  renderer.FillRectSimple(x, y, w + 1, context.labelHeight, kLabelBackground);
  context.style->renderer = &renderer;
  if (!text.empty()) {
    context.font->DrawText(*context.style, text.data(), text.size(), x, y, 0, 0, colour, kLabelShadow, true);
  }
  renderer.PopState();
}

void DrawScreenLabelBlock(const ScreenLabelBlockContext& context, const PipelineState& state, float px, float py,
                          std::string_view text, uint32_t colour) {
  if (context.renderer == nullptr || context.font == nullptr || context.style == nullptr) return;
  Renderer2D& renderer = *context.renderer;
  text::Font& font = *context.font;
  context.style->renderer = &renderer;
  renderer.PushState(state);
  int32_t x = 0;
  int32_t y = 0;
  NormalisedToVirtual(px, py, renderer.VirtualWidth(), renderer.VirtualHeight(), x, y);
  const int32_t y0 = y - context.labelHeight / 2;
  if (text.find('\n') == std::string_view::npos) {
    const int32_t w = text::Font::MeasureTextWidth(text, font.Metrics());
    const int32_t x0 = x - w / 2;
    renderer.FillRectSimple(x0, y0, w + 1, context.labelHeight, kLabelBackground);
    font.DrawTextIfNotEmpty(*context.style, text.data(), text.size(), x0, y0, 0, 0, colour, kLabelShadow, false);
  } else {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // Empty lines are dropped, so the lines after them move up. When no newline is left, end
    // becomes text.size() and start goes one past it, which ends the loop.
    while (start <= text.size()) {
      const size_t end = std::min(text.find('\n', start), text.size());
      if (end > start) lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    int32_t widest = 0;
    for (std::string_view line : lines) widest = std::max(widest, text::Font::MeasureTextWidth(line, font.Metrics()));
    const int32_t x0 = x - widest / 2;
    // Three lines at spacing 12 with extraHeight 4 give 3 * 12 - 1 + 4 = 39.
    const int32_t height = static_cast<int32_t>(lines.size()) * context.lineSpacing - 1 + context.extraHeight;
    renderer.FillRectSimple(x0, y0, widest + 1, height, kLabelBackground);
    for (size_t k = 0; k < lines.size(); ++k) {
      font.DrawText(*context.style, lines[k].data(), lines[k].size(), x0,
                    y0 + static_cast<int32_t>(k) * context.lineSpacing, 0, 0, colour, kLabelShadow, false);
    }
  }
  renderer.PopState();
}

const char* LoadingMessageText(int32_t languageIndex) {
  static constexpr const char* kMessages[] = {
      "Loading - please wait.",
      "Ladevorgang - bitte warte.",
      "Chargement en cours. Veuillez patienter.",
      "Carregando. Aguarde.",
      "",
      "",
      "Cargando. Por favor, espera.",
  };
  if (languageIndex < 0 || languageIndex >= static_cast<int32_t>(std::size(kMessages))) return "";
  return kMessages[languageIndex];
}

void LoadingMessageObserver::OnStateChange(int32_t oldState, int32_t newState) {
  if (newState == ClientStates::kLoginScreen || newState == ClientStates::kLobby) {
    loadingShown_ = false;
    return;
  }
  // Entering the game counts as loading only from the login screen or the lobby. Going from
  // kChangingWorld to kInGame matches neither branch, so loadingShown_ stays true.
  if (newState == ClientStates::kChangingWorld ||
      (newState == ClientStates::kInGame &&
       (oldState == ClientStates::kLoginScreen || oldState == ClientStates::kLobby))) {
    loadingShown_ = true;
    secondFlag_ = false;
    // Stages 0 to 4 keep their stage and text; -1 and anything above 4 become stage 5 with the
    // message.
    if (screen_.stage > 4 || screen_.stage == -1) {
      screen_.stage = 5;
      const char* message = LoadingMessageText(languageIndex_ != nullptr ? *languageIndex_ : 0);
      if (screen_.text != message) screen_.text = message;
    }
  }
}

}  // namespace hlx
