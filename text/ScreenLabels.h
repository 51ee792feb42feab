// Screen labels and the loading message: a one-line label and a block of
// lines split at newlines, drawn at a point given in normalised screen
// coordinates on a translucent dark background; and the observer that puts
// the "Loading - please wait." message (in the display language) on the
// loading screen when the client state changes.
//
// The label contexts borrow their font, renderer and style. The loading
// screen record is the owner's. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/Font.h"

namespace hlx {

class PipelineState;

inline constexpr uint32_t kLabelBackground = 0x00000060u;
inline constexpr uint32_t kLabelShadow = 0x000000FFu;

// (px, py) in -1 .. 1, (-1, -1) the bottom left, onto the virtual screen.
void NormalisedToVirtual(float px, float py, int32_t virtualWidth, int32_t virtualHeight, int32_t& x, int32_t& y);

struct ScreenLabelContext {
  text::Font* font = nullptr;
  Renderer2D* renderer = nullptr;
  TextStyle* style = nullptr;
  int32_t labelHeight = 0;
};

struct ScreenLabelBlockContext {
  Renderer2D* renderer = nullptr;
  TextStyle* style = nullptr;
  text::Font* font = nullptr;
  int32_t labelHeight = 0;
  int32_t lineSpacing = 0;
  int32_t extraHeight = 0;
};

void DrawScreenLabel(const ScreenLabelContext& context, const PipelineState& state, float px, float py,
                     std::string_view text, uint32_t colour);
void DrawScreenLabelBlock(const ScreenLabelBlockContext& context, const PipelineState& state, float px, float py,
                          std::string_view text, uint32_t colour);

// The loading message of a display-language index (empty for an unknown one).
const char* LoadingMessageText(int32_t languageIndex);

// What the loading screen shows: its stage (-1: none yet) and its text.
struct LoadingScreenText {
  int32_t stage = -1;
  std::string text;
};

// Reacts to client-state changes (old, new); the owner forwards them.
class LoadingMessageObserver {
 public:
  LoadingMessageObserver(LoadingScreenText& screen, const int32_t* languageIndex)
      : screen_(screen), languageIndex_(languageIndex) {}
  void OnStateChange(int32_t oldState, int32_t newState);

  bool LoadingShown() const { return loadingShown_; }

 private:
  LoadingScreenText& screen_;
  const int32_t* languageIndex_;  // the display language, read at each change
  bool loadingShown_ = false;
  bool secondFlag_ = false;
};

}  // namespace hlx
