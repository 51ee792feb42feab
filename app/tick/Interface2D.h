// Interface2D: the client's one 2-D drawing context -- the batched
// Renderer2D with its owner (context, program cache, clip, scale), the glyph
// sheets read from the cache's sprite archive and the interface font, and
// the developer console's drawing surface over them. The loading text and
// the console draw through it in one pass per frame.
//
// The font is the first font of the definitions whose metrics hold glyphs
// ("L" has rows) and whose glyph sheet (the sprite of the font's id)
// decodes; until one is there Prepare answers false and nothing draws.
//
// Ownership: owned by the application, which destroys it while the render
// device is still there (its GL objects go with it); the console holds the
// surface by pointer and is destroyed first. Main thread only (GL).
#pragma once

#include <cstdint>
#include <memory>

#include "console/TextDrawSurface.h"
#include "render/shaders/ProgramCache.h"
#include "text/Font.h"
#include "text/Renderer2D.h"
#include "text/SpriteGlyphSource.h"

namespace hlx {

class CacheManager;
class DefinitionManager;
class RenderContext;

class Interface2D {
 public:
  static constexpr int32_t kSpriteArchive = 8;

  Interface2D() = default;
  ~Interface2D();
  Interface2D(const Interface2D&) = delete;
  Interface2D& operator=(const Interface2D&) = delete;

  // Services the glyph sheets, finds the font and makes the renderer on the
  // context; true when the renderer and a drawable font are ready.
  bool Prepare(RenderContext& context, DefinitionManager* definitions, CacheManager* cache);
  // The frame's 2-D pass over the whole target; every Begin has its End.
  void BeginPass(RenderContext& context, bool newFrame = true);
  void EndPass();

  Renderer2D* Renderer() { return renderer_.get(); }
  text::Font* Font() { return font_.get(); }
  int32_t FontId() const { return font_ ? font_->Id() : -1; }
  // The console's surface; null until the renderer exists. Its font follows
  // the interface font (null while none is loaded).
  TextDrawSurface* Surface() { return surface_.get(); }

 private:
  bool FindFont(DefinitionManager* definitions);

  Renderer2DOwner owner_;
  ProgramCache programs_;
  std::unique_ptr<Renderer2D> renderer_;
  std::unique_ptr<TextDrawSurface> surface_;
  SpriteGlyphSource glyphs_;
  std::unique_ptr<text::Font> font_;
};

}  // namespace hlx
