#include "app/tick/Interface2D.h"

#include "cache/CacheManager.h"
#include "definitions/DefinitionManager.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/PipelineState.h"

namespace hlx {

Interface2D::~Interface2D() {
  surface_.reset();
  renderer_.reset();
  programs_.Clear();
}

bool Interface2D::FindFont(DefinitionManager* definitions) {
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

bool Interface2D::Prepare(RenderContext& context, DefinitionManager* definitions, CacheManager* cache) {
  if (cache != nullptr) glyphs_.SetArchive(cache, cache->Archive(kSpriteArchive));
  glyphs_.Service();
  if (font_ && glyphs_.Failed(font_->Id())) font_.reset();
  if (!renderer_) {
    owner_.context = &context;
    owner_.programCache = &programs_;
    renderer_ = std::make_unique<Renderer2D>(owner_);
    if (!renderer_->Setup()) {
      renderer_.reset();
      return false;
    }
    surface_ = std::make_unique<TextDrawSurface>(*renderer_, owner_);
  }
  const bool ready = FindFont(definitions) && font_->GetGlyphTexture() != nullptr;
  surface_->SetFont(ready ? font_.get() : nullptr);
  return ready;
}

void Interface2D::BeginPass(RenderContext& context, bool newFrame) {
  if (!renderer_) return;
  if (newFrame) renderer_->OnFrame();
  PipelineState state;
  const Viewport full{0, 0, context.Width(), context.Height(), 0.0f, 1.0f};
  state.GetOutput().SetViewports(&full, 1);
  renderer_->PushState(state);
  state.Release();
  renderer_->UpdateViewport(false);
}

void Interface2D::EndPass() {
  if (renderer_) renderer_->PopState();
}

}  // namespace hlx
