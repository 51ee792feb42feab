#include "app/tick/LoadingText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cache/CacheManager.h"
#include "definitions/DefinitionManager.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/PipelineState.h"

namespace hlx {

LoadingText::LoadingText(ClientState& state) : state_(state), observer_(screen_, &language_) {
  state_.AddObserver(*this);
}

LoadingText::~LoadingText() {
  state_.RemoveObserver(*this);
  renderer_.reset();
  programs_.Clear();
}

bool LoadingText::FindFont(DefinitionManager* definitions) {
  if (font_) return true;
  if (definitions == nullptr) return false;
  for (const auto& [id, metrics] : definitions->Fonts()) {
    if (!metrics || metrics->rows['L'] == 0 || metrics->value1 == 0 || metrics->value2 == 0) continue;
    if (glyphs_.Failed(id)) continue;
    font_ = std::make_unique<text::Font>(&glyphs_, metrics);
    return true;
  }
  return false;
}

bool LoadingText::Draw(RenderContext& context, DefinitionManager* definitions, CacheManager* cache, float percent) {
  if (cache != nullptr) glyphs_.SetArchive(cache, cache->Archive(kSpriteArchive));
  glyphs_.Service();
  if (font_ && glyphs_.Failed(font_->Id())) font_.reset();
  if (!FindFont(definitions)) return false;
  if (!renderer_) {
    owner_.context = &context;
    owner_.programCache = &programs_;
    renderer_ = std::make_unique<Renderer2D>(owner_);
    if (!renderer_->Setup()) {
      renderer_.reset();
      return false;
    }
  }
  if (font_->GetGlyphTexture() == nullptr) return false;
  renderer_->OnFrame();
  PipelineState state;
  const Viewport full{0, 0, context.Width(), context.Height(), 0.0f, 1.0f};
  state.GetOutput().SetViewports(&full, 1);
  renderer_->PushState(state);
  state.Release();
  renderer_->UpdateViewport(false);
  const int32_t width = renderer_->VirtualWidth();
  const int32_t height = renderer_->VirtualHeight();
  const FontMetrics& m = font_->Metrics();
  const std::string message =
      screen_.stage == -1 ? LoadingMessageText(language_) : screen_.text;
  char figure[16];
  std::snprintf(figure, sizeof figure, "%d%%", static_cast<int>(std::floor(std::fmax(0.0f, std::fmin(percent, 100.0f)))));
  // The bar sits in the middle of the frame; the message above it, the figure below.
  const int32_t barHalf = std::max(4, std::min(24, height / 20)) / 2;
  const int32_t lineHeight = m.ascent + m.descent;
  font_->DrawText(*renderer_, message, width / 2, height / 2 - barHalf - 6 - lineHeight, 1, 0xFFFFFFFFu, 0x000000FFu);
  font_->DrawText(*renderer_, figure, width / 2, height / 2 + barHalf + 6, 1, 0xFFFFFFFFu, 0x000000FFu);
  renderer_->PopState();
  return true;
}

}  // namespace hlx
