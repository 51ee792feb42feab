// Interface2D: the client's one 2-D drawing context -- the batched
// Renderer2D with its owner (context, program cache, clip, scale), the glyph
// sheets read from the cache's sprite archive and the interface font, and
// the developer console's drawing surface over them. The loading text, the
// interfaces and the console draw through it, one pass each per frame.
//
// It is also where the interfaces find their fonts (every drawable font of
// the definitions, by id, made on first use) and their sprite images (the
// sprite archive's files through the keyed GPU-object cache, loaded by
// Prepare once asked for) and web images (the image server's, set with
// SetWebImages).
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
#include <map>
#include <memory>

#include "console/TextDrawSurface.h"
#include "core/math/InterfaceScale.h"
#include "interface/Renderer2DCanvas.h"
#include "interface/WebImages.h"
#include "render/shaders/ProgramCache.h"
#include "text/DefaultGraphicsSet.h"
#include "text/Font.h"
#include "text/Renderer2D.h"
#include "app/tick/InterfaceSprites.h"
#include "text/SpriteGlyphSource.h"

namespace hlx {

class CacheManager;
class DefinitionManager;
class RenderContext;
struct ClientRendering;

class Interface2D final : public FontSource, public InterfaceImageSource {
 public:
  static constexpr int32_t kSpriteArchive = 8;

  Interface2D() = default;
  ~Interface2D() override;
  Interface2D(const Interface2D&) = delete;
  Interface2D& operator=(const Interface2D&) = delete;

  // Services the glyph sheets, finds the font and makes the renderer on the
  // context; true when the renderer and a drawable font are ready.
  bool Prepare(RenderContext& context, DefinitionManager* definitions, CacheManager* cache);
  // The frame's 2-D pass over the whole target; every Begin has its End.
  void BeginPass(RenderContext& context, bool newFrame = true);
  void EndPass();

  Renderer2D* Renderer() { return renderer_.get(); }
  // The program cache the 2-D programs come from: the scene renderer's once
  // the client has one (null: a cache of its own, for a client drawn
  // without a scene renderer). Takes effect for the next program lookup.
  void SetProgramCache(ProgramCache* cache);
  // One slice of the renderer's preparation for heavier screens (a quad
  // page); false when there is nothing left to prepare.
  bool StepIdlePreparation() { return renderer_ && renderer_->PrewarmQuadPageStep(); }
  Renderer2DOwner& Owner() { return owner_; }
  // A window length in pixels as interface units: divided by the interface
  // scale, as the 2-D layer's virtual screen is.
  int32_t ToInterfaceUnits(int32_t pixels) const { return ScaleToInterface(owner_.viewport.scale, pixels); }
  text::Font* Font() { return font_.get(); }
  int32_t FontId() const { return font_ ? font_->Id() : -1; }
  // The console's surface; null until the renderer exists. Its font follows
  // the interface font (null while none is loaded).
  TextDrawSurface* Surface() { return surface_.get(); }

  // Characters drawn so far that their font has no glyph for, over every
  // font made here (see text::Font::MissingGlyphsDrawn).
  uint64_t MissingGlyphsDrawn() const;

  // FontSource: the font of `id` when its metrics hold glyphs and its glyph
  // sheet is loaded.
  std::shared_ptr<text::Font> FindFont(int32_t id) override;
  // InterfaceImageSource
  CanvasStatus FindSprite(int32_t id, SpriteBoxImage& image) override;
  CanvasStatus FindWebImage(int32_t id, SpriteBoxImage& image) override;
  // Fonts for the interfaces from elsewhere than the definitions (a client
  // run on data without a font archive); null: the definitions' fonts.
  void SetFontSource(FontSource* fonts) { fontSource_ = fonts; }
  // The image server's images; null: every web image fails.
  void SetWebImages(WebImages* images) { webImages_ = images; }
  // The sprite archive's images (the keyed GPU-object cache and its sprite
  // cache); the default graphics and sprite sets load through it too.
  InterfaceSprites& Sprites() { return *sprites_; }
  // The client's default fonts and sprite sheets (the click-marker sheet
  // among them), over the sprite archive; null until a cache is given.
  DefaultGraphicsSet* Graphics() { return graphics_.get(); }
  // Image `index` of sprite set `set` (the head icons, the markup's
  // "sprite=" tags); null while the set is not loaded or the index lies
  // outside it. `holder` keeps the set, and so the image, alive.
  const InlineImage* SpriteSetEntry(int32_t set, int32_t index, std::shared_ptr<SpriteSheet>& holder);

 private:
  bool FindFont(DefinitionManager* definitions);
  std::shared_ptr<text::Font> DefinitionFont(int32_t id);

  Renderer2DOwner owner_;
  ProgramCache programs_;             // used only while no cache is given
  ProgramCache* sharedPrograms_ = nullptr;  // the scene renderer's; not owned
  std::unique_ptr<Renderer2D> renderer_;
  std::unique_ptr<TextDrawSurface> surface_;
  SpriteGlyphSource glyphs_;
  std::shared_ptr<text::Font> font_;
  DefinitionManager* definitions_ = nullptr;
  std::map<int32_t, std::shared_ptr<text::Font>> fonts_;
  std::unique_ptr<InterfaceSprites> sprites_ = std::make_unique<InterfaceSprites>();
  WebImages* webImages_ = nullptr;
  FontSource* fontSource_ = nullptr;
  std::unique_ptr<DefaultGraphicsSet> graphics_;
};

// The main window's size in interface units: the interfaces and menus are
// laid out on the 2-D layer's virtual screen (pixels before the layer
// exists; 0 without a window).
int32_t InterfaceScreenWidth(const ClientRendering& rendering);
int32_t InterfaceScreenHeight(const ClientRendering& rendering);

}  // namespace hlx
