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
// Ownership: the renderer and the font are the application's shared 2-D
// context (Interface2D), which draws the console in the same pass; the
// painter is owned by the application and removes its observer from the
// client state when it goes. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/tick/ClientState.h"
#include "text/ScreenLabels.h"

namespace hlx {

class Interface2D;
class LoadingOverlay;
class RenderContext;

class LoadingText final : public ClientStateObserver {
 public:
  explicit LoadingText(ClientState& state);
  ~LoadingText() override;
  LoadingText(const LoadingText&) = delete;
  LoadingText& operator=(const LoadingText&) = delete;

  void OnStateChange(int32_t oldState, int32_t newState) override { observer_.OnStateChange(oldState, newState); }

  // Draws the message and "NN%" over the loading frame inside the 2-D
  // context's pass; false when no font can draw yet (nothing drawn).
  bool Draw(RenderContext& context, Interface2D& drawing, bool fontReady, float percent);

  // The overlay whose message, when it holds one, replaces the frame's own
  // (null: none; borrowed, cleared by the overlay's owner before it goes).
  void SetOverlay(const LoadingOverlay* overlay) { overlay_ = overlay; }

  // The display-language index of the messages.
  void SetLanguage(int32_t index) { language_ = index; }
  const LoadingScreenText& Screen() const { return screen_; }

 private:
  ClientState& state_;
  int32_t language_ = 0;
  const LoadingOverlay* overlay_ = nullptr;
  LoadingScreenText screen_;
  LoadingMessageObserver observer_;
};

}  // namespace hlx
