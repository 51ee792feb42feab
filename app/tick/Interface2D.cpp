/*
 * Prepares and brackets the client's 2-D drawing and looks up the fonts and images it needs.
 * Prepare runs first: it services the glyph and sprite loaders, builds the renderer once and picks
 * the font, and the lookups made while drawing queue the sheets that a later Prepare loads.
 * BeginPass and EndPass then push and pop one pipeline state around each pass.
 */
#include "app/tick/Interface2D.h"

#include <algorithm>

#include "app/Application.h"
#include "app/parts/Rendering.h"

#include "cache/CacheManager.h"
#include "definitions/DefinitionManager.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/PipelineState.h"

namespace hlx {

Interface2D::~Interface2D() {
  // Users go before what they refer to: the graphics set was built on the sprites, the surface on
  // the renderer, and the fonts point at the glyph source.
  graphics_.reset();
  surface_.reset();
  fonts_.clear();
  font_.reset();
  sprites_.reset();
  renderer_.reset();
  programs_.Clear();
}

bool Interface2D::FindFont(DefinitionManager* definitions) {
  if (font_) return true;
  if (definitions == nullptr) return false;
  for (const auto& [id, metrics] : definitions->Fonts()) {
    if (!metrics || metrics->rows['L'] == 0 || metrics->value1 == 0 || metrics->value2 == 0) continue;
    // A failed sheet passes the choice to the next font. One still loading is accepted, and
    // Prepare drops it if it fails later.
    if (glyphs_.Failed(id)) continue;
    font_ = DefinitionFont(id);
    if (font_) return true;
  }
  return false;
}

std::shared_ptr<text::Font> Interface2D::FindFont(int32_t id) {
  // A font source that is set replaces the definitions entirely; its null answer is not retried
  // there.
  return fontSource_ != nullptr ? fontSource_->FindFont(id) : DefinitionFont(id);
}

std::shared_ptr<text::Font> Interface2D::DefinitionFont(int32_t id) {
  auto found = fonts_.find(id);
  // A font whose sheet failed stays in the map but is answered as null, so it is not built again.
  if (found != fonts_.end()) return glyphs_.Failed(id) ? nullptr : found->second;
  if (definitions_ == nullptr) return nullptr;
  const auto& list = definitions_->Fonts();
  auto metrics = std::find_if(list.begin(), list.end(), [id](const auto& entry) { return entry.first == id; });
  if (metrics == list.end() || !metrics->second) return nullptr;
  const FontMetrics& m = *metrics->second;
  // A font without glyph rows or sheet size has nothing to draw.
  if (m.rows['L'] == 0 || m.value1 == 0 || m.value2 == 0) return nullptr;
  auto font = std::make_shared<text::Font>(&glyphs_, metrics->second);
  fonts_.emplace(id, font);
  font->GetGlyphTexture();  // asks the glyph sheet for the next Prepare
  return font;
}

uint64_t Interface2D::MissingGlyphsDrawn() const {
  uint64_t missing = 0;
  for (const auto& [id, font] : fonts_) missing += font ? font->MissingGlyphsDrawn() : 0;
  return missing;
}

CanvasStatus Interface2D::FindSprite(int32_t id, SpriteBoxImage& image) {
  const SpriteImage* found = nullptr;
  const SpriteImageStatus status = sprites_->Find(id, found);
  if (status == SpriteImageStatus::Failed) return CanvasStatus::Failed;
  if (found == nullptr || !found->record || !found->record->texture) return CanvasStatus::Pending;
  image = SpriteBoxImage{};
  // This is a bare pointer kept alive by the sprite hold. An image found once survives the next
  // Service and may go at the one after, so look it up again for each frame.
  image.texture = found->record->texture.get();
  for (int i = 0; i < 4; ++i) image.trims[i] = found->trims[i];
  return CanvasStatus::Ready;
}

const InlineImage* Interface2D::SpriteSetEntry(int32_t set, int32_t index, std::shared_ptr<SpriteSheet>& holder) {
  if (graphics_ == nullptr || index < 0) return nullptr;
  std::shared_ptr<SpriteSheet> sheet = graphics_->SpriteSet(set);
  if (!sheet || static_cast<size_t>(index) >= sheet->images.size()) return nullptr;
  // The holder changes only on success, and the returned pointer lies inside the sheet it now
  // keeps.
  holder = std::move(sheet);
  return &holder->images[static_cast<size_t>(index)];
}

CanvasStatus Interface2D::FindWebImage(int32_t id, SpriteBoxImage& image) {
  return webImages_ != nullptr ? webImages_->Find(id, image) : CanvasStatus::Failed;
}

void Interface2D::SetProgramCache(ProgramCache* cache) {
  sharedPrograms_ = cache;
  owner_.programCache = cache != nullptr ? cache : &programs_;
}

bool Interface2D::Prepare(RenderContext& context, DefinitionManager* definitions, CacheManager* cache) {
  definitions_ = definitions;
  if (cache != nullptr) {
    glyphs_.SetArchive(cache, cache->Archive(kSpriteArchive));
    sprites_->SetArchive(cache, cache->Archive(kSpriteArchive));
    if (!graphics_) graphics_ = std::make_unique<DefaultGraphicsSet>(*sprites_);
  }
  glyphs_.Service();
  sprites_->Service();
  // Clearing the font lets the search below choose another one.
  if (font_ && glyphs_.Failed(font_->Id())) font_.reset();
  if (!renderer_) {
    owner_.context = &context;
    owner_.programCache = sharedPrograms_ != nullptr ? sharedPrograms_ : &programs_;
    renderer_ = std::make_unique<Renderer2D>(owner_);
    if (!renderer_->Setup()) {
      // Without this reset a half-built renderer would count as ready; now the next Prepare tries
      // again.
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
  // Prepare must not run inside a pass: a renderer first made there would get this pop without its
  // push.
  if (renderer_) renderer_->PopState();
}

int32_t InterfaceScreenWidth(const ClientRendering& rendering) {
  const RenderContext* main = Application::MainContext();
  if (main == nullptr) return 0;
  return rendering.interface2D ? rendering.interface2D->ToInterfaceUnits(main->Width()) : main->Width();
}

int32_t InterfaceScreenHeight(const ClientRendering& rendering) {
  const RenderContext* main = Application::MainContext();
  if (main == nullptr) return 0;
  return rendering.interface2D ? rendering.interface2D->ToInterfaceUnits(main->Height()) : main->Height();
}

}  // namespace hlx
