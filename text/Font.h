// text::Font: one font in use -- its metrics (FontMetrics, decoded from the
// font archive), its glyph texture with the texture coordinates of its 256
// glyphs, and every text operation: measuring and line breaking of marked-up
// text, single glyphs, runs, aligned lines and wrapped boxes.
//
// The measuring operations are static: they read only the metrics and keep
// no state. Drawing takes the glyph texture from the GlyphTextureSource on
// first use; until the texture exists every run draws nothing and returns 0
// (measured widths are still answered). When the source reloads the texture
// it sets the frame's changed flag and the next draw rebuilds the coordinate
// table once.
//
// The class lives in namespace hlx::text because hlx::Font names the font
// metrics record of the definitions (FontMetrics here).
//
// Ownership: the font shares its metrics and its texture frame; the glyph
// texture source is the owner's and must outlive the font. Quads go to the
// TextStyle's Renderer2D. Threads: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/SharedRef.h"
#include "definitions/loaders/FontLoader.h"
#include "text/TextMarkup.h"

namespace hlx {

using FontMetrics = ::hlx::Font;

class GlTexture;

// Where a font's glyph texture comes from (the texture manager's lookup of
// the font's texture id).
class GlyphTextureSource {
 public:
  virtual ~GlyphTextureSource() = default;
  // The frame of the texture of `fontId`; the texture may still be loading.
  virtual std::shared_ptr<TextureFrame> Find(int32_t fontId) = 0;
};

// One line of a broken text: its bytes (markup included) and where they
// start in the text.
struct TextLine {
  uint64_t offset = 0;
  std::string text;
};

// (dx, dy) per code point of a text (markup counted).
struct CharOffset {
  int32_t dx = 0;
  int32_t dy = 0;
};

namespace text {

class Font {
 public:
  static constexpr uint32_t kMaxFinalLineBytes = 511;

  Font(GlyphTextureSource* source, SharedRef<FontMetrics> metrics);

  const FontMetrics& Metrics() const { return *metrics_; }
  int32_t Id() const { return metrics_->id; }

  // ---- measuring
  static int32_t MeasureTextWidthLimited(const char* text, uint64_t length, const FontMetrics& metrics,
                                         int64_t limit, bool plain);
  static int32_t MeasureTextWidth(const char* text, uint64_t length, const FontMetrics& metrics) {
    return MeasureTextWidthLimited(text, length, metrics, static_cast<int64_t>(length), false);
  }
  static int32_t MeasureTextWidth(std::string_view text, const FontMetrics& metrics) {
    return MeasureTextWidth(text.data(), text.size(), metrics);
  }
  static int32_t MeasureToken(std::string_view token, int32_t& previous, const FontMetrics& metrics);
  // maxWidth null or <= 0: no wrapping. Appends to `lines`; answers their count.
  static int32_t BreakLines(std::vector<TextLine>& lines, const char* text, uint64_t length,
                            const FontMetrics& metrics, const int32_t* maxWidth, bool dropSpace, bool plain);
  // The same into lines [used, ...): the entries there from an earlier
  // break are written over (their texts' storage reused), more are added;
  // `used` ends as the count of lines in use, those after it are left over.
  static void BreakLinesReusing(std::vector<TextLine>& lines, size_t& used, const char* text, uint64_t length,
                                const FontMetrics& metrics, const int32_t* maxWidth, bool dropSpace, bool plain);
  static int32_t GetTextHeight(const char* text, uint64_t length, int32_t maxWidth, int32_t lineHeight,
                               const FontMetrics& metrics, bool plain, int32_t* lineCount = nullptr);
  static int32_t MeasureLines(const char* text, uint64_t length, int32_t maxWidth, const FontMetrics& metrics);
  static void GetCaretPosition(const char* text, uint64_t length, int32_t maxWidth, int32_t lineHeight,
                               const FontMetrics& metrics, int32_t index, int32_t& x, int32_t& y);
  static int32_t GetCharIndexAtPoint(const char* text, uint64_t length, int32_t maxWidth, int32_t lineHeight,
                                     const FontMetrics& metrics, int32_t x, int32_t y, bool plain);

  // ---- drawing
  // The glyph texture, null while it is not available.
  GlTexture* GetGlyphTexture();
  // y is the top of the line.
  void DrawGlyph(TextStyle& style, int32_t glyph, int32_t x, int32_t y, uint32_t colour, GlTexture* texture);
  // One line from x with the baseline at baselineY; answers the pen's
  // advance. The style is used and changed; the caller initialises it.
  int32_t DrawRun(TextStyle& style, const char* text, uint64_t length, int32_t x, int32_t baselineY,
                  const std::vector<CharOffset>* offsets, bool plain);
  int32_t DrawTextCentredWithOffsets(TextStyle& style, const char* text, uint64_t length, int32_t x,
                                     int32_t baselineY, uint32_t colour, uint32_t shadow,
                                     const std::vector<CharOffset>* offsets);
  // Alignment codes 0 left, 1 centre, 2 right, 3 justify; y is the top.
  int32_t DrawText(TextStyle& style, const char* text, uint64_t length, int32_t x, int32_t y, int32_t boxWidth,
                   uint8_t code, uint32_t colour, std::optional<uint32_t> shadow, bool plain);
  int32_t DrawTextIfNotEmpty(TextStyle& style, const char* text, uint64_t length, int32_t x, int32_t y,
                             int32_t boxWidth, uint8_t code, uint32_t colour, std::optional<uint32_t> shadow,
                             bool plain);
  // Convenience form over a renderer and a string.
  int32_t DrawText(Renderer2D& renderer, std::string_view text, int32_t x, int32_t y, uint8_t code, uint32_t colour,
                   std::optional<uint32_t> shadow = std::nullopt, bool plain = false);
  void DrawTextBox(TextStyle& style, const char* text, uint64_t length, int32_t x, int32_t y, int32_t boxWidth,
                   int32_t boxHeight, uint8_t horizontal, uint8_t vertical, int32_t lineSpacing,
                   std::optional<int32_t> maxLines, uint32_t colour, std::optional<uint32_t> shadow, bool plain);

  const std::array<std::array<float, 4>, 256>& GlyphCoordinates() const { return coordinates_; }

  // How many characters the runs drawn so far held that this font has no
  // glyph for: a code point outside the character set (drawn as its "?"), a
  // malformed byte sequence (likewise), or a character whose glyph holds no
  // rows (drawn as an empty cell). Space, tab and the no-break space are
  // blank on purpose and not counted; a shadowed glyph counts once.
  uint64_t MissingGlyphsDrawn() const { return missingGlyphs_; }

 private:
  void DrawDecorations(TextStyle& style, int32_t gx, int32_t gy, int32_t width);

  GlyphTextureSource* source_;
  SharedRef<FontMetrics> metrics_;
  std::array<std::array<float, 4>, 256> coordinates_{};
  std::shared_ptr<TextureFrame> frame_;
  std::shared_ptr<GlTexture> texture_;
  bool requested_ = false;
  uint64_t missingGlyphs_ = 0;
  std::vector<TextLine> boxLines_;  // DrawTextBox's lines, kept with their texts' storage
};

}  // namespace text
}  // namespace hlx
