// LoadingText: the text of the loading frame -- the loading message and the
// boot's progress as a percentage, drawn through the 2-D renderer over the
// loading bar once a font can draw.
//
// The font is the first font of the definitions whose metrics hold glyphs
// ("L" has rows) and whose glyph sheet (the sprite of the font's id) decodes;
// until one is there nothing is drawn and the bar alone shows the progress.
// The loading message comes from the client-state observer it registers
// (the "Loading - please wait." message in the display language); before the
// first such change the frame shows the start-up message of the same table.
//
// Ownership: the painter owns its renderer, program cache, glyph source and
// font; it is owned by the application and removes its observer from the
// client state when it goes. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/tick/ClientState.h"
#include "render/shaders/ProgramCache.h"
#include "text/Font.h"
#include "text/Renderer2D.h"
#include "text/ScreenLabels.h"
#include "text/SpriteGlyphSource.h"

namespace hlx {

class CacheManager;
class DefinitionManager;
class RenderContext;

class LoadingText final : public ClientStateObserver {
 public:
  static constexpr int32_t kSpriteArchive = 8;

  explicit LoadingText(ClientState& state);
  ~LoadingText() override;
  LoadingText(const LoadingText&) = delete;
  LoadingText& operator=(const LoadingText&) = delete;

  void OnStateChange(int32_t oldState, int32_t newState) override { observer_.OnStateChange(oldState, newState); }

  // Draws the message and "NN%" over the loading frame; false when no font
  // can draw yet (nothing drawn).
  bool Draw(RenderContext& context, DefinitionManager* definitions, CacheManager* cache, float percent);

  // The display-language index of the messages.
  void SetLanguage(int32_t index) { language_ = index; }
  const LoadingScreenText& Screen() const { return screen_; }
  int32_t FontId() const { return font_ ? font_->Id() : -1; }

 private:
  bool FindFont(DefinitionManager* definitions);

  ClientState& state_;
  int32_t language_ = 0;
  LoadingScreenText screen_;
  LoadingMessageObserver observer_;
  Renderer2DOwner owner_;
  ProgramCache programs_;
  std::unique_ptr<Renderer2D> renderer_;
  SpriteGlyphSource glyphs_;
  std::unique_ptr<text::Font> font_;
};

}  // namespace hlx
